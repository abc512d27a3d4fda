// The program steps of TVX_DeviceKTR_9: the step encoder, the step writes and the transfer engine
// that carries a program edit to the controller one step at a time.
#include <QLabel>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <mutex>

#include "ClsMDeviceKTR_9.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVFormat.h"
#include "QVMainThread.h"
#include "QVNumCast.h"

// The object the step writes' completions are bound to. The plug-in may call a completion after the
// device is gone (a write still queued); the sink outlives the device until its last one came.
struct TVX_DeviceKTR_9::TReplySink {
    // Guards InFlight and Device, which a completion and the device letting go of the sink may
    // touch at the same time.
    std::mutex Lock;
    int InFlight = 0;
    TVX_DeviceKTR_9* Device = nullptr;
    void (TVX_DeviceKTR_9::*Handler)(int, int, const QVariant&) = &TVX_DeviceKTR_9::PgmGetReadOk;
    int Serial = -1; // a sequence request's own number (its completion answers that request only)

    // Passes one completion on while holding Lock, so LetGoSink cannot detach the device in the
    // middle of the call. The mutex is not recursive: a handler called from here must not take the
    // same sink's Lock again.
    void Heard(int result, int code, const QVariant& reply) {
        bool last = false;
        {
            std::lock_guard hold(Lock);
            --InFlight;
            if (Device && Serial >= 0)
                Device->SeqHeard(Serial, result, reply);
            else if (Device)
                (Device->*Handler)(result, code, reply);
            // True for the last completion after the device has let go. The delete waits until the
            // guard's block is left, because a mutex must not be destroyed while it is held.
            last = !Device && InFlight <= 0;
        }
        if (last)
            delete this;
    }
};

void TVX_DeviceKTR_9::DropSink() {
    LetGoSink(m_Sink);
    LetGoSink(m_SeqSink);
}

// Detaches the device and frees the sink once nothing refers to it. With InFlight at 0 it is
// deleted here; with 2 writes in flight it stays, the two Heard calls count down to 1 and 0, and
// the second one deletes it. The caller's pointer is cleared either way, so the next request makes
// a new sink.
void TVX_DeviceKTR_9::LetGoSink(TReplySink*& sink) {
    if (!sink)
        return;
    bool last = false;
    {
        std::lock_guard hold(sink->Lock);
        sink->Device = nullptr;
        last = sink->InFlight <= 0;
    }
    if (last)
        delete sink;
    sink = nullptr;
}

// The handler and the serial take effect only when the sink is made here; a sink that already
// exists keeps the ones it has. Each closure handed out raises InFlight by one and needs exactly
// one completion to lower it again, otherwise a detached sink is never freed.
TIOWriteResult TVX_DeviceKTR_9::SinkClosure(TReplySink*& sink,
                                            void (TVX_DeviceKTR_9::*handler)(int, int, const QVariant&),
                                            int serial) {
    if (!sink) {
        sink = new TReplySink;
        sink->Device = this;
        sink->Handler = handler;
        sink->Serial = serial;
    }
    {
        std::lock_guard hold(sink->Lock);
        ++sink->InFlight;
    }
    return MakeClosure<TIOWriteResult, &TReplySink::Heard>(sink);
}

// Gives null for an index outside the list; WriteStepAxis turns a null row into a plain false.
TVX_DeviceKTR_9::TProgData* TVX_DeviceKTR_9::Row(int index) const {
    return index >= 0 && index < m_ProgDataList.count ? m_ProgDataList[index] : nullptr;
}

// ---- the encoder

bool TVX_DeviceKTR_9::EncodeStep(int code, const TTList<int>& params, uint8_t b[4], std::string* why) const {
    // Four FF bytes are the empty step. A code outside 1 to 12, such as the 0 of a cleared row,
    // leaves them as they are and still counts as encoded.
    b[0] = b[1] = b[2] = b[3] = 0xFF;
    if (code < 1 || code > 12)
        return true;
    // A parameter the list does not hold reads as 0, so a short list is checked and encoded as if
    // filled up with zeros.
    const auto p = [&](int i) { return i < params.count ? params[i] : 0; };
    // The ranges come from the type table; a code past its end is encoded without a range check.
    if (code < int(m_ProgTypes.size())) {
        const TProgType& type = m_ProgTypes[code];
        for (int i = 0; i < int(type.Edits.size()); ++i) {
            const __TProgEdit& e = type.Edits[i];
            // The speed level has two bits (0 stands for the fourth level): 4 would run into the
            // timer level.
            const bool level = (code == 1 || code == 2) && i == 1;
            const int min = level ? 0 : e.Min, max = level ? 3 : e.Max;
            if (p(i) < min || p(i) > max) {
                *why = QVFormat("%s %s = %d is outside %d to %d.", type.Name.c_str(), e.Name.c_str(), p(i),
                                min, max);
                return false;
            }
        }
    }
    const auto low = [](int v) { return uint8_t(v & 0xFF); };
    switch (code) {
    case 1:
    case 2:
        // Bit 0 tells code 1 from code 2, bits 1 and 2 hold the speed level, bits 3 and 4 the
        // timer level, and bits 5 and 6 the two flags. Code 1 with p(1) = 2, p(2) = 1, p(3) = 0
        // and p(4) = 1 gives 64 + 0 + 8 + 4 + 1 = 77, or 4D; code 2 with the same values gives 4C.
        b[0] = uint8_t(low(p(4)) * 64 + low(p(3)) * 32 + low(p(2)) * 8 + low(p(1)) * 2 + (code == 1 ? 1 : 0));
        // The position goes out as 24 bits, high byte first: 70000 becomes 01 11 70, and -2
        // becomes FF FF FE.
        b[1] = uint8_t((p(0) >> 16) & 0xFF);
        b[2] = uint8_t((p(0) >> 8) & 0xFF);
        b[3] = uint8_t(p(0) & 0xFF);
        // Code 2 cannot get here, because its bit 0 is clear and 0F is odd.
        if (b[0] == 0x0F) {
            // Read back, a type byte of 0F is an empty step.
            *why = "ABS with speed level 3, timer level 1 and no flags cannot be stored by the controller.";
            return false;
        }
        break;
    case 3:
        b[0] = 0xC0, b[1] = b[2] = b[3] = 0;
        break;
    case 4:
        // C1 has bits 4 and 5 clear, so the two parameters add without a carry as long as each is
        // 0 or 1: both set give F1.
        b[0] = uint8_t(low(p(0)) * 32 + low(p(1)) * 16 + 0xC1), b[1] = b[2] = b[3] = 0;
        break;
    case 5:
        b[0] = 0xC2, b[1] = low(p(0)), b[2] = 0, b[3] = low(p(1));
        break;
    case 6:
        // The second parameter takes bit 7 and the first the seven bits below it: 5 with the
        // second set gives 85. A first parameter above 127 would run into that bit.
        b[0] = 0xC3, b[1] = uint8_t(low(p(1)) * 128 + low(p(0))), b[2] = b[3] = 0;
        break;
    case 7:
    case 11:
        // Both codes carry one 16-bit value, high byte first: 1000 gives 03 E8.
        b[0] = code == 7 ? 0xC4 : 0xC8, b[1] = 0, b[2] = uint8_t((p(0) >> 8) & 0xFF), b[3] = low(p(0));
        break;
    case 8:
        b[0] = 0xC5, b[1] = b[2] = 0, b[3] = low(p(0));
        break;
    case 9:
        b[0] = 0xC6, b[1] = low(p(0)), b[2] = b[3] = 0;
        break;
    case 10:
        b[0] = 0xC7, b[1] = b[2] = b[3] = 0;
        break;
    case 12:
        b[0] = 0xDF, b[1] = b[2] = b[3] = 0;
        break;
    default:
        break;
    }
    return true;
}

// ---- step writes

bool TVX_DeviceKTR_9::WriteProgData_X(int index, TProgData* step) {
    return step && WriteStepAxis(index, step, 'X');
}

bool TVX_DeviceKTR_9::WriteProgData_Y(int index, TProgData* step) {
    return step && WriteStepAxis(index, step, 'Y');
}

// Encodes one axis of a row, notes the write in m_Outstanding and hands the text to the node. True
// means that the write was taken, not that the controller stored it: that is learned in StepReply.
// After false, no entry of this write is left behind.
bool TVX_DeviceKTR_9::WriteStepAxis(int index, TProgData* step, char axis) {
    if (!step)
        return false;
    // A reference into the row: an unknown code is set to 0 in the program itself, so the row
    // agrees with the empty step that is sent for it.
    int32_t& code = axis == 'X' ? step->XCmd : step->YCmd;
    if (code < 1 || code > 12)
        code = 0;
    uint8_t b[4];
    std::string why;
    if (!EncodeStep(code, axis == 'X' ? step->XParams : step->YParams, b, &why)) {
        m_LastRefusal = why + " The step was not sent.";
        QV_TRACE(2, "TVX_DeviceKTR_9::WriteProgData", "step %d of %c : %s", index, axis,
                 m_LastRefusal.c_str());
        return false;
    }
    // The row number is hexadecimal without padding and the data is eight hex digits. Row 18 of X
    // with the bytes 4D 01 11 70 is sent as "IXS X12,4D011170" and a carriage return.
    const std::string text =
        QVFormat("IXS %c%X,%.02X%.02X%.02X%.02X\r", axis, unsigned(index), b[0], b[1], b[2], b[3]);
    if (!m_Sink) {
        m_Sink = new TReplySink;
        m_Sink->Device = this;
    }
    {
        std::lock_guard hold(m_Sink->Lock);
        ++m_Sink->InFlight;
    }
    // Noted before the send, because StepReply matches replies to writes by their order alone.
    // Outside a transfer the entry carries the number 0, which keeps its reply from counting as
    // progress or being retried.
    m_Outstanding.push_back(TStepWrite{index, axis, m_PgmCmd != 0 ? m_TransferSerial : 0, m_Clearing});
    m_Watchdog->start();
    const bool taken =
        SendCommand(text, MakeClosure<TIOWriteResult, &TReplySink::Heard>(m_Sink), ReplyTimeoutMs);
    // A write that was not taken gets no completion, so the count and the entry are undone here.
    // The entry is the one at the back, since it was added last.
    if (!taken) {
        {
            std::lock_guard hold(m_Sink->Lock);
            --m_Sink->InFlight;
        }
        m_Outstanding.pop_back();
        if (m_Outstanding.empty())
            m_Watchdog->stop();
        m_LastRefusal = "The node has no write operation: the step was not sent.";
        return false;
    }
    if (axis == 'X')
        QV_TRACE(2, "TVX_DeviceKTR_9::WriteProgData_X", "Cmd Write X sMsg : %s", text.c_str());
    else
        QV_TRACE(2, "TVX_DeviceKTR_9::WriteProgData_Y", "Cmd Write Y sMsg : %s", text.c_str());
    return true;
}

// Called from Heard with the sink's Lock held. It only turns the reply into a string and posts it;
// the queue of writes and the transfer state are left to StepReply on the main thread.
void TVX_DeviceKTR_9::PgmGetReadOk(int result, int, const QVariant& reply) {
    // The reply line: element 0 its byte count, then its bytes.
    std::string line;
    // A reply list of 3, 73, 88, 83 gives the line "IXS". The byte count in front is skipped and
    // not compared with the number of bytes that follow.
    const QVariantList items = reply.toList();
    for (int i = 1; i < items.size(); ++i) {
        const std::optional<int64_t> v = VariantWhole(items[i]);
        if (!v) { // a damaged reply counts as none
            result = 0;
            break;
        }
        line += char(*v);
    }
    // The posted call may run after the device has gone. The weak pointer then no longer locks and
    // the captured device pointer is not used.
    PostToMainThread([alive = std::weak_ptr<int>(m_Alive), this, result, line] {
        if (alive.lock())
            StepReply(result, line);
    });
}

// Takes the oldest outstanding write as the one answered, which holds only while completions come
// in the order of the sends. The write is then ignored, sent again, or counted towards the step
// under way.
void TVX_DeviceKTR_9::StepReply(int result, const std::string& reply) {
    // The list can be empty when a completion comes after the watchdog has given its write up.
    if (m_Outstanding.empty()) {
        QV_TRACE(2, "TVX_DeviceKTR_9::PgmGetReadOk", "reply of no step write : %d, %s", result,
                 reply.c_str());
        return;
    }
    const TStepWrite w = m_Outstanding.front();
    m_Outstanding.pop_front();
    // The watchdog runs only while a write is open; each reply gives the next one a full period
    // again.
    if (m_Outstanding.empty())
        m_Watchdog->stop();
    else
        m_Watchdog->start();
    // Drops replies to single writes and to transfers that have ended. Their rows may have changed
    // since, and counting them would advance a newer transfer too early.
    if (w.Transfer == 0 || w.Transfer != m_TransferSerial || m_PgmCmd == 0) {
        QV_TRACE(0, "TVX_DeviceKTR_9::PgmGetReadOk", "step %d %c outside a transfer : %d, %s", w.Index,
                 w.Axis, result, reply.c_str());
        return;
    }
    // A reply of another command (a late one of a text that timed out) or an error line is a miss.
    const bool ok = result > 0 && reply.compare(0, 3, "IXS") == 0 && reply.find("ERR") == std::string::npos;
    if (!ok) {
        QV_TRACE(2, "TVX_DeviceKTR_9::PgmGetReadOk", "step %d %c missed : %d, %s", w.Index, w.Axis, result,
                 reply.c_str());
        // The count belongs to the row, so misses of X and Y add up. With m_RetryMax at 3, the
        // first three misses are sent again and the fourth ends the transfer.
        __TRetryList& entry = m_RetryList[w.Index];
        if (entry.Count >= m_RetryMax)
            return FailTransfer(w.Index, w.Axis,
                                result > 0 ? "the controller answered \"" + reply + "\"."
                                           : std::string("no reply came."));
        ++entry.Count;
        QV_TRACE(2, "TVX_DeviceKTR_9::PgmGetReadOk", "RetryList Count => [pNode->Index : %d Count : %d]",
                 w.Index, entry.Count);
        // WriteStepAxis copies this mark into the new entry, so the repeat of a clearing write is
        // still known as one when its reply comes. It is reset at once so that no later write
        // inherits it.
        m_Clearing = w.Clearing;
        const bool sent = WriteStepAxis(w.Index, Row(w.Index), w.Axis);
        m_Clearing = false;
        if (!sent)
            FailTransfer(w.Index, w.Axis, m_LastRefusal);
        return;
    }
    if (w.Clearing) { // a cut's source row: not one of the paste's steps
        if (TProgData* r = Row(w.Index))
            r->CutPending = 0;
        return;
    }
    // A two-axis step has m_StepWrites = 2: the first good reply makes the count 1 and waits, the
    // second makes it 2 and moves on. A miss does not count, so the step waits for its repeat.
    if (++m_ReplyCount < m_StepWrites)
        return; // the other axis of the step is still to answer
    m_ReplyCount = 0;
    ++m_ProgressVal;
    QV_TRACE(0, "TVX_DeviceKTR_9::PgmGetReadOk", "m_ProgressVal => [%d] [%d]", m_ProgressVal,
             int(m_EditList.size()));
    // m_ProgressVal is the number of the next step. With 10 entries, the reply to step 9 makes it
    // 10 and the transfer ends.
    if (m_ProgressVal >= int(m_EditList.size())) {
        m_ProgressVal = 0;
        ArmStepTimer(&TVX_DeviceKTR_9::PgmWriteEnd);
    } else {
        ArmStepTimer(&TVX_DeviceKTR_9::PgmWriteNext);
    }
}

// Gives up the open writes when no reply has come for the watchdog's period. The first one that
// belongs to the running transfer names the step in the message; with none, the list is just
// emptied.
void TVX_DeviceKTR_9::StepWatchdog() {
    // The completions still outstanding will not come (no channel, a dropped queue).
    std::optional<TStepWrite> lost;
    for (const TStepWrite& w : m_Outstanding)
        if (w.Transfer != 0 && w.Transfer == m_TransferSerial && !lost)
            lost = w;
    m_Outstanding.clear();
    if (lost && m_PgmCmd != 0)
        FailTransfer(lost->Index, lost->Axis, "no completion came for its write.");
}

// One timer serves different handlers, so the old connection is removed first; otherwise the
// earlier handler would run as well. The step then starts from the event loop instead of nesting
// inside the reply that led to it.
void TVX_DeviceKTR_9::ArmStepTimer(void (TVX_DeviceKTR_9::*handler)()) {
    m_StepTimer->stop();
    m_StepTimer->disconnect(this);
    connect(m_StepTimer, &QTimer::timeout, this, handler);
    m_StepTimer->start(1);
}

void TVX_DeviceKTR_9::ResetRetries() {
    for (int i = 0; i < m_RetryList.count; ++i)
        m_RetryList[i] = __TRetryList{};
}

// Writes one row on the wanted axes and leaves in m_StepWrites how many replies StepReply has to
// collect. False means that the transfer has already been ended by FailTransfer, so the caller has
// nothing left to undo.
bool TVX_DeviceKTR_9::WriteTransferStep(int index, TProgData* step, bool x, bool y) {
    m_StepWrites = 0;
    m_ReplyCount = 0;
    for (const char axis : {'X', 'Y'}) {
        if (axis == 'X' ? !x : !y)
            continue;
        (axis == 'X' ? m_RetryList[index].PendingX : m_RetryList[index].PendingY) = 1;
        // If X was sent and Y is refused, the reply to X still comes, but FailTransfer has raised
        // the transfer number by then and the reply is only traced.
        if (!WriteStepAxis(index, step, axis)) {
            FailTransfer(index, axis, m_LastRefusal);
            return false;
        }
        ++m_StepWrites;
    }
    // Without a write no reply would ever move the transfer on, so the progress is advanced here.
    if (m_StepWrites == 0) { // nothing of this step to write: the next one
        ++m_ProgressVal;
        ArmStepTimer(m_ProgressVal >= int(m_EditList.size()) ? &TVX_DeviceKTR_9::PgmWriteEnd
                                                             : &TVX_DeviceKTR_9::PgmWriteNext);
    }
    return true;
}

// The reason may be a reference to m_LastRefusal. The whole text is built before EndOutOfStep
// overwrites that field.
void TVX_DeviceKTR_9::FailTransfer(int index, char axis, const std::string& why) {
    EndOutOfStep(QVFormat(
        "Step %d of %c could not be written: %s The program on the controller is incomplete; the program "
        "here is kept to be downloaded again.",
        index, axis, why.c_str()));
}

// Ends a transfer that failed. The command, the list and the counters are reset before the message
// is shown, so anything that runs meanwhile finds no transfer under way.
void TVX_DeviceKTR_9::EndOutOfStep(const std::string& text) {
    m_StepTimer->stop();
    ++m_TransferSerial; // the completions still to come belong to no transfer
    ResetRetries();
    m_EditList.clear();
    m_PgmCmd = 0;
    m_DragMove = 0;
    m_CutMode = 0;
    m_ProgressVal = 0;
    m_ReplyCount = 0;
    // Set before EndTransferState, which shows the program's state from m_PgmOnline.
    m_PgmOnline = 0;
    m_PgmModified = 1;
    EndTransferState();
    NotifyCommState(3);
    UpdateWaitMsg(-1, {});
    m_LastRefusal = text;
    QV_TRACE(2, "TVX_DeviceKTR_9::PgmGetReadOk", "%s", text.c_str());
    ShowMessage(text);
    ShowHeldRefusal();
}

// ---- the engine

void TVX_DeviceKTR_9::PgmWriteNext() {
    // Each call deals with one row and returns; the good replies to it arm the timer for the next
    // call.
    m_StepTimer->stop();
    const int p = m_ProgressVal;
    const bool twoAxis = IsTwoAxis();
    const auto clear = [](TProgData* r, char axis, int params) {
        (axis == 'X' ? r->XCmd : r->YCmd) = 0;
        TTList<int>& list = axis == 'X' ? r->XParams : r->YParams;
        for (int i = 0; i < params && i < list.count; ++i)
            list[i] = 0;
    };
    // Copies up to ten parameters, fewer if the row's list is shorter; the source must hold as
    // many as are copied.
    const auto take = [](TProgData* r, char to, int code, const int32_t* params) {
        (to == 'X' ? r->XCmd : r->YCmd) = code;
        TTList<int>& list = to == 'X' ? r->XParams : r->YParams;
        for (int i = 0; i < 10 && i < list.count; ++i)
            list[i] = params[i];
    };
    if (p < 0 || p >= int(m_EditList.size()))
        return PgmWriteEnd();
    switch (m_PgmCmd) {
    case 1: { // paste, drop
        UpdateWaitMsg(p, Text(207));
        // Keeps the distance of each copied row from the first one: with source 5 and target 20,
        // row 7 goes to row 22.
        const int target = m_PasteTarget + (m_EditList[p] - m_PasteSource);
        // The paste ends early, without an error, when it runs past the last row, would land on
        // its own source and axis, or has no data for the row.
        if (target > StepCount - 1 || (m_PasteSource == m_PasteTarget && m_CopyAxis == m_EditAxis) ||
            p >= m_PasteList.count || !Row(target)) {
            m_ProgressVal = 0;
            m_ReplyCount = 0;
            return ArmStepTimer(&TVX_DeviceKTR_9::PgmWriteEnd);
        }
        TProgData* r = Row(target);
        const TPasteData& d = m_PasteList[p];
        bool x = false, y = false;
        if (m_CopyAxis == 0) {
            take(r, 'X', d.XCmd, d.XParams), x = true;
            if (twoAxis)
                take(r, 'Y', d.YCmd, d.YParams), y = true;
        } else {
            const bool fromX = m_CopyAxis == 1;
            // The axis selected for editing decides where the copy goes, so a copy of X can land
            // in Y. With none selected (0) it stays on the axis it was taken from.
            const char to = m_EditAxis == 2 ? 'Y' : m_EditAxis == 1 ? 'X' : (fromX ? 'X' : 'Y');
            r->PrevCode = to == 'X' ? r->XCmd : r->YCmd;
            take(r, to, fromX ? d.XCmd : d.YCmd, fromX ? d.XParams : d.YParams);
            (to == 'X' ? x : y) = true;
        }
        WriteTransferStep(target, r, x, y);
        break;
    }
    case 2: { // clear
        UpdateWaitMsg(p, Text(210));
        TProgData* r = Row(m_EditList[p]);
        // Rows are cleared as their turn comes, so after a failure the rows not yet reached still
        // hold their steps.
        clear(r, 'X', ParamCount);
        if (twoAxis)
            clear(r, 'Y', ParamCount);
        WriteTransferStep(m_EditList[p], r, true, twoAxis);
        break;
    }
    case 3: { // delete selected
        UpdateWaitMsg(p, Text(205));
        const int i = m_EditList[p];
        TProgData* r = Row(i);
        // An edit axis of 0 means both, but Y is taken only on a two-axis unit.
        const bool x = m_EditAxis == 1 || m_EditAxis == 0,
                   y = m_EditAxis == 2 || (m_EditAxis == 0 && twoAxis);
        if (x)
            clear(r, 'X', 10);
        if (y)
            clear(r, 'Y', 10);
        WriteTransferStep(i, r, x, y);
        break;
    }
    case 5: // download
        UpdateWaitMsg(p, Text(209));
        WriteTransferStep(p, Row(p), true, twoAxis);
        break;
    case FileDownload: // a program file's rows, loaded whole before the first step
        UpdateWaitMsg(p, Text(295));
        WriteTransferStep(p, Row(p), true, twoAxis);
        break;
    case ControllerFileDownload:
        UpdateWaitMsg(p, Text(211));
        WriteTransferStep(p, Row(p), true, twoAxis);
        break;
    case 7:
    case 8: { // insert, delete step
        UpdateWaitMsg(p, Text(m_PgmCmd == 7 ? 283 : 284));
        // Here the progress is the row number itself and the data starts at m_PasteTarget: target
        // 10 and row 12 use entry 2. The transfer must therefore start its progress at the target,
        // or k is negative and it fails.
        const int k = p - m_PasteTarget;
        TProgData* r = Row(p);
        if (k < 0 || k >= m_PasteList.count || !r)
            return FailTransfer(p, 'X', "its data is missing.");
        const TPasteData& d = m_PasteList[k];
        take(r, 'X', d.XCmd, d.XParams);
        if (twoAxis)
            take(r, 'Y', d.YCmd, d.YParams);
        WriteTransferStep(p, r, true, twoAxis);
        break;
    }
    default:
        break;
    }
}

// The regular end of a transfer. Unlike EndOutOfStep it leaves m_PgmOnline and m_PgmModified as
// they are.
void TVX_DeviceKTR_9::PgmWriteEnd() {
    m_StepTimer->stop();
    // Worked out before the command and the list are reset below, since it depends on both.
    const bool quiet = ((m_PgmCmd == 1 || m_PgmCmd == 3) && m_EditList.size() <= 2) || m_PgmCmd == EditMode;
    if (!quiet)
        NotifyCommState(3);
    ResetRetries();
    // A pasted copy stays in the clipboard; the other transfers end it (an edit leaves it alone).
    if ((m_PgmCmd != 1 || m_CutMode || m_DragMove) && m_PgmCmd != EditMode) {
        ClearCopyMarks();
        m_ClipRows.clear();
    }
    m_EditList.clear();
    m_CutMode = 0;
    m_PgmCmd = 0;
    m_DragMove = 0;
    m_ProgressVal = 0;
    m_ReplyCount = 0;
    // A completion that still comes from this transfer no longer matches the number and cannot
    // advance the next one.
    ++m_TransferSerial;
    EndTransferState();
    UpdateWaitMsg(-1, {});
    SetProgramView(m_ProgramTree);
    ShowStepEditor(m_ProgramTree, m_CurStep);
    ShowHeldRefusal();
}

// With the program online the rows are cleared through a transfer, one by one on both sides;
// otherwise they are cleared here at once and nothing is sent.
void TVX_DeviceKTR_9::ClearProgram(bool confirmed, int) {
    if (!confirmed)
        return;
    if (LinkState() != 1)
        m_PgmOnline = 0;
    m_DragMove = 0;
    const bool twoAxis = IsTwoAxis();
    const auto clear = [twoAxis](TProgData* r) {
        r->XCmd = 0;
        for (int i = 0; i < ParamCount; ++i)
            r->XParams[i] = 0;
        if (twoAxis) {
            r->YCmd = 0;
            for (int i = 0; i < ParamCount; ++i)
                r->YParams[i] = 0;
        }
    };
    if (m_PgmOnline) {
        if (m_Running) {
            ShowMessage(Text(352));
            return;
        }
        if (m_PgmCmd != 0) {
            Refuse("TVX_DeviceKTR_9::ClearProgram",
                   "A program transfer is under way: the program was not cleared.");
            return;
        }
        m_EditList.clear();
        for (int i = 0; i < m_ProgDataList.count; ++i)
            m_EditList.push_back(i);
        if (m_EditList.empty())
            return;
        m_ProgressVal = 0;
        m_ReplyCount = 0;
        // Must be set before the first write: WriteStepAxis gives a write the transfer's number
        // only while a command is set, and without it the reply would be ignored and the transfer
        // would stand still.
        m_PgmCmd = 2;
        BeginTransfer();
        NotifyCommState(2);
        ShowWaitMsg(Text(210), Text(66), Text(67), 4, int(m_EditList.size()));
        // Row 0 exists because the list was found not empty. It is cleared and sent here;
        // PgmWriteNext goes on with row 1.
        TProgData* first = Row(0);
        clear(first);
        WriteTransferStep(0, first, true, twoAxis);
        return;
    }
    for (int i = 0; i < m_ProgDataList.count; ++i)
        clear(m_ProgDataList[i]);
    m_PgmModified = 1;
    ShowStepEditor(m_ProgramTree, m_CurStep);
    m_EditList.clear();
    // Only here, where the controller keeps its old program, is the program out of step.
    if (m_PgmModified)
        m_PgmOnline = 0;
}

// ---- download

void TVX_DeviceKTR_9::DownloadProgram() {
    if (RefuseUnsent(123, true))
        return;
    if (m_PgmCmd != 0 || m_SeqRunning) {
        Refuse("TVX_DeviceKTR_9::DownloadProgram", "A program transfer is under way: nothing was sent.");
        return;
    }
    // Only a changed program asks first; declining leaves the flags and the controller untouched.
    if (m_PgmModified && !MsgBoxOkCancel(Text(118), Text(66), Text(67), 1, 0))
        return;
    StartProgramDownload();
}

// Does not check for a transfer under way, so the caller has to. The rows are listed from 0
// without gaps, which lets PgmWriteNext use the progress as the row number.
void TVX_DeviceKTR_9::StartProgramDownload() {
    if (m_ProgDataList.count == 0)
        return;
    m_ProgressVal = 0;
    m_ReplyCount = 0;
    m_PgmCmd = 5;
    BeginTransfer();
    ResetRetries();
    NotifyCommState(2);
    m_EditList.clear();
    for (int i = 0; i < m_ProgDataList.count; ++i)
        m_EditList.push_back(i);
    ShowWaitMsg(Text(209), Text(66), Text(67), 2, int(m_EditList.size()));
    // Both flags are set before the first write. If that write fails at once, EndOutOfStep turns
    // them round, and setting them afterwards would hide the failure.
    m_PgmModified = 0;
    m_PgmOnline = 1; // cleared again when a step cannot be written
    ShowTransferState();
    WriteTransferStep(0, Row(0), true, IsTwoAxis());
    SetProgramView(m_ProgramTree);
}

void TVX_DeviceKTR_9::ShowOperStatus(bool online) {
    QLabel* status = m_Program.lbOperStatus;
    if (!status)
        return;
    status->setText(QString::fromStdString(Text(online ? 292 : 291)));
    QPalette p = status->palette();
    p.setColor(QPalette::WindowText, online ? QColor(Qt::yellow) : QColor(0xC0, 0xC0, 0xC0));
    status->setPalette(p);
}

void TVX_DeviceKTR_9::TransferButtons(bool enabled) {
    for (QWidget* w :
         {static_cast<QWidget*>(m_Program.btnUpload), static_cast<QWidget*>(m_Program.btnDownload)})
        if (w)
            w->setEnabled(enabled);
}

void TVX_DeviceKTR_9::ShowTransferState() {
    TransferButtons(false);
    ShowOperStatus(true);
    // The run buttons are enabled only in run state 5; without a run state they are off.
    const bool run = m_RunState && *m_RunState == 5;
    for (QWidget* w :
         {m_Program.btnRun, m_Program.btnStep, m_Program.btnPause, m_Program.btnStop, m_Program.btnSeqRun})
        if (w)
            w->setEnabled(run);
}

void TVX_DeviceKTR_9::SetOffline() {
    TransferButtons(false);
    ShowOperStatus(false);
    m_PgmOnline = 0;
    // A connect or read-back under way ends here: nothing more can be asked of the controller.
    SeqDropped("the unit went offline");
    UpdateWaitMsg(-1, {});
    RepaintProgram();
}

// Shows the state from the current flags, so the callers settle m_PgmOnline before calling.
void TVX_DeviceKTR_9::EndTransferState() {
    TransferButtons(LinkState() == 1);
    WatchLink(); // the link as it is now, not as the watch saw it last
    ShowProgramState();
}

void TVX_DeviceKTR_9::ShowProgramState() {
    QLabel* status = m_Program.lbOperStatus;
    if (!status)
        return;
    // A mark other than 0 is a text number and takes the place of the online or offline text.
    const int mark = LinkCheck();
    if (mark == 0)
        return ShowOperStatus(m_PgmOnline != 0);
    status->setText(QString::fromStdString(Text(mark)));
    QPalette p = status->palette();
    p.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
    status->setPalette(p);
}
