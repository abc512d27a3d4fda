// What a device answers for the rows of a tree a function window hands it: the cell texts and how
// the cells are painted. The window's tree asks it on every paint.
#pragma once
#include <QColor>
#include <QString>

struct TCellPaint {
    QColor Fill;  // invalid: the view's own
    QColor Frame; // invalid: no frame
    QColor Text;  // invalid: the view's own
    bool Bold = false;
};

// The I/O control panel's look: a dark caption column, then the values in bold on grey.
inline TCellPaint CaptionValueCellPaint(int column) {
    TCellPaint p;
    p.Frame = QColor(136, 136, 136);
    p.Fill = column == 0 ? QColor(69, 69, 69) : QColor(219, 219, 219);
    p.Text = column == 0 ? QColor(Qt::white) : QColor(Qt::black);
    p.Bold = column != 0;
    return p;
}

class TTreeHandler {
public:
    virtual QString CellText(int row, int column) const = 0;
    virtual TCellPaint CellPaint(int row, int column) const = 0;
    // The tree's width changed (the device may set column widths).
    virtual void TreeResized(int width) {}

protected:
    ~TTreeHandler() = default;
};
