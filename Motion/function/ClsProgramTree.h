// The Program window's list: a flat list of rows in two columns (step number, step) whose texts and
// paint its handler answers; several rows may be selected and dragged.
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
    // Two or more columns, with their captions and widths (the list of two by default).
    void SetColumns(const std::vector<QString>& captions, const std::vector<int>& widths);
    int ColumnCount() const;
    // The column of the focused cell (0 when none).
    int FocusedColumn() const;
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

    // Brings the row into view without moving sideways: a row is shown from its first column.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    TProgramTreeModel* FModel = nullptr;
    QPoint FPressPos;
    bool FDragTold = true;
};
