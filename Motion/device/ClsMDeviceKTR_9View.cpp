// The KTR-9A/9B device's views: the Control window's readouts and enabling, its max-speed row
// (spin, wheel, levels and the step/unit menu), the I/O status tree and the I/O control list.
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItem>
#include <QToolButton>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ClsIOStatusTree.h"
#include "ClsMDeviceKTR_9.h"
#include "ClsMotionImages.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsRadioGroup.h"
#include "ClsSpinEdit.h"
#include "ClsTrace.h"
#include "ClsViewText.h"
#include "DAQData.h"
#include "QVDeviceTree.h"
#include "QVFormat.h"
#include "ClsReadMapFile.h"
#include "QVNumCast.h"

namespace {

constexpr int YRows = 47; // a Y row of the unit's page is its X row + 47
constexpr int UnitAddressRow = 2, DeviceNameRow = 1;
constexpr int MultiplierRow = 18, AngleRow = 103, DriveSpeedRow = 22;
// The max-speed box is silver while it shows a fixed level and white while it can be typed in.
constexpr int SilverBase = 0xC0C0C0, WhiteBase = 0xFFFFFF;

// Leading decimal digits of a row text; none give 0.
int LeadingDigits(const std::string& text) {
    // Leading blanks and a sign are accepted too: "12 PPS" gives 12 and "-5" gives -5.
    return int(std::strtol(text.c_str(), nullptr, 10));
}

// The nine signal lists: captions, first I/O item, switchable.
struct TSignalList {
    std::vector<const char*> Names;
    // Cell i of a list shows I/O item First + i, so the order of the captions is the order of the
    // items: "Alarm", at index 6 of the list starting at 14, is item 20.
    int First;
    // Copied into each cell of the list when InitIOSignalNames builds the table.
    bool Outputs;
};
// Shared by the X and the Y list. It has to stand before SignalLists, which copies it while the
// file's constants are set up in order.
const std::vector<const char*> InputNames = {"Stop0",  "Stop1",  "Stop2", "Inpos",
                                             "Limit+", "Limit-", "Alarm", "EMG"};
const std::vector<const char*> OutputNames = {"Out0", "DRIVE", "ERROR"};
// UpdateControl reads the same items, 24 to 26 and 40 to 42, to work out the run status; moving
// them means changing both places.
const std::vector<const char*> StateNames = {"HOM", "RUN", "PRE"};
const std::vector<const char*> ErrorNames = {"SoftwareLimit+", "SoftwareLimit-", "HardwareLimit+",
                                             "HardwareLimit-", "ALARM",          "EMG",
                                             "ProgramMode",    "HomeSearch"};
// The position in this array is the list number used by the sections, by m_SignalNames and by the
// table's Lists, so entries cannot be reordered on their own. The last list ends at item 61; the
// position and speed readouts follow at 62 to 65.
const TSignalList SignalLists[TVX_DeviceKTR_9::StatusListCount] = {
    {{"Home", "Strobe", "X", "Y", "Mode0", "Mode1", "STEPSL0", "STEPSL1", "STEPSL2", "STEPSL3", "STEPSL4",
      "STEPSL5", "Power On Home Search", "Power On Program"},
     0,
     false},
    {InputNames, 14, false},
    {OutputNames, 27, true},
    {StateNames, 24, false},
    {StateNames, 40, false},
    {InputNames, 30, false},
    {OutputNames, 43, true},
    {ErrorNames, 46, false},
    {ErrorNames, 54, false},
};

// The sections of the status tree: header, row kind, list.
struct TSection {
    const char* Caption;
    // Handed on to the view as the kind of the group's rows.
    int Kind;
    // Index into SignalLists and into the Lists of a status table.
    int List;
};
const std::vector<TSection> TwoAxisSections = {
    {"Parallel I/O Status ", 7, 0},  {"X Axis InputStatus ", 8, 1},  {"X Axis Status ", 8, 3},
    {"X Axis OutputStatus ", 9, 2},  {"Y Axis InputStatus ", 10, 5}, {"Y Axis Status ", 10, 4},
    {"Y Axis OutputStatus ", 11, 6}, {"X Axis ErrorStatus ", 12, 7}, {"Y Axis ErrorStatus ", 13, 8}};
// Uses the parallel list and the lists of X only. The cells of the Y lists still exist in the
// table, but they are neither shown nor refreshed for a one-axis unit.
const std::vector<TSection> OneAxisSections = {{"Parallel I/O Status ", 7, 0},
                                               {"InputStatus ", 8, 1},
                                               {"Status ", 8, 3},
                                               {"OutputStatus ", 9, 2},
                                               {"ErrorStatus ", 12, 7}};

// A label the panel does not have is skipped, so callers need no check of their own.
void SetLabel(QLabel* label, const std::string& text) {
    if (label)
        label->setText(QString::fromStdString(text));
}

// The edit must not be null; the callers check it.
void SetBase(TSpinEdit* edit, int rgb) {
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, QColor::fromRgb(QRgb(rgb)));
    edit->setPalette(p);
}

// A refresh stops where a row text is no number.
struct TNoNumber {};

} // namespace

// ---- Control window

const char* TVX_DeviceKTR_9::PositionFormat(double digits) {
    // One decimal less than the digit count, and at most four: a count of 3 gives "%.2f", 5 or
    // more give "%.4f", and 1 or less gives none.
    const int d = DigitCount(TruncOr<int64_t>(digits, 0));
    return d > 4 ? "%.4f" : d == 4 ? "%.3f" : d == 3 ? "%.2f" : d == 2 ? "%.1f" : "%.f";
}

// Refreshes the readouts from the sampled values in a fixed order: positions, speeds, rotation,
// then the run status. The rotation needs numbers from the unit's page, and a text there that is
// no number ends the refresh before the run status and m_Running are touched.
void TVX_DeviceKTR_9::UpdateControl() {
    if (!m_IOList)
        return;
    // Both the item list and the values may be the shorter one, so the smaller count bounds each
    // access.
    const int tags = std::min(m_IOList->count, m_Values.Count());
    // A tag past the list reads as one without a sample.
    const auto tag = [&](int i, double* v) {
        *v = 0;
        return i < tags && m_Values.Sampled(i, v);
    };
    // Reads the stored value without asking whether it was sampled, unlike tag and bit.
    const auto raw = [&](int i) { return i < tags ? m_Values.Load(i).Value : 0.0; };
    const auto bit = [&](int i) {
        double v = 0;
        return tag(i, &v) ? int(TruncOr<int64_t>(v, 0) & 1) : 0;
    };
    const bool two = IsTwoAxis();
    try {
        // Until a pulse scale is read, positions are shown in pulses.
        const double perPulseX = m_Scale_X != 0 ? m_Scale_X : 1.0,
                     perPulseY = m_Scale_Y != 0 ? m_Scale_Y : 1.0;
        double v = 0;
        SetLabel(m_Panel.lbLogicPos,
                 tag(62, &v) ? QVFormat(PositionFormat(m_digit_X), v * perPulseX) : Text(161));
        if (two)
            SetLabel(m_Panel.lbRealPos,
                     tag(63, &v) ? QVFormat(PositionFormat(m_digit_Y), v * perPulseY) : Text(161));
        double sx = 0, sy = 0;
        // On a one-axis unit item 65 is not read: sy stays 0 and speedY false.
        const bool speedX = tag(64, &sx), speedY = two && tag(65, &sy);
        SetLabel(m_Panel.lbLogicSpd, speedX ? GeneralText(sx) : Text(161));
        if (two)
            SetLabel(m_Panel.lbRealSpd, speedY ? GeneralText(sy) : Text(161));
        const auto number = [this](int row) {
            const std::optional<double> n = ParseReal(ItemText(row));
            if (!n)
                throw TNoNumber{};
            return *n;
        };
        const double angle = number(AngleRow);
        const auto rpm = [&](int row, double speed, bool sampled) {
            // 360 / angle is the pulses per revolution. With a multiplier of 2, a speed of 1000
            // and an angle of 0.72 this is 2 * 1000 / 500 * 60 = 240 revolutions per minute. The
            // multiplier loses its fraction first.
            const double m = std::trunc(number(row));
            // An angle of 0 has no pulses per revolution; a speed not sampled no rotation.
            return angle == 0 || !sampled ? Text(161) : GeneralText((m * speed) / (360.0 / angle) * 60.0);
        };
        std::string rot = Text(TextRotationX) + rpm(MultiplierRow, sx, speedX);
        if (two)
            rot += Text(TextRotationY) + rpm(MultiplierRow + YRows, sy, speedY);
        SetLabel(m_Panel.lbRotSpd, rot);

        // Collects the state into one number: item 24 is worth 1, item 25 is worth 2 and item 26
        // is worth 4.
        int s = bit(24) | (bit(26) << 2);
        // RUN counts only while HOM is off, so an axis that reports both gives 1 and not 3.
        if ((TruncOr<int64_t>(raw(24), 0) & 1) == 0)
            s |= bit(25) << 1;
        int text = 126;
        if (two) {
            // Y repeats the scheme three bits higher with 8, 16 and 32; the ERROR items of X and Y
            // add 64 and 128. Both axes running gives 2 + 16 = 18. A sum without a case of its own
            // keeps the text 126.
            s |= bit(40) << 3 | bit(42) << 5 | bit(29) << 6 | bit(45) << 7;
            if ((TruncOr<int64_t>(raw(40), 0) & 1) == 0)
                s |= bit(41) << 4;
            switch (s) {
            case 1:
                text = TextHomeX;
                break;
            case 2:
                text = 146;
                // A running program tells which axis it uses, and the program axis follows it: 0
                // for X, 1 for Y and 2 for both.
                SetProgramAxis(0);
                break;
            case 4:
            // The sum for PRE is the same text with or without RUN, 4 or 4 + 2.
            case 6:
                text = TextPauseX;
                break;
            case 8:
                text = TextHomeY;
                break;
            case 9:
                text = TextHomeXY;
                break;
            case 16:
                text = 147;
                SetProgramAxis(1);
                break;
            case 18:
                text = 148;
                SetProgramAxis(2);
                break;
            case 32:
            case 48:
                text = TextPauseY;
                break;
            case 36:
            case 54:
                text = TextPauseXY;
                break;
            case 64:
            case 128:
            case 192:
                text = 130;
                break;
            default:
                break;
            }
        } else {
            // On one axis the ERROR item takes the value 8, which on two axes belongs to Y, so the
            // two switches cannot share their cases.
            s |= bit(29) << 3;
            switch (s) {
            case 1:
                text = 128;
                break;
            case 2:
                text = 50;
                break;
            case 4:
            case 6:
                text = 52;
                break;
            case 8:
                text = 130;
                break;
            default:
                break;
            }
        }
        // Set by any of the collected bits, an ERROR bit alone included. ClearProgram relies on it
        // to refuse clearing an online program.
        m_Running = s != 0;
        SetLabel(m_Panel.lbRunStatus, Text(text));
    } catch (const TNoNumber&) {
        // the labels written so far keep their new texts
    }
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

// Sets the axis even when there is no box to show it. The box's signals are blocked meanwhile, so
// that the change is not taken for a choice of the user.
void TVX_DeviceKTR_9::SetProgramAxis(int axis) {
    m_PgmAxis = axis;
    if (m_PgmAxisBox && m_PgmAxisBox->currentIndex() != axis) {
        const QSignalBlocker quiet(m_PgmAxisBox);
        m_PgmAxisBox->setCurrentIndex(axis);
    }
}

void TVX_DeviceKTR_9::SetControlPanel(const TControlPanel& panel) {
    TMotionBase::SetControlPanel(panel);
    SetRunModes({36, 37, 38}, 3);
    SetLabel(panel.lbNode, "1");
    EnableControls({panel.btnServoOn}, false);
    ShowControls({panel.cbbAxis}, true);
    ShowControls({panel.cbbAxisInpo}, false);
    // The same limits are applied again by StepMaxSpeed, so a stepped speed stays within what the
    // box accepts.
    for (TSpinEdit* edit : {m_AccelTime.Edit, m_DecelTime.Edit, m_StartSpeed.Edit, m_MaxSpeed.Edit})
        if (edit) {
            edit->setToolTip("1~8000");
            edit->SetRange(RegisterMin, RegisterMax);
        }
    if (panel.edtPos) {
        panel.edtPos->setToolTip("-8388608~8388607");
        panel.edtPos->SetRange(PositionMin, PositionMax);
    }
    if (QMenu* menu = panel.btnSpeedUp2 ? panel.btnSpeedUp2->menu() : nullptr) {
        const QList<QAction*> items = menu->actions();
        // The marks show the step and unit the device works with.
        if (m_OptionSel2 >= 0 && m_OptionSel2 < 3 && m_OptionSel2 < items.size())
            items[m_OptionSel2]->setChecked(true);
        // Entry 5 stands for PPS and entry 4 for the other unit; the entries 0 to 2 are the steps.
        // A menu that is too short gets no unit mark.
        if (items.size() > 5)
            items[m_SpeedPPS ? 5 : 4]->setChecked(true);
        for (QAction* a : items) {
            // Removes what an earlier set-up of this device connected, so one click does not
            // arrive twice. Connections of other devices to the same entry stay.
            a->disconnect(this);
            connect(a, &QAction::triggered, this, [this, a] { MaxSpeedMenuClick(a); });
        }
        // The form's menu is shared: the last device set up takes its clicks.
        for (QAction* a : items)
            a->setProperty("ktr9Owner", QVariant::fromValue(static_cast<void*>(this)));
    }
    ApplyModelTexts();
}

void TVX_DeviceKTR_9::MaxSpeedMenuClick(QAction* item) {
    // Each device that was set up with the shared menu hears the click, and only the one noted as
    // the owner acts on it.
    if (!item || item->property("ktr9Owner").value<void*>() != static_cast<void*>(this))
        return;
    item->setChecked(true);
    const QMenu* menu = qobject_cast<const QMenu*>(item->parent());
    const QList<QAction*> items = menu ? menu->actions() : QList<QAction*>{};
    int step = -1;
    // With six entries i runs over 0, 1 and 2, so the unit entries are not mistaken for a step.
    // The first marked one wins.
    for (int i = 0; i + 3 < items.size() && step < 0; ++i)
        if (items[i]->isChecked())
            step = i;
    // When no step is marked, or the entry's parent is no menu, the number stored in the entry
    // itself is used.
    m_OptionSel2 = step >= 0 ? step : item->data().toInt();
    m_OptionFlag = items.size() > 5 && items[5]->isChecked();
    m_SpeedPPS = m_OptionFlag != 0;
    SetLabel(m_Panel.pnlMaxSpeed, Text(m_SpeedPPS ? 44 : 344));
}

// The controls are known by their position in the list, up to index 35; a shorter list is left
// alone as a whole.
void TVX_DeviceKTR_9::EnableExtraControls(bool enabled, const TControlList& c) {
    if (c.size() < 36)
        return;
    const auto set = [](QWidget* w, bool on) {
        if (w)
            w->setEnabled(on);
    };
    const bool two = IsTwoAxis();
    set(c[25], two && enabled); // cbbAxis
    set(c[28], two);            // cbbAxisInpo
    // These four stay disabled on this device, whatever the caller asks for.
    for (int i : {35, 0, 1, 16})
        set(c[size_t(i)], false);
    // No broadcast here: the button is not shown pressed, whichever unit pressed it before.
    if (auto* broad = qobject_cast<QToolButton*>(c[0]))
        broad->setChecked(false);
    for (int i : {2, 3, 4, 5, 14, 15, 17, 18, 19, 21, 20, 22, 23, 29, 24, 6, 7, 8, 9, 10, 11, 12, 13})
        set(c[size_t(i)], enabled);
    set(m_Panel.cbbPosMode, enabled);
    if (c[4])
        c[4]->setToolTip(QString::fromStdString(Text(128)));
    if (c[5])
        c[5]->setToolTip(QString::fromStdString(Text(183)));
    struct TPicture {
        int Index;
        TImageList List;
        int On, Off;
    };
    // The entries 0 and 1 have the same picture for on and off, since their buttons stay disabled
    // anyway.
    const TPicture pictures[] = {
        {0, TImageList::Small32, 1, 1},  {1, TImageList::Small32, 3, 3},  {21, TImageList::Large46, 0, 1},
        {20, TImageList::Large46, 2, 3}, {22, TImageList::Large46, 4, 5}, {23, TImageList::Large46, 6, 7},
        {29, TImageList::Large46, 8, 9}, {24, TImageList::Large46, 4, 5}, {2, TImageList::Large46, 0, 1},
        {3, TImageList::Large46, 2, 3},  {4, TImageList::Small32, 4, 5},  {5, TImageList::Small32, 8, 9}};
    // The cast gives null for an empty place or another kind of control, and the picture is then
    // skipped.
    for (const TPicture& p : pictures)
        if (auto* b = qobject_cast<QToolButton*>(c[size_t(p.Index)]))
            SetButtonImage(b, p.List, enabled ? p.On : p.Off);
    // Writes the row only when its text differs, and cuts the name to 256 characters.
    if (TPropValue* name = NodeRow(DeviceNameRow); name && std::string(name->Value) != m_ModelName)
        SetItemText(DeviceNameRow, m_ModelName.substr(0, 256));
}

// ---- max-speed row

void TVX_DeviceKTR_9::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    if (edit) {
        // The box's step buttons go through StepMaxSpeed, so a step follows the size chosen in the
        // menu and is also sent.
        edit->OnStepUp = [this] { MaxSpeedSpinUp(); };
        edit->OnStepDown = [this] { MaxSpeedSpinDown(); };
    }
    if (!combo)
        return;
    // Drops every connection from the combo to this device before the items change, which leaves
    // the one made below as the only one.
    combo->disconnect(this);
    combo->clear();
    const QString level = QString::fromStdString(Text(246));
    for (const char* n : {"1", "2", "3", "4"})
        combo->addItem(level + n);
    combo->addItem(QString::fromStdString(Text(64)));
    // Items 0 to 3 are the fixed levels and item 4 is the free speed. The activated signal comes
    // only when the user chooses, so this selection sends nothing.
    combo->setCurrentIndex(4);
    connect(combo, &QComboBox::activated, this, [this](int item) { SelectSpeedLevel(item); });
}

// Moves the speed to the next multiple of the chosen step, converts it for the chosen axes if
// needed, sends it and shows it. A refusal leaves the box as it was and sends nothing.
void TVX_DeviceKTR_9::StepMaxSpeed(bool up) {
    TSpinEdit* edit = m_MaxSpeed.Edit;
    if (!edit || RefuseUnsent(47))
        return;
    const char* method = up ? "TVX_DeviceKTR_9::MaxSpeedUp" : "TVX_DeviceKTR_9::MaxSpeedDown";
    const std::optional<int64_t> typed = edit->Value();
    if (!typed)
        return Refuse(method, "The drive speed \"" + edit->text().toStdString() +
                                  "\" is no whole number: nothing was sent.");
    int64_t v = std::clamp<int64_t>(*typed, RegisterMin, RegisterMax);
    static constexpr int Steps[3] = {1, 10, 100};
    // Without a valid step size the typed value is only brought into range and shown; nothing is
    // sent.
    if (m_OptionSel2 < 0 || m_OptionSel2 > 2) {
        edit->SetValue(v);
        return;
    }
    const int64_t s = Steps[m_OptionSel2], r = v % s;
    // Goes to the neighbouring multiple rather than adding the step: with a step of 10, 123 goes
    // up to 130 or down to 120, and 120 goes to 130 or 110. The result can pass the end of the
    // range, hence the second clamp.
    v = up ? v + (r == 0 ? s : s - r) : v - (r == 0 ? s : r);
    v = std::clamp<int64_t>(v, RegisterMin, RegisterMax);
    const int axis = AxisIndex(m_AxisBox);
    int32_t x = int32_t(v), y = int32_t(v);
    // Only a value that is not in PPS needs converting, and it is done for each axis on its own,
    // as the results may differ.
    if (!m_SpeedPPS && axis >= 0 && axis <= 2) {
        std::string why;
        std::optional<int32_t> cx, cy;
        if (axis != 1)
            cx = ConvertSpeed(v, 0, &why);
        // Skipped once X has failed, so the reason shown is the first one. Both conversions are
        // finished before anything is sent, so a failure on Y does not leave X changed alone.
        if (axis != 0 && why.empty())
            cy = ConvertSpeed(v, 1, &why);
        if (!why.empty())
            return Refuse(method, why);
        // An axis that is not addressed has no converted value; the 1 put in its place does not
        // get into the text.
        x = cx.value_or(1);
        y = cy.value_or(1);
    }
    std::string text;
    // The place before the comma belongs to X and the one after it to Y: 500 for Y alone is sent
    // as "SPD ,500", which leaves X out.
    if (axis == 0)
        text = QVFormat("SPD %d\r", x);
    else if (axis == 1)
        text = QVFormat("SPD ,%d\r", y);
    else if (axis == 2)
        text = QVFormat("SPD %d,%d\r", x, y);
    if (!text.empty())
        SendCommand(text, {}, 0);
    // The box keeps the unit the user works in, not the converted number that was sent.
    edit->SetValue(v);
}

// Shows the speed of a level and returns the command that selects it, without sending it.
// SelectSpeedLevel sends the text, while RefreshSpeedCombos drops it and only renews the display.
// An empty text means there is nothing to send.
std::string TVX_DeviceKTR_9::ShowLevelSpeed(int level) {
    TSpinEdit* edit = m_MaxSpeed.Edit;
    if (level < 0 || level > 4)
        return {};
    // The free speed opens the box for typing and starts at 1; no level command belongs to it.
    if (level == 4) {
        if (edit) {
            edit->setReadOnly(false);
            SetBase(edit, WhiteBase);
            edit->setText("1");
        }
        return {};
    }
    const int axis = AxisIndex(m_AxisBox);
    int v = 1;
    std::string text;
    if (axis == 0 || axis == 1) {
        // Level 2 of Y is read from row 22 + 2 + 47 = 71. The levels count from 0 here but from 1
        // in the command, so this one is sent as "SSM Y3".
        v = LeadingDigits(ItemText(DriveSpeedRow + level + (axis == 1 ? YRows : 0)));
        text = QVFormat("SSM %c%d\r", axis == 0 ? 'X' : 'Y', level + 1);
    } else if (axis == 2) {
        // With both axes chosen no single row is read, and the box shows 1.
        text = QVFormat("SSM XY%d\r", level + 1);
    }
    if (edit) {
        edit->setReadOnly(true);
        SetBase(edit, SilverBase);
        edit->setText(QString::number(v));
    }
    return text;
}

void TVX_DeviceKTR_9::SelectSpeedLevel(int item) {
    // The row texts must be those of this unit: if the address in them is another one, the speeds
    // would be read from the wrong page.
    if (LeadingDigits(ItemText(UnitAddressRow)) != m_UnitAddress)
        return;
    // Sent also while the node is not connected: it then moves nothing.
    const std::string text = ShowLevelSpeed(item);
    if (!text.empty()) {
        SendCommand(text, {}, ReplyTimeoutMs);
        Trace("TVX_DeviceKTR_9::SelectSpeedLevel", text);
    }
}

void TVX_DeviceKTR_9::RefreshSpeedCombos() {
    // A combo without a selection gives -1, which ShowLevelSpeed ignores.
    if (LeadingDigits(ItemText(UnitAddressRow)) == m_UnitAddress && m_MaxSpeed.Combo)
        ShowLevelSpeed(m_MaxSpeed.Combo->currentIndex());
}

// ---- I/O status view

void TVX_DeviceKTR_9::InitIOSignalNames() {
    // Built whether or not the status window has handed over its tree: a window opened later
    // shows them.
    auto table = std::make_unique<TIOStatus>();
    // Adds to the name lists and appends a new table. Called twice without ClearIOStatus in
    // between, it would double both.
    for (int k = 0; k < StatusListCount; ++k)
        for (const char* name : SignalLists[k].Names) {
            m_SignalNames[size_t(k)].push_back(name);
            table->Lists[size_t(k)].push_back(TStat{name, 0, SignalLists[k].Outputs, false, {}});
        }
    m_IOStatusList.push_back(std::move(table));
}

// Empties the tree before the tables its groups were built from are freed.
void TVX_DeviceKTR_9::ClearIOStatus() {
    m_StatusRows.clear();
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    m_IOStatusList.clear();
    for (auto& names : m_SignalNames)
        names.clear();
}

void TVX_DeviceKTR_9::BuildIOStatusView(int columns, int width) {
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    // At least one column is asked for, also when the caller passes 0 or less.
    TStatusViewBuild view(tree, m_StatusRows, std::max(columns, 1), width);
    for (size_t t = 0; t < m_IOStatusList.size(); ++t) {
        QStandardItem* root = view.Caption(nullptr, 6, int(t), "I/O List ");
        // Takes the same section lists as IOUpdate, so the cells that are shown are the ones that
        // are refreshed.
        for (const TSection& section : IsTwoAxis() ? TwoAxisSections : OneAxisSections)
            view.Group(root, section.Kind, int(t), section.Caption,
                       m_IOStatusList[t]->Lists[size_t(section.List)]);
    }
    tree->setColumnWidth(0, 20);
}

// Copies the current values into the cells of the first table and repaints the tree. Without a
// tree the cells are still kept up to date for a window opened later.
void TVX_DeviceKTR_9::IOUpdate() {
    if (!m_IOList || m_IOStatusList.empty())
        return;
    try {
        const int items = std::min(m_IOList->count, m_Values.Count());
        TIOStatus& table = *m_IOStatusList[0];
        for (const TSection& section : IsTwoAxis() ? TwoAxisSections : OneAxisSections) {
            std::vector<TStat>& cells = table.Lists[size_t(section.List)];
            // Cell 2 of list 5, which starts at 30, takes its state from item 32; anything other
            // than 0 is on.
            const int first = SignalLists[section.List].First;
            // Cells past a short list keep their state.
            for (int i = 0; i < int(cells.size()) && first + i < items; ++i)
                cells[size_t(i)].On = m_Values.Load(first + i).Value != 0.0;
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_9::IOUpdate", "Program error : %s", e.what());
    }
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->viewport()->update();
}

// ---- I/O control list

void TVX_DeviceKTR_9::SetIOControlTree(TMotionTree* tree) {
    // The row count has to agree with the table CellText uses for the model: KTR-9A has the four
    // rows listed there.
    BindIOControlTree(tree, this, m_ModelName == "KTR-9A" ? 4 : 6);
}

void TVX_DeviceKTR_9::IOControlResize() {
    if (m_IOControlTree)
        TreeResized(m_IOControlTree->viewport()->width());
}

void TVX_DeviceKTR_9::TreeResized(int width) {
    FitIOControlTree(width);
}

QString TVX_DeviceKTR_9::CellText(int row, int column) const {
    using P = TControlPanel;
    // Each entry pairs a caption's text number with the panel label that supplies the value, and
    // some add a unit. The cells name labels that UpdateControl writes, which is why it repaints
    // this list at its end.
    static constexpr TPanelCell Four[4] = {{74, &P::lbNode},
                                           {75, &P::lbRunStatus},
                                           {77, &P::lbLogicPos, "  PULSE"},
                                           {78, &P::lbLogicSpd, "  PPS"}};
    if (m_ModelName == "KTR-9A")
        return PanelCellText(Four, row, column);
    return PanelCellText(PositionPanelCells, row, column);
}

TCellPaint TVX_DeviceKTR_9::CellPaint(int, int column) const {
    return CaptionValueCellPaint(column);
}

// ---- Program window buttons

void TVX_DeviceKTR_9::ShowInputPanel() {
    // The two-axis steps are entered with the Input panel.
    if (QWidget* input = m_Program.pnlInputCmd) {
        input->setVisible(IsTwoAxis());
        // Places the panel's top 100 pixels above the lower edge of its parent: y = 600 in a
        // parent 700 high. It is worked out at the time of the call only, not when the parent is
        // resized.
        if (IsTwoAxis() && input->parentWidget())
            input->move(input->x(), input->parentWidget()->height() - 100);
    }
    // The button is only ever shown here; for a one-axis unit it is left as it is.
    if (IsTwoAxis() && m_Program.btnRegister)
        m_Program.btnRegister->setVisible(true);
}

void TVX_DeviceKTR_9::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    for (QToolButton* b : {panel.btnDel, panel.btnClear, panel.btnOpen, panel.btnSave})
        if (b)
            b->setEnabled(true);
    if (panel.btnCalculator)
        panel.btnCalculator->setVisible(false);
    // Reads m_Program and not the parameter, so it stays behind the base class call.
    ShowInputPanel();
    // Even picture numbers are the enabled look; EnableStepControls adds 1 for the disabled one.
    SetButtonImage(panel.btnDel, TImageList::Program24, 0);
    SetButtonImage(panel.btnClear, TImageList::Program24, 2);
    SetButtonImage(panel.btnOpen, TImageList::Program24, 4);
    SetButtonImage(panel.btnSave, TImageList::Program24, 6);
}

void TVX_DeviceKTR_9::EnableStepControls(bool e, const TControlList& c) {
    // The controls are taken by position up to index 17, so a shorter list is not touched at all.
    if (c.size() < 18)
        return;
    const auto enable = [](QWidget* w, bool on) {
        if (w)
            w->setEnabled(on);
    };
    const auto show = [](QWidget* w, bool on) {
        if (w)
            w->setVisible(on);
    };
    m_Connected = LinkState() == 1;
    // Null when the first control is no spin box.
    m_StepEdit = qobject_cast<QSpinBox*>(c[0]);
    const bool two = IsTwoAxis();
    enable(c[8], two && e);
    show(c[17], two);
    if (two)
        show(c[16], true);
    enable(c[10], true);
    enable(c[0], e);
    show(c[15], false);
    // The run controls are switched together: off while the program is not online, otherwise as
    // the caller asks.
    QWidget* const run[5] = {c[1], c[2], c[3], c[4], c[9]};
    if (m_Connected)
        ShowProgramState();
    // Transferring and running exclude each other here. Not online, the controls 13 and 14 are
    // opened if there is a link; online, they are closed and the run controls follow e. Without
    // either, 13 and 14 keep their state.
    if (!m_PgmOnline) {
        if (m_Connected) {
            enable(c[13], true);
            enable(c[14], true);
        }
        for (QWidget* w : run)
            enable(w, false);
    } else {
        enable(c[13], false);
        enable(c[14], false);
        for (QWidget* w : run)
            enable(w, e);
    }
    // These stay usable without a link, since a program can be edited and filed without the
    // controller.
    for (int i : {11, 5, 6, 7})
        enable(c[size_t(i)], true);
    if (!m_Connected) {
        enable(m_ModelBox, true);
        // Rows count from 0, so -1 stands for no running step on either axis.
        m_RunStep_X = m_RunStep_Y = -1;
    }
    // Pairs a control's position with its enabled picture; the disabled one is the next number.
    // Control 5 gets picture 2 when e is set and 3 when it is not.
    const std::pair<int, int> images[] = {{11, 0}, {5, 2}, {6, 4}, {7, 6}, {1, 8}, {2, 10}, {3, 12}, {4, 14}};
    for (const auto& [i, image] : images)
        SetButtonImage(qobject_cast<QToolButton*>(c[size_t(i)]), TImageList::Program24, image + (e ? 0 : 1));
}
