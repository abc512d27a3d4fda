// The two-axis controller: construction, its texts, the register writes and the direct commands.
#include "ClsMDeviceKTR_7R.h"

#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../function/ClsMotionTree.h"
#include "../function/ClsProgramTree.h"
#include "../function/ClsSpinEdit.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "QVNumCast.h"

namespace {
// The position in m_IOList of the item that CommandWord writes to, so the list must hold at least
// 69 items before a command can go out this way.
constexpr int CommandTagIndex = 68;
constexpr int Ktr7rWriteTimeoutMs = 2000;
constexpr int BroadcastTimeoutMs = 80;

// Texts whose numbers the shared language list gives to other meanings: the controller's own
// entries, appended to the list.
constexpr std::pair<int, int> OwnTexts[] = {
    {114, 404}, {115, 405}, {130, 406}, {131, 407}, {132, 408}, {133, 409}, {136, 410}, {137, 411},
    {162, 412}, {163, 413}, {164, 414}, {168, 415}, {169, 416}, {170, 417}, {171, 418}, {172, 419},
    {173, 420}, {174, 421}, {175, 422}, {176, 423}, {185, 424}, {190, 425}, {191, 426}, {192, 427},
    {200, 428}, {202, 429}, {203, 430}, {225, 431}, {241, 432}, {242, 433}, {246, 434}, {281, 435},
    {282, 436}, {291, 437}, {352, 438}, {278, 439}, {186, 452}, {187, 453}, {199, 454}, {204, 455},
    {205, 456}, {285, 457}, {286, 458}, {356, 459}};

// Keeps the low 24 bits, high byte first, in two's complement: -2 becomes FF FF FE and 1000
// becomes 00 03 E8. The top byte is dropped without a check, so the value must already lie in the
// signed 24-bit range, which ScaleDistance ensures for Move.
std::vector<uint8_t> Be24(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}
} // namespace

TVX_DeviceKTR_7R::TVX_DeviceKTR_7R(QObject* owner) : TDriveBase(owner) {
    m_DeviceType = mdKTR7R;
    m_SpeedPPS = true;
    m_WheelTimer = new QTimer(this);
    m_WheelTimer->setSingleShot(true);
    m_TransferTimer = new QTimer(this);
    m_TransferTimer->setSingleShot(true);
    m_TransferTimer->setInterval(1);
    // One timer serves both follow-ups of a transfer, and m_TimerEnds picks which when it fires.
    // The next item or the end thus runs from the event loop, not nested inside a write's
    // completion.
    connect(m_TransferTimer, &QTimer::timeout, this,
            [this] { m_TimerEnds ? OnTransferEnd() : OnTimerNext(); });
    InitProgCommandInfo();
    for (int i = 0; i < RowCount; ++i)
        m_ProgDataList.push_back(std::make_unique<TProgData>());
}

TVX_DeviceKTR_7R::~TVX_DeviceKTR_7R() {
    // Each view is released only if it still points to this device, because another device may
    // have taken it over since.
    if (m_IOControlTree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    if (TProgramTree* list = ProgramList(); list && list->Handler() == &m_ListPainter)
        list->SetHandler(nullptr);
    if (m_ProgramGrid && m_ProgramGrid->OnChangeProp.Object == this) {
        m_ProgramGrid->OnChangeProp = {};
        m_ProgramGrid->OnEnterIndex = {};
        // The grid is emptied before the rows in m_StepItems are deleted below; keep this order so
        // that it holds no pointer to a deleted row.
        m_ProgramGrid->Clear();
    }
    while (m_StepItems.count > 0) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
    ClearIOStatusRows();
    CloseWaitMessage();
    // From here on a late completion finds no device and is dropped. With nothing outstanding no
    // completion will come to free the relay, so it is deleted here; otherwise the last call of On
    // deletes it.
    m_Relay->Device = nullptr;
    if (m_Relay->Outstanding <= 0)
        delete m_Relay;
}

void TVX_DeviceKTR_7R::TCompletionRelay::On(int result, int id, const QVariant& response) {
    // Counted down before the device is called, since its handler may start further writes that
    // count up again. After that call the relay's members are left alone.
    --Outstanding;
    if (Device) {
        Device->OnSetWriteResult(result, id, response);
        return;
    }
    QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "completion of id %d after the device ended ignored",
             id);
    if (Outstanding <= 0)
        delete this;
}

std::string TVX_DeviceKTR_7R::LText(int n) const {
    // Text 131, for example, is looked up as entry 407; if that entry is empty, the shared list's
    // text 131 is used. Numbers missing from the table go straight to the shared list.
    for (const auto& [own, entry] : OwnTexts)
        if (own == n) {
            const std::string t = Text(entry);
            return t.empty() ? Text(n) : t;
        }
    return Text(n);
}

// ---- small operations

void TVX_DeviceKTR_7R::BindWriteCallback() {
    TDriveBase::BindWriteCallback();
}

void TVX_DeviceKTR_7R::SetViewForm(const TTList<std::string>* texts) {
    TMotionBase::SetViewForm(texts);
    // The captions below are set only once ModelChange has stored the model name, which is why it
    // does so before calling this method.
    if (m_ModelName != ModelText)
        return;
    // Command kind 0 has a translated name, so it must be renewed with each change of language.
    if (!m_ProgTypes.empty())
        m_ProgTypes[0].Name = LText(131);
    const auto caption = [this](QLabel* label, int entry) {
        if (label)
            label->setText(QString::fromStdString(LText(entry)));
    };
    caption(m_Panel.pnlStatus, 75);
    caption(m_Panel.pnlRotation, 76);
    caption(m_Panel.pnlLogicPos, 132);
    caption(m_Panel.pnlLogicSpd, 136);
    caption(m_Panel.pnlCurrPos, 133);
    caption(m_Panel.pnlCurrSpd, 137);
    caption(m_Panel.pnlHome, 128);
    caption(m_Panel.pnlAccelTime, 190);
    caption(m_Panel.pnlDecelTime, 191);
    caption(m_Panel.pnlMaxSpeed, m_SpeedPPS ? 44 : 344);
}

void TVX_DeviceKTR_7R::ModelChange() {
    m_ModelName = ModelText;
    if (!m_ProgSynced && LinkState() == 1 && !m_Transferring) {
        TransferButtons(true);
        ShowOperStatus(false);
    }
    // The constructor has already filled the rows, so this applies after clearProgDataList; the
    // list goes back to RowCount entries.
    if (m_ProgDataList.empty()) {
        InitProgCommandInfo();
        for (int i = 0; i < RowCount; ++i)
            m_ProgDataList.push_back(std::make_unique<TProgData>());
    }
    if (m_StepItems.count == 0)
        InitStepEditor();
    SetViewForm(m_TextList);
    SetProgramView(m_ProgramTree);
}

void TVX_DeviceKTR_7R::clearProgDataList() {
    m_ProgDataList.clear();
}

// ---- channels

int TVX_DeviceKTR_7R::AxisIndex(QComboBox* combo) const {
    // A missing combo box gives -1, the same as one without a selection, so callers need just one
    // range check for both.
    return combo ? combo->currentIndex() : -1;
}

bool TVX_DeviceKTR_7R::Driving(int axis) const {
    switch (axis) {
    case 0:
        return m_XDriving;
    case 1:
        return m_YDriving;
    case 2:
        // Index 2 stands for both axes, and one moving axis is enough to count as driving. An
        // index out of range gives false, so callers check the range as well.
        return m_XDriving || m_YDriving;
    default:
        return false;
    }
}

void TVX_DeviceKTR_7R::CommandWord(int word, const char* place) {
    // Without the tag the command is dropped with a trace line, and the caller gets no result to
    // tell it so.
    if (!m_IOList || m_IOList->count <= CommandTagIndex) {
        const std::string where = std::string("TVX_DeviceKTR_7R::") + place;
        QV_TRACE(2, where.c_str(), "Cmd Write error : %s", "the unit has no command tag 68");
        return;
    }
    WritePropItem((*m_IOList)[CommandTagIndex], QVariant(word));
}

int TVX_DeviceKTR_7R::UnitWrite(int reg, const std::vector<uint8_t>& bytes) {
    return WriteRegisters(reg, bytes);
}

int TVX_DeviceKTR_7R::BroadcastWrite(int reg, int kind, const std::vector<uint8_t>& bytes) {
    if (!m_WriteFunc) {
        Trace("BroadcastWrite", "no register write for the broadcast to register " + std::to_string(reg));
        return 0;
    }
    // The empty TMBWriteResult means that no outcome of a broadcast is reported back to the
    // device.
    return m_WriteFunc(BroadcastAddress, reg, kind, int(bytes.size()), bytes.data(), TMBWriteResult{}, 3, 0,
                       BroadcastTimeoutMs);
}

int TVX_DeviceKTR_7R::TransferWrite(int reg, const uint8_t* data, int length, int id) {
    if (!m_WriteFunc) {
        Trace("TransferWrite", "no register write for register " + std::to_string(reg));
        return 0;
    }
    // The bytes are copied before sending so that a retry can repeat them unchanged even if the
    // source buffer has been altered meanwhile. The queue under each id lets several writes share
    // one id.
    m_Sent[id].push_back({reg, std::vector<uint8_t>(data, data + length)});
    const TMBWriteResult done = MakeClosure<TMBWriteResult, &TCompletionRelay::On>(m_Relay);
    // Counted before: a refused write answers at once. One refused without an answer leaves the
    // relay to outlive the device (a few bytes), never the other way round.
    ++m_Relay->Outstanding;
    return m_WriteFunc(m_UnitAddress, reg, 2, length, data, done, 1, id, Ktr7rWriteTimeoutMs);
}

void TVX_DeviceKTR_7R::RegisterCommand(int code, int selector, bool broadcastForm, const char* place) {
    // Both forms carry the same two bytes. Code 5 with selector 3 is the word 0x0503 through the
    // tag, or the bytes 05 03 to register 0 as a broadcast.
    if (m_Broadcast && broadcastForm)
        BroadcastWrite(0, 4, {uint8_t(code), uint8_t(selector)});
    else
        CommandWord(code * 256 + selector, place);
}

std::optional<int64_t> TVX_DeviceKTR_7R::RowWhole(int row) const {
    const TPropValue* item = NodeRow(row);
    if (!item)
        return std::nullopt;
    // Reads leading digits after spaces and a sign: " -12.5" gives -12. Text without digits gives
    // 0; no value is returned only when the row itself is missing.
    const char* p = item->Value;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t v = 0;
    // The bound stops reading once the value reaches 2^40, so multiplying by ten cannot overflow
    // 64 bits; further digits are ignored.
    for (; *p >= '0' && *p <= '9' && v < (int64_t(1) << 40); ++p)
        v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

std::optional<double> TVX_DeviceKTR_7R::RowReal(int row) const {
    const TPropValue* item = NodeRow(row);
    return item ? ParseReal(item->Value) : std::nullopt;
}

void TVX_DeviceKTR_7R::SetRowText(int row, const std::string& text) {
    if (TPropValue* item = NodeRow(row))
        item->SetValue(text);
    else
        Trace("SetRowText", "no property row " + std::to_string(row));
}

// ---- direct commands

void TVX_DeviceKTR_7R::Reset() {
    if (RefuseUnsent(40))
        return;
    if (m_Broadcast)
        BroadcastWrite(10, 3, {0xFF, 0x00});
    else
        CommandWord(0x0C01, "Reset");
    m_RunState = 0;
}

void TVX_DeviceKTR_7R::SetEmgStop() {
    if (RefuseUnsent(84, false, true))
        return;
    // This goes out as a broadcast whatever m_Broadcast says, so it addresses every controller on
    // the line and not just this unit. It is sent before the transfer is wound up, so the stop
    // does not wait for that.
    BroadcastWrite(11, 3, {0xFF, 0x00});
    if (m_Transferring) {
        // Part of the program may already have been overwritten, so the rows can no longer count
        // as equal to the controller's memory.
        m_ProgSynced = false;
        EndTransfer("The emergency stop ended the transfer to the controller; its program memory may be "
                    "incomplete.");
    }
}

void TVX_DeviceKTR_7R::LPosClear() {
    try {
        if (RefuseUnsent(39))
            return;
        const int axis = AxisIndex(m_Panel.cbbAxis);
        // A moving axis makes the command end silently, without a message.
        if (axis < 0 || axis > 2 || Driving(axis))
            return;
        // The low byte selects the axes: 1 for X, 2 for Y, 3 for both. With both chosen, axis is 2
        // and the word is 0x0203.
        CommandWord(0x0200 + axis + 1, "LPosClear");
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::LPosClear", "Cmd Write error : %s", e.what());
    }
}

void TVX_DeviceKTR_7R::RPosClear() {
    try {
        if (RefuseUnsent(39))
            return;
        const int axis = AxisIndex(m_Panel.cbbAxis);
        if (axis < 0 || axis > 2 || Driving(axis))
            return;
        CommandWord(0x0300 + axis + 1, "RPosClear");
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::RPosClear", "Cmd Write error : %s", e.what());
    }
}

void TVX_DeviceKTR_7R::ContinuousRun(bool cw) {
    if (RefuseUnsent(cw ? 34 : 35))
        return;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2 || Driving(axis))
        return;
    // X sits in the high four bits and Y in the low four, with 2 for clockwise and 1 for
    // counterclockwise. Both axes clockwise combine 0x20 and 0x02 into 0x22, which makes the
    // command word 0x0122.
    static constexpr int Cw[3] = {0x20, 0x02, 0x22}, Ccw[3] = {0x10, 0x01, 0x11};
    RegisterCommand(1, cw ? Cw[axis] : Ccw[axis], true, cw ? "RunCW" : "RunCCW");
}

void TVX_DeviceKTR_7R::StopSlow() {
    try {
        if (RefuseUnsent(ltStop, false, true))
            return;
        const int axis = AxisIndex(m_Panel.cbbAxis);
        // There is no Driving check here, unlike in the run commands, because a stop has to go out
        // while the axis moves.
        if (axis >= 0 && axis <= 2)
            RegisterCommand(5, axis + 1, true, "StopSlow");
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::StopSlow", "IO error : %s", e.what());
    }
}

void TVX_DeviceKTR_7R::StartHomeMode() {
    if (RefuseUnsent(128))
        return;
    // With state 0 the next ProgramStart sends a full start and not the resume word it would send
    // after a pause.
    m_RunState = 0;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2 || Driving(axis))
        return;
    RegisterCommand(6, axis + 1, true, "StartHomeMode");
}

void TVX_DeviceKTR_7R::SetHomeStop(QToolButton*) {
    if (RefuseUnsent(373, false, true))
        return;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2)
        return;
    const std::vector<uint8_t> bytes = {7, uint8_t(axis + 1)};
    // Unlike the other stops, the form for a single unit is a register write of the two bytes and
    // does not pass through the command tag.
    if (m_Broadcast)
        BroadcastWrite(0, 4, bytes);
    else
        UnitWrite(0, bytes);
}

void TVX_DeviceKTR_7R::PauseProg() {
    if (RefuseUnsent(52, false, true))
        return;
    const int axis = AxisIndex(m_ProgramAxisCombo);
    if (axis >= 0 && axis <= 2)
        RegisterCommand(8, axis + 1, true, "PauseProg");
    // State 4 is what makes the next ProgramStart resume the program where it would otherwise
    // start it from m_IndexNumber.
    m_RunState = 4;
}

void TVX_DeviceKTR_7R::StopProg() {
    if (RefuseUnsent(53, false, true))
        return;
    const int axis = AxisIndex(m_ProgramAxisCombo);
    if (axis >= 0 && axis <= 2)
        RegisterCommand(9, axis + 1, true, "StopProg");
}

void TVX_DeviceKTR_7R::StartIdxMode() {
    if (RefuseUnsent(51) || RefuseStaleProgram(51))
        return;
    const int axis = AxisIndex(m_ProgramAxisCombo);
    if (axis >= 0 && axis <= 2) {
        if (Driving(axis))
            return;
        // Step numbers run from 0 to 199 and so fit one byte. The same start step is sent for X
        // and Y: both axes from step 5 gives 'R', 3, 5, 5.
        const auto step = uint8_t(m_IndexNumber);
        const std::vector<uint8_t> bytes = {'R', uint8_t(axis + 1), step, step};
        m_Broadcast ? BroadcastWrite(1, 4, bytes) : UnitWrite(1, bytes);
    }
    m_RunState = 1;
}

void TVX_DeviceKTR_7R::ProgramStart(int runState) {
    const int name = runState == 3 ? 113 : 50;
    // When resuming from a pause the check for a stale program is skipped, as no new start is
    // sent.
    if (RefuseUnsent(name) || (m_RunState != 4 && RefuseStaleProgram(name)))
        return;
    const int axis = AxisIndex(m_ProgramAxisCombo);
    if (m_RunState == 4) {
        // The resume word carries no step number, and Driving is not consulted. For both axes it
        // is 0x0A03.
        if (axis >= 0 && axis <= 2)
            CommandWord(0x0A00 + axis + 1, "StartProgMode");
        m_RunState = runState;
        return;
    }
    if (axis >= 0 && axis <= 2) {
        if (Driving(axis))
            return;
        const auto step = uint8_t(m_IndexNumber);
        // The layout matches that of StartIdxMode; the letter 'Q' instead of 'R' makes it a
        // program run and not an index run.
        const std::vector<uint8_t> bytes = {'Q', uint8_t(axis + 1), step, step};
        m_Broadcast ? BroadcastWrite(1, 4, bytes) : UnitWrite(1, bytes);
    }
    m_RunState = runState;
}

void TVX_DeviceKTR_7R::Move(char letter, bool minus) {
    if (RefuseUnsent(129))
        return;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2 || Driving(axis))
        return;
    std::string text = m_Panel.edtPos ? m_Panel.edtPos->text().trimmed().toStdString() : std::string();
    if (minus)
        text = "-" + text;
    // An axis that is not selected keeps 0 here, and its three bytes are still sent to hold the
    // fixed layout.
    int64_t pulses[2] = {0, 0};
    for (int a = 0; a < 2; ++a) {
        if (axis != 2 && axis != a)
            continue;
        // Rows 35 and 36 hold the X scale's numerator and denominator, rows 80 and 81 those of Y.
        const std::optional<double> num = RowReal(a == 0 ? 35 : 80), den = RowReal(a == 0 ? 36 : 81);
        if (!num || !den) {
            Trace(letter == 'q' ? "APosMove" : "RPosMove", "no pulse-scale rows");
            return;
        }
        // Fractions are cut toward zero, so 2.9 counts as 2 and 0.5 as 0; ScaleDistance then
        // refuses a zero term.
        const std::optional<int64_t> n = TruncTo<int64_t>(*num), d = TruncTo<int64_t>(*den);
        if (!n || !d) {
            ShowMessage("The move was not sent: the pulse scale is outside the whole numbers.");
            return;
        }
        std::string why;
        const std::optional<int64_t> p = ScaleDistance(text, *n, *d, &why);
        // Every selected axis is scaled before anything is sent, so a distance that fails for Y
        // also keeps X from moving alone.
        if (!p) {
            ShowMessage("The move was not sent: " + why + ".");
            return;
        }
        pulses[a] = *p;
    }
    // The frame has eight bytes: letter, axis selector, three bytes for X and three for Y. A
    // relative move of X by 1000 pulses is 'r', 1, 00 03 E8, 00 00 00.
    std::vector<uint8_t> bytes = {uint8_t(letter), uint8_t(axis + 1)};
    for (int a = 0; a < 2; ++a) {
        const std::vector<uint8_t> v = Be24(pulses[a]);
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
    // The pulses were worked out with this unit's own scale, and the move goes to this unit alone
    // even in broadcast mode.
    UnitWrite(1, bytes);
}
