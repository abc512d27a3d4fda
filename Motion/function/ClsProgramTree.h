// The Program window's list: a flat list of rows in two columns (step number, step), or three for a
// two-axis program (step number, X step, Y step), whose texts and paint its handler answers; several
// rows may be selected and dragged.
#pragma once
#include <QTreeView>
#include <vector>

class TProgramListHandler;
class TProgramTreeModel;

class TProgramTree : public QTreeView {
public:
    explicit TProgramTree(QWidget* parent = nullptr);
    // The handler answers the cells; null: empty rows.
    void SetHandler(TProgramListHandler* handler);
    TProgramListHandler* Handler() const;
    void SetHeader(const QString& first, int firstWidth, const QString& second, int secondWidth);
    // Three columns: captions and widths in column order.
    void SetHeader3(const QString (&captions)[3], const int (&widths)[3]);
    int ColumnCount() const;
    // The column of the focused cell (0 when none).
    int FocusedColumn() const;
    // The column under a horizontal position of the list (1 past the last column).
    int ColumnAtX(int x) const;
    // The horizontal position of the last drop, in the list's viewport.
    int LastDropX() const { return FDropX; }
    void SetRowCount(int rows);
    int RowCount() const;
    // Repaints every cell from the handler.
    void Repaint();
    // Selected rows in list order, the focused row (-1 none).
    std::vector<int> SelectedRows() const;
    int FocusedRow() const;
    // Selects exactly these rows and focuses the first (in the column given).
    void SelectRows(const std::vector<int>& rows, int column = 0);
    QString CellText(int row, int column) const;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void dropEvent(QDropEvent* event) override;

private:
    TProgramTreeModel* FModel = nullptr;
    int FDropX = 0;
};
