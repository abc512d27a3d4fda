// The texts and colours of the program list: one row per step, the step number and the step's
// command with its fields, the even and odd backgrounds, the running step in green, the target of
// the edited jump in yellow, red frames for the clipboard (dotted) and the selection (solid).
#pragma once
#include <functional>
#include <string>

#include "ClsProgramListHandler.h"
#include "ClsStepImage.h"

// The list text of a step: the mnemonic and its field groups ("ABS [Pos:1000 pulse], ...");
// empty for command 0 and for a command outside the table.
std::string StepListText(const TProgTypes& types, const TProgData& step);

class TStepListPainter final : public TProgramListHandler {
public:
    // The step of a row (null: none), the table, the running step and the edited step.
    std::function<const TProgData*(int row)> StepOf;
    const TProgTypes* Types = nullptr;
    const int* RunStep = nullptr;
    std::function<const TProgData*()> EditStep;
    std::function<void(int row)> OnFocus;
    std::function<void(int row)> OnDrop;
    std::function<void(int row)> OnDragStart;

    QString GetText(int row, int column) const override;
    void PaintText(int row, int column, QFont& font) const override;
    void BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const override;
    void AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                        bool selected) const override;
    // Only a row with a step can be dragged.
    bool DragAllowed(int row) const override {
        const TProgData* step = StepOf ? StepOf(row) : nullptr;
        return step && step->Command != 0;
    }
    void Drop(int row) override {
        if (OnDrop)
            OnDrop(row);
    }
    // Also for a row that may not be dragged.
    void DragStarting(int row, int) override {
        if (OnDragStart)
            OnDragStart(row);
    }
    void FocusChanged(int row) override {
        if (OnFocus)
            OnFocus(row);
    }
};
