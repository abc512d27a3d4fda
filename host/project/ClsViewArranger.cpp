/*
 * Turns a window count and the parent's size into one rectangle per window, in window order. Both
 * grids come from one routine that works in lines and cells and swaps the axes as it emits each
 * rectangle.
 */
#include "ClsViewArranger.h"

namespace {
constexpr int Margin = 5;

// Fills lines (columns, or rows when across) of cells; after `full` finished lines the remaining
// lines hold one cell less.
std::vector<QRect> Fill(int count, QSize parent, bool across) {
    std::vector<QRect> cells;
    if (count <= 0)
        return cells;
    int lines = 1, perLine = 1; // columns and rows (rows and columns across)
    while (lines * perLine < count) {
        if (lines == perLine)
            ++lines;
        else
            ++perLine;
    }
    // Spare cells number lines * perLine - count, and each short line absorbs one. Five windows
    // make 3 lines of 2 with one spare, so full is 2 and the third line holds a single cell.
    const int full = lines + count - lines * perLine;
    const int lineSize = ((across ? parent.height() : parent.width()) - Margin) / lines;
    int finished = 0, place = 0;
    for (int i = 0; i < count; ++i) {
        // Recomputed per cell because perLine may just have dropped; a shorter line gets bigger
        // cells.
        const int cellSize = ((across ? parent.width() : parent.height()) - Margin) / perLine;
        if (across)
            cells.emplace_back(place * cellSize, finished * lineSize, cellSize, lineSize);
        else
            cells.emplace_back(finished * lineSize, place * cellSize, lineSize, cellSize);
        if (++place == perLine) {
            place = 0;
            ++finished;
            if (full > 0 && finished == full && perLine > 1)
                --perLine;
        }
    }
    return cells;
}
} // namespace

std::vector<QRect> TViewArranger::Step(int count, QSize parent, int step) {
    std::vector<QRect> cells;
    for (int i = 0; i < count; ++i)
        cells.emplace_back(i * step, i * step, parent.width() / 2, parent.height() / 2);
    return cells;
}

std::vector<QRect> TViewArranger::Vertical(int count, QSize parent) {
    return Fill(count, parent, false);
}

std::vector<QRect> TViewArranger::Horizontal(int count, QSize parent) {
    return Fill(count, parent, true);
}
