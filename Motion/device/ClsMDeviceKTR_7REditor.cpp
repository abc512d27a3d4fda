// The two-axis controller's program window: the transfer and run buttons, the program list's texts,
// painting and dragging, the step editor and the registration of a step.
#include <QColor>
#include <QComboBox>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "../function/ClsProgramTree.h"
#include "ClsKtr7rNumbers.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "QVDeviceTree.h"
#include "QVNumCast.h"

namespace {
// Formats one number with a printf format. snprintf cuts the text at 63 characters, so a longer
// result is shortened and cannot overrun the buffer.
std::string K7Format(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// Makes an editor row with empty texts. The caller owns it; rows added to m_StepItems are deleted
// by InitStepEditor and TruncateStepEditor.
TPropValue* K7NewRow(TPropType kind, const std::string& name, int category) {
    auto* p = new TPropValue;
    p->Kind = kind;
    p->SetName(name);
    p->Category = category;
    p->Value[0] = p->Min[0] = p->Max[0] = p->Unit[0] = 0;
    return p;
}

// Tells whether a field is a distance shown in display units, and sets yAxis to the gear it uses.
// It knows both the long captions of the editor rows and the short ones of the list cells. In the
// X section a two-axis step has fields of either axis: "EY" uses the Y gear, "EX" and "Radius" the
// X gear. In the Y section only the position is scaled, with the Y gear.
bool K7ScaledField(const std::string& name, bool ySection, bool& yAxis) {
    if (ySection) {
        yAxis = true;
        return name == "Position" || name == "Pos";
    }
    yAxis = name == "End Position Y" || name == "Center Position Y" || name == "EY" || name == "CY";
    return yAxis || name == "Position" || name == "Radius" || name == "End Position X" ||
           name == "Center Position X" || name == "Pos" || name == "EX" || name == "CX";
}
} // namespace

// ---- windows

void TVX_DeviceKTR_7R::TransferButtons(bool enabled) {
    for (QToolButton* b : {m_Program.btnUpload, m_Program.btnDownload})
        if (b)
            b->setEnabled(enabled);
}

// The run buttons need a synced program and a run state of 5. The pointer is tested before it is
// read, so without a run state they are disabled.
void TVX_DeviceKTR_7R::RunButtons() {
    const bool run = m_ProgSynced && TMotionBase::m_RunState && *TMotionBase::m_RunState == 5;
    for (QToolButton* b :
         {m_Program.btnRun, m_Program.btnStep, m_Program.btnPause, m_Program.btnStop, m_Program.btnSeqRun})
        if (b)
            b->setEnabled(run);
}

void TVX_DeviceKTR_7R::ShowOperStatus(bool online) {
    QLabel* label = m_Program.lbOperStatus;
    if (!label)
        return;
    // Yellow "Online" while the controller holds the rows' program; else why it does not.
    const std::string text = online                ? LText(292)
                             : LinkState() != 1    ? Text(291)
                             : m_DownloadCancelled ? LText(291)
                                                   : Text(460);
    label->setText(QString::fromStdString(text));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, online ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
    label->setPalette(p);
}

void TVX_DeviceKTR_7R::LinkLost() {
    // The controller may hold another program when it comes back: the rows are the editor's.
    m_ProgSynced = false;
}

// m_ProgSynced is cleared before RunButtons is called, because RunButtons reads it to disable the
// run buttons.
void TVX_DeviceKTR_7R::SetOffline() {
    TransferButtons(false);
    ShowOperStatus(false);
    m_ProgSynced = false;
    RunButtons();
    CloseWaitMessage();
}

// A synced program needs no transfer, so the buttons are off. Otherwise they come on only when the
// node has a progress value and it has reached 100.
void TVX_DeviceKTR_7R::SelectUnit() {
    if (m_ProgSynced)
        TransferButtons(false);
    else
        TransferButtons(m_Node && m_Node->Progress && Progress() == 100.0);
}

// Sets the window's controls by their position in c; a missing or null entry is skipped. Controls
// 1 to 4 and 9 follow enabled only while the program is synced and are off otherwise. The transfer
// buttons work the other way round: they need a live link, no running transfer and a program that
// is not synced.
void TVX_DeviceKTR_7R::EnableStepControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    const bool connected = LinkState() == 1;
    m_StepControlsEnabled = enabled;
    if (QWidget* w = at(0)) {
        w->setEnabled(enabled);
        // Becomes null when the control is not a spin box, so users of m_StepEdit must test it.
        m_StepEdit = qobject_cast<QSpinBox*>(w);
    }
    if (QWidget* w = at(10))
        w->setEnabled(true);
    for (size_t i : {15, 16, 17})
        if (QWidget* w = at(i))
            w->setVisible(true);
    const bool busy = m_Transferring;
    if (!m_ProgSynced) {
        if (connected && !busy) {
            TransferButtons(true);
            ShowOperStatus(false);
        } else {
            TransferButtons(false);
        }
        for (size_t i : {1, 2, 3, 4, 9})
            if (QWidget* w = at(i))
                w->setEnabled(false);
    } else {
        TransferButtons(false);
        for (size_t i : {1, 2, 3, 4, 9})
            if (QWidget* w = at(i))
                w->setEnabled(enabled);
    }
    for (size_t i : {5, 6, 7, 11})
        if (QWidget* w = at(i))
            w->setEnabled(true);
}

// ---- program list

TVX_DeviceKTR_7R::TScale TVX_DeviceKTR_7R::DisplayScale() const {
    // Distances are in the display unit of the known gear wherever they are shown or typed, so one
    // typed value means one position whether or not the program is in the controller.
    return {true, m_UnitsPerPulse_X, m_UnitsPerPulse_Y, m_PulsesPerUnit_X, m_PulsesPerUnit_Y};
}

// Turns a stored distance into display text. The digit count of place, held between 1 and 5, gives
// one decimal fewer than digits: a count of 4 picks "%.3f", so 1234 at a scale of 0.001 reads
// 1.234. Without decimals -0.4 would print as "-0", which is turned into "0".
std::string TVX_DeviceKTR_7R::ScaledDistance(int32_t v, double scale, double place) {
    static constexpr const char* Formats[] = {"%.f", "%.f", "%.1f", "%.2f", "%.3f", "%.4f"};
    const int d = std::clamp(DecimalDigitCount(place), 1, 5);
    std::string text = K7Format(Formats[d], double(v) * scale);
    return text == "-0" ? "0" : text;
}

// Builds a cell as the step's name followed by its fields, such as "Name [a], [b]", where value i
// belongs to field i of the step's type. A kind outside the table gives an empty text. Kind 0
// gives a blank, except beside a two-axis step, whose Y cell stays empty.
std::string TVX_DeviceKTR_7R::StepCellText(const std::vector<TProgType>& types, const TProgData& row,
                                           int column, const TScale& scale) {
    const bool x = column == 1;
    const int kind = x ? row.CmdX : row.CmdY;
    if (kind < 0 || kind >= int(types.size()))
        return {};
    if (kind == 0)
        return !x && IsTwoAxis(row.CmdX) ? std::string() : std::string(" ");
    const TProgType& type = types[size_t(kind)];
    const auto& v = x ? row.ValueX : row.ValueY;
    std::string fields;
    for (size_t i = 0; i < type.Edits.size() && i < v.size(); ++i) {
        const __TProgEdit& e = type.Edits[i];
        const std::string& s = e.ShortCaption;
        std::string t;
        switch (e.EditKind) {
        case 0:
            t = s + ":" + (v[i] == 1 ? "On" : "Off");
            break;
        case 1:
            t = x && s == "Dir" ? s + ":" + (v[i] != 0 ? "CW" : "CCW")
                                : s + ":" + std::to_string(v[i]) + " " + e.Unit;
            break;
        case 2:
            // Speed is stored counting from 0 and shown counting from 1, so a stored 0 reads 1.
            t = s + ": " + std::to_string(s == "Speed" ? v[i] + 1 : v[i]);
            break;
        case 3: {
            bool yAxis = false;
            const bool position = K7ScaledField(s, !x, yAxis);
            std::string number = std::to_string(v[i]);
            if (position && scale.Synced)
                number = ScaledDistance(v[i], yAxis ? scale.ScaleY : scale.ScaleX,
                                        yAxis ? scale.PlaceY : scale.PlaceX);
            t = s + ":" + number + " " + e.Unit;
            break;
        }
        default:
            break;
        }
        fields += (i ? ", [" : "[") + t + "]";
    }
    return fields.empty() ? type.Name : type.Name + " " + fields;
}

TProgramTree* TVX_DeviceKTR_7R::ProgramList() const {
    return dynamic_cast<TProgramTree*>(m_ProgramTree);
}

// Moves the list painter to a new tree. The old tree is fetched before the base class gets the new
// one, and its handler is removed only if it is still this device's, so a handler set by another
// owner stays in place.
void TVX_DeviceKTR_7R::SetProgramTree(QWidget* tree) {
    if (TProgramTree* old = ProgramList(); old && old != tree && old->Handler() == &m_ListPainter)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    m_ListWidget = tree;
    if (TProgramTree* list = ProgramList())
        list->SetHandler(&m_ListPainter);
}

void TVX_DeviceKTR_7R::SetProgramView(QWidget* view) {
    auto* list = dynamic_cast<TProgramTree*>(view);
    if (!list)
        return;
    list->SetColumns({QString::fromStdString(LText(58)), QString::fromStdString(LText(114)),
                      QString::fromStdString(LText(115))},
                     {40, 400, 400});
    list->SetRowCount(int(m_ProgDataList.size()));
    UpdateHiddenRows();
}

// Hides the rows that only continue an arc. A three-row arc at row 10 sets hideUntil to 12, so
// rows 11 and 12 are hidden. Hidden rows do not start a span of their own, whatever command they
// hold. The call to setRowHidden is left out where nothing changes.
void TVX_DeviceKTR_7R::UpdateHiddenRows() {
    TProgramTree* list = ProgramList();
    if (!list || list->ColumnCount() != 3)
        return;
    const int rows = std::min(list->RowCount(), int(m_ProgDataList.size()));
    int hideUntil = -1;
    for (int n = 0; n < rows; ++n) {
        const bool hide = n <= hideUntil;
        if (list->isRowHidden(n, {}) != hide)
            list->setRowHidden(n, {}, hide);
        const int kind = m_ProgDataList[size_t(n)]->CmdX;
        if (!hide && IsArc(kind))
            hideUntil = n + RowsOf(kind) - 1;
    }
}

// To be called after the program rows have changed. The open editor is rebuilt from its row, so
// values typed there and not registered are replaced.
void TVX_DeviceKTR_7R::RefreshProgramViews() {
    UpdateHiddenRows();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
    if (m_EditNode >= 0)
        ShowStepEditor(m_ProgramTree, m_EditNode);
}

// Reads the running step of each axis, but only for a synced program, since otherwise the rows may
// not be what the controller runs. The list is repainted in either case.
void TVX_DeviceKTR_7R::ProgramUpdate() {
    try {
        double v = 0;
        if (m_IOList && m_ProgSynced) {
            if (m_Values.Sampled(4, &v))
                m_CurStepX = TruncOr<int>(v, -1); // a value no step has marks none
            if (m_Values.Sampled(5, &v))
                m_CurStepY = TruncOr<int>(v, -1);
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::ProgramUpdate", "Program error : %s", e.what());
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

// Removes the copy marks only. m_PasteList and m_CopiedRows stay filled, so the steps can still be
// pasted.
void TVX_DeviceKTR_7R::ProgramKeyPress() {
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

QString TKtr7rProgramList::GetText(int row, int column) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return {};
    if (column == 0)
        return QString::number(row);
    // An exception ends here as a trace and an empty cell, so one bad row does not stop the list
    // from painting.
    try {
        return QString::fromStdString(TVX_DeviceKTR_7R::StepCellText(
            FDevice.m_ProgTypes, *FDevice.m_ProgDataList[size_t(row)], column, FDevice.DisplayScale()));
    } catch (const std::exception&) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::PRGvstGetText", "ktr-7r program vst error : %d, %d", row, column);
        return {};
    }
}

void TKtr7rProgramList::PaintText(int row, int column, QFont& font) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    if ((column == 1 && r.CmdX == 17) || (column == 2 && r.CmdY == 17))
        font.setBold(true);
}

// Paints the background in layers, each covering the one before: stripes, selection, running step,
// jump target. Changing the order changes which colour wins.
void TKtr7rProgramList::BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    painter.fillRect(cell, row % 2 == 0 ? QColor(244, 243, 234) : QColor(Qt::white));
    const TProgramTree* list = FDevice.ProgramList();
    const bool selected = list && list->selectionModel() && list->selectionModel()->isRowSelected(row, {});
    const int focused = list ? list->FocusedColumn() : 0;
    const bool xy = FDevice.m_ProgramAxisCombo && FDevice.m_ProgramAxisCombo->currentText() == "XY";
    // With focus on column 0, or with the axis box on "XY", the whole selected row is coloured;
    // otherwise only the focused column is.
    if (selected && (focused == 0 || focused == column || xy))
        painter.fillRect(cell, QColor(166, 202, 240));
    const QColor green(0, 255, 0), yellow(255, 255, 0);
    if (TVX_DeviceKTR_7R::IsTwoAxis(r.CmdX)) {
        // The current step of a two-axis command is matched against its last row. A three-row step
        // at 10 is marked when m_CurStepX is 12, since 12 - 2 = 10.
        if (column == 1 && row == FDevice.m_CurStepX - (TVX_DeviceKTR_7R::RowsOf(r.CmdX) - 1))
            painter.fillRect(cell, green);
    } else {
        if ((column == 1 && row == FDevice.m_CurStepX) || (column == 2 && row == FDevice.m_CurStepY))
            painter.fillRect(cell, green);
    }
    if (const auto* edit = FDevice.m_EditRow) {
        // Kind 9 holds its target row in value 0 and kind 12 in value 1. Other kinds give -1,
        // which matches no row. The values are those stored in the row, not what is being typed in
        // the editor.
        const auto target = [](int kind, const std::array<int32_t, 15>& v) {
            return kind == 9 ? v[0] : kind == 12 ? v[1] : -1;
        };
        if ((column == 1 && row == target(edit->CmdX, edit->ValueX)) ||
            (column == 2 && row == target(edit->CmdY, edit->ValueY)))
            painter.fillRect(cell, yellow);
    }
}

void TKtr7rProgramList::AfterCellPaint(QPainter& painter, int row, int, const QRect& cell,
                                       bool selected) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const bool copied = FDevice.m_ProgDataList[size_t(row)]->Copied;
    if (!copied && !selected)
        return;
    painter.setBrush(Qt::NoBrush);
    // Copied rows get a dotted frame and selected ones a solid frame; a row that is both is drawn
    // dotted.
    painter.setPen(QPen(QColor(255, 0, 0), 1, copied ? Qt::DotLine : Qt::SolidLine));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's size, so the frame is
    // shrunk to stay inside the cell.
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
}

void TKtr7rProgramList::FocusChanged(int row) {
    FDevice.ShowStepEditor(FDevice.m_ProgramTree, row);
}

// Makes the row current, in m_IndexNumber and the step box, and then tells whether it holds a
// command to drag. The first part happens for an empty row too. DragAllowed gives the same answer
// without these effects.
bool TVX_DeviceKTR_7R::ProgramDragAllowed(int row) {
    if (row < 0 || row >= int(m_ProgDataList.size()))
        return false;
    m_IndexNumber = row;
    if (m_StepEdit)
        m_StepEdit->setValue(row);
    const TProgData& r = *m_ProgDataList[size_t(row)];
    return r.CmdX != 0 || r.CmdY != 0;
}

bool TKtr7rProgramList::DragAllowed(int row) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return false;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    return r.CmdX != 0 || r.CmdY != 0;
}

void TKtr7rProgramList::DragStarting(int row, int) {
    // Called for its effect on the current row; the answer is not needed, as the drag has already
    // begun.
    FDevice.ProgramDragAllowed(row);
}

void TKtr7rProgramList::DropAt(int row, int column) {
    // Past the last column counts as the X axis.
    FDevice.DropSteps(row, column < 0 ? 1 : column);
}

void TKtr7rProgramList::CellClicked(int row, int column) {
    // Columns 1 and 2 select entries 0 and 1 of the axis box; the row number column leaves it
    // alone.
    if (FDevice.m_ProgramAxisCombo && column >= 1 && column <= 2)
        FDevice.m_ProgramAxisCombo->setCurrentIndex(column - 1);
    if (row >= 0 && row < int(FDevice.m_ProgDataList.size()))
        FDevice.m_ClickedKind = FDevice.m_ProgDataList[size_t(row)]->CmdX;
}

// ---- step editor

void TVX_DeviceKTR_7R::InitStepEditor() {
    // Resets the editor to its two fixed rows, the category and the program index. The grid is
    // cleared before the rows it shows are deleted, and only if its handler belongs to this
    // device, so another device's editor is not disturbed.
    if (m_ProgramGrid && m_ProgramGrid->OnChangeProp.Object == this) {
        m_ProgramGrid->OnChangeProp = {};
        m_ProgramGrid->OnEnterIndex = {};
        m_ProgramGrid->Clear();
    }
    while (m_StepItems.count > 0) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
    m_StepItems.Add(K7NewRow(ptCategory, "General", 0));
    TPropValue* index = K7NewRow(ptReadEdit, "Program Index", 0);
    index->SetValue("0");
    index->SetMin("0");
    index->SetMax("199");
    m_StepItems.Add(index);
    // No row is open now: RefreshProgramViews skips the editor at -1, and the handlers that need a
    // row return on a null m_EditRow.
    m_EditNode = -1;
    m_EditRow = nullptr;
    m_YCategoryRow = m_StepItems.count;
}

// Deletes the editor rows from index keep on. A keep of 2 leaves the fixed rows, and
// m_YCategoryRow leaves the X section as well. The grid lets go of the rows first, since it must
// not show freed ones; AddStepEditorSection attaches it again.
void TVX_DeviceKTR_7R::TruncateStepEditor(int keep) {
    if (m_ProgramGrid) {
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    while (m_StepItems.count > keep) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
}

// Appends the X section, or the Y section if the X section is already there, judged by the
// category of the last row. The layout is relied on elsewhere: row 2 is the X category, row 3 its
// command, and its fields start at 4. With two X fields the Y category is row 6, its command row 7
// and its fields start at 8.
void TVX_DeviceKTR_7R::AddStepEditorSection(int kind) {
    if (m_ProgramGrid) {
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    const int section = m_StepItems.count > 0 ? m_StepItems[m_StepItems.count - 1]->Category + 1 : 1;
    if (section == 2)
        m_YCategoryRow = m_StepItems.count;
    m_StepItems.Add(K7NewRow(ptCategory, section == 1 ? "X Axis Program" : "Y Axis Program", section));
    TPropValue* command = K7NewRow(ptCombobox, "Command", section);
    for (size_t k = 0; k < m_ProgTypes.size(); ++k)
        if (section == 1 || !IsTwoAxis(int(k)))
            command->Choices().push_back(m_ProgTypes[k].Name);
    // The Y list leaves out the two-axis kinds, so entries from kind 8 on sit four places earlier:
    // kind 9 is entry 5. OnStepPropChange and RegisterStep reverse this and must change along with
    // it.
    command->ItemIndex = section == 1 ? kind : (kind < 8 ? kind : kind - 4);
    m_StepItems.Add(command);
    if (kind >= 0 && kind < int(m_ProgTypes.size()))
        for (const __TProgEdit& e : m_ProgTypes[size_t(kind)].Edits) {
            TPropValue* r = nullptr;
            if (e.EditKind == 3) {
                r = K7NewRow(ptEdit, e.Caption, section);
                r->SetValue(std::to_string(e.DefValue));
                r->SetMin(std::to_string(e.MinValue));
                r->SetMax(std::to_string(e.MaxValue));
                r->SetUnit(e.Unit);
            } else if (e.EditKind == 0) {
                r = K7NewRow(ptChkCombo, e.Caption, section);
                r->Choices() = {"OFF", "ON"};
                r->ItemIndex = 0;
            } else {
                r = K7NewRow(ptCombobox, e.Caption, section);
                for (int v = e.MinValue; v <= e.MaxValue; ++v)
                    r->Choices().push_back(e.Caption == "Direction" ? (v == 0 ? "CCW" : "CW")
                                                                    : std::to_string(v));
                r->ItemIndex = 0;
                r->SetMin(std::to_string(e.MinValue));
                r->SetMax(std::to_string(e.MaxValue));
            }
            // In the Y section this field is shown but cannot be changed.
            if (section == 2 && e.ShortCaption == "Both")
                r->Enabled = false;
            m_StepItems.Add(r);
        }
    // Marks where the Y section will start, which is also the end of the X fields when
    // RegisterStep reads them.
    if (section == 1)
        m_YCategoryRow = m_StepItems.count;
    for (int i = 0; i < m_StepItems.count; ++i)
        m_StepItems[i]->ListIndex = i;
    if (!m_ProgramGrid)
        return;
    m_ProgramGrid->OnChangeProp.Function = [](void* self, TPropValue* row, int index, TPropChangeType type,
                                              void* data) {
        return static_cast<TVX_DeviceKTR_7R*>(self)->OnStepPropChange(row, index, type, data);
    };
    m_ProgramGrid->OnChangeProp.Object = this;
    m_ProgramGrid->OnEnterIndex = [this](TPropValue* row, int index) { OnEnterIndex(row, index); };
    // Comes last, once the rows are complete and numbered and the handlers are set.
    m_ProgramGrid->SetItem(&m_StepItems, true);
}

// Opens a program row in the editor, ignoring trees other than this device's and rows outside the
// program. The sections are built first with default values, then filled from the row. A kind
// beyond the type table is shown as kind 0, and a two-axis step gets no Y section.
void TVX_DeviceKTR_7R::ShowStepEditor(QWidget* tree, int node) {
    if (!m_ProgramGrid || !tree || tree != m_ProgramTree || node < 0 || node >= int(m_ProgDataList.size()))
        return;
    if (m_StepItems.count < 2)
        InitStepEditor();
    m_EditNode = node;
    m_StepItems[1]->SetValue(std::to_string(node));
    m_EditRow = m_ProgDataList[size_t(node)].get();
    const int kindX = m_EditRow->CmdX < int(m_ProgTypes.size()) ? m_EditRow->CmdX : 0;
    TruncateStepEditor(2);
    AddStepEditorSection(kindX);
    if (IsTwoAxis(kindX))
        m_YCategoryRow = m_StepItems.count;
    else
        AddStepEditorSection(m_EditRow->CmdY < int(m_ProgTypes.size()) ? m_EditRow->CmdY : 0);
    FillStepEditorValues(*m_EditRow);
}

// Writes a row's stored values into the editor rows already built for it; the rows must match the
// kinds in the row. The change handler is taken off meanwhile, so that filling cannot be reported
// as the user's editing, and is put back at the end.
void TVX_DeviceKTR_7R::FillStepEditorValues(const TProgData& row) {
    if (!m_ProgramGrid)
        return;
    const auto handler = m_ProgramGrid->OnChangeProp;
    m_ProgramGrid->OnChangeProp = {};
    const TScale scale = DisplayScale();
    const auto fill = [&](int kind, const std::array<int32_t, 15>& v, int first, bool ySection) {
        if (kind < 0 || kind >= int(m_ProgTypes.size()))
            return;
        const auto& edits = m_ProgTypes[size_t(kind)].Edits;
        for (size_t i = 0; i < edits.size(); ++i) {
            if (first + int(i) >= m_StepItems.count)
                return;
            TPropValue& r = *m_StepItems[first + int(i)];
            if (r.Kind == ptEdit) {
                bool yAxis = false;
                if (K7ScaledField(edits[i].ShortCaption, ySection, yAxis) && scale.Synced)
                    r.SetValue(ScaledDistance(v[i], yAxis ? scale.ScaleY : scale.ScaleX,
                                              yAxis ? scale.PlaceY : scale.PlaceX));
                else
                    r.SetValue(std::to_string(v[i]));
            } else {
                // For a choice the stored value is the position in the list, as RegisterStep saves
                // it, and not the text shown there.
                r.ItemIndex = v[i];
                r.Checked = r.Kind == ptChkCombo && v[i] != 0;
            }
        }
    };
    fill(row.CmdX, row.ValueX, 4, false);
    if (!IsTwoAxis(row.CmdX))
        fill(row.CmdY, row.ValueY, m_YCategoryRow + 2, true);
    m_ProgramGrid->OnChangeProp = handler;
    m_ProgramGrid->Repaint();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

// Turns an editor text back into the number to store, the reverse of ScaledDistance for distances.
// Other fields are read as plain numbers. The result is empty when the text holds no number, which
// callers must test.
std::optional<int64_t> TVX_DeviceKTR_7R::StepRowNumber(const TPropValue& row, bool ySection) const {
    bool yAxis = false;
    if (!K7ScaledField(row.Name, ySection, yAxis))
        return K7Leading(row.Value);
    const int32_t num = yAxis ? m_Numerator_Y : m_Numerator_X,
                  den = yAxis ? m_Denominator_Y : m_Denominator_X;
    // Gear not read yet: one pulse a unit.
    return ScaleDistance(row.Value, num && den ? num : 1, num && den ? den : 1);
}

// Handles a change in the editor, where p is the row's position in m_StepItems. Only the editor
// rows change here; the program row is written by RegisterStep. A new command rebuilds its section
// later through a timer, and k is captured by value because the row that held it will be gone by
// then.
TPropChangeResult TVX_DeviceKTR_7R::OnStepPropChange(TPropValue* row, int p, TPropChangeType t, void*) {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (!row || !m_EditRow || (t != pcTextCommitted && t != pcChoicePicked && t != pcDoubleClick))
        return crSuccess; // a list about to open changes nothing
    if (p == 3) {
        const int k = row->ItemIndex, n = m_EditNode;
        // The same last rows as in PasteCheck: a step that needs more rows than remain after n is
        // refused.
        if ((k == 5 && n > 198) || ((k == 6 || k == 7) && n > 197) || (k == 18 && n > 196))
            return crInputError;
        // The sections are rebuilt after the grid's notice has returned: the row reporting it is freed.
        QTimer::singleShot(0, this, [this, k] {
            if (!m_EditRow)
                return;
            TruncateStepEditor(2);
            AddStepEditorSection(k);
            if (IsTwoAxis(k))
                m_YCategoryRow = m_StepItems.count;
            else
                AddStepEditorSection(m_EditRow->CmdY < int(m_ProgTypes.size()) ? m_EditRow->CmdY : 0);
            if (m_ProgramGrid)
                m_ProgramGrid->Repaint();
        });
        return crSuccess;
    }
    if (p == m_YCategoryRow + 1) {
        // A two-axis step uses both axes, so no Y command can be chosen beside it.
        if (m_StepItems.count > 3 && IsTwoAxis(m_StepItems[3]->ItemIndex))
            return crInputError;
        // List entry 4 is kind 8, the reverse of the shift made in AddStepEditorSection.
        const int k = row->ItemIndex + (row->ItemIndex > 3 ? 4 : 0);
        QTimer::singleShot(0, this, [this, k] {
            if (!m_EditRow)
                return;
            TruncateStepEditor(m_YCategoryRow);
            AddStepEditorSection(k);
            if (m_ProgramGrid)
                m_ProgramGrid->Repaint();
        });
        return crSuccess;
    }
    if (p >= 4 && p != m_YCategoryRow && p != m_YCategoryRow + 1) {
        if (row->Kind == ptEdit) {
            // Min and Max are kept in stored units, so the typed text is converted before it is
            // compared. On failure the text saved by OnEnterIndex is put back.
            const std::optional<int64_t> value = StepRowNumber(*row, p > m_YCategoryRow);
            const std::optional<int64_t> min = K7Leading(row->Min), max = K7Leading(row->Max);
            if (!value || (min && *value < *min) || (max && *value > *max)) {
                row->SetValue(m_EnterText);
                return crRangeError;
            }
        } else if (row->Kind == ptChkCombo) {
            row->Checked = row->ItemIndex != 0;
        }
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
    return crSuccess;
}

// Saves the row's text, which OnStepPropChange restores after a bad entry, and shows the allowed
// range. Rows before 4 and rows with a choice list have no range to show. Distance limits are
// converted to display units, to match what is typed.
void TVX_DeviceKTR_7R::OnEnterIndex(TPropValue* row, int p) {
    try {
        QLabel* label = m_Program.lbRangeDisp;
        if (!label || !row)
            return;
        m_EnterText = row->Value;
        if (p < 4 || (row->List && !row->List->empty())) {
            label->setText({});
            return;
        }
        const int64_t min = K7Leading(row->Min).value_or(0), max = K7Leading(row->Max).value_or(0);
        bool yAxis = false;
        std::string a = std::to_string(min), b = std::to_string(max);
        if (K7ScaledField(row->Name, p > m_YCategoryRow, yAxis)) {
            const TScale s = DisplayScale();
            a = ScaledDistance(int32_t(min), yAxis ? s.ScaleY : s.ScaleX, yAxis ? s.PlaceY : s.PlaceX);
            b = ScaledDistance(int32_t(max), yAxis ? s.ScaleY : s.ScaleX, yAxis ? s.PlaceY : s.PlaceX);
        }
        label->setText(QString::fromStdString(LText(345) + " " + a + " ~ " + b + " " + row->Unit));
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnEnterIndex", "OnEnter Error : %s", e.what());
    }
}

// Clears what the former step at n leaves behind; row n must already hold the new command. If the
// former kind was two-axis and the new kind's number is lower, r is the number of rows to erase:
// when kind 18 becomes 5, rows n to n + 3. All other cases go to ClearOverlappedArcRows. The
// result is twice the number of rows.
int TVX_DeviceKTR_7R::ClearContinuationRows(int n, int previousKind) {
    TProgData& row = *m_ProgDataList[size_t(n)];
    const int k = row.CmdX;
    int r = 0;
    if (IsTwoAxis(previousKind) && k < previousKind) {
        r = previousKind == 4    ? 1
            : previousKind == 5  ? 2
            : previousKind == 18 ? 4
                                 : (k == 6 || k == 7 ? 0 : 3);
        static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (int m = n; m < n + r && m < RowCount; ++m) {
            // Row n is erased in the controller but kept in the list, as it holds the new step
            // that RegisterStep sends afterwards.
            if (m != n)
                *m_ProgDataList[size_t(m)] = TProgData{};
            if (m_ProgSynced) {
                m_RetryList[size_t(m)].XPending = m_RetryList[size_t(m)].YPending = 1;
                TransferWrite(50 + 2 * m, ff, 4, m);
                TransferWrite(450 + 2 * m, ff, 4, m);
            }
        }
    } else {
        r = ClearOverlappedArcRows(n);
    }
    return 2 * r;
}

// Clears the rows after a new arc if another arc starts among them. r grows inside the loop, and
// with it the rows searched: a three-row arc at 10 meeting another at 12 raises r from 2 to 4, so
// rows 11 to 14 are cleared. If no arc is met, nothing is touched and the result is 0.
int TVX_DeviceKTR_7R::ClearOverlappedArcRows(int n) {
    const int k = m_ProgDataList[size_t(n)]->CmdX;
    if (!IsArc(k))
        return 0;
    int r = RowsOf(k) - 1;
    bool overlap = false;
    for (int m = n + 1; m <= n + r && m < RowCount; ++m)
        if (IsArc(m_ProgDataList[size_t(m)]->CmdX)) {
            overlap = true;
            r += RowsOf(m_ProgDataList[size_t(m)]->CmdX) - 1;
        }
    if (!overlap)
        return 0;
    static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int m = n + 1; m <= n + r && m < RowCount; ++m) {
        *m_ProgDataList[size_t(m)] = TProgData{};
        if (m_ProgSynced) {
            m_RetryList[size_t(m)].XPending = m_RetryList[size_t(m)].YPending = 1;
            TransferWrite(50 + 2 * m, ff, 4, m);
            TransferWrite(450 + 2 * m, ff, 4, m);
        }
    }
    return r;
}

// Stores the editor's contents in the program row. All checks and readings come before the first
// assignment to the row, so a refused step leaves the program as it was.
void TVX_DeviceKTR_7R::RegisterStep() {
    if (!m_EditRow || m_EditNode < 0 || m_StepItems.count < 4 || RefuseWhileTransferring())
        return;
    const int n = m_EditNode;
    const int kindX = m_StepItems[3]->ItemIndex;
    if (kindX < 0 || kindX >= int(m_ProgTypes.size()))
        return;
    const bool two = IsTwoAxis(kindX);
    if (two && n + RowsOf(kindX) > RowCount) {
        ShowMessage("Step " + std::to_string(n) +
                    ": the step would reach past step 199; it was not registered.");
        return;
    }
    int kindY = 0;
    if (!two && m_YCategoryRow + 1 < m_StepItems.count) {
        const int c = m_StepItems[m_YCategoryRow + 1]->ItemIndex;
        kindY = c < 0 ? 0 : c + (c > 3 ? 4 : 0);
    }
    std::array<int32_t, 15> vx{}, vy{};
    // Reads up to 15 values from row first on and stops before end, which keeps the Y rows out of
    // the X values. It returns false, after a message, when a text is no number. A choice with
    // nothing picked is stored as 0.
    const auto take = [&](int first, int end, bool ySection, std::array<int32_t, 15>& v) {
        for (int i = 0; i < 15; ++i) {
            const int at = first + i;
            if (at >= end || at >= m_StepItems.count)
                return true;
            TPropValue& r = *m_StepItems[at];
            if (r.Kind == ptEdit) {
                const std::optional<int64_t> number = StepRowNumber(r, ySection);
                if (!number) {
                    ShowMessage("Step " + std::to_string(n) + ": \"" + r.Value + "\" in " + r.Name +
                                " is no number; the step was not registered.");
                    return false;
                }
                v[size_t(i)] = int32_t(*number);
            } else if (r.Kind == ptCombobox || r.Kind == ptChkCombo) {
                v[size_t(i)] = std::max(0, r.ItemIndex);
                if (r.Kind == ptChkCombo)
                    r.Checked = r.ItemIndex != 0;
            }
        }
        return true;
    };
    if (!take(4, two ? m_StepItems.count : m_YCategoryRow, false, vx))
        return;
    if (!two && !take(m_YCategoryRow + 2, m_StepItems.count, true, vy))
        return;
    if (LinkState() != 1)
        m_ProgSynced = false;
    TProgData& row = *m_EditRow;
    // Read before the row is overwritten, because ClearContinuationRows needs the former kind.
    const int previous = row.CmdX;
    row.CmdX = kindX;
    row.ValueX = vx;
    row.CmdY = two ? 0 : kindY;
    row.ValueY = two ? std::array<int32_t, 15>{} : vy;
    if (m_ProgSynced) {
        m_CutMode = false;
        BeginTransfer(0, 1, 200, false);
        m_NextItem = 1;
        // The erase must come before the writes below: it may also cover row n, whose new contents
        // would otherwise be wiped.
        ClearContinuationRows(n, previous);
        WriteProgStepX(n, row);
        if (!two)
            WriteProgStepY(n, row);
        // If nothing is left waiting in m_Sent, the transfer is closed here at once.
        bool pending = false;
        for (const auto& [id, q] : m_Sent)
            pending = pending || !q.empty();
        if (!pending)
            EndTransfer();
    } else {
        ClearContinuationRows(n, previous);
    }
    RefreshProgramViews();
}
