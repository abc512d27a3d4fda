/*
 * Arranges radio buttons in a grid and reports the chosen one. The ids in the button group equal
 * the positions in FItems, so an id serves directly as the item index.
 */
#include "ClsRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

TRadioGroup::TRadioGroup(const QString& caption, QWidget* parent)
    : QGroupBox(caption, parent), FGrid(new QGridLayout(this)), FButtons(new QButtonGroup(this)) {
    FGrid->setContentsMargins(4, 2, 4, 2);
    FGrid->setSpacing(2);
    // A change toggles two buttons, the old one off and the new one on; only the second is passed
    // on, so OnChange runs once.
    connect(FButtons, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        if (on && OnChange)
            OnChange(id);
    });
}

void TRadioGroup::Clear() {
    for (QRadioButton* b : FItems) {
        FButtons->removeButton(b);
        delete b;
    }
    FItems.clear();
}

void TRadioGroup::Add(const QString& text) {
    auto* b = new QRadioButton(text, this);
    FButtons->addButton(b, int(FItems.size()));
    FItems.push_back(b);
    Place();
}

void TRadioGroup::SetItemText(int i, const QString& text) {
    if (i >= 0 && i < Count())
        FItems[i]->setText(text);
}

void TRadioGroup::SetColumns(int columns) {
    FColumns = std::max(1, columns);
    Place();
}

int TRadioGroup::ItemIndex() const {
    return FButtons->checkedId();
}

void TRadioGroup::SetItemIndex(int index) {
    if (index >= 0 && index < Count())
        FItems[index]->setChecked(true);
}

// Fills row by row: with 3 columns, item 4 lands in row 1, column 1. Each button leaves the grid
// first, as its old cell may no longer fit.
void TRadioGroup::Place() {
    for (size_t i = 0; i < FItems.size(); ++i) {
        FGrid->removeWidget(FItems[i]);
        FGrid->addWidget(FItems[i], int(i) / FColumns, int(i) % FColumns);
    }
}
