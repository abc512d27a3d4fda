// A flat list of rows and columns whose texts and paint a device answers (the I/O control grid and
// the other device-filled trees of the function windows).
#pragma once
#include <QTreeView>
#include <vector>

class TTreeHandler;
class TMotionTreeModel;

class TMotionTree : public QTreeView {
public:
    explicit TMotionTree(QWidget* parent = nullptr);
    // The handler answers the cells; null: empty cells.
    void SetHandler(TTreeHandler* handler);
    TTreeHandler* Handler() const;
    // Replaces the columns by these widths (no captions).
    void SetColumns(const std::vector<int>& widths);
    void SetRowCount(int rows);
    int RowCount() const;
    // Repaints every cell from the handler.
    void Repaint();
    // The text a cell shows.
    QString CellText(int row, int column) const;
    // The value columns (all but the first) in grey while the values are not current.
    void SetStale(bool stale);
    bool Stale() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TMotionTreeModel* FModel = nullptr;
};
