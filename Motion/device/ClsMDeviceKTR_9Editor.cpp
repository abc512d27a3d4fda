// The program window of TVX_DeviceKTR_9: the list's texts and painting, the step editor with its
// range hint, the Input button, the column click and the copy marks. While the program is the
// controller's, an accepted edit is written at once as a transfer of one step.
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTimer>
#include <cmath>

#include "../function/ClsProfilePoints.h"
#include "../function/ClsProgramTree.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "QVFormat.h"
#include "QVNumCast.h"

namespace {

// Recognises a position by its label alone. PositionText, FillStepEditorValues and RowValue
// convert such values between pulses and user units, so the table's label must stay "Pos".
// OnEnterIndex tests the row's name "Position" instead, so the two texts belong together.
bool IsPosition(const __TProgEdit& e) {
    return e.Label == "Pos";
}

// Copies a step into a record of its own, so that it still holds the old values once the step is
// changed. Parameters beyond the end of a list become 0 instead of being read past count.
TVX_DeviceKTR_9::TPasteData Record(const TVX_DeviceKTR_9::TProgData& r) {
    TVX_DeviceKTR_9::TPasteData d;
    d.XCmd = r.XCmd;
    d.YCmd = r.YCmd;
    for (int i = 0; i < 10; ++i) {
        d.XParams[i] = i < r.XParams.count ? r.XParams[i] : 0;
        d.YParams[i] = i < r.YParams.count ? r.YParams[i] : 0;
    }
    return d;
}

// Work that frees the step editor's rows runs after the grid's change notice has returned (the grid
// still reads the row that reported), and only while the editor shows the same step.
template <typename TWork> void AfterGridNotice(TVX_DeviceKTR_9* device, TWork work) {
    // The step number and the row pointer are both remembered: the same number can belong to
    // another row object after the program has been replaced.
    const int step = device->m_CurStep;
    const TVX_DeviceKTR_9::TProgData* shown = device->m_CurProg;
    // A zero timer runs when control is back in the event loop, after the grid's call has unwound.
    // With the device as context object, Qt drops the call if the device is destroyed first.
    QTimer::singleShot(0, device, [device, step, shown, work = std::move(work)]() mutable {
        if (device->m_CurProg && device->m_CurProg == shown && device->m_CurStep == step)
            work();
    });
}

} // namespace

// Gives null when no tree is set or the widget is of another class, so callers test the result
// before use.
TProgramTree* TVX_DeviceKTR_9::ProgramList() const {
    return dynamic_cast<TProgramTree*>(m_ProgramTree);
}

void TVX_DeviceKTR_9::RepaintProgram() {
    if (TProgramTree* list = ProgramList())
        list->Repaint();
    if (m_ProgramGrid)
        m_ProgramGrid->Repaint();
}

void TVX_DeviceKTR_9::SetProgramTree(QWidget* tree) {
    // The old list is fetched before the base class call that takes the new tree. It is detached
    // only while this device is still its handler; a list already taken over by another device
    // keeps that one.
    if (TProgramTree* old = ProgramList(); old && old != tree && old->Handler() == this)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    if (TProgramTree* list = ProgramList()) {
        list->SetHandler(this);
        SetProgramView(list);
    }
}

void TVX_DeviceKTR_9::SetProgramView(QWidget* view) {
    auto* list = dynamic_cast<TProgramTree*>(view);
    if (!list)
        return;
    // The handler is set before the columns and the row count, since the list gets its texts and
    // painting from it.
    if (list->Handler() != this)
        list->SetHandler(this);
    const QString step = QString::fromStdString(Text(58));
    // Both layouts come to the same total width: 40 + 400 + 400 and 40 + 800 are 840. Column 1 is
    // X or the single axis, column 2 is Y, and the painting methods rely on these numbers.
    if (IsTwoAxis())
        list->SetColumns(
            {step, QString::fromStdString(Text(TextProgramX)), QString::fromStdString(Text(TextProgramY))},
            {40, 400, 400});
    else
        list->SetColumns({step, QString::fromStdString(Text(TextProgram))}, {40, 800});
    // A new row count resets the list (and its selection); the same count only repaints it.
    if (list->RowCount() != m_ProgDataList.count)
        list->SetRowCount(m_ProgDataList.count);
    else
        list->Repaint();
}

// Turns two live values into the rows BeforeCellPaint marks as running. The list is repainted only
// when one of them has moved, so frequent calls with unchanged values cost little.
void TVX_DeviceKTR_9::ProgramUpdate() {
    const auto step = [this](int item) {
        if (item >= m_Values.Count())
            return -1;
        const double v = m_Values.Load(item).Value;
        // The tests come before the cast, because converting NaN or a number too large for int is
        // undefined. 7.9 gives row 7; -1, NaN and StepCount itself give -1, which matches no row.
        return std::isfinite(v) && v >= 0 && v < StepCount ? int(v) : -1;
    };
    const int x = step(66), y = IsTwoAxis() ? step(67) : -1;
    if (x == m_RunStep_X && y == m_RunStep_Y)
        return;
    m_RunStep_X = x;
    m_RunStep_Y = y;
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

// ---- list texts and painting

std::string TVX_DeviceKTR_9::PositionText(int pulses, int axis) const {
    // Offline there is no scale to rely on, so the text is the stored pulse count.
    if (!m_PgmOnline)
        return QVFormat("%d", pulses);
    const double s = axis == 0 ? m_Scale_X : m_Scale_Y;
    const double g = axis == 0 ? m_digit_X : m_digit_Y;
    const int n = DigitCount(TruncOr<int64_t>(g, 0));
    // With a scale of 0 the product would show 0 for every position. When the digit value also has
    // a single digit, the pulses are printed instead, so 5000 stays 5000.
    if (n == 1 && s == 0)
        return QVFormat("%.f", double(pulses));
    return QVFormat(PositionFormat(g), pulses * s);
}

QString TVX_DeviceKTR_9::ProgramGetText(int row, int column) const {
    const TProgData* r = Row(row);
    // A missing row, an unknown column and a command code outside the table give an empty text, so
    // painting needs no checks of its own.
    if (!r)
        return {};
    if (column == 0)
        return QString::number(row);
    if (column != 1 && column != 2)
        return {};
    const int axis = column - 1;
    const int c = axis == 0 ? r->XCmd : r->YCmd;
    if (c < 0 || c >= int(m_ProgTypes.size()))
        return {};
    // Code 0 is the empty step: a blank is shown in place of the table's name for it.
    if (c == 0)
        return " ";
    const TTList<int>& params = axis == 0 ? r->XParams : r->YParams;
    const TProgType& type = m_ProgTypes[size_t(c)];
    // Each edit becomes one bracketed entry, in table order. A level labelled Speed holding 4,
    // followed by an on/off edit labelled A holding 1, gives "[Speed: 5], [A:On]" after the
    // command name.
    std::string list;
    for (size_t i = 0; i < type.Edits.size(); ++i) {
        const __TProgEdit& e = type.Edits[i];
        // A parameter list shorter than the command's edits reads as 0 for the rest.
        const int v = int(i) < params.count ? params[int(i)] : 0;
        if (i > 0)
            list += ", ";
        list += "[";
        // Speed is stored counting from 0 and shown counting from 1; other levels are shown as
        // stored.
        if (e.Kind == __TProgEdit::Level)
            list += e.Label + ": " + std::to_string(e.Label == "Speed" ? v + 1 : v);
        else if (e.Kind == __TProgEdit::OnOff)
            list += e.Label + ":" + (v == 1 ? "On" : "Off");
        else
            list +=
                e.Label + ":" + (IsPosition(e) ? PositionText(v, axis) : std::to_string(v)) + " " + e.Unit;
        list += "]";
    }
    std::string text = type.Name;
    if (!list.empty())
        text += " " + list;
    return QString::fromStdString(text);
}

void TVX_DeviceKTR_9::PaintText(int row, int column, QFont& font) const {
    const TProgData* r = Row(row);
    // Each axis is judced by its own command, so a step can be bold in the X column and plain in
    // the Y column.
    if (r && ((column == 1 && r->XCmd == 12) || (column == 2 && r->YCmd == 12)))
        font.setBold(true);
}

bool TVX_DeviceKTR_9::RowSelected(int row) const {
    const TProgramTree* list = ProgramList();
    return list && list->selectionModel() && list->selectionModel()->isRowSelected(row, {});
}

void TVX_DeviceKTR_9::BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const {
    // The fills are laid down in a fixed order: stripe, selection, running step, jump target. A
    // later one lies over the earlier ones, so changing the order changes which mark wins.
    painter.fillRect(cell, row % 2 == 0 ? EvenStripe() : QColor(Qt::white));
    const TProgramTree* list = ProgramList();
    // The selection covers the whole row when the focus is in the step column or the axis box
    // stands at entry 2. Otherwise only the cell in the focused column is coloured, which shows
    // the axis being worked on.
    if (RowSelected(row) && list &&
        (list->FocusedColumn() == 0 || list->FocusedColumn() == column ||
         (m_PgmAxisBox && m_PgmAxisBox->currentIndex() == 2)))
        painter.fillRect(cell, SelectionColour());
    if ((column == 1 && row == m_RunStep_X) || (column == 2 && row == m_RunStep_Y))
        painter.fillRect(cell, RunningColour());
    if (const TProgData* p = m_CurProg) {
        // Commands 8 and 5 carry a step number, in parameter 0 and parameter 1 respectively. If
        // the step in the editor has X command 5 with parameter 1 equal to 20, the X cell of row
        // 20 is coloured.
        const auto target = [&](int cmd, const TTList<int>& params) {
            return (cmd == 8 && params.count > 0 && params[0] == row) ||
                   (cmd == 5 && params.count > 1 && params[1] == row);
        };
        if ((column == 1 && target(p->XCmd, p->XParams)) || (column == 2 && target(p->YCmd, p->YParams)))
            painter.fillRect(cell, JumpColour());
    }
}

// Frames copied and selected rows after their content is drawn, so the lines stay on top. The copy
// mark decides the pen: a row both copied and selected is dotted.
void TVX_DeviceKTR_9::AfterCellPaint(QPainter& painter, int row, int column, const QRect& cell,
                                     bool selected) const {
    const TProgData* r = Row(row);
    if (!r || (!r->InClipboard && !selected))
        return;
    // The row's frame, drawn cell by cell: top and bottom, the outer sides at the row's ends.
    painter.setPen(QPen(QColor(0xFF, 0, 0), 0, r->InClipboard ? Qt::DotLine : Qt::SolidLine));
    painter.setBrush(Qt::NoBrush);
    // Pulls the right and bottom lines in by one pixel. A cell 100 wide starting at 0 ends at
    // pixel 99, and its right line is drawn at 98.
    const QRect c = cell.adjusted(0, 0, -1, -1);
    painter.drawLine(c.topLeft(), c.topRight());
    painter.drawLine(c.bottomLeft(), c.bottomRight());
    const TProgramTree* list = ProgramList();
    if (column == 0)
        painter.drawLine(c.topLeft(), c.bottomLeft());
    if (list && column == list->ColumnCount() - 1)
        painter.drawLine(c.topRight(), c.bottomRight());
}

// ---- step editor

void TVX_DeviceKTR_9::ShowStepEditor(QWidget* tree, int node) {
    // The editor list must already hold its two fixed rows: row 1 shows the step number, and both
    // survive the trimming below.
    if (!tree || !m_ProgramGrid || node < 0 || m_OwnItems.count < 2)
        return;
    const TProgramTree* list = dynamic_cast<const TProgramTree*>(tree);
    if (!list || node >= list->RowCount())
        return;
    m_CurStep = node;
    m_OwnItems[1]->SetValue(std::to_string(node));
    // Points into the program itself, not to a copy, so accepted edits change the step directly.
    // AfterGridNotice also compares this pointer to see whether the editor has moved on.
    m_CurProg = Row(node);
    if (!m_CurProg) {
        m_ProgramGrid->Repaint();
        return;
    }
    // A code outside the table shows as an empty step.
    const auto shown = [this](int c) { return c >= 0 && c < int(m_ProgTypes.size()) ? c : 0; };
    // The order matters: X is added before Y because AddStepEditorRows tells the axes apart by the
    // last row's category. The resulting layout is row 2 the X heading, row 3 the X command, from
    // row 4 its parameters, then the same for Y from m_YAxisRow. The values go in last, once their
    // rows exist.
    TrimStepEditorRows(2);
    AddStepEditorRows(shown(m_CurProg->XCmd));
    if (IsTwoAxis())
        AddStepEditorRows(shown(m_CurProg->YCmd));
    FillStepEditorValues(*m_CurProg);
}

void TVX_DeviceKTR_9::TrimStepEditorRows(int keep) {
    if (m_ProgramGrid) {
        // The grid lets go of the rows and its change handler is removed before they are deleted;
        // otherwise it could still use freed rows.
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    // m_OwnItems owns its rows, so each is deleted and then taken out. Going from the end keeps
    // the remaining indexes valid.
    for (int i = m_OwnItems.count - 1; i >= keep && i >= 0; --i) {
        delete m_OwnItems[i];
        m_OwnItems.Delete(i);
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TVX_DeviceKTR_9::AddStepEditorRows(int c) {
    if (c < 0 || c >= int(m_ProgTypes.size()))
        c = 0;
    if (m_ProgramGrid) {
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    // The category numbers the axis sections from the last row's own. After trimming to two rows,
    // row 1 must therefore have category 0 for the first section to be 1 (X); the second call then
    // finds 1 and makes 2 (Y).
    const int s = m_OwnItems.count > 0 ? m_OwnItems[m_OwnItems.count - 1]->Category + 1 : 1;
    const auto add = [this, s](TPropType kind, const std::string& name) {
        auto* row = new TPropValue;
        row->Kind = kind;
        row->SetName(name);
        row->Category = s;
        row->Enabled = true;
        row->Expanded = true;
        // Read before the row is added, so the count equals the index the row is about to get.
        row->ListIndex = m_OwnItems.count;
        m_OwnItems.Add(row);
        return row;
    };
    TPropValue* head =
        add(ptCategory, IsTwoAxis() ? (s == 1 ? "X Axis Program" : "Y Axis Program") : "Program");
    head->ItemIndex = -1;
    // The Y section starts wherever X ends. An X command with three parameters fills rows 2 to 6,
    // so the Y heading is row 7, its command row 8 and its first parameter row 9.
    if (s == 2)
        m_YAxisRow = m_OwnItems.count - 1;
    // The command row must directly follow the heading: the change handler and RegisterStep find
    // it at heading + 1.
    TPropValue* command = add(ptCombobox, "Command");
    for (const TProgType& t : m_ProgTypes)
        command->Choices().push_back(t.Name);
    command->ItemIndex = c;
    // Rows are made in the order of the command's edits, one for each, because parameter i is
    // later looked up as row i of the section.
    for (const __TProgEdit& e : m_ProgTypes[size_t(c)].Edits) {
        if (e.Kind == __TProgEdit::Number) {
            TPropValue* r = add(ptEdit, e.Name);
            r->SetValue(std::to_string(e.Default));
            r->SetMin(std::to_string(e.Min));
            r->SetMax(std::to_string(e.Max));
            r->SetUnit(e.Unit);
        } else if (e.Kind == __TProgEdit::Choice || e.Kind == __TProgEdit::Level) {
            TPropValue* r = add(ptCombobox, e.Name);
            r->SetMin(std::to_string(e.Min));
            r->SetMax(std::to_string(e.Max));
            // The stored value is the index in this list, not the number shown. With Min 1 and Max
            // 5 the first entry reads "1" and is stored as 0.
            for (int v = e.Min; v <= e.Max; ++v)
                r->Choices().push_back(std::to_string(v));
            r->ItemIndex = 0;
        } else if (e.Kind == __TProgEdit::OnOff) {
            TPropValue* r = add(ptChkCombo, e.Name);
            // The order gives the stored value: index 0 is off, index 1 is on.
            r->Choices() = {"OFF", "ON"};
            r->ItemIndex = 0;
        }
    }
    if (!m_ProgramGrid)
        return;
    // The handler is a plain function with a separate object pointer, so the lambda captures
    // nothing and gets the device back from Object, set just below.
    m_ProgramGrid->OnChangeProp.Function = [](void* self, TPropValue* row, int index, TPropChangeType type,
                                              void* buffer) {
        return static_cast<TVX_DeviceKTR_9*>(self)->StepEditorChange(row, index, type, buffer);
    };
    m_ProgramGrid->OnChangeProp.Object = this;
    m_ProgramGrid->OnEnterIndex = [this](TPropValue* row, int index) { OnEnterIndex(row, index); };
    // The grid gets the address of the device's own list, not separate rows, which is why rows are
    // added and removed only after Clear.
    m_ProgramGrid->SetItem(&m_OwnItems, true);
    m_ProgramGrid->Repaint();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TVX_DeviceKTR_9::FillStepEditorValues(const TProgData& step) {
    if (!m_ProgramGrid)
        return;
    // The change handler is set aside while values are filled in, so that they cannot come back as
    // edits by the user. It has to be put back before returning.
    const TPropChangeEvent handler = m_ProgramGrid->OnChangeProp;
    m_ProgramGrid->OnChangeProp = {};
    const auto fill = [this](int cmd, const TTList<int>& params, int first, int axis) {
        if (cmd < 0 || cmd >= int(m_ProgTypes.size()))
            return;
        const double scale = axis == 0 ? m_Scale_X : m_Scale_Y;
        const double digits = axis == 0 ? m_digit_X : m_digit_Y;
        const std::vector<__TProgEdit>& edits = m_ProgTypes[size_t(cmd)].Edits;
        for (size_t i = 0; i < edits.size(); ++i) {
            const int r = first + int(i);
            // Stops at the first edit that has no row or no stored parameter; the rows after it
            // keep their defaults.
            if (r >= m_OwnItems.count || int(i) >= params.count)
                break;
            TPropValue* row = m_OwnItems[r];
            const int v = params[int(i)];
            // Only positions of an online program are converted: 5000 pulses at a scale of 0.01
            // are shown as 50. Everything else is the plain stored number.
            if (row->Kind == ptEdit)
                row->SetValue(IsPosition(edits[i]) && m_PgmOnline
                                  ? QVFormat(PositionFormat(digits), v * scale)
                                  : QVFormat("%d", v));
            else {
                row->ItemIndex = v;
                if (row->Kind == ptChkCombo)
                    row->Checked = v != 0;
            }
        }
    };
    // Uses the same mapping of unknown codes to 0 as ShowStepEditor, so the values are matched to
    // the rows that were really built.
    const auto shown = [this](int c) { return c >= 0 && c < int(m_ProgTypes.size()) ? c : 0; };
    fill(shown(step.XCmd), step.XParams, 4, 0);
    if (IsTwoAxis())
        fill(shown(step.YCmd), step.YParams, m_YAxisRow + 2, 1);
    m_ProgramGrid->OnChangeProp = handler;
    m_ProgramGrid->Repaint();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

// Returns true when the caller must leave the program alone. Callers ask before they change the
// step, because a transfer may still be using it.
bool TVX_DeviceKTR_9::EditRefused(const char* method) {
    if (m_PgmCmd == 0 && !m_SeqRunning)
        return false;
    // The wait message of the transfer holds the one message box: the refusal is shown once the
    // transfer has ended and closed it.
    m_LastRefusal = "A program transfer was under way: the program was not changed.";
    QV_TRACE(2, method, "refused : %s", m_LastRefusal.c_str());
    m_HeldRefusal = m_LastRefusal;
    return true;
}

void TVX_DeviceKTR_9::ShowHeldRefusal() {
    if (m_HeldRefusal.empty())
        return;
    // The text is copied and cleared before the message is shown, so a call arriving while the box
    // is open finds nothing to show again.
    const std::string text = m_HeldRefusal;
    m_HeldRefusal.clear();
    ShowMessage(text);
}

// Gives the value to store for one editor row, always in pulses for positions. On refusal it
// returns no value and puts the reason in why; the step itself is left to the caller.
std::optional<int32_t> TVX_DeviceKTR_9::RowValue(TPropValue* row, int command, int param, int axis,
                                                 std::string* why) {
    // Choice rows store their index, which needs no conversion or range test.
    if (row->Kind != ptEdit) {
        if (row->Kind == ptChkCombo)
            row->Checked = row->ItemIndex != 0;
        return row->ItemIndex;
    }
    // Whether the row is a position follows from the command passed in, which may be one just
    // picked and not yet stored in the step.
    const bool position = command >= 0 && command < int(m_ProgTypes.size()) &&
                          param < int(m_ProgTypes[size_t(command)].Edits.size()) &&
                          IsPosition(m_ProgTypes[size_t(command)].Edits[size_t(param)]);
    // The row's limits are in pulses for a position too: a value outside changes nothing.
    const auto inRange = [&](int32_t v) -> std::optional<int32_t> {
        // Both limits belong to the range: with 0 to 100, 100 is taken and 101 is refused.
        if (v < LeadingNumber(row->Min) || v > LeadingNumber(row->Max)) {
            *why = QVFormat("%s = %s is outside %s to %s: the step was not changed.", row->Name, row->Value,
                            row->Min, row->Max);
            return std::nullopt;
        }
        return v;
    };
    if (!m_PgmOnline || !position)
        return inRange(LeadingNumber(row->Value));
    const double scale = axis == 0 ? m_Scale_X : m_Scale_Y;
    // The value is divided by the scale below, so 0, infinity and NaN are turned away first.
    if (scale == 0 || !std::isfinite(scale)) {
        *why = QVFormat("The pulse scale of %c is 0 or no number: the position cannot be converted.",
                        axis == 0 ? 'X' : 'Y');
        return std::nullopt;
    }
    const std::optional<double> value = ParseReal(row->Value);
    if (!value) {
        *why = QVFormat("\"%s\" is no number: the step was not changed.", row->Value);
        return std::nullopt;
    }
    // Rounding to 15 digits before truncating removes binary residue. 0.29 / 0.01 comes out as
    // 28.999999999999996, which would be cut to 28; as text it is 29. A real fraction is still
    // dropped, so 29.7 gives 29.
    const double pulses = std::trunc(std::stod(QVFormat("%.15g", *value / scale)));
    // Tested while still a double, since the cast to 32 bits below is undefined for a larger
    // number.
    if (pulses < PositionMin || pulses > PositionMax) {
        *why = QVFormat("%s is outside the controller's positions: the step was not changed.", row->Value);
        return std::nullopt;
    }
    return inRange(int32_t(pulses));
}

// Handles an edit in one of two ways. With one axis the step takes it at once; with two axes only
// the editor rows change and RegisterStep takes them over later.
TPropChangeResult TVX_DeviceKTR_9::StepEditorChange(TPropValue* row, int r, TPropChangeType t, void*) {
    // Without a link the program counts as local, so the edit is kept here and positions are read
    // as pulses.
    if (LinkState() != 1)
        m_PgmOnline = 0;
    if (!row || !m_CurProg || m_CurStep < 0)
        return crSuccess;
    // Other kinds of notice do not finish an entry and change nothing.
    if (t != pcTextCommitted && t != pcChoicePicked && t != pcDoubleClick)
        return crSuccess;
    const bool two = IsTwoAxis();
    const int y = m_YAxisRow;
    if (two) {
        // The rows change; the step takes them with Input.
        if (r == 3) {
            SetProgramAxis(0);
            // The picked index is copied out, because the row it came from is deleted by the
            // deferred work.
            const int picked = row->ItemIndex;
            // The Y rows lie behind the X rows, and a new X command can have a different number of
            // them. Both sections are therefore rebuilt, Y from the command stored in the step.
            AfterGridNotice(this, [this, picked] {
                TrimStepEditorRows(2);
                AddStepEditorRows(picked);
                AddStepEditorRows(
                    m_CurProg->YCmd >= 0 && m_CurProg->YCmd < int(m_ProgTypes.size()) ? m_CurProg->YCmd : 0);
                RepaintProgram();
            });
        } else if (r == y + 1) {
            SetProgramAxis(1);
            const int picked = row->ItemIndex;
            // The X rows lie before the Y heading and stay untouched; only the rows from the
            // heading on are replaced.
            AfterGridNotice(this, [this, picked, y] {
                TrimStepEditorRows(y);
                AddStepEditorRows(picked);
                RepaintProgram();
            });
        } else if (row->Kind == ptChkCombo) {
            row->Checked = row->ItemIndex != 0;
        }
        RepaintProgram();
        return crSuccess;
    }
    // With one axis, rows 0 to 2 are the two fixed rows and the heading; none of them holds a
    // value of the step.
    if (r < 3)
        return crSuccess;
    if (EditRefused("TVX_DeviceKTR_9::StepEditorChange")) {
        // Showing the step again puts the stored values back in place of the refused entry. It is
        // deferred because it deletes the row that is reporting.
        AfterGridNotice(this, [this] { ShowStepEditor(m_ProgramTree, m_CurStep); });
        return crSuccess;
    }
    // Taken before either path changes the step, and captured by value, because the deferred work
    // runs after this method has returned.
    const TPasteData before = Record(*m_CurProg);
    std::string why;
    if (r == 3) {
        // The step takes the command with the defaults of its new rows.
        const int picked = row->ItemIndex;
        AfterGridNotice(this, [this, picked, before] {
            TrimStepEditorRows(2);
            AddStepEditorRows(picked);
            // The values are collected here first. If one is refused, the step still has its old
            // command and parameters, and showing it again restores the old rows. Parameters
            // without a row stay 0.
            std::array<int32_t, ParamCount> values{};
            std::string reason;
            for (int i = 0; i < ParamCount; ++i) {
                if (4 + i >= m_OwnItems.count)
                    break;
                const std::optional<int32_t> v = RowValue(m_OwnItems[4 + i], picked, i, 0, &reason);
                if (!v) {
                    Refuse("TVX_DeviceKTR_9::StepEditorChange", reason);
                    ShowStepEditor(m_ProgramTree, m_CurStep);
                    return;
                }
                values[size_t(i)] = *v;
            }
            // Command and parameters change together, only after every row has given its value, so
            // no new command is left with old parameters.
            m_CurProg->XCmd = picked;
            for (int i = 0; i < ParamCount; ++i)
                m_CurProg->XParams[i] = values[size_t(i)];
            TakeEditedStep(before);
        });
        return crSuccess;
    }
    // Row 4 is parameter 0, following the heading in row 2 and the command in row 3.
    const int i = r - 4;
    if (i < 0 || i >= ParamCount)
        return crSuccess;
    const std::optional<int32_t> v = RowValue(row, m_CurProg->XCmd, i, 0, &why);
    if (!v) {
        Refuse("TVX_DeviceKTR_9::StepEditorChange", why);
        // Needs no deferral, unlike a rebuild: the rows stay and only their contents go back to
        // the stored values.
        FillStepEditorValues(*m_CurProg);
        return crSuccess;
    }
    m_CurProg->XParams[i] = *v;
    TakeEditedStep(before);
    return crSuccess;
}

// Ends an accepted one-axis edit, hence the X-only write. The earlier values are kept in
// m_EditBefore before a transfer starts; offline the program is only marked as modified.
void TVX_DeviceKTR_9::TakeEditedStep(const TPasteData& before) {
    m_EditBefore = before;
    if (m_PgmOnline)
        WriteEditedStep(m_CurStep, true, false);
    else
        m_PgmModified = 1;
    RepaintProgram();
}

// Starts a transfer of one step. The step list, counters and command are set before the write goes
// out, and the non-zero m_PgmCmd makes EditRefused turn away further edits meanwhile.
void TVX_DeviceKTR_9::WriteEditedStep(int step, bool x, bool y) {
    m_EditList = {step};
    m_ProgressVal = 0;
    m_ReplyCount = 0;
    m_PgmCmd = EditMode;
    BeginTransfer();
    ResetRetries();
    ShowWaitMsg(Text(207), Text(66), Text(67), 4, 1);
    WriteTransferStep(step, Row(step), x, y);
}

void TVX_DeviceKTR_9::OnEnterIndex(TPropValue* row, int r) {
    try {
        const TProgramTree* list = ProgramList();
        QLabel* label = m_Program.lbRangeDisp;
        if (!label || !list || list->FocusedRow() < 0 || !row)
            return;
        // The rows before the first parameter and those with a list to choose from have no numeric
        // range, so an old hint is wiped.
        if (r < 4 || (row->List && !row->List->empty())) {
            label->setText({});
            return;
        }
        const int lo = LeadingNumber(row->Min), hi = LeadingNumber(row->Max);
        std::string loText = std::to_string(lo), hiText = std::to_string(hi);
        // Limits are held in pulses, so they are converted like the position itself. Category 1 or
        // 2 less 1 gives axis 0 or 1; limits of 0 and 10000 at a scale of 0.01 are worth 0 and
        // 100.
        if (m_PgmOnline && (row->Category == 1 || row->Category == 2) &&
            std::string(row->Name) == "Position") {
            loText = PositionText(lo, row->Category - 1);
            hiText = PositionText(hi, row->Category - 1);
        }
        label->setText(
            QString::fromStdString(Text(345) + " " + loText + " ~ " + hiText + " " + std::string(row->Unit)));
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_9::OnEnterIndex", "OnEnter Error : %s", e.what());
    }
}

void TVX_DeviceKTR_9::RegisterStep() {
    // Row 3, the X command, is read below, so at least four rows are needed.
    if (m_OwnItems.count < 4 || !m_CurProg || m_CurStep < 0)
        return;
    if (LinkState() != 1)
        m_PgmOnline = 0;
    if (EditRefused("TVX_DeviceKTR_9::RegisterStep"))
        return;
    const bool two = IsTwoAxis();
    // X parameters end where the Y heading begins. With the heading at row 7, rows 4 to 6 belong
    // to X and row 9 is the first Y parameter.
    const int xEnd = two ? m_YAxisRow : m_OwnItems.count;
    const int xCmd = m_OwnItems[3]->ItemIndex;
    const int yCmd = two && m_YAxisRow + 1 < m_OwnItems.count ? m_OwnItems[m_YAxisRow + 1]->ItemIndex : 0;
    // Every value is taken before the step changes: a value that does not convert changes nothing.
    std::array<int32_t, ParamCount> xs{}, ys{};
    std::string why;
    for (int i = 0; i < ParamCount; ++i) {
        if (4 + i < xEnd) {
            // Uses the command chosen in the editor, not the stored one, because the rows were
            // built for it.
            const std::optional<int32_t> v = RowValue(m_OwnItems[4 + i], xCmd, i, 0, &why);
            if (!v)
                return Refuse("TVX_DeviceKTR_9::RegisterStep", why);
            xs[size_t(i)] = *v;
        }
        if (two && m_YAxisRow + 2 + i < m_OwnItems.count) {
            const std::optional<int32_t> v = RowValue(m_OwnItems[m_YAxisRow + 2 + i], yCmd, i, 1, &why);
            if (!v)
                return Refuse("TVX_DeviceKTR_9::RegisterStep", why);
            ys[size_t(i)] = *v;
        }
    }
    m_EditBefore = Record(*m_CurProg);
    m_CurProg->XCmd = xCmd;
    if (two)
        m_CurProg->YCmd = yCmd;
    // All parameters are overwritten; those without a row get 0, so nothing of the previous
    // command remains.
    for (int i = 0; i < ParamCount; ++i) {
        m_CurProg->XParams[i] = xs[size_t(i)];
        if (two)
            m_CurProg->YParams[i] = ys[size_t(i)];
    }
    // The step goes out as one transfer, with the Y part only on a two-axis unit.
    if (m_PgmOnline)
        WriteEditedStep(m_CurStep, true, two);
    else
        m_PgmModified = 1;
    RepaintProgram();
}

// Takes the copy mark off each step; the dotted frames vanish at the next repaint, which is left
// to the caller.
void TVX_DeviceKTR_9::ClearCopyMarks() {
    for (int i = 0; i < m_ProgDataList.count; ++i)
        m_ProgDataList[i]->InClipboard = 0;
}

void TVX_DeviceKTR_9::ProgramKeyPress() {
    ClearCopyMarks();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TVX_DeviceKTR_9::ProgramColumnClick(int column) {
    if (!IsTwoAxis() || !m_PgmAxisBox)
        return;
    // Maps the clicked column to the axis box entry: the step column to 2, X to 0 and Y to 1.
    // BeforeCellPaint colours the whole row at entry 2.
    static constexpr int Items[3] = {2, 0, 1};
    if (column >= 0 && column <= 2)
        m_PgmAxisBox->setCurrentIndex(Items[column]);
}
