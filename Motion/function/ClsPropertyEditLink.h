// The in-place cell editor of the motion module's grids: per cell a text box, a fixed choice list
// or a date picker, writing the edited value back into the grid's cell record. Focus loss does not
// end an edit; Esc cancels it, and Up/Down (Shift or Ctrl held in a text box) end it and move on.
#pragma once
#include <QStringList>
#include <QStyledItemDelegate>
#include <functional>

class QTreeView;

// The grid's record of one editable cell.
struct TEditCell {
    enum TKind { ekNone = 0, ekText = 1, ekChoice = 2, ekDate = 3 };
    int Kind = ekNone;
    QString Value; // a date in the user's short date format for ekDate
    bool Changed = false;
};

class TPropertyEditLink : public QStyledItemDelegate {
public:
    // The grid's record of a cell (null: not editable), and the texts of a choice cell.
    using TCellOf = std::function<TEditCell*(const QModelIndex&)>;
    using TChoicesOf = std::function<QStringList(const QModelIndex&)>;
    static constexpr int MaxTextLength = 1023;

    TPropertyEditLink(QTreeView* tree, TCellOf cellOf, TChoicesOf choicesOf = {});

    // The user's short date format, as the date cells store their values.
    static QString ShortDateFormat();

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The edit key handling; true when the key is consumed.
    bool EditKeyDown(QWidget* editor, const class QKeyEvent& key);
    QTreeView* FTree;
    TCellOf FCellOf;
    TChoicesOf FChoicesOf;
};
