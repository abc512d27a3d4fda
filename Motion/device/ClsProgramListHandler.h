// What a device answers for the rows of the Program window's list: the cell texts, the font, the
// cell's background before the text and its frame after it, and the change of the focused row.
// The list asks on every paint; it draws no selection of its own.
#pragma once
#include <QString>

class QFont;
class QPainter;
class QRect;

class TProgramListHandler {
public:
    virtual QString GetText(int row, int column) const = 0;
    virtual void PaintText(int row, int column, QFont& font) const = 0;
    virtual void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const = 0;
    virtual void AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                                bool selected) const = 0;
    // The focused row changed (-1: none).
    virtual void FocusChanged(int row) = 0;
    // Whether the row may be dragged, and the drop of the dragged (selected) rows onto a row.
    virtual bool DragAllowed(int) const { return true; }
    virtual void Drop(int) {}
    // The drop onto a cell (the column under the mouse); the plain drop by default.
    virtual void DropAt(int row, int) { Drop(row); }
    // A drag is about to start from the cell pressed (called also when the row may not be dragged).
    virtual void DragStarting(int, int) {}
    // A click on a column's header.
    virtual void ColumnClicked(int) {}
    // A click on a cell (the focused column tells which half of a two-axis row is meant).
    virtual void CellClicked(int, int) {}

protected:
    ~TProgramListHandler() = default;
};
