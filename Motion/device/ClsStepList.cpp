/*
 * Builds the text of a program step and paints the program list's cells. StepListText joins the
 * groups that FieldGroup makes from the command's table entry and the step's values. The painter
 * fetches the step through StepOf on each call and keeps no copy of the program, so a change shows
 * at the next paint. Unset callbacks and pointers leave their part out.
 */
#include "ClsStepList.h"

#include <QFont>
#include <QPainter>
#include <QPen>
#include <QRect>

namespace {

const char* const HomeModeWords[4] = {" Home Search", " Limit Home Search", " Zero Point Home Search",
                                      " Torque Home Search"};

// k is a reference because a level takes up two fields: it moves k on to the value field, and the
// caller's loop then steps past both.
std::string FieldGroup(const TProgType& type, int command, size_t& k, const TProgData& step) {
    const __TProgEdit& f = type.Edits[k];
    const int32_t p = step.Value[k];
    switch (f.Kind) {
    case __TProgEdit::Level: {
        // The level and the value field after it make one group.
        const bool hasValue = k + 1 < type.Edits.size();
        const std::string caption = hasValue ? type.Edits[k + 1].Label : f.Label;
        const int32_t own = hasValue ? step.Value[k + 1] : 0;
        if (hasValue)
            ++k;
        // Level 6 shows the step's own value, such as ": 500"; another level shows its number,
        // such as ": Lev2".
        return "[" + caption + (p == 6 ? ": " + std::to_string(own) : ": Lev" + std::to_string(p)) + "]";
    }
    case __TProgEdit::Choice: {
        std::string text = "[" + f.Label + ":";
        if (command == scCMP && f.Label == "Port")
            text += p == 1 ? " Compare2" : " Compare1";
        else if (command == scHOM && f.Label == "Mode")
            text += p >= 0 && p <= 3 ? HomeModeWords[p] : "";
        else
            text += std::to_string(p) + " " + f.Unit;
        return text + "]";
    }
    case __TProgEdit::OnOff:
        return "[" + f.Label + ":" + (p == 1 ? "ON" : "OFF") + "]";
    default:
        return "[" + f.Label + ":" + std::to_string(p) + " " + f.Unit + "]";
    }
}

} // namespace

std::string StepListText(const TProgTypes& types, const TProgData& step) {
    if (step.Command <= 0 || step.Command >= int(types.size()))
        return {};
    const TProgType& type = types[size_t(step.Command)];
    std::string text = type.Name;
    // While the text is still as long as the name, no group has been added, so the first gets a
    // space and the later ones a comma.
    for (size_t k = 0; k < type.Edits.size() && k < step.Value.size(); ++k)
        text += (text.size() == type.Name.size() ? " " : ", ") + FieldGroup(type, step.Command, k, step);
    return text;
}

QString TStepListPainter::GetText(int row, int column) const {
    if (column == 0)
        return QString::number(row);
    const TProgData* step = StepOf ? StepOf(row) : nullptr;
    if (column != 1 || !step || !Types)
        return {};
    return QString::fromStdString(StepListText(*Types, *step));
}

void TStepListPainter::PaintText(int row, int column, QFont& font) const {
    const TProgData* step = StepOf ? StepOf(row) : nullptr;
    if (column == 1 && step && step->Command == scEND)
        font.setBold(true);
}

void TStepListPainter::BeforeCellPaint(QPainter& painter, int row, int, const QRect& cell) const {
    painter.fillRect(cell, row % 2 == 0 ? QColor(244, 243, 234) : QColor(255, 255, 255));
    // Later fills cover earlier ones: a row that is both running and the jump target shows yellow.
    if (RunStep && *RunStep == row)
        painter.fillRect(cell, QColor(0, 255, 0));
    if (const TProgData* edit = EditStep ? EditStep() : nullptr) {
        // The step number is value 1 of ICJ, after the input, but value 0 of JMP; -1 stands for no
        // jump.
        const int target = edit->Command == scICJ   ? edit->Value[1]
                           : edit->Command == scJMP ? edit->Value[0]
                                                    : -1;
        if (target == row)
            painter.fillRect(cell, QColor(255, 255, 0));
    }
}

void TStepListPainter::AfterCellPaint(QPainter& painter, int row, int, const QRect& cell,
                                      bool selected) const {
    const TProgData* step = StepOf ? StepOf(row) : nullptr;
    const bool marked = step && step->Marked;
    if (!marked && !selected)
        return;
    painter.save();
    painter.setPen(QPen(QColor(255, 0, 0), 1, marked ? Qt::DotLine : Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect reaches one pixel past the width and height, so the rectangle
    // is shrunk to stay inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
    painter.restore();
}
