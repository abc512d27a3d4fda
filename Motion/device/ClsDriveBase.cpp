// The drive base: construction, the register writes and the direct commands, the speed writes, the
// live state from the refresh, the settings-page notices and the connect check.
#include "ClsDriveBase.h"

#include <QAction>
#include <QLabel>
#include <algorithm>
#include <QMenu>
#include <QToolButton>
#include <QVariant>
#include <cstring>
#include <limits>

#include "../function/ClsSpinEdit.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsIOStatusTree.h"
#include "ClsDriveRefresh.h"
#include "ClsActionBase.h"
#include "PinzCodes.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "ClsViewText.h"
#include "QVNumText.h"

// Turns commands, moves and speed entries into writes to a drive, and refreshed values into what
// the windows show. A command passes the link test and, for moves and runs, the busy test; its
// target or index register is written, and SetBitControl then sends it through its I/O item or as
// a broadcast coil. Register writes need the closure that BindWriteCallback fetches and the unit
// address that ReadUnitAddress takes from the node's rows. RefreshSeries stores the busy flag and
// run state that later commands are tested against. Derived series supply the item tags, registers
// and field widths through virtual methods.
static_assert(sizeof(TDAQData) == 57);

namespace {
constexpr int BroadcastSlave = 0x81;
constexpr int WriteTimeoutMs = 2000;

} // namespace

namespace {
std::string Trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r\n");
    // Text of nothing but blanks must leave here, because substr throws when it starts at npos.
    if (a == std::string::npos)
        return {};
    return s.substr(a, s.find_last_not_of(" \t\r\n") - a + 1);
}
// Empty pieces are dropped, so "a::b" split at ':' gives "a" and "b", and an empty text gives an
// empty list. Callers therefore have to test the size before they index.
std::vector<std::string> Pieces(const std::string& text, char separator) {
    std::vector<std::string> out;
    size_t from = 0;
    while (from <= text.size()) {
        const size_t at = text.find(separator, from);
        const std::string piece = text.substr(from, at == std::string::npos ? std::string::npos : at - from);
        if (!piece.empty())
            out.push_back(piece);
        if (at == std::string::npos)
            break;
        from = at + 1;
    }
    return out;
}
// Turns ParseInt's empty answer into an exception, so that ParseVersionText can fail from the
// middle of an expression and leave the handling to its caller.
int DecimalOrThrow(const std::string& text) {
    const std::optional<int32_t> v = ParseInt(Trimmed(text));
    if (!v)
        throw std::invalid_argument("not a number: " + text);
    return *v;
}
// The high byte comes first and a zero byte ends the text: 0x4142 gives "AB" and 0x4100 gives "A".
std::string TwoChars(int n) {
    std::string out;
    for (const uint8_t c : {uint8_t((n >> 8) & 0xFF), uint8_t(n & 0xFF)}) {
        if (c == 0)
            break;
        out += char(c);
    }
    return out;
}
} // namespace

TDriveBase::TDriveBase(QObject* owner) : TMotionBase(owner) {
    m_UnitAddress = 0;
}

TDriveBase::~TDriveBase() {
    // The tree is let go only while this device is still its handler; if another device has taken
    // it over, clearing the handler would cut that one off.
    if (m_IOControlTree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    m_Status.Clear(dynamic_cast<TIOStatusTree*>(m_StatusTree));
    delete m_HomePopup;
    delete m_ResetPopup;
}

// High byte first, whatever the host's byte order: 1000 becomes 00 00 03 E8. The cast keeps the
// low 32 bits, so -1 gives FF FF FF FF and a larger value would be cut; callers check the range
// before they come here.
std::vector<uint8_t> TDriveBase::Be32(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 24), uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

std::vector<uint8_t> TDriveBase::Be16(int64_t v) {
    const auto u = static_cast<uint16_t>(v);
    return {uint8_t(u >> 8), uint8_t(u)};
}

void TDriveBase::Trace(const char* operation, const std::string& what) const {
    const std::string place = std::string(ClassName()) + "::" + operation;
    QV_TRACE(2, place.c_str(), "Cmd Write error : %s", what.c_str());
}

// ---- binding and data maps

void TDriveBase::BindWriteCallback() {
    // Without an answer m_WriteFunc stays as it was. While it is empty, WriteRegisters sends
    // nothing and returns 0.
    if (const TMBWriteEvent* write = PinzReply<68, TPinzBy::ModbusDevice>(Request(68)))
        m_WriteFunc = *write;
}

// ---- writes

int TDriveBase::WritePropItem(TIOList* item, const QVariant& value, TIOWriteResult done) {
    if (!item || !item->OnWrite) {
        Trace("WritePropItem", item ? "item " + item->SourceName + " has no write handler" : "no item");
        return 0;
    }
    return item->OnWrite(item, 1, value, done);
}

int TDriveBase::WriteItem(int tag, const QVariant& value, TIOWriteResult done) {
    if (!m_IOList || tag < 0 || tag >= m_IOList->count) {
        Trace("WritePropItem", "no item " + std::to_string(tag));
        return 0;
    }
    return WritePropItem((*m_IOList)[tag], value, done);
}

int TDriveBase::WriteRegisters(int address, const std::vector<uint8_t>& bytes) {
    if (!m_WriteFunc) {
        Trace("WriteRegisters", "no register write for register " + std::to_string(address));
        return 0;
    }
    // The length is handed over in bytes, not registers: a 32-bit target passes 4 and fills two
    // 16-bit registers.
    return m_WriteFunc(m_UnitAddress, address, 2, int(bytes.size()), bytes.data(), TMBWriteResult{}, 1, 0,
                       WriteTimeoutMs);
}

int TDriveBase::CommandText(int cmd) {
    // Reset, EMG, alarm reset, position clears, runs, moves, index and program runs, home, stops.
    static constexpr int Texts[16] = {40,  84, 40, 39,  39,     34,     35, 129,
                                      129, 51, 50, 128, ltStop, ltStop, 52, 53};
    // The table is indexed by command number, so its order must match the numbers the command
    // methods pass. Some commands share a text, such as the two position clears 3 and 4; a number
    // outside 0 to 15 gets the stop text.
    return cmd >= 0 && cmd < 16 ? Texts[cmd] : ltStop;
}

bool TDriveBase::LinkRefuses(int cmd) {
    // These are the emergency stop (1), the immediate and slow stops (12, 13), the pause (14) and
    // the program stop (15). RefuseUnsent is told so, because a stop is held to a looser link test
    // than a move.
    const bool stop = cmd == 1 || (cmd >= 12 && cmd <= 15);
    return RefuseUnsent(CommandText(cmd), false, stop);
}

bool TDriveBase::Refused(int cmd) {
    // The flag is as old as the last RefreshSeries, so a run begun since then is noticed only
    // after the next refresh.
    if (!m_DriveBusy)
        return false;
    const std::string text = Text(CommandText(cmd)) + Text(ltNotSentBusy);
    QV_TRACE(2, "TDriveBase::Refused", "unit %d: %s", m_UnitAddress, text.c_str());
    LogForUnit(4, text);
    return true;
}

// Every command ends here, and the link is tested again even when the caller has done so. A
// missing closure or item is thrown and caught within the method, so callers see neither an
// exception nor a result.
void TDriveBase::SetBitControl(int cmd) {
    if (LinkRefuses(cmd))
        return;
    try {
        // Both are needed: the user's broadcast mode and a series whose commands exist as coils.
        // Otherwise the command goes to this unit's own item.
        if (m_Broadcast && BroadcastForm()) {
            if (!m_WriteFunc)
                throw std::runtime_error("no register write for the broadcast of command " +
                                         std::to_string(cmd));
            // FF 00 is the Modbus value that switches a coil on. The coil number is 10 plus the
            // command, so command 5 goes to coil 15.
            const uint8_t on[2] = {0xFF, 0x00};
            m_WriteFunc(BroadcastSlave, 10 + cmd, 3, 2, on, TMBWriteResult{}, 0, 0, WriteTimeoutMs);
            return;
        }
        const int tag = CommandTag(cmd);
        // CommandTag is supplied by the series, so its answer is checked against the list before
        // it is used as an index.
        if (!m_IOList || tag < 0 || tag >= m_IOList->count)
            throw std::runtime_error("no command item " + std::to_string(tag));
        WritePropItem((*m_IOList)[tag], QVariant(1));
    } catch (const std::exception& e) {
        Trace("SetBitControl", e.what());
    }
}

std::optional<int64_t> TDriveBase::TargetFromEdit(bool minus) {
    const std::string text = m_Panel.edtPos ? m_Panel.edtPos->text().trimmed().toStdString() : std::string();
    std::optional<int32_t> value = ParseInt(text);
    if (value && minus) {
        // The lowest 32-bit number has no positive counterpart in 32 bits, so negating it would
        // overflow; it is treated like text that is no number. Other values change sign, so "-500"
        // with minus gives 500.
        if (*value == std::numeric_limits<int32_t>::min())
            value.reset();
        else
            value = -*value;
    }
    if (!value) {
        ShowMessage("\"" + text + "\" is no position: enter a whole number of pulses.");
        return std::nullopt;
    }
    return *value;
}

// The target register is written before the command, since the drive would otherwise start towards
// the target it held before. An unreadable edit ends the move before anything is sent.
void TDriveBase::MoveTo(int cmd, bool minus, bool busyTest) {
    if (LinkRefuses(cmd) || (busyTest && Refused(cmd)))
        return;
    const std::optional<int64_t> target = TargetFromEdit(minus);
    if (!target)
        return;
    WriteRegisters(TargetRegister(), Be32(*target));
    SetBitControl(cmd);
}

void TDriveBase::WriteIndex(int cmd, int value, int runState) {
    // Leaving here keeps the old run state, so a refused start is not taken for a running program.
    if (LinkRefuses(cmd))
        return;
    WriteRegisters(10, Be16(value));
    SetBitControl(cmd);
    m_ProgRunState = runState;
}

void TDriveBase::PauseProg() {
    // Only a run in state 1, 2 or 3 can be paused. State 4 is left out, so a second pause sends
    // nothing.
    if (m_ProgRunState < 1 || m_ProgRunState > 3)
        return;
    SetBitControl(14);
    m_ProgRunState = 4;
}

void TDriveBase::RPosClear() {
    // The link is tested first and the second test is skipped when it refuses, so a lost link is
    // not also reported as a busy drive.
    if (!LinkRefuses(3) && !Refused(3))
        SetBitControl(3);
}

void TDriveBase::LPosClear() {
    if (!LinkRefuses(4) && !Refused(4))
        SetBitControl(4);
}

void TDriveBase::RunCW() {
    if (!LinkRefuses(5) && !Refused(5))
        SetBitControl(5);
}

void TDriveBase::RunCCW() {
    if (!LinkRefuses(6) && !Refused(6))
        SetBitControl(6);
}

void TDriveBase::StartHomeMode() {
    if (!LinkRefuses(11) && !Refused(11))
        SetBitControl(11);
}

void TDriveBase::StartIdxMode() {
    // The stale-program test stands between the link and busy tests, and each refusal ends the
    // chain. Only a start that passes all three reaches the index register.
    if (!LinkRefuses(9) && !RefuseStaleProgram(51) && !Refused(9))
        WriteIndex(9, m_IndexNumber, 1);
}

void TDriveBase::StartProgMode() {
    if (!LinkRefuses(10) && !RefuseStaleProgram(50) && !Refused(10))
        WriteIndex(10, m_IndexNumber, 2);
}

void TDriveBase::SeqProgMode() {
    // A sequence run uses the same command 10 as a program run; what differs is the index, 0
    // instead of the chosen number, and the run state 3.
    if (!LinkRefuses(10) && !RefuseStaleProgram(113) && !Refused(10))
        WriteIndex(10, 0, 3);
}

// ---- speeds

const TDriveBase::TSpeedField* TDriveBase::SpeedFields() const {
    // The first two values are 32 bits wide and take registers 2-3 and 4-5; the two times take one
    // register each, 6 and 7. The fields adjoin, which lets WriteSpeedParameters send them as one
    // block.
    static constexpr TSpeedField Fields[4] = {{2, 4}, {4, 4}, {6, 2}, {7, 2}};
    return Fields;
}

std::optional<int64_t> TDriveBase::RpmToPps(int64_t rpm, bool zeroAsOne) {
    const TPropValue* row = NodeRow(ResolutionRow());
    int64_t ppr = 0;
    if (row) {
        // A row with a choice list holds its text in the list, so the chosen entry is read when
        // the index is valid; otherwise the row's own value is used.
        const std::string text = row->List && row->ItemIndex >= 0 && row->ItemIndex < int(row->List->size())
                                     ? (*row->List)[row->ItemIndex]
                                     : std::string(row->Value);
        ppr = ParseWhole(text).value_or(0);
    } else {
        Trace("RpmToPps", "no resolution row " + std::to_string(ResolutionRow()));
    }
    int64_t product = 0;
    const bool overflow = __builtin_mul_overflow(ppr, rpm, &product);
    // Pulses per revolution times RPM, divided by 60: 10000 x 3000 / 60 = 500000. On overflow the
    // product is unusable, so the largest number stands in for the message that follows.
    const int64_t pps = overflow ? std::numeric_limits<int64_t>::max() : product / 60;
    if (overflow || pps > std::numeric_limits<int32_t>::max() || pps < std::numeric_limits<int32_t>::min()) {
        ShowMessage("The speed of " + std::to_string(rpm) + " RPM is " + std::to_string(pps) +
                    " pulses per second, more than the drive takes: nothing was written.");
        return std::nullopt;
    }
    // The division drops the fraction, so a slow speed can end at 0: 10 pulses x 5 RPM is 50, and
    // 50 / 60 gives 0, which becomes 1 when zeroAsOne is set.
    return pps == 0 && zeroAsOne ? 1 : pps;
}

std::optional<std::vector<uint8_t>> TDriveBase::FieldBytes(int64_t value, int width, int which) {
    static const char* const Names[4] = {"start speed", "maximum speed", "acceleration time",
                                         "deceleration time"};
    // A 2-byte field is unsigned, 0 to 65535, while a 4-byte field is signed. An acceleration time
    // of 70000 is therefore refused here, where Be16 would silently cut it to 4464.
    const bool fits = width == 2 ? value >= 0 && value <= 0xFFFF
                                 : value >= std::numeric_limits<int32_t>::min() &&
                                       value <= std::numeric_limits<int32_t>::max();
    if (!fits) {
        ShowMessage("The " + std::string(Names[which & 3]) + " " + std::to_string(value) +
                    " does not fit the drive's " + std::to_string(width * 8) +
                    "-bit field: nothing was written.");
        return std::nullopt;
    }
    return width == 2 ? Be16(value) : Be32(value);
}

void TDriveBase::WriteSpeedParameters(int64_t start, int64_t max, int64_t accel, int64_t decel) {
    if (RefuseUnsent(47) || (m_Broadcast && SpeedBroadcastGuard()))
        return;
    // Only the maximum speed is converted from RPM; the start speed is passed on as it was given.
    if (!m_SpeedPPS) {
        const std::optional<int64_t> pps = RpmToPps(max);
        if (!pps)
            return;
        max = *pps;
    }
    const TSpeedField* fields = SpeedFields();
    const int64_t values[4] = {start, max, accel, decel};
    std::vector<uint8_t> bytes;
    // All four values are converted before anything is sent, so one that does not fit stops the
    // whole write and the drive never gets half a set. By default the block is 4 + 4 + 2 + 2 = 12
    // bytes.
    for (int i = 0; i < 4; ++i) {
        const std::optional<std::vector<uint8_t>> part = FieldBytes(values[i], fields[i].Width, i);
        if (!part)
            return;
        bytes.insert(bytes.end(), part->begin(), part->end());
    }
    // One write from the first field's register covers all four, so a series that overrides
    // SpeedFields must keep its fields adjoining and in this order.
    WriteRegisters(fields[0].Register, bytes);
}

void TDriveBase::SingleSpeedWrite(int which, int64_t value) {
    if (which < 0 || which > 3 || RefuseUnsent(47))
        return;
    if (m_Broadcast && SpeedBroadcastGuard()) {
        ShowMsgBox(Text(355), "Cancel");
        return;
    }
    // Two values are kept apart: written is what the drive gets, perhaps converted to pulses per
    // second, and value is what the user typed, which goes to the user row further down.
    int64_t written = value;
    if (which == 1 && !m_SpeedPPS) {
        const std::optional<int64_t> pps = RpmToPps(value);
        if (!pps)
            return;
        written = *pps;
    }
    const TSpeedField& field = SpeedFields()[which];
    const std::optional<std::vector<uint8_t>> bytes = FieldBytes(written, field.Width, which);
    if (!bytes)
        return;
    WriteRegisters(field.Register, *bytes);
    if (!KeepsEnteredSpeed())
        return;
    const int row = SpeedUserRow(which);
    if (TPropValue* item = NodeRow(row))
        item->SetValue(std::to_string(value));
    else
        Trace("SingleSpeedWrite", "no property row " + std::to_string(row));
}

// ---- live state

void TDriveBase::ApplyRefresh(const TDriveRefreshOut& out) {
    QLabel* labels[5] = {m_Panel.lbLogicPos, m_Panel.lbRealPos, m_Panel.lbLogicSpd, m_Panel.lbRealSpd,
                         m_Panel.lbRotSpd};
    // The order of labels must match that of out.Labels. A window need not have every label, so
    // null entries are skipped.
    for (int i = 0; i < 5; ++i)
        if (labels[i])
            labels[i]->setText(QString::fromStdString(out.Labels[i]));
    const TProgramPanel& pg = m_Program;
    const auto set = [](QToolButton* b, bool enabled) {
        if (b)
            b->setEnabled(enabled);
    };
    // The run buttons are one group: pressing one releases the others.
    const auto down = [&pg](QToolButton* b) {
        for (QToolButton* other : {pg.btnRun, pg.btnStep, pg.btnSeqRun, pg.btnPause, pg.btnStop})
            if (other)
                other->setDown(other == b);
    };
    switch (out.Buttons) {
    case TRunButtons::StepPressed:
        down(pg.btnStep), set(pg.btnRun, false), set(pg.btnSeqRun, false);
        break;
    case TRunButtons::RunPressed:
        down(pg.btnRun), set(pg.btnStep, false), set(pg.btnSeqRun, false);
        break;
    case TRunButtons::SeqPressed:
        down(pg.btnSeqRun), set(pg.btnRun, false), set(pg.btnStep, false);
        break;
    case TRunButtons::PausePressed:
        down(pg.btnPause);
        break;
    case TRunButtons::StopPressed: {
        // Asked only when the program has stopped, as this is the state that enables the run
        // buttons again.
        const bool inStep = ProgramInStep(); // a program not in step with the drive is not run
        down(pg.btnStop), set(pg.btnRun, inStep), set(pg.btnSeqRun, inStep), set(pg.btnStep, inStep);
        break;
    }
    // Only the enabling changes here; whichever button was shown pressed stays so.
    case TRunButtons::Disabled:
        set(pg.btnRun, false), set(pg.btnSeqRun, false), set(pg.btnStep, false);
        break;
    case TRunButtons::Unchanged:
        break;
    }
    if (m_Panel.lbRunStatus)
        m_Panel.lbRunStatus->setText(QString::fromStdString(out.Status));
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

TSeriesRefreshOut TDriveBase::RefreshSeries(TDriveSeries series, int curStep, bool servoOn) {
    TSeriesRefreshIn in;
    in.Series = series;
    in.ProgRunState = m_ProgRunState;
    in.CurStep = curStep;
    in.Busy = m_DriveBusy;
    in.ServoOn = servoOn;
    in.ProgPanelEnabled = m_StepControlsEnabled;
    TSeriesRefreshOut out = SeriesRefresh(m_Values, in, [this](int n) { return Text(n); });
    // Both results are stored before the controls are updated. They also feed the next call, since
    // the new state is worked out from the previous one.
    m_DriveBusy = out.DriveBusy;
    m_ProgRunState = out.ProgRunState;
    ApplyRefresh(out);
    return out;
}

// ---- settings-page notices

TParamValue* TDriveBase::ParamEntry(void* groups, int k) {
    auto* list = static_cast<TTList<__TParamValues*>*>(groups);
    // The cast cannot be checked, so groups must really point to a list of this type. A null list,
    // an index outside it and an empty slot all give null.
    return list && k >= 0 && k < list->count && (*list)[k] ? &(*list)[k]->Value : nullptr;
}

std::pair<int, int> TDriveBase::ParseVersionText(const std::string& text) {
    const std::vector<std::string> pieces = Pieces(text, ',');
    if (pieces.empty())
        throw std::invalid_argument("empty version text");
    const std::vector<std::string> first = Pieces(Trimmed(pieces.front()), ':');
    const std::vector<std::string> last = Pieces(Trimmed(pieces.back()), ':');
    if (first.size() < 2 || last.empty())
        throw std::invalid_argument("no project in " + text);
    // The project is the second part of the first piece and the version the last part of the last
    // piece: "Prj:1234, SW:56" gives 1234 and 56. A text without a comma serves as both pieces.
    return {DecimalOrThrow(first[1]), DecimalOrThrow(last.back())};
}

std::string TDriveBase::FormatVersionText(int project, int version) {
    return "Prj No:" + TwoChars(project) + ", " + "SW Ver:" + TwoChars(version);
}

void TDriveBase::MarkHomeFromRow(int row) {
    // A negative index means that nothing is chosen, and the popup then keeps its present mark.
    if (const TPropValue* home = NodeRow(row); home && home->ItemIndex >= 0)
        MarkPopupItem(m_HomePopup, home->ItemIndex);
}

void TDriveBase::ShowSpeedRows(int firstRow, int which) {
    TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
    if (which < 0 || which > 3)
        return;
    if (const TPropValue* row = NodeRow(firstRow + which); row && edits[which])
        edits[which]->setText(QString::fromStdString(row->Value));
}

void TDriveBase::ReadUnitAddress() {
    const TPropValue* address = NodeRow(2);
    // A missing row or unreadable text gives address 0, and later register writes go out with
    // whatever address is set here.
    m_UnitAddress = address ? TextToIntDef(address->Value, 0) : 0;
    if (m_Panel.lbNode)
        m_Panel.lbNode->setText(QString::number(m_UnitAddress));
}

void TDriveBase::RewriteVersionRow() {
    TPropValue* row = NodeRow(7);
    if (!row)
        return;
    try {
        // Parsing finishes before the row is touched, so a text that throws leaves the row as it
        // was.
        const auto [project, version] = ParseVersionText(row->Value);
        AssignCharBuf(row->Value, TPropValue::TextSize, FormatVersionText(project, version));
    } catch (const std::exception& e) {
        const std::string place = std::string(ClassName()) + "::OnBeforePropData";
        QV_TRACE(2, place.c_str(), "version row not read : %s", e.what());
    }
}

void TDriveBase::ApplyRatio(void* groups, int preset, int numerator, int denominator) {
    TParamValue* p = ParamEntry(groups, preset);
    TParamValue* n = ParamEntry(groups, numerator);
    TParamValue* d = ParamEntry(groups, denominator);
    // All three entries must exist before one is changed, so the numerator and denominator are set
    // together or not at all.
    if (!p || !n || !d)
        return;
    const int64_t index = p->Value;
    if (index < 0 || index > 14)
        return;
    // The 15 presets form a grid of five numerators by three denominators: index 7 gives (7 % 5 +
    // 1) x 1000 = 3000 over (7 / 5 + 1) x 1000 = 2000.
    n->Value = n->RawValue = (index % 5 + 1) * 1000;
    d->Value = d->RawValue = (index / 5 + 1) * 1000;
}

bool TDriveBase::AskBeforeWrite() {
    return MsgBoxOkCancel(Text(278), Text(66), Text(67), 1, 0);
}

// ---- connect

void TDriveBase::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    if (m_Node) {
        // The handler is emptied before the menu action below is triggered, so that what the
        // action sets off does not call it.
        m_Node->OnChange = {};
        if (m_Node->PopupMenu) {
            const QList<QAction*> items = m_Node->PopupMenu->actions();
            // The action is found by position, the eighth in the menu, so reordering the node's
            // popup would trigger another one.
            if (items.size() > 7)
                items[7]->trigger();
        }
    }
    Request(5);
}
