// The drive base's views: the Control window's speed entry (levels, steps, repeat), the home and
// reset popups, the I/O control grid, the I/O status view and the control-window bindings.
#include "ClsDriveBase.h"

#include <QAction>
#include <QLabel>
#include <QActionGroup>
#include <QComboBox>
#include <QPalette>
#include <QTimer>
#include <algorithm>
#include <QMenu>
#include <QToolButton>
#include <QVariant>
#include <cstring>
#include <limits>

#include "../function/ClsSpinEdit.h"
#include "../function/ClsProfilePoints.h"
#include "../function/ClsIOStatusTree.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsMotionImages.h"
#include "QVDeviceTree.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "ClsViewText.h"

namespace {
// Turns a combo into a fixed display: disabled, with one entry that is also the current one. A
// null combo is ignored, so callers can pass an unbound control.
void Combo(QComboBox* combo, const QString& item, bool visible = true) {
    if (!combo)
        return;
    combo->setEnabled(false);
    combo->clear();
    combo->addItem(item);
    combo->setVisible(visible);
    combo->setCurrentIndex(0);
}
} // namespace

// ---- speed entry

namespace {
// Name of the dynamic property in which a control shared by several devices records the one it is
// bound to now.
const char* const SpeedOwner = "SpeedOwner";
// With level true the edit only shows a preset, read-only and grey; with false the user may type
// into it, and it turns white.
void SetEditChoice(TSpinEdit* edit, bool level) {
    edit->setReadOnly(level);
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, level ? QColor(192, 192, 192) : QColor(Qt::white));
    edit->setPalette(p);
}
} // namespace

// The device address is kept as an integer and only compared, never dereferenced, so a record of a
// deleted device does no harm here. A control that was never bound reads as 0 and matches no live
// device.
bool TDriveBase::OwnedBy(const QObject* control, const void* device) {
    return control && control->property(SpeedOwner).value<quintptr>() == quintptr(device);
}

// The last device to bind a control wins. Connections made by an earlier device may still exist,
// and their handlers stay quiet because OwnedBy fails for them.
void TDriveBase::Own(QObject* control, const void* device) {
    if (control)
        control->setProperty(SpeedOwner, QVariant::fromValue(quintptr(device)));
}

// Moves v to the next multiple of the step, or by a whole step if it already is one. With choice 1
// (tens), 123 goes up to 123 + (10 - 3) = 130 and down to 120, while 130 goes to 140 or 120. A
// choice other than 1 or 2 returns v unchanged. The result has no lower limit (0 goes down to
// -10), so the callers apply their own.
int64_t TDriveBase::StepSpeed(int64_t v, int choice, bool up) {
    if (choice != 1 && choice != 2)
        return v;
    const int64_t size = choice == 1 ? 10 : 100;
    const int64_t rest = v % size;
    if (up)
        return rest != 0 ? v + (size - rest) : v + size;
    return rest != 0 ? v - rest : v - size;
}

// Fixes the numbering used across the speed entry: 0 start speed, 1 maximum speed, 2 acceleration
// time, 3 deceleration time. The Writes table in OnSpeedComboChange depends on the same order.
TSpeedPair* TDriveBase::SpeedPair(int which) {
    switch (which) {
    case 0:
        return &m_StartSpeed;
    case 1:
        return &m_MaxSpeed;
    case 2:
        return &m_AccelTime;
    case 3:
        return &m_DecelTime;
    default:
        return nullptr;
    }
}

// The property rows count as this device's only if the number in row 2 equals its unit address.
// Without that test, a combo change or refresh could take values from rows belonging to another
// unit.
bool TDriveBase::ListIsOurs() const {
    const TPropValue* row = NodeRow(2);
    return row && LeadingNumber(row->Value) == m_UnitAddress;
}

// Fills the combo with the presets at 0 to PresetCount() - 1 and the user entry right after them.
// ShowSpeedChoice relies on this layout to tell a preset from the user entry, so both must change
// together.
void TDriveBase::SetSpeedControls(int which, QComboBox* combo, TSpinEdit* edit) {
    if (!combo)
        return;
    Own(combo, this);
    Own(edit, this);
    // Drops this device's earlier connection; otherwise binding the same combo twice would run the
    // handler twice for each pick.
    combo->disconnect(this);
    combo->clear();
    // OnSpeedComboChange receives just the combo and reads back from this property which of the
    // four pairs it belongs to.
    combo->setProperty("Tag", which);
    for (int i = 0; i < PresetCount(); ++i)
        combo->addItem(QString::fromStdString(PresetText(which, i)));
    combo->addItem(QString::fromStdString(Text(64)));
    combo->setCurrentIndex(PresetCount());
    // The activated signal comes from a user's pick and not from setCurrentIndex, so filling the
    // combo writes nothing. Without presets there is only the user entry and nothing to switch
    // between.
    if (PresetCount() > 0)
        QObject::connect(combo, &QComboBox::activated, this, [this, combo] {
            if (OwnedBy(combo, this))
                OnSpeedComboChange(combo);
        });
    // Step handlers exist for the start and maximum speed alone, so the two times leave here. The
    // callbacks below are assigned rather than connected, which means a new binding replaces the
    // old one.
    if (!edit || which > 1)
        return;
    edit->OnStepUp = [this, which] { which == 0 ? OnStartSpeedSpinUp() : OnMaxSpeedSpinUp(); };
    edit->OnStepDown = [this, which] { which == 0 ? OnStartSpeedSpinDown() : OnMaxSpeedSpinDown(); };
}

void TDriveBase::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetStartSpeedControls(combo, edit);
    SetSpeedControls(0, combo, edit);
}

void TDriveBase::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    SetSpeedControls(1, combo, edit);
}

void TDriveBase::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    SetSpeedControls(2, combo, edit);
}

void TDriveBase::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    SetSpeedControls(3, combo, edit);
}

// Finds the property row behind the combo's current entry, returns its number and locks or unlocks
// the edit to match. It does not put the value into the edit; the callers do. With three presets,
// indexes 0 to 2 select preset rows, 3 selects the user row, and -1 (no selection) gives no value.
std::optional<int64_t> TDriveBase::ShowSpeedChoice(int which, bool strict) {
    TSpeedPair* pair = SpeedPair(which);
    if (!pair || !pair->Combo || !pair->Edit)
        return std::nullopt;
    const int i = pair->Combo->currentIndex();
    const int presets = PresetCount();
    int row;
    if (i >= 0 && i < presets)
        row = PresetRow(which, i);
    else if (i == presets)
        row = SpeedUserRow(which);
    else
        return std::nullopt;
    const TPropValue* item = NodeRow(row);
    if (!item) {
        Trace("ShowSpeedChoice", "no property row " + std::to_string(row));
        return std::nullopt;
    }
    // The strict form rejects text that is not a whole number, as its result will be written. The
    // lenient form yields a number in any case and serves display only.
    std::optional<int64_t> value = strict ? ParseWhole(item->Value) : LeadingNumber(item->Value);
    if (!value) {
        Trace("ShowSpeedChoice", "property row " + std::to_string(row) + " holds no number: \"" +
                                     std::string(item->Value) + "\"");
        return std::nullopt;
    }
    // Reached only with a usable value, so a missing or unreadable row leaves the edit's state as
    // it was.
    SetEditChoice(pair->Edit, i != presets);
    return value;
}

// Runs on a user's pick: reads the chosen row strictly, passes the number to the pair's write
// method and then shows it in the edit. If the row gives no number, nothing is written and the
// edit keeps its content.
void TDriveBase::OnSpeedComboChange(QComboBox* combo) {
    if (!ListIsOurs() || !combo)
        return;
    const int which = combo->property("Tag").toInt();
    const std::optional<int64_t> value = ShowSpeedChoice(which, true);
    if (!value)
        return;
    // Indexed by the pair number, so the order must follow SpeedPair. The index stays in range
    // because ShowSpeedChoice returns no value for a number that SpeedPair does not know.
    static constexpr void (TMotionBase::*Writes[4])(int64_t) = {
        &TMotionBase::SetStartSpeedKeyDown, &TMotionBase::SetMaxSpeedKeyDown,
        &TMotionBase::SetAccelTimeKeyDown, &TMotionBase::SetDecelTimeKeyDown};
    (this->*Writes[which])(*value);
    SpeedPair(which)->Edit->SetValue(*value);
}

// Brings the edits in line with the property rows without writing any speed. It does nothing while
// the rows belong to another unit.
void TDriveBase::RefreshSpeedCombos() {
    if (!ListIsOurs())
        return;
    for (int which = 0; which < 4; ++which) {
        TSpeedPair* pair = SpeedPair(which);
        if (PresetCount() == 0) {
            // Without presets the edits show the user rows as they stand.
            const TPropValue* row = NodeRow(SpeedUserRow(which));
            if (row && pair->Edit)
                pair->Edit->setText(QString::fromStdString(row->Value));
        } else if (const std::optional<int64_t> value = ShowSpeedChoice(which, false)) {
            pair->Edit->SetValue(*value);
        }
    }
}

// Mirrors a changed preset row into its edit, but only while the combo shows that very preset. A
// change to a preset that is not selected, or to a user row, leaves the edit alone.
void TDriveBase::OnPropertyChange(TPropValue* item, int index) {
    if (!item)
        return;
    for (int which = 0; which < 4; ++which) {
        const TSpeedPair* pair = SpeedPair(which);
        if (!pair->Combo || !pair->Edit)
            continue;
        for (int i = 0; i < PresetCount(); ++i)
            if (PresetRow(which, i) == index && pair->Combo->currentIndex() == i)
                pair->Edit->setText(QString::fromStdString(item->Value));
    }
}

void TDriveBase::OnStartStepMenuClick(QAction* item) {
    m_OptionSel1 = item->data().toInt();
    item->setChecked(true);
}

// This menu mixes step sizes and the speed unit, told apart by position: the entries before the
// last three are steps, and entry 5 selects PPS. The click's own number is stored first and then
// replaced by the checked step. With six entries, step 1 checked and a click on entry 5,
// m_OptionSel2 ends as 1 and the unit becomes PPS.
void TDriveBase::OnMaxStepMenuClick(QAction* item) {
    m_OptionSel2 = item->data().toInt();
    item->setChecked(true);
    // The action's parent has to be the menu itself. With another parent the list is empty, the
    // step keeps the clicked number and the unit falls back to RPM.
    const QMenu* menu = qobject_cast<const QMenu*>(item->parent());
    const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>{};
    for (int i = 0; i + 3 < items.size(); ++i)
        if (items[i]->isChecked()) {
            m_OptionSel2 = i;
            break;
        }
    m_OptionFlag = items.size() > 5 && items[5]->isChecked();
    m_SpeedPPS = m_OptionFlag != 0;
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(Text(m_OptionFlag ? 44 : 344)));
}

// Arms the timer that repeats a step, taking the interval from property row 5. A missing row or a
// negative number counts as 0. A refusal at the top leaves a running repeat and its handler
// untouched.
void TDriveBase::StartRepeat(void (TDriveBase::*handler)()) {
    if (RefuseUnsent(47))
        return;
    const TPropValue* frame = NodeRow(5);
    const int interval = frame ? std::max(0, int(LeadingNumber(frame->Value))) : 0;
    m_RepeatTimer->stop();
    // Removes the previous connection, so that one tick calls the handler once however often a
    // repeat has been started.
    m_RepeatTimer->disconnect(this);
    m_RepeatHandler = handler;
    QObject::connect(m_RepeatTimer, &QTimer::timeout, this, [this] {
        if (m_RepeatHandler)
            (this->*m_RepeatHandler)();
    });
    m_RepeatTimer->setInterval(interval);
    // A frame time of 0 leaves the repeat armed but never firing.
    if (interval > 0)
        m_RepeatTimer->start();
}

// Checks the broadcast guard, converts the value if needed, encodes it to the field's width and
// writes the register. A conversion or encoding without a result ends the call with nothing
// written. The conversion applies to the maximum speed while it is entered in RPM, so zeroAsOne
// has no effect on the other fields.
void TDriveBase::WriteSteppedSpeed(int which, int64_t v, bool zeroAsOne) {
    if (m_Broadcast && SpeedBroadcastGuard())
        return;
    if (which == 1 && !m_SpeedPPS) {
        const std::optional<int64_t> pps = RpmToPps(v, zeroAsOne);
        if (!pps)
            return;
        v = *pps;
    }
    const TSpeedField& field = SpeedFields()[which];
    if (const std::optional<std::vector<uint8_t>> bytes = FieldBytes(v, field.Width, which))
        WriteRegisters(field.Register, *bytes);
}

// Delivers the number a step starts from, or nothing if the step must not take place. A single
// step asks RefuseUnsent first; a repeated one stops the timer instead. Text that is no whole
// number brings a message, and the step is dropped.
std::optional<int64_t> TDriveBase::SpeedToStep(TSpinEdit* edit, bool up, bool repeat) {
    if (repeat)
        m_RepeatTimer->stop();
    else if (RefuseUnsent(47))
        return std::nullopt;
    if (!edit)
        return std::nullopt;
    const std::optional<int64_t> typed = edit->Value();
    if (!typed) {
        ShowMessage("\"" + edit->text().toStdString() + "\" is no speed: enter a whole number.");
        return std::nullopt;
    }
    int64_t v = *typed;
    // Only repeated steps are limited here: going up, a value at or over WheelClamp() becomes that
    // limit, and going down, a value under 1 becomes 1. The edit is corrected along with v.
    if (repeat && up && v >= WheelClamp())
        edit->SetValue(v = WheelClamp());
    else if (repeat && !up && v < 1)
        edit->SetValue(v = 1);
    return v;
}

void TDriveBase::StartSpeedStep(bool up, bool repeat) {
    TSpinEdit* edit = m_StartSpeed.Edit;
    const std::optional<int64_t> from = SpeedToStep(edit, up, repeat);
    if (!from)
        return;
    // The start speed may reach 0 but not fall below it: in tens, 5 goes down to 0, and another
    // step gives -10, which is raised to 0 again.
    const int64_t v = std::max<int64_t>(StepSpeed(*from, m_OptionSel1, up), 0);
    WriteSteppedSpeed(0, v, true);
    edit->SetValue(v);
}

void TDriveBase::MaxSpeedStep(bool up, bool repeat) {
    TSpinEdit* edit = m_MaxSpeed.Edit;
    const std::optional<int64_t> from = SpeedToStep(edit, up, repeat);
    if (!from)
        return;
    int64_t v = StepSpeed(*from, m_OptionSel2, up);
    // A step down ends at 1 or more: in tens, 10 would give 0 and becomes 1. A step up may leave 0
    // standing, for example from 0 with a choice that does not move the value, and just a negative
    // result is raised to 1.
    if (v < 1 && (!up || v < 0))
        v = 1;
    edit->SetValue(v);
    // A step up converts 0 RPM-pulses to 0, a step down to 1.
    WriteSteppedSpeed(1, v, !up);
}
// ---- popups

QMenu* TDriveBase::RadioPopup(const std::vector<std::string>& names, QObject* receiver,
                              std::function<void(int)> click) {
    // The menu has no parent, so whoever receives it has to see to its deletion. The action group
    // is a child of the menu and goes with it; being exclusive by default, it keeps one entry
    // checked at a time.
    auto* menu = new QMenu;
    auto* group = new QActionGroup(menu);
    for (int i = 0; i < int(names.size()); ++i) {
        QAction* a = menu->addAction(QString::fromStdString(names[i]));
        a->setCheckable(true);
        a->setData(i);
        group->addAction(a);
        // The index is captured by value, so each entry reports its own number. Using receiver as
        // context ends the connection when that object is destroyed.
        QObject::connect(a, &QAction::triggered, receiver, [click, i] { click(i); });
    }
    return menu;
}

// Marks the chosen entry by showing its icon and hiding the others. An index outside the menu
// hides every icon but leaves the check marks as they are.
void TDriveBase::MarkPopupItem(QMenu* menu, int index) {
    if (!menu)
        return;
    const QList<QAction*> items = menu->actions();
    for (int i = 0; i < items.size(); ++i) {
        items[i]->setIconVisibleInMenu(i == index);
        if (i == index)
            items[i]->setChecked(true);
    }
}

// Stores the choice in the property row and then reports it through the node's PropertyChange, as
// setting ItemIndex alone notifies nobody here. The popup is marked even if the row is missing, in
// which case a trace is the only other result.
void TDriveBase::SelectHomeMode(QMenu* popup, int row, int tag) {
    if (TPropValue* item = NodeRow(row)) {
        item->ItemIndex = tag;
        if (m_Node && m_Node->Pinz)
            m_Node->Pinz->PropertyChange(item, row, TPropChangeType(1), nullptr);
    } else {
        Trace("SelectHomeMode", "no property row " + std::to_string(row));
    }
    MarkPopupItem(popup, tag);
}

// The popup is attached only if it already exists, so it must be created before the button is
// bound. MenuButtonPopup keeps a click on the button itself apart from opening the menu at its
// arrow.
void TDriveBase::SetHomeOptionButton(QToolButton* button) {
    m_HomeOptionButton = button;
    if (button && m_HomePopup) {
        button->setMenu(m_HomePopup);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TDriveBase::SetResetButton(QToolButton* button) {
    m_ResetButton = button;
    if (button && m_ResetPopup) {
        button->setMenu(m_ResetPopup);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

// Entry 0 resets the alarm at once. Any other entry leads to the full reset and asks first; after
// a cancel neither Reset nor AfterReset runs.
void TDriveBase::OnResetMenuClick(int tag) {
    if (tag == 0) {
        AlarmReset();
        AfterReset();
    } else if (MsgBoxOkCancel(Text(104), Text(66), Text(67), 1, 0)) {
        Reset();
        AfterReset();
    }
}

// ---- the I/O control grid

void TDriveBase::SetIOControlTree(TMotionTree* tree) {
    BindIOControlTree(tree, this, PanelRows());
}

QString TDriveBase::CellText(int row, int column) const {
    using P = TControlPanel;
    // The position in this table is the grid row. An entry holds the number of the caption text,
    // the panel label with the value and, where there is one, the unit to append.
    static constexpr TPanelCell Rows[7] = {{74, &P::lbNode},
                                           {75, &P::lbRunStatus},
                                           {76, &P::lbRotSpd, "  RPM"},
                                           {77, &P::lbLogicPos, "  PULSE"},
                                           {78, &P::lbLogicSpd, "  PPS"},
                                           {79, &P::lbRealPos, "  PULSE"},
                                           {80, &P::lbRealSpd, "  PPS"}};
    // PanelRows() sets the limit, not the table: a drive with fewer than seven rows shows the
    // start of the table, and rows from 7 on come from PanelExtraText.
    if (row < 0 || row >= PanelRows() || column < 0 || column > 1)
        return {};
    if (row > 6)
        return PanelExtraText(row, column);
    return PanelCellText(Rows, row, column);
}

TCellPaint TDriveBase::CellPaint(int, int column) const {
    return CaptionValueCellPaint(column);
}

void TDriveBase::TreeResized(int width) {
    FitIOControlTree(width);
}

// ---- I/O status (the series with grouped lamp lists)

void TDriveBase::ResetStatusView() {
    m_Status.Clear(dynamic_cast<TIOStatusTree*>(m_StatusTree));
}

void TDriveBase::BuildIOStatusView(int columns, int width) {
    // The column count is held between 1 and 30, so a request for 0 gives 1 and one for 50 gives
    // 30. The width is passed on as it comes.
    m_StatusColumns = std::clamp(columns, 1, 30);
    m_StatusWidth = width;
    m_Status.BuildView(dynamic_cast<TIOStatusTree*>(m_StatusTree), m_StatusColumns, width);
}

void TDriveBase::IOUpdate() {
    if (!m_IOList)
        return;
    if (m_Status.Axes.empty()) {
        const std::string place = std::string(ClassName()) + "::IOUpdate";
        QV_TRACE(2, place.c_str(), "Program error : %s", "no axis record");
        return;
    }
    // The general lamps are updated before the drive's own, so UpdateOwnLamps has the last word on
    // a lamp both of them set. The repaint comes last to show the finished state.
    m_Status.Update(m_Values);
    UpdateOwnLamps();
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->viewport()->update();
}

// Writes one switch item, where index counts from SwitchBase(): with a base of 16, index 3
// addresses item 19. A negative base means there are no switches, and an item outside the list is
// ignored.
void TDriveBase::AlarmSwitch(int index, int, int state) {
    const int base = SwitchBase();
    if (base < 0 || RefuseUnsent(ltOutput))
        return;
    const int item = base + index;
    if (!m_IOList || index < 0 || item >= m_IOList->count)
        return;
    int value = state != 0 ? 1 : 0;
    // State -1 asks for a toggle, based on the last stored value: 0 becomes 1 and anything else
    // becomes 0.
    if (state == -1) {
        const double v = m_Values.Load(item).Value;
        value = v == 0.0 ? 1 : 0;
    }
    WritePropItem((*m_IOList)[item], QVariant(value));
}

// ---- control window

void TDriveBase::SetAxisCombo(QComboBox* combo) {
    m_AxisCombo = combo;
    Combo(combo, "X");
}

void TDriveBase::SetAxisInpoCombo(QComboBox* combo) {
    m_AxisInpoCombo = combo;
    if (combo) {
        combo->setVisible(false);
        combo->setEnabled(false);
    }
}

void TDriveBase::SetProgramAxisCombo(QComboBox* combo) {
    m_ProgramAxisCombo = combo;
    Combo(combo, "X");
}

void TDriveBase::SetModelCombo(QComboBox* combo) {
    m_ModelCombo = combo;
    Combo(combo, QString::fromStdString(ModelComboText()));
}

void TDriveBase::FillRunModes() {
    SetRunModes({36, 37, 38}, 3);
}

// The base class runs first because the rest works on m_Panel and not on the argument. Controls a
// form lacks are null and are skipped by the helpers below.
void TDriveBase::SetControlPanel(const TControlPanel& panel) {
    TMotionBase::SetControlPanel(panel);
    const TControlPanel& p = m_Panel;
    FillRunModes();
    // The series' position modes in the chosen language (the MT adds its third with the controls).
    if (ExtraModes() && p.cbbPosMode) {
        p.cbbPosMode->clear();
        for (int t : {182, 181})
            p.cbbPosMode->addItem(QString::fromStdString(Text(t)));
        p.cbbPosMode->setCurrentIndex(0);
    }
    const auto caption = [this](QLabel* label, int entry) {
        if (label)
            label->setText(QString::fromStdString(Text(entry)));
    };
    caption(p.pnlStatus, 75);
    caption(p.pnlRotation, 76);
    caption(p.pnlLogicPos, 77);
    caption(p.pnlLogicSpd, 78);
    caption(p.pnlCurrPos, 79);
    caption(p.pnlCurrSpd, 80);
    caption(p.pnlHome, 128);
    // The home control is only ever disabled at this point; where homing is available, its state
    // is left alone.
    if (p.pnlHome && !HomePanelEnabled())
        p.pnlHome->setEnabled(false);
    ExtraCaptions();
    caption(p.pnlAccelTime, 45);
    caption(p.pnlDecelTime, 46);
    ShowControls({p.lbRotSpd, p.LMDLabel5, p.lbRealPos, p.lbRealSpd, p.LMDLabel3, p.LMDLabel4}, true);
    EnableControls({p.cbbAxis, p.cbbAxisInpo, p.btnServoOn}, false);
    const auto range = [](TSpinEdit* edit, const char* hint, int64_t min, int64_t max) {
        if (!edit)
            return;
        edit->setToolTip(hint);
        edit->SetRange(min, max);
    };
    range(m_AccelTime.Edit, "0~10000", 0, 10000);
    range(m_DecelTime.Edit, "0~10000", 0, 10000);
    range(m_StartSpeed.Edit, "1~1000000", 1, 1000000);
    range(m_MaxSpeed.Edit, "1~1000000", 1, 1000000);
    if (SetsPositionRange())
        range(p.edtPos, "0~2147483647", 0, 2147483647);
    ExtraRanges();
    for (QToolButton* b : {p.btnSpeedUp1, p.btnSpeedUp2}) {
        if (!b)
            continue;
        b->setEnabled(true);
        if (QMenu* menu = b->menu()) {
            const QList<QAction*> items = menu->actions();
            const bool max = b == p.btnSpeedUp2;
            // Records this device as the menu's owner before connecting, since the menu may be
            // shared. The handler below tests the owner, so a device bound earlier ignores clicks
            // meant for the current one.
            Own(menu, this);
            for (QAction* a : items) {
                // Keeps a second binding by the same device from handling one click twice.
                a->disconnect(this);
                if (a->isSeparator())
                    continue;
                QObject::connect(a, &QAction::triggered, this, [this, a, menu, max] {
                    if (!OwnedBy(menu, this))
                        return;
                    max ? OnMaxStepMenuClick(a) : OnStartStepMenuClick(a);
                });
            }
            // The marks show what the device keeps, also after a rebinding.
            const int step = max ? m_OptionSel2 : m_OptionSel1;
            // The first three entries are the step sizes. In the maximum speed menu, entry 4
            // stands for RPM and entry 5 for PPS, matching the positions OnMaxStepMenuClick reads.
            if (step >= 0 && step < 3 && step < items.size())
                items[step]->setChecked(true);
            if (max && items.size() > 5)
                items[m_SpeedPPS ? 5 : 4]->setChecked(true);
        }
    }
}

// Enables the controls by a string of mode letters that the series supplies. The string needs at
// least ten letters, as Group refers to positions 0 to 9, and a list of fewer than 36 controls is
// left untouched.
void TDriveBase::EnableExtraControls(bool enabled, const TControlList& c) {
    const char* modes = ExtraModes();
    if (!modes || c.size() < 36)
        return;
    // The modes' letters by control: index in the list -> letter position.
    static constexpr int Group[36] = {1, 2, 3, 3, 4, 4, 5, 5,  6,  6,  6,  6, 6,  6,  7,  7,  7,  7,
                                      8, 8, 9, 9, 9, 9, 9, -1, -1, -1, -1, 9, -1, -1, -1, -1, -1, 0};
    // Letter 'o' means always on, 'e' means on while the flag is set, and any other letter means
    // off. Controls 4 and 5 share letter 4, so they change together; a Group entry of -1 leaves
    // its control alone.
    const auto on = [&](char m) { return m == 'o' || (m == 'e' && enabled); };
    if (BroadcastForm())
        if (auto* broad = qobject_cast<QToolButton*>(c[0]))
            broad->setCheckable(true), broad->setChecked(m_Broadcast);
    for (size_t i = 0; i < 36; ++i)
        if (Group[i] >= 0 && c[i])
            c[i]->setEnabled(on(modes[Group[i]]));
    if (m_Panel.cbbPosMode)
        m_Panel.cbbPosMode->setEnabled(on(modes[7]));
    // The pictures: base when the control follows a set flag, base + 1 else; the emergency stop's
    // picture always follows the flag.
    struct TPicture {
        int Control;
        TImageList List;
        int Base;
    };
    // A control listed here must have a Group entry of 0 or more, because that entry indexes the
    // letters without a further test.
    static constexpr TPicture Pictures[] = {
        {0, TImageList::Small32, 0},  {1, TImageList::Small32, 2},  {2, TImageList::Large46, 0},
        {3, TImageList::Large46, 2},  {21, TImageList::Large46, 0}, {20, TImageList::Large46, 2},
        {22, TImageList::Large46, 4}, {23, TImageList::Large46, 6}, {29, TImageList::Large46, 8},
        {24, TImageList::Large46, 4}, {4, TImageList::Small32, 4},  {5, TImageList::Small32, 6}};
    for (const TPicture& p : Pictures) {
        const char m = modes[Group[p.Control]];
        // The picture does not simply follow the enabled state: a control with letter 'o' stays
        // usable but shows the second picture. Control 3 with letter 'e' and base 2 shows picture
        // 2 when the flag is set and 3 when it is not.
        const bool shown = p.Control == 1 ? enabled : m == 'e' && enabled;
        SetButtonImage(qobject_cast<QToolButton*>(c[size_t(p.Control)]), p.List, p.Base + (shown ? 0 : 1));
    }
    if (c[4])
        c[4]->setToolTip(QString::fromStdString(Text(128)));
    if (c[5])
        c[5]->setToolTip(QString::fromStdString(Text(184)));
}

void TDriveBase::EnableStepControls(bool enabled, const TControlList& c) {
    if (!ExtraModes())
        return;
    // edtStep, btnRun, btnStep, btnPause, btnStop, btnClear, btnOpen, btnSave, cbbPgmAxis, btnSeqRun,
    // vst, btnDel, btnDefault, btnUpload, btnDownload, btnCalculator, btnRegister, pnlInputCmd
    const bool program = HasProgram();
    if (program) {
        ShowOperStatus();
        m_StepControlsEnabled = enabled;
    }
    const auto set = [&](size_t i, bool on) {
        if (i < c.size() && c[i])
            c[i]->setEnabled(on);
    };
    // The whole group is set first, and the loop after it narrows the run buttons (1, 2 and 9) to
    // the case where ProgramInStep() holds. Swapping the two loops would lose that restriction.
    for (size_t i : {0, 1, 2, 3, 4, 5, 6, 7, 9, 11})
        set(i, program && enabled);
    // No run of a program shown that may not be the drive's.
    for (size_t i : {1, 2, 9})
        set(i, program && enabled && ProgramInStep());
    for (size_t i : {8, 13, 14})
        set(i, false);
    set(10, program && (enabled || m_DeviceType == mdNuvCC));
    // btnDefault is only switched off here; with a program its state stays as it was.
    if (!program)
        set(12, false);
    if (m_DeviceType == mdNuvMT)
        set(16, enabled);
    for (size_t i : {15, 17})
        if (i < c.size() && c[i])
            c[i]->setVisible(false);
}

void TDriveBase::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    if (panel.btnCalculator)
        panel.btnCalculator->setVisible(false);
    if (panel.pnlInputCmd)
        panel.pnlInputCmd->setVisible(false);
    if (ExtraModes() && !HasProgram() && panel.cbbModel)
        panel.cbbModel->setEnabled(false);
}

// Only link state 1 counts as linked and gives the yellow text; all other states show the grey
// one.
void TDriveBase::ShowOperStatus() {
    QLabel* status = m_Program.lbOperStatus;
    if (!status)
        return;
    const bool linked = LinkState() == 1;
    status->setText(QString::fromStdString(Text(linked ? 292 : 291)));
    QPalette p = status->palette();
    p.setColor(QPalette::WindowText, linked ? QColor(Qt::yellow) : QColor(192, 192, 192));
    status->setPalette(p);
}

// Renews the captions from the text table. After the base class has done its part, the rest
// applies only if the series has a model name and it equals this device's.
void TDriveBase::SetViewForm(const TTList<std::string>* texts) {
    TMotionBase::SetViewForm(texts);
    if (SeriesModel().empty() || m_ModelName != SeriesModel())
        return;
    ShowOperStatus();
    const TControlPanel& p = m_Panel;
    const bool ec = !HasProgram();
    if (ec && p.rgRunMode) {
        std::vector<int> modes = {36, 37};
        if (m_DeviceType == mdNuvAEC)
            modes.push_back(38);
        // Stops at the shorter of the mode list and the group, so a form with fewer buttons is not
        // written past its end.
        for (size_t i = 0; i < modes.size() && int(i) < p.rgRunMode->Count(); ++i)
            p.rgRunMode->SetItemText(int(i), QString::fromStdString(Text(modes[i])));
    }
    const auto caption = [this](QLabel* label, int entry) {
        if (label)
            label->setText(QString::fromStdString(Text(entry)));
    };
    const auto panels = [&] {
        caption(p.pnlStatus, 75);
        caption(p.pnlRotation, 76);
        caption(p.pnlLogicPos, 77);
        caption(p.pnlLogicSpd, 78);
        caption(p.pnlCurrPos, 79);
        caption(p.pnlCurrSpd, 80);
    };
    panels();
    caption(p.pnlHome, 128);
    caption(p.pnlMaxSpeed, m_SpeedPPS ? 44 : 344);
    caption(p.pnlAccelTime, 45);
    caption(p.pnlDecelTime, 46);
    if (ec) {
        caption(p.LMDTorque, 324);
        caption(p.LMDRiseTime, 325);
    }
    if (m_DeviceType == mdNuvMT && p.cbbPosMode) {
        const int texts3[3] = {182, 181, ThirdModeText};
        for (int i = 0; i < 3 && i < p.cbbPosMode->count(); ++i)
            p.cbbPosMode->setItemText(i, QString::fromStdString(Text(texts3[i])));
        p.cbbPosMode->setCurrentIndex(0);
    }
    // Lamp names are matched to text numbers by position. A group that does not exist is skipped,
    // and surplus lamps keep their names.
    for (const auto& [group, textNumbers] : TextLamps())
        if (TLampGroup* g = m_Status.Group(group))
            for (size_t i = 0; i < textNumbers.size() && i < g->Lamps.size(); ++i)
                g->Lamps[i].Name = Text(textNumbers[i]);
    if (m_DeviceType == mdNuvMT)
        return;
    panels();
    if (p.btnHomeGo)
        p.btnHomeGo->setText(QString::fromStdString(Text(128)));
}
