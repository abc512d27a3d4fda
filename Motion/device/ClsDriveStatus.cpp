/*
 * Holds the lamps of each axis and ties them to the rows of the I/O status tree. Add fills the
 * groups, BuildView lays rows over them, and Update switches the lamps; Update and Group reach
 * only the first axis.
 */
#include "ClsDriveStatus.h"

#include <QStandardItem>
#include <algorithm>

#include "../function/ClsIOStatusTree.h"
#include "ClsItemRecords.h"
#include "ClsMotionBase.h"

void TDriveStatus::Clear(TIOStatusTree* tree) {
    if (tree)
        tree->Clear();
    Rows.clear();
    Axes.clear();
}

void TDriveStatus::BuildView(TIOStatusTree* tree, int columns, int width) {
    if (!tree)
        return;
    TStatusViewBuild view(tree, Rows, std::clamp(columns, 1, 30), width);
    for (size_t a = 0; a < Axes.size(); ++a) {
        QStandardItem* root = view.Caption(nullptr, 0, int(a), "Axis ");
        for (const TLampGroup& g : Axes[a]->Groups)
            view.Group(root, g.Kind, int(a), g.Caption, g.Lamps);
    }
}

void TDriveStatus::Update(const TItemRecords& values) {
    if (Axes.empty())
        return;
    for (TLampGroup& g : Axes[0]->Groups)
        for (size_t i = 0; i < g.Lamps.size() && i < g.Items.size(); ++i) {
            const int item = g.Items[i];
            // Load answers an index outside with value 0, so without this test a lamp the device
            // sets itself (item -1) would go dark on each update.
            if (item >= 0 && item < values.Count())
                g.Lamps[i].On = values.Load(item).Value != 0.0;
        }
}

TLampGroup* TDriveStatus::Group(int g) {
    if (Axes.empty() || g < 0 || g >= int(Axes[0]->Groups.size()))
        return nullptr;
    return &Axes[0]->Groups[size_t(g)];
}

// Lamps and Items must grow together, because Update pairs them by index.
void TDriveStatus::Add(TLampGroup& group, const std::string& name, int item, bool switchable) {
    TStat s;
    s.Name = name;
    s.Switchable = switchable;
    group.Lamps.push_back(s);
    group.Items.push_back(item);
}
