// The four-axis controller: its status-bit names, the command records and the moves, the axis
// selection, the speed entry, the data maps, the write binding and the connect check.
#include "ClsMDeviceKTR4Q.h"

#include <QLabel>
#include <QToolButton>
#include <cmath>
#include <cstring>
#include <limits>

#include "../function/ClsCheckCombo.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsSpinEdit.h"
#include "../function/ClsIOStatusTree.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"

// A change to the record that alters its size stops the build here instead of showing up at run
// time.
static_assert(sizeof(TDAQData) == 57);

namespace ktr4q {
constexpr const char* ClassName = "TVX_DeviceKTR_4Q";

// The axis of a one-bit mask, else -1.
int SingleAxisOf(int mask) {
    // No axis (0) and several axes (for example 5) both give -1, so a caller that must tell them
    // apart has to test the mask for 0 itself.
    switch (mask) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return -1;
    }
}

// The status-register lists: captions (bit n - 1 - i at place i) and their first I/O items.
const std::vector<std::string> Register0 = {"bpsc1", "bpsc0", "zone2", "zone1", "zone0",
                                            "cnext", "i-drv", "u-err", "z-err", "y-err",
                                            "x-err", "u-drv", "z-drv", "y-drv", "x-drv"};
const std::vector<std::string> Register1 = {"emg",  "alarm", "lmt-",  "lmt+",  "in3",   "in2",
                                            "in1",  "in0",   "adsnd", "acnst", "aasnd", "dsnd",
                                            "cnst", "asnd",  "cmp-",  "cmp+"};
const std::vector<std::string> Register2 = {"emg", "alarm", "hlmt-", "hlmt+", "slmt-", "slmt+"};
const std::vector<std::string> Register3 = {"d-end", "c-sta", "c-end", "p>=c+",
                                            "p<c+",  "p<c-",  "p>=c-", "pulse"};
const std::vector<std::string> Register4 = {"y-alm", "y-inp", "y-ex-", "y-ex+", "y-in3", "y-in2",
                                            "y-in1", "y-in0", "x-alm", "x-inp", "x-ex-", "x-ex+",
                                            "x-in3", "x-in2", "x-in1", "x-in0"};
const std::vector<std::string> Register5 = {"u-alm", "u-inp", "u-ex-", "u-ex+", "u-in3", "u-in2",
                                            "u-in1", "u-in0", "z-alm", "z-inp", "z-ex-", "z-ex+",
                                            "z-in3", "z-in2", "z-in1", "z-in0"};
} // namespace ktr4q
using namespace ktr4q;

const std::array<int, 15>& TVX_DeviceKTR_4Q::FirstItems() {
    // The lists fill items 0 to 166 without gap or overlap, though not in list order: list 3 ends
    // at 44, list 6 goes on at 45, and lists 4 and 5 take 135 to 166 at the end. Adding a caption
    // to a register makes its lists longer, so the first items of the lists behind them must move
    // too.
    static const std::array<int, 15> first = {0, 15, 31, 37, 135, 151, 45, 61, 67, 75, 91, 97, 105, 121, 127};
    return first;
}

// Reads a row's text as a number, with 0 for everything it cannot use: null, no digits or a value
// beyond 32 bits. Leading blanks and one sign are accepted and reading stops at the first other
// character, so " -12ab" gives -12. A result of 0 therefore does not prove that the text was "0".
int32_t TVX_DeviceKTR_4Q::ItemNumber(const char* text) {
    if (!text)
        return 0;
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t n = 0;
    bool digits = false;
    for (; *p >= '0' && *p <= '9'; ++p) {
        digits = true;
        n = n * 10 + (*p - '0');
        // One more than the largest value is let through, because -2147483648 needs those digits;
        // without a minus, 2147483648 is turned to 0 at the end. Testing after every digit also
        // keeps the 64-bit sum from overflowing on long texts.
        if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            return 0; // does not fit 32 bits
    }
    if (!digits)
        return 0;
    n = negative ? -n : n;
    return n > std::numeric_limits<int32_t>::max() ? 0 : int32_t(n);
}

// Gives the I/O item behind a caption. In list 1, with first item 15 and 16 captions, caption 0
// ("emg") is item 15 + 16 - 1 - 0 = 30 and caption 15 ("cmp+") is item 15. Neither argument is
// checked: the list must be 0 to 14 and the caption one of that list.
int TVX_DeviceKTR_4Q::BitItem(int list, int caption) {
    // The card plug-in publishes each register from bit 0 up; the captions run from the top bit.
    const int n = int(BitCaptions(list).size());
    return FirstItems()[size_t(list)] + n - 1 - caption;
}

TVX_DeviceKTR_4Q::TVX_DeviceKTR_4Q(QObject* owner) : TMotionBase(owner) {
    m_DeviceType = mdKTR4Q;
    m_ModelName = "KTR-4Q";
    InitStatusBitNames();
    m_UnitAddress = 0;
}

TVX_DeviceKTR_4Q::~TVX_DeviceKTR_4Q() {
    // The trees are the windows'; their rows point at the records freed here.
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    m_StatusRows.clear();
    m_StatusTables.clear();
    // The tree is emptied only while this device is still its handler; if another has taken it
    // over, its rows are left alone.
    if (m_IOControlTree && m_IOControlTree->Handler() == this) {
        m_IOControlTree->SetRowCount(0);
        m_IOControlTree->SetHandler(nullptr);
    }
    m_IOControlTree = nullptr;
    TVX_DeviceKTR_4Q::SetProgramTree(nullptr);
    m_ResetButton = nullptr;
    m_MapReader->Close();
}

const std::vector<std::string>& TVX_DeviceKTR_4Q::BitCaptions(int list) {
    // Lists 1 to 3, 6 to 8, 9 to 11 and 12 to 14 share the same three registers' captions, so an
    // edit to Register1, 2 or 3 shows in four lists. The index is not checked and must be 0 to 14.
    static const std::vector<std::string>* lists[15] = {
        &Register0, &Register1, &Register2, &Register3, &Register4, &Register5, &Register1, &Register2,
        &Register3, &Register1, &Register2, &Register3, &Register1, &Register2, &Register3};
    return *lists[list];
}

void TVX_DeviceKTR_4Q::InitStatusBitNames() {
    // The table sits on the heap and only its pointer moves into m_StatusTables, so rows that
    // point at its records stay valid when that vector grows.
    auto table = std::make_unique<TIOStatus>();
    for (int k = 0; k < 15; ++k) {
        m_BitNames[k] = BitCaptions(k);
        for (const std::string& name : m_BitNames[k]) {
            TStat s;
            s.Name = name;
            table->Lists[k].push_back(s);
        }
    }
    m_StatusTables.push_back(std::move(table));
}

void TVX_DeviceKTR_4Q::Trace(const char* operation, const std::string& what) const {
    std::string place = ClassName;
    place.append("::").append(operation);
    // The text goes in as an argument and not as the format, so a percent sign in it does no harm.
    QV_TRACE(2, place.c_str(), "%s", what.c_str());
}

// ---- records

void TVX_DeviceKTR_4Q::InitCommand(TControlCmd& c) {
    // Appends four zeros to each list so that indices 0 to 3 exist before FillSpeeds and the moves
    // assign to them. It adds and does not reset: call it once on a new record, since a second
    // call would append four more.
    for (TTList<int32_t>* list :
         {&c.Acc, &c.Dec, &c.StartSpeed, &c.DriveSpeed, &c.AcAc, &c.DcAc, &c.Position})
        for (int a = 0; a < 4; ++a)
            list->Add(0);
}

void TVX_DeviceKTR_4Q::Send(const TControlCmd& command) {
    // Without a closure the command is dropped with a trace and the caller is not told.
    if (!m_WriteFunc) {
        Trace("Send", "no command closure: code " + std::to_string(command.Code) + " not sent");
        return;
    }
    // The pointer leads to the caller's local record, which Jog, StartHomeMode and Move change and
    // send again for the next axis. It must not be used once the call is over.
    m_WriteFunc(&command, int(sizeof command), TControlDoneEvent{}, 0, 0);
}

bool TVX_DeviceKTR_4Q::LinkRefuses(int code) {
    // The language text of each command code (0 to 15), and whether it stops.
    static constexpr int Texts[16] = {ltStop, 34,  35,  ltStop, 39,  39,  40, 84,
                                      129,    129, 128, 373,    129, 129, 34, 35};
    const bool stop = code == ccSlowStop || code == ccEmergencyStop || code == ccHomeStop;
    // A code outside 0 to 15 takes the ltStop text instead of reading past the table.
    return RefuseUnsent(code >= 0 && code < 16 ? Texts[code] : ltStop, false, stop);
}

// Sends one record for all selected axes together, unlike the moves, which send one per axis. An
// empty selection is not held back here: the record then goes out with AxisMask 0.
void TVX_DeviceKTR_4Q::SendSingle(int code) {
    if (LinkRefuses(code))
        return;
    TControlCmd c;
    InitCommand(c);
    c.Code = code;
    c.AxisMask = GetSelectedAxes();
    Send(c);
}

TPropValue* TVX_DeviceKTR_4Q::AxisItem(int row, int axis) const {
    // Each axis has a block of AxisItems rows in the same order, so a row of axis 2 lies 2 *
    // AxisItems below that of axis 0. The result can be null, and the callers test for it.
    return NodeRow(row + AxisItems * axis);
}

bool TVX_DeviceKTR_4Q::HasAxisItems(int axis) const {
    // The drive speed row stands for the axis's whole block; the other rows are not looked at.
    return AxisItem(aiDriveSpeed, axis) != nullptr;
}

bool TVX_DeviceKTR_4Q::SCurve(int axis) const {
    const TPropValue* item = AxisItem(aiSCurve, axis);
    return item && item->ItemIndex != 0;
}

int32_t TVX_DeviceKTR_4Q::AxisValue(int row, int axis) const {
    // A missing row gives 0, the same as a row that holds "0"; the moves ask HasAxisItems first so
    // as not to send such zeros.
    const TPropValue* item = AxisItem(row, axis);
    return item ? ItemNumber(item->Value) : 0;
}

void TVX_DeviceKTR_4Q::FillSpeeds(TControlCmd& c, int a, bool curve) const {
    // Without S-curve these two entries stay at the 0 that InitCommand put there.
    if (curve) {
        c.AcAc[a] = AxisValue(aiAcAc, a);
        c.DcAc[a] = AxisValue(aiDcAc, a);
    }
    c.StartSpeed[a] = AxisValue(aiStartSpeed, a);
    c.DriveSpeed[a] = AxisValue(aiDriveSpeed, a);
    c.Acc[a] = AxisValue(aiAcc, a);
    c.Dec[a] = AxisValue(aiDec, a);
}

// Starts a jog on each selected axis, with the S-curve code or the plain one as that axis's own
// row says. Axes 0 and 2 give mask 5 and two records, both with AxisMask 5, with AxisIndex 0 and
// then 2. The record is reused, so the second one still carries the speeds of axis 0.
void TVX_DeviceKTR_4Q::Jog(int plain, int curve) {
    const int mask = GetSelectedAxes();
    if (mask == 0 || LinkRefuses(plain))
        return;
    TControlCmd c;
    InitCommand(c);
    c.AxisMask = mask;
    const bool single = SingleAxisOf(mask) >= 0;
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        if (!HasAxisItems(a)) {
            Trace(plain == ccJogPlus ? "RunCW" : "RunCCW",
                  "the card page has no rows of axis " + std::to_string(a));
            continue;
        }
        // With a single axis AxisIndex keeps the record's initial value, and the mask alone names
        // the axis.
        if (!single)
            c.AxisIndex = a;
        const bool s = SCurve(a);
        c.Code = s ? curve : plain;
        FillSpeeds(c, a, s);
        Send(c);
    }
}

void TVX_DeviceKTR_4Q::StartHomeMode() {
    const int mask = GetSelectedAxes();
    if (mask == 0 || LinkRefuses(ccHomeSearch))
        return;
    TControlCmd c;
    InitCommand(c);
    c.Code = ccHomeSearch;
    c.AxisMask = mask;
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        if (!HasAxisItems(a)) {
            Trace("StartHomeMode", "the card page has no rows of axis " + std::to_string(a));
            continue;
        }
        // Of the speeds only the drive speed is filled; the other lists go out as zeros. AxisIndex
        // is set here even for a single axis, unlike in Jog and Move.
        c.DriveSpeed[a] = AxisValue(aiDriveSpeed, a);
        c.AxisIndex = a;
        Send(c);
    }
}

std::optional<int32_t> TVX_DeviceKTR_4Q::PositionValue(bool minus) {
    const std::string text = m_Panel.edtPos ? m_Panel.edtPos->text().trimmed().toStdString() : std::string();
    // The minus goes before the text and is not applied to the number afterwards: "250" is parsed
    // as "-250", and the message shows the text that was parsed. Without a result the four callers
    // do not move.
    const std::optional<int32_t> value = ParseInt(minus ? "-" + text : text);
    if (!value)
        ShowMessage("\"" + (minus ? "-" + text : text) + "\" is not a valid integer value.");
    return value;
}

void TVX_DeviceKTR_4Q::APosMovePlus() {
    if (const auto v = PositionValue(false))
        APosMove(*v);
}

void TVX_DeviceKTR_4Q::APosMoveMinus() {
    if (const auto v = PositionValue(true))
        APosMove(*v);
}

void TVX_DeviceKTR_4Q::RPosMovePlus() {
    if (const auto v = PositionValue(false))
        RPosMove(*v);
}

void TVX_DeviceKTR_4Q::RPosMoveMinus() {
    if (const auto v = PositionValue(true))
        RPosMove(*v);
}

void TVX_DeviceKTR_4Q::APosMove(int32_t target) {
    Move(ccMoveAbsolute, ccSMoveAbsolute, target, false);
}

void TVX_DeviceKTR_4Q::RPosMove(int32_t distance) {
    Move(ccMove, ccSMove, distance, true);
}

// Works in two passes: the first finds the target of every selected axis, the second sends one
// record per axis. For a relative move the target is the distance added to the axis's current
// logical position, so Position carries the sum and not the distance.
void TVX_DeviceKTR_4Q::Move(int plain, int curve, int32_t value, bool relative) {
    const int mask = GetSelectedAxes();
    if (mask == 0 || LinkRefuses(plain))
        return;
    const char* operation = relative ? "RPosMove" : "APosMove";
    // Every target first: a refused one sends no axis.
    std::array<int32_t, 4> targets{};
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        if (!relative) {
            targets[a] = value;
            continue;
        }
        // Without a position to add to, the whole move is dropped, including the axes already
        // worked out.
        if (!m_IOList || LogicPosItem + a >= m_IOList->count) {
            Trace(operation, "no logical position of axis " + std::to_string(a));
            return;
        }
        const double position = m_Values.Load(LogicPosItem + a).Value; // under the record's guard
        // Cuts toward zero: 100 from position 12.7 gives 112, and -100 gives -87.
        const double sum = std::trunc(double(value) + position);
        // The range is tested on the double, because casting a value that does not fit an int32_t
        // is undefined. NaN needs the isfinite test, as it fails both comparisons and would pass.
        // A distance of 1000 from 2147483000 gives 2147484000, above 2147483647, and is refused.
        if (!std::isfinite(sum) || sum < double(std::numeric_limits<int32_t>::min()) ||
            sum > double(std::numeric_limits<int32_t>::max())) {
            ShowMessage("The target " + GeneralText(double(value) + position) + " of axis " + "XYZU"[a] +
                        " is outside the 32-bit position range: nothing is moved.");
            return;
        }
        targets[a] = int32_t(sum);
    }
    TControlCmd c;
    InitCommand(c);
    c.AxisMask = mask;
    const bool single = SingleAxisOf(mask) >= 0;
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        // Unlike a refused target, an axis without rows is only skipped; the others are still
        // sent.
        if (!HasAxisItems(a)) {
            Trace(operation, "the card page has no rows of axis " + std::to_string(a));
            continue;
        }
        if (!single)
            c.AxisIndex = a;
        const bool s = SCurve(a);
        c.Code = s ? curve : plain;
        FillSpeeds(c, a, s);
        c.Position[a] = targets[a];
        Send(c);
    }
}

// ---- axis selection

int TVX_DeviceKTR_4Q::GetSelectedAxes() const {
    int mask = 0;
    // Entry a of the combo is bit a of the mask: entries 0 and 2 checked give 1 + 4 = 5.
    for (int a = 0; a < 4; ++a)
        if (IsItemChecked(m_AxisInpoCombo, a))
            mask |= 1 << a;
    return mask;
}

// ---- speeds

void TVX_DeviceKTR_4Q::WriteItemText(int row, int axis, const std::string& text) {
    TPropValue* item = AxisItem(row, axis);
    if (!item) {
        Trace("WriteItemText", "the card page has no row " + std::to_string(row + AxisItems * axis));
        return;
    }
    // An unchanged text ends here, so SetValue is not called for it.
    if (text == item->Value)
        return;
    // Clears the whole buffer so that nothing of a longer old text is left behind the new one. The
    // sizeof is right only while Value is an array inside the record and not a pointer.
    std::memset(item->Value, 0, sizeof item->Value);
    item->SetValue(text);
}

// One range serves the speeds and both times. It only shows the message; that nothing is changed
// holds because each caller asks here before it writes a row.
bool TVX_DeviceKTR_4Q::SpeedInRange(int64_t value) const {
    if (value >= SpeedMin && value <= SpeedMax)
        return true;
    ShowMessage(std::to_string(value) + " is outside the range " + std::to_string(SpeedMin) + "~" +
                std::to_string(SpeedMax) + ": nothing is changed.");
    return false;
}

void TVX_DeviceKTR_4Q::RepaintGrid() const {
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
}

// Writes the value into the row of every selected axis and sends no command itself. Jog and Move
// pick it up from the rows through FillSpeeds when they next run.
void TVX_DeviceKTR_4Q::SetStartSpeedKeyDown(int64_t value) {
    if (!SpeedInRange(value))
        return;
    const int mask = GetSelectedAxes();
    for (int a = 0; a < 4; ++a)
        if (mask & (1 << a))
            WriteItemText(aiStartSpeed, a, std::to_string(value));
    RepaintGrid();
}

void TVX_DeviceKTR_4Q::SetMaxSpeedKeyDown(int64_t value) {
    if (!SpeedInRange(value))
        return;
    const int mask = GetSelectedAxes();
    for (int a = 0; a < 4; ++a)
        if (mask & (1 << a))
            WriteItemText(aiDriveSpeed, a, std::to_string(value));
    RepaintGrid();
}

void TVX_DeviceKTR_4Q::SetAccelTimeKeyDown(int64_t value) {
    if (!SpeedInRange(value))
        return;
    const std::string t = std::to_string(value);
    const int mask = GetSelectedAxes();
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        WriteItemText(aiAcc, a, t);
        // Without S-curve the deceleration row and its edit take the same value: entering 200 sets
        // both to 200. With S-curve the deceleration keeps its own.
        if (!SCurve(a)) {
            WriteItemText(aiDec, a, t);
            if (m_DecelTime.Edit)
                m_DecelTime.Edit->setText(QString::fromStdString(t));
        }
    }
    RepaintGrid();
}

void TVX_DeviceKTR_4Q::SetDecelTimeKeyDown(int64_t value) {
    if (!SpeedInRange(value))
        return;
    const int mask = GetSelectedAxes();
    const bool single = SingleAxisOf(mask) >= 0;
    for (int a = 0; a < 4; ++a) {
        if (!(mask & (1 << a)))
            continue;
        if (SCurve(a)) {
            WriteItemText(aiDec, a, std::to_string(value));
            continue;
        }
        // Without S-curve the deceleration follows the acceleration.
        std::string s;
        // The entered value is not used for such an axis. With one axis whose acceleration row
        // holds "100", entering 300 leaves the deceleration at "100" and puts the edit back to
        // "100". With several axes the text comes from the acceleration edit, which they share.
        if (single) {
            const TPropValue* acc = AxisItem(aiAcc, a);
            s = acc ? acc->Value : "";
        } else {
            s = m_AccelTime.Edit ? m_AccelTime.Edit->text().toStdString() : "";
        }
        WriteItemText(aiDec, a, s);
        if (m_DecelTime.Edit)
            m_DecelTime.Edit->setText(QString::fromStdString(s));
    }
    RepaintGrid();
}

void TVX_DeviceKTR_4Q::LoadSpeedEdits() {
    // Only a single selected axis has values to show. With none or several the edits get the fixed
    // texts below, which are not written to any row here.
    const int axis = SingleAxisOf(GetSelectedAxes());
    const auto show = [this, axis](TSpinEdit* edit, int row, const char* fallback) {
        if (!edit)
            return;
        const TPropValue* item = axis >= 0 ? AxisItem(row, axis) : nullptr;
        // A single axis whose row is missing shows an empty edit and not the fixed text, so it is
        // not mistaken for a value.
        edit->setText(QString::fromUtf8(axis >= 0 ? (item ? item->Value : "") : fallback));
    };
    show(m_StartSpeed.Edit, aiStartSpeed, "1000");
    show(m_MaxSpeed.Edit, aiDriveSpeed, "1000");
    show(m_AccelTime.Edit, aiAcc, "100");
    show(m_DecelTime.Edit, aiDec, "100");
}

void TVX_DeviceKTR_4Q::AxisInpoChange() {
    LoadSpeedEdits();
}

int TVX_DeviceKTR_4Q::OnParameterCommResult(int index, int kind) {
    if (kind == 0)
        return 0;
    if (kind != 2)
        return 1;
    // Only rows inside the four axis blocks go on to an edit; other rows just return 1.
    if (index >= aiAcc && index < aiAcc + AxisItems * 4) {
        // Takes the axis out of the index: row + AxisItems * axis comes back as row, whichever
        // axis it was. The array below then needs the acceleration, deceleration, start speed and
        // drive speed rows to follow each other in this order.
        const int row = (index - 2) % AxisItems + 2;
        TSpinEdit* edits[4] = {m_AccelTime.Edit, m_DecelTime.Edit, m_StartSpeed.Edit, m_MaxSpeed.Edit};
        if (row >= aiAcc && row <= aiDriveSpeed)
            if (TSpinEdit* edit = edits[row - aiAcc]; edit)
                if (const TPropValue* item = NodeRow(index))
                    edit->setText(QString::fromUtf8(item->Value));
    }
    return 1;
}

void TVX_DeviceKTR_4Q::SetOffline() {
    for (QToolButton* b : {m_Program.btnUpload, m_Program.btnDownload})
        if (b)
            b->setEnabled(false);
}

// ---- data maps

bool TVX_DeviceKTR_4Q::Sampled(int i, double* value) const {
    // The index is checked before the values are touched. False tells the caller that there is no
    // sample, which ItemValue cannot do: its 0.0 for a missing item looks like a real zero.
    if (!m_IOList || i < 0 || i >= m_IOList->count)
        return false;
    return m_Values.Sampled(i, value);
}

double TVX_DeviceKTR_4Q::ItemValue(int i) const {
    return m_IOList && i >= 0 && i < m_IOList->count ? m_Values.Load(i).Value : 0.0;
}

// ---- binding

void TVX_DeviceKTR_4Q::BindWriteCallback() {
    // Until a closure has arrived here, Send only traces. When the request brings none,
    // m_WriteFunc keeps what it had.
    if (const TCardCommandEvent* command = PinzReply<68, TPinzBy::Card>(Request(68)))
        m_WriteFunc = *command;
}

void TVX_DeviceKTR_4Q::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    const TControlPanel& p = m_Panel;
    const auto caption = [this](QLabel* label, int entry) {
        if (label)
            label->setText(QString::fromStdString(Text(entry)));
    };
    caption(p.pnlStatus, 75);
    caption(p.pnlRotation, 78);
    caption(p.pnlLogicPos, 132);
    caption(p.pnlLogicSpd, 133);
    caption(p.pnlCurrPos, 134);
    caption(p.pnlCurrSpd, 135);
    caption(p.pnlAccelTime, 140);
    caption(p.pnlDecelTime, 141);
    for (QLabel* l : {p.LMDLabel2, p.LMDLabel3})
        if (l)
            l->setText("PULSE");
    if (p.LMDLabel5)
        p.LMDLabel5->setText("PPS");
    if (p.pnlBroadcast)
        p.pnlBroadcast->setEnabled(false);
    Request(5);
    const TPropValue* address = NodeRow(2);
    // A missing row and a text without a number both give address 0, which the node label then
    // shows.
    m_UnitAddress = address ? ItemNumber(address->Value) : 0;
    if (p.lbNode)
        p.lbNode->setText(QString::number(m_UnitAddress));
}
