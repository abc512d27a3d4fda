// A captioned group of radio buttons in columns, with one chosen item (the run-mode and the
// communication-mode choices).
#pragma once
#include <QGroupBox>
#include <functional>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class TRadioGroup : public QGroupBox {
public:
    explicit TRadioGroup(const QString& caption = {}, QWidget* parent = nullptr);
    void Clear();
    void Add(const QString& text);
    int Count() const { return int(FItems.size()); }
    QRadioButton* Item(int i) const { return FItems.at(i); }
    void SetItemText(int i, const QString& text);
    void SetColumns(int columns);
    int Columns() const { return FColumns; }
    // -1 when none is chosen.
    int ItemIndex() const;
    void SetItemIndex(int index);
    // Called when the user (or SetItemIndex) chooses another item.
    std::function<void(int index)> OnChange;

private:
    void Place();
    QGridLayout* FGrid;
    QButtonGroup* FButtons;
    std::vector<QRadioButton*> FItems;
    int FColumns = 1;
};
