#include "ClsDriveStatus.h"

#include <QStandardItem>
#include <algorithm>

#include "../function/ClsIOStatusTree.h"
#include "ClsItemRecords.h"

void TDriveStatus::Clear(TIOStatusTree* tree) {
    if (tree)
        tree->Clear();
    Rows.clear();
    Axes.clear();
}

void TDriveStatus::BuildView(TIOStatusTree* tree, int columns, int width) {
    if (!tree)
        return;
    columns = std::clamp(columns, 1, 30);
    tree->setUpdatesEnabled(false);
    tree->Reset(columns, width);
    Rows.clear();
    const auto node = [this](int kind, int row, const std::string& name, const std::vector<TStat>* lamps) {
        Rows.push_back(std::make_unique<TStatusDisp>(TStatusDisp{kind, row, name, lamps}));
        return Rows.back().get();
    };
    for (size_t a = 0; a < Axes.size(); ++a) {
        QStandardItem* root = tree->AddNode(nullptr, node(0, int(a), "Axis ", nullptr));
        for (const TLampGroup& g : Axes[a]->Groups) {
            QStandardItem* caption = tree->AddNode(root, node(g.Kind, int(a), g.Caption, nullptr));
            const int rows = (int(g.Lamps.size()) + columns - 1) / columns;
            for (int r = 0; r < rows; ++r)
                tree->AddNode(caption, node(g.Kind, r, "", &g.Lamps));
            tree->expand(caption->index());
        }
        tree->expand(root->index());
    }
    tree->setUpdatesEnabled(true);
}

void TDriveStatus::Update(const TItemRecords& values) {
    if (Axes.empty())
        return;
    for (TLampGroup& g : Axes[0]->Groups)
        for (size_t i = 0; i < g.Lamps.size() && i < g.Items.size(); ++i) {
            const int item = g.Items[i];
            if (item >= 0 && item < values.Count())
                g.Lamps[i].On = values.Load(item).Value != 0.0;
        }
}

TLampGroup* TDriveStatus::Group(int g) {
    if (Axes.empty() || g < 0 || g >= int(Axes[0]->Groups.size()))
        return nullptr;
    return &Axes[0]->Groups[size_t(g)];
}

void TDriveStatus::Add(TLampGroup& group, const std::string& name, int item, bool switchable) {
    TStat s;
    s.Name = name;
    s.Switchable = switchable;
    group.Lamps.push_back(s);
    group.Items.push_back(item);
}
