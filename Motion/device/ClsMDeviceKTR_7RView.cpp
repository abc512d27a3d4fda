// The two-axis controller's views: the Control window's speed rows (levels, wheel and step menu), the
// I/O status view, the control-panel bindings and the refresh of its readouts and the I/O control list.
#include "ClsMDeviceKTR_7R.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItem>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../function/ClsIOStatusTree.h"
#include "../function/ClsMotionImages.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsSpinEdit.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "QVNumCast.h"

namespace {
// Leaves the combo on its first entry without any currentIndexChanged reaching connected slots,
// since signals stay blocked while the list is rebuilt. A null combo is accepted, so binders may
// pass a missing control. Signals are always unblocked at the end, even if the caller had blocked
// them.
void FillCombo(QComboBox* combo, const QStringList& items, bool enabled) {
    if (!combo)
        return;
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
    combo->blockSignals(false);
    combo->setEnabled(enabled);
    combo->setStyleSheet({});
}

// A grey background marks a value the operator cannot type over, white one that can be edited. The
// text is replaced in both cases.
void ShowReadOnly(TSpinEdit* edit, bool readOnly, const QString& text) {
    if (!edit)
        return;
    edit->setReadOnly(readOnly);
    edit->setStyleSheet(readOnly ? "background: #C0C0C0;" : "background: #FFFFFF;");
    edit->setText(text);
}
} // namespace

// ---- speeds

std::optional<int64_t> TVX_DeviceKTR_7R::RpmToRegister(int64_t rpm, int axis, bool message) {
    // Row 103 holds the step angle. Row 20 is X's speed multiplier and row 65 Y's; any axis other
    // than 0 takes Y's row, so callers convert XY one axis at a time.
    const std::optional<double> angle = RowReal(103);
    const std::optional<double> multiplier = RowReal(axis == 0 ? 20 : 65);
    // The multiplier is cut to a whole number before use. A missing row, a failed cut or a refusal
    // by RpmRegisterValue each end as an empty result, which callers must treat as "send nothing".
    const std::optional<int64_t> whole = multiplier ? TruncTo<int64_t>(*multiplier) : std::nullopt;
    const std::optional<int64_t> v = angle && whole ? RpmRegisterValue(rpm, *angle, *whole) : std::nullopt;
    if (!v && message)
        ShowMessage("The speed of " + std::to_string(rpm) +
                    " RPM cannot be converted with the unit's step angle and speed multiplier: nothing was "
                    "written.");
    return v;
}

// Sends one block that carries a field for both axes, whichever is addressed. Axis is 0 for X, 1
// for Y and 2 for both. For example axis 1 with y = 1000 sends 0x61, 2, a zero X field and then
// 1000.
bool TVX_DeviceKTR_7R::DriveSpeedBlock(int axis, int64_t x, int64_t y) {
    if (axis < 0 || axis > 2)
        return false;
    // Both values are checked even when one axis is addressed, so the caller must keep the unused
    // one within 0 to 65535 too.
    for (int64_t v : {x, y})
        if (v < 0 || v > 0xFFFF) {
            ShowMessage("The drive speed " + std::to_string(v) +
                        " does not fit the controller's 16-bit field: nothing was written.");
            return false;
        }
    std::vector<uint8_t> bytes = {0x61, uint8_t(axis + 1)};
    // The field of the axis not addressed is sent as zero; axis 2 fills both.
    const std::vector<uint8_t> xb = Be16(axis == 1 ? 0 : x), yb = Be16(axis == 0 ? 0 : y);
    bytes.insert(bytes.end(), xb.begin(), xb.end());
    bytes.insert(bytes.end(), yb.begin(), yb.end());
    return UnitWrite(1, bytes) != 0;
}

// Only the maximum speed is used here; the other three values are ignored. In broadcast it returns
// silently, whereas SetMaxSpeedKeyDown would open a message box.
void TVX_DeviceKTR_7R::WriteSpeedParameters(int64_t, int64_t max, int64_t, int64_t) {
    if (RefuseUnsent(47) || m_Broadcast)
        return;
    SetMaxSpeedKeyDown(max);
}

void TVX_DeviceKTR_7R::SetMaxSpeedKeyDown(int64_t value) {
    if (RefuseUnsent(47))
        return;
    if (m_Broadcast) {
        ShowMsgBox(Text(355), Text(66));
        return;
    }
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2)
        return;
    // Both slots start with the typed value. In PPS mode they go out unchanged; in RPM mode the
    // loop replaces the slots of the addressed axes.
    int64_t v[2] = {value, value};
    if (!m_SpeedPPS)
        for (int a = 0; a < 2; ++a) {
            if (axis != 2 && axis != a)
                continue;
            // Each axis is converted with its own multiplier, so one RPM value may give two
            // different register values. Both conversions finish before anything is sent: if Y
            // fails in an XY write, X is not written either.
            const std::optional<int64_t> r = RpmToRegister(value, a);
            if (!r)
                return;
            // A speed that converts to register value 0 is raised to 1.
            v[a] = *r == 0 ? 1 : *r;
        }
    DriveSpeedBlock(axis, v[0], v[1]);
}

// Writes one parameter to the selected axis or to both, then mirrors it in the property rows. The
// first index is the parameter, the second the axis: which = 1 with XY selected and value 500
// writes registers 1103 and 1121 and sets rows 22 and 67. There is no check on which, so it must
// be 0, 1 or 2.
void TVX_DeviceKTR_7R::ParameterKey(int which, int64_t value) {
    static constexpr int Registers[3][2] = {{1105, 1123}, {1103, 1121}, {1104, 1122}};
    static constexpr int Items[3][2] = {{24, 69}, {22, 67}, {23, 68}};
    if (RefuseUnsent(47))
        return; // the page would show a value the controller never got
    if (m_Broadcast) {
        ShowMsgBox(Text(355), Text(66));
        return;
    }
    // The grid is repainted for parameters 1 and 2 only; parameter 0 skips it.
    const auto refresh = [this, which] {
        if (which != 0 && m_ParamGrid)
            m_ParamGrid->Repaint();
    };
    // Zero is not written; the grid is only repainted, so it shows the stored values again.
    if (value == 0) {
        refresh();
        return;
    }
    if (value < 0 || value > 0xFFFF) {
        ShowMessage("The value " + std::to_string(value) +
                    " does not fit the controller's 16-bit parameter: nothing was written.");
        return;
    }
    const int axis = AxisIndex(m_Panel.cbbAxis);
    for (int a = 0; a < 2; ++a)
        if (axis == a || axis == 2) {
            UnitWrite(Registers[which][a], Be16(value));
            SetRowText(Items[which][a], std::to_string(value));
        }
    // This command goes out once, after the registers of both axes, not once per axis.
    UnitWrite(0, {0x0D, 0x01});
    refresh();
}

void TVX_DeviceKTR_7R::RefreshSpeedCombos() {
    // Row 2 holds the address of the unit the rows belong to. If it is missing or is not this
    // device's unit, the edits are left as they are instead of showing another unit's values.
    const std::optional<int64_t> address = RowWhole(2);
    if (!address || *address != m_UnitAddress)
        return;
    // A missing edit or row is skipped, so one gap does not stop the other fields from being
    // refreshed.
    const auto show = [this](TSpinEdit* edit, int row) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
    };
    show(m_AccelTime.Edit, 22);
    show(m_DecelTime.Edit, 23);
    show(m_StartSpeed.Edit, 24);
    ShowDriveSpeedChoice();
}

// Updates the edit to suit the chosen level and sends nothing, so a refresh can call it without
// changing the drive speed; OnMaxSpeedLevelChange is the counterpart that writes. An index outside
// 0 to 4 changes nothing.
void TVX_DeviceKTR_7R::ShowDriveSpeedChoice() {
    const int level = AxisIndex(m_MaxSpeed.Combo);
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (level >= 0 && level <= 3) {
        int64_t value = 1;
        // The four stored levels lie in consecutive rows, 25 to 28 for X and 70 to 73 for Y. Y
        // with level index 2 therefore reads row 72. With XY selected, or with no readable row, 1
        // is shown.
        if (axis == 0 || axis == 1)
            value = RowWhole((axis == 0 ? 25 : 70) + level).value_or(1);
        ShowReadOnly(m_MaxSpeed.Edit, true, QString::number(value));
    } else if (level == 4) {
        // Index 4 is the manual entry: the edit is unlocked and starts from 1.
        ShowReadOnly(m_MaxSpeed.Edit, false, "1");
    }
}

// Reacts to a new level by sending its stored speed and then showing it. The same address check as
// in RefreshSpeedCombos keeps rows of another unit from being sent to this one.
void TVX_DeviceKTR_7R::OnMaxSpeedLevelChange() {
    const std::optional<int64_t> address = RowWhole(2);
    if (!address || *address != m_UnitAddress)
        return;
    const int level = AxisIndex(m_MaxSpeed.Combo);
    const int axis = AxisIndex(m_Panel.cbbAxis);
    // Choosing manual entry sends nothing.
    if (level == 4) {
        ShowReadOnly(m_MaxSpeed.Edit, false, "1");
        return;
    }
    if (level < 0 || level > 3 || axis < 0 || axis > 2)
        return;
    // For XY no single stored row applies, so both axes and the display stay at 1. For one axis,
    // shown keeps the row's own value, because v may be converted to a register value below.
    int64_t shown = 1, v[2] = {1, 1};
    if (axis != 2) {
        shown = RowWhole((axis == 0 ? 25 : 70) + level).value_or(1);
        v[axis] = shown;
    }
    if (!m_SpeedPPS)
        for (int a = 0; a < 2; ++a) {
            if (axis != 2 && axis != a)
                continue;
            const std::optional<int64_t> r = RpmToRegister(v[a], a);
            // Leaving here keeps both the controller and the edit as they were, since the edit is
            // updated only after the block is sent.
            if (!r)
                return;
            v[a] = *r == 0 ? 1 : *r;
        }
    DriveSpeedBlock(axis, v[0] & 0xFFFF, v[1] & 0xFFFF);
    ShowReadOnly(m_MaxSpeed.Edit, true, QString::number(shown));
}

// Delays the step until the wheel rests: each new notch restarts the timer, so several quick
// notches end in one step and one write.
void TVX_DeviceKTR_7R::StartWheel(bool up) {
    if (RefuseUnsent(47))
        return;
    // The old timeout connection must go first. Otherwise connections would pile up, and a turn in
    // the other direction would run both handlers.
    m_WheelTimer->disconnect(this);
    connect(m_WheelTimer, &QTimer::timeout, this, [this, up] { up ? OnWheelUpTimer() : OnWheelDownTimer(); });
    // Row 5 gives the delay in milliseconds, held between 1 and 10000. A missing row counts as 0
    // and so becomes 1.
    const int64_t interval = RowWhole(5).value_or(0);
    m_WheelTimer->start(int(std::clamp<int64_t>(interval, 1, 10000)));
}

// Takes the text in the edit as the current speed, moves it one step, sends it and shows it. The
// wheel path skips the RefuseUnsent check because StartWheel has already made it.
void TVX_DeviceKTR_7R::SpeedStepWrite(bool up, bool wheel) {
    // Stopping the timer here makes each wheel turn act once instead of repeating at every
    // timeout.
    if (wheel)
        m_WheelTimer->stop();
    else if (RefuseUnsent(47))
        return;
    TSpinEdit* edit = m_MaxSpeed.Edit;
    if (!edit)
        return;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    // The speed is read from the edit, not from a field, so text that is no whole number ends the
    // step before anything is sent.
    const std::optional<int64_t> read = ParseWhole(edit->text().trimmed().toStdString());
    if (!read) {
        Trace("SpeedStepWrite", "the drive speed \"" + edit->text().toStdString() + "\" is no whole number");
        return;
    }
    int64_t value = *read;
    // The wheel pulls a value at or past a limit back before stepping: 9000 going up becomes 8000,
    // and 0 going down becomes 1.
    if (wheel && up && value >= 8000) {
        value = 8000;
        edit->setText("8000");
    } else if (wheel && !up && value <= 0) {
        value = 1;
        edit->setText("1");
    }
    const int64_t stepped = StepSpeedValue(value, m_SpeedStep, up);
    // In broadcast, or without a valid axis, only the number in the edit changes.
    if (!m_Broadcast && axis >= 0 && axis <= 2) {
        int64_t v[2] = {stepped, stepped};
        bool ok = true;
        // The loop ends at the first failed conversion and then neither axis is sent.
        if (!m_SpeedPPS)
            for (int a = 0; a < 2 && ok; ++a)
                if (axis == 2 || axis == a) {
                    const std::optional<int64_t> r = RpmToRegister(stepped, a);
                    ok = r.has_value();
                    v[a] = r.value_or(0);
                }
        if (ok)
            DriveSpeedBlock(axis, v[0], v[1]);
    }
    // The edit keeps the speed in the operator's own unit, RPM or PPS, not the converted register
    // value.
    edit->setText(QString::number(stepped));
}

// Rereads the whole menu after a click, because its entries cover both the step size and the speed
// unit. Positions in the menu carry meaning here, so entries cannot be moved or inserted without
// changing the indexes.
void TVX_DeviceKTR_7R::OnSpeedMenuClick(QAction* item) {
    QMenu* menu = m_Panel.btnSpeedUp2 ? m_Panel.btnSpeedUp2->menu() : nullptr;
    if (!menu || !item)
        return;
    const QList<QAction*> items = menu->actions();
    item->setChecked(true);
    // This is a fallback for when no step entry is checked. A click on a unit entry puts that
    // entry's data here first, and the loop below then restores the index of the checked step.
    m_SpeedStep = item->data().isValid() ? item->data().toInt() : m_SpeedStep;
    // The last three entries are not step sizes and are left out of the search.
    for (int i = 0; i < int(items.size()) - 3; ++i)
        if (items[i]->isChecked()) {
            m_SpeedStep = i;
            break;
        }
    // Entry 5 selects PPS. With five entries or fewer the unit falls back to RPM.
    m_SpeedPPS = items.size() > 5 && items[5]->isChecked();
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(LText(m_SpeedPPS ? 44 : 344)));
}

// ---- I/O status view

bool TVX_DeviceKTR_7R::InitIOSignalNames() {
    // The order of the names is fixed by the tags: IOUpdate adds a name's position to the first
    // tag of its group, so moving a name would tie it to another signal.
    m_ParallelIONames = {"Home",    "Strobe",  "X",       "Y",       "Mode0",   "Mode1",
                         "STEPSL0", "STEPSL1", "STEPSL2", "STEPSL3", "STEPSL4", "STEPSL5"};
    const std::vector<std::string> inputs = {"Stop0",  "Stop1", "Stop2", "Limit+",
                                             "Limit-", "EMG",   "In0",   "In1"};
    const std::vector<std::string> outputs = {"Out0", "Out1", "Drive/End Pulse"};
    const std::vector<std::string> errors = {
        "SoftwareLimit+", "SoftwareLimit-", "HardwareLimit+", "HardwareLimit-", "EMG",
        "ProgramMode",    "HomeSearch",     "IndexMode"};
    m_XInputNames = m_YInputNames = inputs;
    m_XOutputNames = m_YOutputNames = outputs;
    m_XErrorNames = m_YErrorNames = errors;
    // This group order must match the captions in BuildIOStatusView and the first tags in
    // IOUpdate, which use the same index g.
    const std::vector<std::string>* lists[7] = {&m_ParallelIONames, &m_XInputNames,  &m_XOutputNames,
                                                &m_YInputNames,     &m_YOutputNames, &m_XErrorNames,
                                                &m_YErrorNames};
    auto row = std::make_unique<TKTR_7R_IOStatus>();
    for (int g = 0; g < 7; ++g)
        for (size_t i = 0; i < lists[g]->size(); ++i) {
            TStat s;
            s.Name = (*lists[g])[i];
            // Groups 2 and 4 are the X and Y outputs. Only Out0 and Out1 can be switched, the same
            // two indexes that AlarmSwitch accepts; the third output is display only.
            s.Switchable = (g == 2 || g == 4) && i < 2;
            (*row)[size_t(g)].push_back(s);
        }
    // Every call appends another row, while IOUpdate reads only the first. ClearIOStatusRows has
    // to run before the names are set up anew.
    m_IOStatusList.push_back(std::move(row));
    return true;
}

// Empties the view first and the data it was built from afterwards, so the tree does not show rows
// that are already gone.
void TVX_DeviceKTR_7R::ClearIOStatusRows() {
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    m_StatusRows.clear();
    m_IOStatusList.clear();
    for (auto* list : {&m_ParallelIONames, &m_XInputNames, &m_XOutputNames, &m_YInputNames, &m_YOutputNames,
                       &m_XErrorNames, &m_YErrorNames})
        list->clear();
}

void TVX_DeviceKTR_7R::BuildIOStatusView(int columns, int width) {
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    // At least one column is needed for a layout, and the limited number is also the one
    // remembered in m_StatusColumns.
    columns = std::clamp(columns, 1, 30);
    m_StatusColumns = columns;
    m_StatusWidth = width;
    TStatusViewBuild view(tree, m_StatusRows, columns, width);
    static const char* const Groups[7] = {
        "Parallel I/O Status ", "X Axis InputStatus ", "X Axis OutputStatus ", "Y Axis InputStatus ",
        "Y Axis OutputStatus ", "X Axis ErrorStatus ", "Y Axis ErrorStatus "};
    for (size_t r = 0; r < m_IOStatusList.size(); ++r) {
        QStandardItem* root = view.Caption(nullptr, 6, int(r), "I/O List ");
        // Group g gets the number 7 + g, which makes X outputs 9 and Y outputs 11. AlarmSwitch
        // relies on that 11 to tell Y from X.
        for (int g = 0; g < 7; ++g)
            view.Group(root, 7 + g, int(r), Groups[g], (*m_IOStatusList[r])[size_t(g)]);
    }
}

// Copies the latest tag values into the status row and asks the tree to redraw. The view is not
// rebuilt, so this suits frequent calls.
void TVX_DeviceKTR_7R::IOUpdate() {
    if (!m_IOList)
        return;
    try {
        if (m_IOStatusList.empty())
            throw std::out_of_range("no status row");
        // First tag of each group, in group order. The X outputs start at 58, so their third
        // signal is tag 60, the one FillLabels reads as X driving.
        static constexpr int FirstTag[7] = {24, 8, 58, 16, 62, 36, 44};
        TKTR_7R_IOStatus& row = *m_IOStatusList[0];
        for (int g = 0; g < 7; ++g)
            for (size_t i = 0; i < row[size_t(g)].size(); ++i) {
                const int tag = FirstTag[g] + int(i);
                // A tag past the unit's list ends the whole pass: signals already copied keep
                // their new state, the rest keep the old one, and the redraw below is skipped.
                if (tag >= m_IOList->count)
                    throw std::out_of_range("no tag " + std::to_string(tag));
                row[size_t(g)][i].On = m_Values.Load(tag).Value != 0.0;
            }
        if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
            tree->viewport()->update();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::IOUpdate", "IO error : %s", e.what());
    }
}

// Switches Out0 or Out1 of one axis. A state of -1 inverts the last value read, 0 switches off and
// any other number switches on.
void TVX_DeviceKTR_7R::AlarmSwitch(int index, int group, int state) {
    if (!m_IOList || index < 0 || index > 1 || RefuseUnsent(ltOutput))
        return;
    // Y outputs lie four tags above X outputs: index 1 in group 11 gives 58 + 1 + 4 = 63. Any
    // group other than 11 is taken as X.
    const int tag = 58 + index + (group == 11 ? 4 : 0);
    if (tag >= m_IOList->count)
        return;
    bool on = state != 0;
    if (state == -1)
        on = m_Values.Load(tag).Value == 0.0;
    WritePropItem((*m_IOList)[tag], QVariant(on ? 1 : 0));
}

// ---- control-panel bindings

void TVX_DeviceKTR_7R::SetAxisCombo(QComboBox* combo) {
    // The order of the entries matters: index 0 is X, 1 is Y and 2 is both, which is how the speed
    // and parameter code reads an axis combo.
    m_AxisCombo = combo;
    FillCombo(combo, {"X", "Y", "XY"}, false);
    if (combo)
        combo->setVisible(true);
}

// This device does not offer the control, so it is hidden and disabled, and no pointer to it is
// kept.
void TVX_DeviceKTR_7R::SetAxisInpoCombo(QComboBox* combo) {
    if (combo) {
        combo->setVisible(false);
        combo->setEnabled(false);
    }
}

void TVX_DeviceKTR_7R::SetProgramAxisCombo(QComboBox* combo) {
    m_ProgramAxisCombo = combo;
    FillCombo(combo, {"X", "Y", "XY"}, true);
}

void TVX_DeviceKTR_7R::SetModelCombo(QComboBox* combo) {
    m_ModelCombo = combo;
    FillCombo(combo, {ModelText}, false);
}

// Removes any menu and popup mode left on the button, so that a click acts directly instead of
// opening a list.
void TVX_DeviceKTR_7R::SetHomeOptionButton(QToolButton* button) {
    m_HomeOptionButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setProperty("imageIndex", 15);
}

void TVX_DeviceKTR_7R::SetResetButton(QToolButton* button) {
    m_ResetButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
}

// The base class binds the controls first, then the list is cut to a single entry. Passing the
// combo's own enabled state back keeps FillCombo from changing it.
void TVX_DeviceKTR_7R::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetStartSpeedControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

void TVX_DeviceKTR_7R::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

void TVX_DeviceKTR_7R::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

// Offers the four stored levels and, at index 4, manual entry. OnMaxSpeedLevelChange and
// ShowDriveSpeedChoice depend on exactly these positions.
void TVX_DeviceKTR_7R::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    if (combo) {
        const QString level = QString::fromStdString(LText(246));
        FillCombo(combo,
                  {level + "1", level + "2", level + "3", level + "4", QString::fromStdString(Text(64))},
                  combo->isEnabled());
        // FillCombo leaves index 0 selected, so manual entry is chosen here. On a first binding
        // the slot is not yet connected and this does not call it.
        combo->setCurrentIndex(4);
        // Binding the same combo again must not leave two connections, or each change of level
        // would be sent twice.
        combo->disconnect(this);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnMaxSpeedLevelChange(); });
    }
    if (edit) {
        edit->OnStepUp = [this] { OnMaxSpeedUp(); };
        edit->OnStepDown = [this] { OnMaxSpeedDown(); };
    }
}

// Adapts the shared panel to this controller. The base call comes first because the code below
// works on m_Panel, not on the argument.
void TVX_DeviceKTR_7R::SetControlPanel(const TControlPanel& panel) {
    TMotionBase::SetControlPanel(panel);
    const TControlPanel& p = m_Panel;
    SetRunModes({36, 37, 38}, 3);
    ShowControls({p.lbRotSpd, p.LMDLabel5, p.lbRealPos, p.lbRealSpd, p.LMDLabel3, p.LMDLabel4, p.cbbAxis},
                 true);
    ShowControls({p.cbbAxisInpo}, false);
    EnableControls({p.btnSpeedUp2}, true);
    EnableControls({p.btnSpeedUp1, p.btnServoOn}, false);
    // The real name is saved because SetViewForm runs with ModelText in its place. It is put back
    // afterwards, and an empty name becomes ModelText.
    const std::string model = m_ModelName;
    m_ModelName = ModelText; // the captions are this controller's
    SetViewForm(m_TextList);
    m_ModelName = model.empty() ? std::string(ModelText) : model;
    // The hint and the limits are passed separately, so a changed range needs both altered in the
    // same call.
    const auto range = [](TSpinEdit* edit, const char* hint, int64_t min, int64_t max) {
        if (!edit)
            return;
        edit->setToolTip(hint);
        edit->SetRange(min, max);
    };
    range(m_AccelTime.Edit, "1~8000", 1, 8000);
    range(m_DecelTime.Edit, "1~8000", 1, 8000);
    range(m_StartSpeed.Edit, "1~8000", 1, 8000);
    range(m_MaxSpeed.Edit, "1~8000", 1, 8000);
    range(p.edtPos, "0~8388607", 0, 8388607);
    if (QMenu* menu = p.btnSpeedUp2 ? p.btnSpeedUp2->menu() : nullptr) {
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < int(items.size()); ++i) {
            QAction* a = items[i];
            // Drops the connection of an earlier binding, so one click does not run
            // OnSpeedMenuClick twice.
            a->disconnect(this);
            if (a->isSeparator())
                continue;
            // An entry without data gets its position, counted with separators included, which
            // matches the indexes OnSpeedMenuClick uses. Existing data is kept.
            if (!a->data().isValid())
                a->setData(i);
            // Entry 2 is the preselected step and entry 5 the PPS unit. setChecked does not emit
            // triggered, so OnSpeedMenuClick does not run here.
            if (i == 2 || i == 5)
                a->setChecked(true);
            connect(a, &QAction::triggered, this, [this, a] { OnSpeedMenuClick(a); });
        }
    }
}

void TVX_DeviceKTR_7R::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    EnableControls({panel.btnDel, panel.btnClear, panel.btnOpen, panel.btnSave}, true);
    ShowControls({panel.btnCalculator, panel.pnlInputCmd, panel.btnRegister}, true);
    // The command box is placed 100 pixels above the parent's bottom edge, using the parent's
    // height at this moment; a later resize does not move it.
    if (panel.pnlInputCmd && panel.pnlInputCmd->parentWidget())
        panel.pnlInputCmd->move(panel.pnlInputCmd->x(), panel.pnlInputCmd->parentWidget()->height() - 100);
}

void TVX_DeviceKTR_7R::EnableExtraControls(bool enabled, const TControlList& c) {
    // The control form's order.
    enum {
        // These are positions in the caller's list, so the order must match it exactly. Count
        // comes last and equals the 36 controls expected.
        btnBroad, btnEMGStop, btnJogCCW, btnJogCW, btnHomeGo, btnHomeOption, cbbStartSpeed, edtStartSpeed,
        cbbAccelTime, edtAccelTime, cbbMaxSpeed, edtMaxSpeed, cbbDecelTime, edtDecelTime, rgRunMode, edtPos,
        btnSpeedUp1, btnSpeedUp2, btnResetPos, btnReset, btnContCW, btnContCCW, btnContStop, btnPosRun,
        btnPosStop, cbbAxis, LMDLabel3, LMDLabel4, cbbAxisInpo, btnPosMinusRun, btnTorqueRun, btnTorqueStop,
        btnTorqueMinusRun, edtTorque, edtTorqueTime, btnServoOn, Count
    };
    // Gives null past the end of the list, and enable ignores null, so the lines before the size
    // check also work with a short list.
    const auto at = [&c](int i) { return size_t(i) < c.size() ? c[size_t(i)] : nullptr; };
    const auto enable = [](QWidget* w, bool on) {
        if (w)
            w->setEnabled(on);
    };
    const TControlPanel& p = m_Panel;
    // Controls this device does not offer are switched off whatever enabled says, both in the list
    // and in the bound panel.
    enable(at(btnServoOn), false);
    enable(at(btnSpeedUp1), false);
    enable(at(cbbAxisInpo), false);
    enable(p.btnSpeedUp1, false);
    enable(p.btnServoOn, false);
    enable(p.cbbAxisInpo, false);
    // A shorter list cannot be matched to the positions above reliably, so nothing further is
    // touched.
    if (c.size() < size_t(Count))
        return;
    // The button shows the device's own state, whichever unit had the window before.
    const bool broadcast = m_Broadcast;
    if (auto* broad = qobject_cast<QToolButton*>(at(btnBroad))) {
        broad->setCheckable(true);
        broad->setChecked(broadcast);
    }
    // In broadcast the moves of one unit, its jog, its stops and its position reset are not offered.
    for (int i : {btnResetPos, btnContStop, btnPosRun, btnPosMinusRun, btnPosStop, btnJogCCW, btnJogCW})
        enable(at(i), enabled && !broadcast);
    // In broadcast the reset button is left in whatever state it has, neither enabled nor
    // disabled.
    if (!broadcast)
        enable(at(btnReset), enabled);
    for (int i : {btnBroad, btnEMGStop, btnHomeGo, btnHomeOption, rgRunMode, edtPos, btnSpeedUp2, btnContCW,
                  btnContCCW, cbbAxis, cbbStartSpeed, edtStartSpeed, cbbAccelTime, edtAccelTime, cbbMaxSpeed,
                  edtMaxSpeed, cbbDecelTime, edtDecelTime})
        enable(at(i), enabled);
    enable(p.cbbPosMode, enabled);
    if (QWidget* w = at(btnHomeGo))
        w->setToolTip(QString::fromStdString(Text(128)));
    if (QWidget* w = at(btnHomeOption))
        w->setToolTip(QString::fromStdString(Text(183)));
    // Base is the picture for the enabled button and Base + 1 the one for the disabled button. Jog
    // CW, with base 2, shows 2 when offered and 3 when not.
    struct TPicture {
        int Control;
        TImageList List;
        int Base;
        bool Unit; // offered to one unit only: disabled in broadcast
    };
    static constexpr TPicture Pictures[] = {
        {btnBroad, TImageList::Small32, 0, false},      {btnEMGStop, TImageList::Small32, 2, false},
        {btnJogCCW, TImageList::Large46, 0, true},      {btnJogCW, TImageList::Large46, 2, true},
        {btnContCCW, TImageList::Large46, 0, false},    {btnContCW, TImageList::Large46, 2, false},
        {btnContStop, TImageList::Large46, 4, true},    {btnPosStop, TImageList::Large46, 4, true},
        {btnHomeGo, TImageList::Small32, 4, false},     {btnPosRun, TImageList::Large46, 6, true},
        {btnPosMinusRun, TImageList::Large46, 8, true}, {btnHomeOption, TImageList::Small32, 8, false}};
    for (const TPicture& pic : Pictures) {
        // This repeats the enabling rule used above, so picture and button state agree. A new
        // one-unit button needs an entry in both places.
        const bool shown = enabled && !(pic.Unit && broadcast);
        SetButtonImage(qobject_cast<QToolButton*>(at(pic.Control)), pic.List, pic.Base + (shown ? 0 : 1));
    }
}

void TVX_DeviceKTR_7R::SetBroadcast(bool on, const TControlList& buttons) {
    // The form's order: EMG, jog CCW, jog CW, home go, home option, position reset, reset, run CW,
    // run CCW, run stop, position run, position stop, position minus run, torque run, torque stop,
    // torque minus run, servo on.
    const auto at = [&buttons](size_t i) { return i < buttons.size() ? buttons[i] : nullptr; };
    // These are jog CCW and CW, position reset, run stop, position run, position stop and position
    // minus run. The numbering differs from the list in EnableExtraControls. m_Broadcast itself is
    // not set here.
    for (size_t i : {size_t(1), size_t(2), size_t(5), size_t(9), size_t(10), size_t(11), size_t(12)})
        if (QWidget* w = at(i))
            w->setEnabled(!on);
    // Leaving broadcast enables the reset button; entering it leaves the button alone.
    if (QWidget* reset = at(6); reset && !on)
        reset->setEnabled(true);
    // The pictures of the buttons not offered in broadcast (the position reset has none of its own).
    static constexpr std::pair<size_t, int> Pictures[] = {{9, 4}, {10, 6}, {12, 8}, {11, 4}, {1, 0}, {2, 2}};
    // The bases repeat those in EnableExtraControls, so both methods give a button the same
    // picture for the same state.
    for (const auto& [i, base] : Pictures)
        SetButtonImage(qobject_cast<QToolButton*>(at(i)), TImageList::Large46, base + (on ? 1 : 0));
}

// ---- control refresh

TVX_DeviceKTR_7R::TRunStatus TVX_DeviceKTR_7R::RunStatusText(int code) const {
    // Lists the current step of the axes asked for, X first. With X at step 4 and Y at step 7 the
    // result is "4", "7" or "4, 7".
    const auto steps = [this](bool x, bool y) {
        std::string s;
        if (x)
            s += std::to_string(m_CurStepX);
        if (x && y)
            s += ", ";
        if (y)
            s += std::to_string(m_CurStepY);
        return s;
    };
    // The code is the eight-bit mask FillLabels builds, and it is matched as a whole, not bit by
    // bit. A combination without a case of its own, including 0, gets the default text.
    switch (code) {
    case 1:
    case 5:
        return {LText(162)};
    case 2:
    case 66:
    case 130:
    case 194:
        return {LText(168)};
    case 4:
        return {LText(171) + ": " + steps(true, false)};
    case 8:
    case 40:
        return {LText(163)};
    case 9:
    case 45:
        return {LText(164)};
    case 16:
    case 80:
    case 144:
    case 208:
        return {LText(169)};
    case 18:
    case 82:
    case 146:
    case 210:
        return {LText(170)};
    case 32:
        return {LText(172) + ": " + steps(false, true)};
    case 36:
        return {LText(173) + ": " + steps(true, true)};
    case 64:
    case 68:
        // The second value is ForceStop: FillLabels then shows the stop state even though bits of
        // the code are set.
        return {LText(174), true};
    case 100:
        return {LText(241), true};
    case 128:
    case 160:
        return {LText(175), true};
    case 164:
        return {LText(242), true};
    case 192:
    case 196:
    case 224:
    case 228:
        return {LText(176), true};
    default:
        return {LText(126)};
    }
}

void TVX_DeviceKTR_7R::FillLabels() {
    // The number of decimals follows the size of the ratio: a digit count of 4 gives 3 decimals,
    // and 5 or more give 4.
    const auto format = [](double value, double ratio) {
        const int p = DecimalDigitCount(ratio);
        const int decimals = p >= 5 ? 4 : p - 1;
        return QString::number(value, 'f', decimals);
    };
    const auto set = [](QLabel* label, const QString& text) {
        if (label)
            label->setText(text);
    };
    // Stands in for any reading not sampled yet, so a missing value is not mistaken for zero.
    const QString none = QString::fromStdString(LText(161));
    double v = 0;
    set(m_Panel.lbLogicPos,
        m_Values.Sampled(0, &v) ? format(v * m_UnitsPerPulse_X, m_PulsesPerUnit_X) : none);
    set(m_Panel.lbRealPos, m_Values.Sampled(1, &v) ? format(v * m_UnitsPerPulse_Y, m_PulsesPerUnit_Y) : none);
    double sx = 0, sy = 0;
    set(m_Panel.lbLogicSpd, m_Values.Sampled(2, &sx) ? QString::fromStdString(GeneralText(sx)) : none);
    // An axis without a sample counts as zero in the rotation below, so the other axis can still
    // be shown.
    if (!m_Values.Sampled(2))
        sx = 0;
    set(m_Panel.lbRealSpd, m_Values.Sampled(3, &sy) ? QString::fromStdString(GeneralText(sy)) : none);
    if (!m_Values.Sampled(3))
        sy = 0;
    // Without a sample the driving flag keeps its last known state.
    if (m_Values.Sampled(60, &v))
        m_XDriving = v != 0;
    if (m_Values.Sampled(64, &v))
        m_YDriving = v != 0;
    const std::optional<double> fx = RowReal(20), fy = RowReal(65), angle = RowReal(103);
    // No speed sampled: no rotation either.
    if (angle && *angle != 0 && fx && fy && (m_Values.Sampled(2) || m_Values.Sampled(3))) {
        // Steps per revolution; the check for a zero angle above protects this division.
        const double perRev = 360.0 / *angle;
        // Speed times the whole multiplier gives steps per second, which becomes revolutions per
        // minute. With an angle of 0.72 there are 500 steps per turn, so multiplier 10 and speed
        // 100 give 1000 / 500 * 60 = 120.
        const double rx = std::trunc(*fx) * sx / perRev * 60, ry = std::trunc(*fy) * sy / perRev * 60;
        set(m_Panel.lbRotSpd,
            QString::fromStdString(LText(281) + GeneralText(rx) + LText(282) + GeneralText(ry)));
    } else {
        set(m_Panel.lbRotSpd, none);
    }
    // Position in this table is the bit number in the code. Tags 54 and 57 set bits 2 and 5,
    // giving 4 + 32 = 36, the code for both axes showing their steps. A tag without a sample
    // counts as 0.
    static constexpr int Bits[8] = {52, 53, 54, 55, 56, 57, 61, 65};
    int code = 0;
    for (int b = 0; b < 8; ++b)
        if (m_Values.Sampled(Bits[b], &v))
            code |= int(TruncOr<int64_t>(v, 0) & 1) << b;
    bool running = (code & 255) != 0;
    const TRunStatus status = RunStatusText(code);
    std::string text = status.Text;
    const TProgramPanel& pg = m_Program;
    // One button of the group is down: the one of the state.
    QToolButton* pressed = nullptr;
    // Clearing running also clears m_ControllerBusy at the end, so such a code does not count as a
    // busy controller.
    if (status.ForceStop) {
        pressed = pg.btnStop;
        running = false;
    }
    if (running) {
        // While the controller runs, the button shows how the run was started. Another m_RunState
        // gives null, and the buttons then stay as they are.
        pressed = m_RunState == 1   ? pg.btnStep
                  : m_RunState == 2 ? pg.btnRun
                  : m_RunState == 3 ? pg.btnSeqRun
                                    : nullptr;
    } else if (m_RunState == 4) {
        // Pause takes effect only when nothing is running, and it replaces both the status text
        // and a stop button chosen above.
        pressed = pg.btnPause;
        text = LText(244);
    } else {
        pressed = pg.btnStop;
    }
    if (pressed)
        for (QToolButton* b : {pg.btnRun, pg.btnStep, pg.btnSeqRun, pg.btnPause, pg.btnStop})
            if (b)
                b->setDown(b == pressed);
    m_ControllerBusy = running;
    set(m_Panel.lbRunStatus, QString::fromStdString(text));
}

void TVX_DeviceKTR_7R::UpdateControl() {
    if (!m_IOList)
        return;
    // FillLabels reads tags up to 65, so a unit with fewer than 66 is refused as a whole.
    if (m_IOList->count < 66) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateControl", "the unit has %d tags, not 66", m_IOList->count);
        return;
    }
    // An exception ends only the label update; the control list below is still repainted.
    try {
        FillLabels();
    } catch (const std::exception&) {
    }
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

QString TVX_DeviceKTR_7R::CellText(int row, int column) const {
    // Captions are passed as text numbers and looked up through LText when the cell is drawn, so
    // they come from this device's text list.
    return PanelCellText(PositionPanelCells, row, column, [this](int n) { return LText(n); });
}
