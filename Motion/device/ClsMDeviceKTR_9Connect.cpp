// The connect and read-back sequences of TVX_DeviceKTR_9: "VER", the parameter registers 72-7F of
// each axis (and "SCI" after them), or the program steps 00-3F of each axis; the decoding of their
// replies into the unit's rows, the model and the program rows.
#include <QComboBox>
#include <QLabel>
#include <QTimer>
#include <QVariant>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "ClsMDeviceKTR_9.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsSpinEdit.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "QVFormat.h"
#include "QVMainThread.h"
#include "QVNumCast.h"

namespace {

// Distance from an X axis row to the Y axis row of the same parameter. The registers 72-7F fill
// the X rows 7 to 52, so the Y rows are 54 to 99; X row 18, for example, has its Y partner at 65.
constexpr int SeqYRowOffset = 47;
constexpr const char* LogSource = "KTR-9A/9B";
// Longer than the timeout handed to SendCommand, so that a completion reporting the timeout has
// time to arrive first. The watchdog then covers requests whose completion does not come.
constexpr int SeqWatchdogMs = 3 * TVX_DeviceKTR_9::ReplyTimeoutMs;

// "0x" and the field, as a signed 32-bit number; an empty field or another character throws.
int32_t HexField(const std::string& text, size_t from, size_t width) {
    // A start beyond the text gives an empty field and so the exception. A field cut off by the
    // end of the text is read with the digits it has.
    const std::string field = from < text.size() ? text.substr(from, width) : std::string();
    if (field.empty())
        throw std::runtime_error("empty hex field at " + std::to_string(from + 1));
    uint32_t v = 0;
    for (const char c : field) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
        if (d < 0)
            throw std::runtime_error("\"" + field + "\" is no hex number");
        v = v * 16 + uint32_t(d);
    }
    // Eight digits fill the 32 bits, so the top digit carries the sign: "FFFFFF9C" becomes -100.
    // Shorter fields come out positive, and callers that need a signed 24-bit value extend the
    // sign themselves.
    return int32_t(v);
}

int32_t DecimalField(const std::string& piece) {
    size_t used = 0;
    long v = 0;
    try {
        v = std::stol(piece, &used);
    } catch (const std::exception&) {
        // stol throws for text without a number and for one beyond long; both are turned into the
        // same refusal as trailing characters below.
        used = 0;
    }
    // The whole piece has to be used up: "9600" passes, "9600x" stops after four characters and is
    // refused.
    if (used == 0 || used != piece.size())
        throw std::runtime_error("\"" + piece + "\" is no whole number");
    return int32_t(v);
}

// The text from position 4 on, trimmed, split at sep (and at CR and LF), empty pieces dropped.
std::vector<std::string> Pieces(const std::string& reply, char sep) {
    std::vector<std::string> out;
    std::string cur;
    const auto flush = [&] {
        size_t a = 0, b = cur.size();
        // The cast keeps bytes above 7F from turning negative and being trimmed as if they were
        // blanks.
        while (a < b && (unsigned char)cur[a] <= ' ')
            ++a;
        while (b > a && (unsigned char)cur[b - 1] <= ' ')
            --b;
        if (b > a)
            out.push_back(cur.substr(a, b - a));
        cur.clear();
    };
    // The three letters of the reply's kind are skipped by count, so "SCI 9600,8" split at the
    // comma gives "9600" and "8".
    for (size_t i = 3; i < reply.size(); ++i) {
        const char c = reply[i];
        if (c == sep || c == '\r' || c == '\n')
            flush();
        else
            cur += c;
    }
    // The last piece has no separator behind it and would be lost without this flush.
    flush();
    return out;
}

} // namespace

// The thread that hands the sequence's requests to the plug-in, one at a time.
struct TVX_DeviceKTR_9::TSeqSender {
    explicit TSeqSender(TVX_DeviceKTR_9* device) : Device(device), Thread([this] { Run(); }) {}
    // Stops and joins the thread, so destruction waits for a SendCommand in progress. A request
    // posted but not yet picked up is dropped, because Run looks at Stop before it takes the text.
    ~TSeqSender() {
        {
            std::lock_guard hold(Lock);
            Stop = true;
        }
        Wake.notify_all();
        Thread.join();
    }
    // There is a single slot, not a queue: a second Post before Run has taken the first replaces
    // it. WorkerStep keeps to this by posting nothing while m_SeqOutstanding is set.
    void Post(std::string text, TIOWriteResult completion) {
        {
            std::lock_guard hold(Lock);
            Text = std::move(text);
            Completion = completion;
            Pending = true;
        }
        Wake.notify_all();
    }
    void Run() {
        for (;;) {
            std::string text;
            TIOWriteResult completion;
            {
                std::unique_lock hold(Lock);
                Wake.wait(hold, [this] { return Stop || Pending; });
                if (Stop)
                    return;
                // The request is moved out under the lock and sent after its release, so a
                // SendCommand that blocks does not hold up Post on the main thread.
                text = std::move(Text);
                completion = Completion;
                Pending = false;
            }
            ++Device->m_SeqSent;
            // A refused request is reported as a miss on the main thread, where the sequence state
            // is changed. The weak pointer to m_Alive turns the report into nothing once the
            // device is gone.
            if (!Device->SendCommand(text, completion, ReplyTimeoutMs))
                PostToMainThread([alive = std::weak_ptr<int>(Device->m_Alive), d = Device] {
                    if (alive.lock())
                        d->SeqMiss("the request was not taken");
                });
        }
    }

    TVX_DeviceKTR_9* Device;
    std::mutex Lock;
    std::condition_variable Wake;
    std::string Text;
    TIOWriteResult Completion;
    bool Pending = false;
    bool Stop = false;
    // Declared last because members are built in order of declaration: the thread starts running
    // Run at once and needs the lock, the condition and the flags to exist by then.
    std::thread Thread;
};

// The deletion is defined here because TSeqSender is a complete type only in this file; its
// destructor joins the sending thread.
void TVX_DeviceKTR_9::TSeqSenderFree::operator()(TSeqSender* sender) const {
    delete sender;
}

// ---- start

void TVX_DeviceKTR_9::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    ClearIOStatus();
    BeginConnect();
}

// Starts the connect at step 0, "VER". The model is not known yet, so the progress limit is that
// of two axes, 1 + 14 + 14 = 29 steps; DecodeReply lowers it to 15 when the version names one
// axis.
void TVX_DeviceKTR_9::BeginConnect() {
    m_ReadMode = 0;
    m_ReadIndex = 0;
    m_ConnectTry = 0;
    m_ParamReadDone = 0;
    m_SeqRunning = true;
    m_Transferring = true;
    NotifyWorkerRun(true);
    m_ProgressMax = 29;
    SetProgress(0);
    ShowWaitMsg(Text(206), Text(66), Text(67), 4, m_ProgressMax);
    NotifyWorkerRun(true);
    WorkerStep();
}

void TVX_DeviceKTR_9::UploadProgram() {
    // A running sequence is not interrupted: both kinds share m_ReadMode, m_ReadIndex and the one
    // outstanding request.
    if (m_SeqRunning || RefuseUnsent(122, true))
        return;
    NotifyCommState(2);
    m_ReadMode = 1;
    m_ReadIndex = 0;
    m_ConnectTry = 0;
    m_ParamReadDone = 0;
    m_SeqRunning = true;
    m_Transferring = true;
    NotifyWorkerRun(true);
    // Index 1 of the model box is the one-axis model, as ApplyModelLayout sets it; without a box
    // two axes are assumed.
    m_ProgressMax = m_ModelBox && m_ModelBox->currentIndex() == 1 ? 63 : 126;
    SetProgress(0);
    ShowWaitMsg(Text(206), Text(66), Text(67), 2, m_ProgressMax);
    ShowTransferState();
    // From its start the program is taken as the controller's; a read-back that fails says otherwise.
    m_PgmOnline = 1;
    // Has to come after m_PgmOnline is set: WorkerStep can fail at once, and SeqFail or SeqDropped
    // then put m_PgmOnline back to 0.
    WorkerStep();
}

// ---- the steps

std::string TVX_DeviceKTR_9::SequenceText() const {
    // The step number alone decides the request, so repeating a step means calling this again with
    // m_ReadIndex unchanged. In a read-back, steps 0 to 63 are X00 to X3F and, with two axes, 64
    // to 127 are Y00 to Y3F.
    const int n = m_ReadIndex;
    const bool twoAxis = IsTwoAxis();
    if (m_ReadMode == 1) {
        if (n >= 0 && n < 64)
            return QVFormat("IXR X%.02X\r", unsigned(n));
        if (twoAxis && n >= 64 && n < 128)
            return QVFormat("IXR Y%.02X\r", unsigned(n - 64));
        return {};
    }
    if (n <= 0)
        return "VER\r";
    // Step 1 gives 1 + 113 = 114, which is register 72, and step 14 gives 127, register 7F. For Y,
    // step 15 gives 15 + 99 = 114 again and step 28 gives 127.
    if (n <= 14)
        return QVFormat("IXR X%.02X\r", unsigned(n + 113));
    if (twoAxis && n <= 28)
        return QVFormat("IXR Y%.02X\r", unsigned(n + 99));
    // Reached at step 15 with one axis or step 29 with two, when the reply to the last register
    // did not set m_ParamReadDone.
    return "SCI\r";
}

// Sends the request of the current step, then returns; the sequence goes on from SeqReply or
// SeqMiss. The caller must have cleared m_SeqOutstanding, or the call does nothing.
void TVX_DeviceKTR_9::WorkerStep() {
    if (!m_SeqRunning || m_SeqOutstanding)
        return;
    if (LinkState() != 1)
        return SeqDropped("the link is down");
    const std::string text = SequenceText();
    if (text.empty()) {
        // A read-back whose last reply was not recognised: nothing is left to send.
        QV_TRACE(2, "TVX_DeviceKTR_9::WorkerStep", "read-back passed its last step : %d", int(m_ReadIndex));
        return SeqFail();
    }
    if (!m_WriteCallback) {
        QV_TRACE(2, "TVX_DeviceKTR_9::WorkerStep", "no text-write operation bound, not sent : %s",
                 text.c_str());
        return SeqFail();
    }
    if (m_ReadMode == 0 && m_ReadIndex <= 0 && m_MsgLog)
        m_MsgLog->SendFmt(2, LogSource, "KTR-9A/B connecting : %s, %d/%d", GetPortName().c_str(),
                          m_ConnectTry, m_RetryMax);
    // The thread is created with the first request and kept for later sequences.
    if (!m_Sender)
        m_Sender.reset(new TSeqSender(this));
    if (!m_SeqWatchdog) {
        m_SeqWatchdog = new QTimer(this);
        m_SeqWatchdog->setSingleShot(true);
        m_SeqWatchdog->setInterval(SeqWatchdogMs);
        connect(m_SeqWatchdog, &QTimer::timeout, this, [this] {
            if (m_SeqOutstanding)
                SeqMiss("no completion came");
        });
    }
    // The flag, the serial, the watchdog and the new sink are in place before Post, since the
    // sending thread may complete the request at any moment after it.
    m_SeqOutstanding = true;
    ++m_SeqSerial;
    m_SeqWatchdog->start();
    // Each request has a sink of its own: a late completion of an earlier one reaches nothing.
    LetGoSink(m_SeqSink);
    m_Sender->Post(text, SinkClosure(m_SeqSink, &TVX_DeviceKTR_9::OnSetWriteResult, m_SeqSerial));
}

// ---- replies

void TVX_DeviceKTR_9::OnSetWriteResult(int result, int, const QVariant& reply) {
    // -1 stands for no serial of its own: the reply is matched to the serial that is current when
    // it reaches the main thread.
    SeqHeard(-1, result, reply);
}

// Turns the plug-in's reply into text and passes it to SeqReply on the main thread. A list carries
// its byte count first and the characters after it, so {3, 86, 69, 82} becomes "VER".
void TVX_DeviceKTR_9::SeqHeard(int serial, int result, const QVariant& reply) {
    const bool isArray = reply.typeId() == QMetaType::QVariantList;
    std::string line;
    int count = -1;
    bool whole = true; // every element of the reply a whole number
    if (isArray) {
        const QVariantList items = reply.toList();
        const auto byte = [&](int i) {
            // An element that is no whole number clears the flag for the entire reply and counts
            // as 0 here, which lets the loop finish before the reply is rejected.
            const std::optional<int64_t> v = VariantWhole(items[i]);
            whole = whole && v;
            return int(v.value_or(0) & 0xFF);
        };
        count = items.isEmpty() ? 0 : byte(0);
        // Bounded by the count and by the list, so a count larger than the elements delivered
        // reads what is there, and elements beyond the count are ignored.
        for (int i = 1; i <= count && i < items.size(); ++i)
            line += char(byte(i));
        if (count == 0)
            line.clear();
    }
    if (!whole) { // a damaged reply counts as none
        QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "a reply element is no whole number : %d", result);
        // Result 0 takes the same way as a missing reply: SeqReply hands it to SeqMiss, which
        // counts a try.
        result = 0;
    }
    PostToMainThread([alive = std::weak_ptr<int>(m_Alive), this, serial, result, isArray, count, line] {
        if (!alive.lock())
            return;
        SeqReply(serial < 0 ? m_SeqSerial : serial, result, isArray, count == 0 ? std::string() : line);
        if (isArray && count == 0)
            QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "write result error : %d", count);
    });
}

// Takes one reply on the main thread and moves the sequence on, repeats the step or ends it.
// m_ReadIndex advances only after DecodeReply has returned, so a reply that fails to convert has
// its step asked again.
void TVX_DeviceKTR_9::SeqReply(int serial, int result, bool isArray, const std::string& line) {
    if (!m_SeqRunning || !m_SeqOutstanding || serial != m_SeqSerial) {
        QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "reply outside the sequence : %d, %s", result,
                 line.c_str());
        return;
    }
    // Cleared before the branches below, because WorkerStep sends nothing while a request is
    // outstanding.
    m_SeqOutstanding = false;
    m_SeqWatchdog->stop();
    if (result <= 0)
        return SeqMiss("no reply came");
    if (!isArray || line.empty()) // not counted either way: the request goes out again
        return WorkerStep();
    try {
        DecodeReply(line);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "reply \"%s\" not decoded : %s", line.c_str(),
                 e.what());
        return SeqMiss("the reply did not convert");
    }
    // A connect whose last register reply was not recognised asked "SCI": its reply ends it.
    if (m_ReadMode == 0 && line.compare(0, 3, "SCI") == 0)
        m_ParamReadDone = 1;
    ++m_ReadIndex;
    QV_TRACE(0, "TVX_DeviceKTR_9::OnSetWriteResult", "GetReadOk => [%s], %d", line.c_str(), int(m_ReadIndex));
    if (m_ReadMode == 0 && m_ProgressMax > 0)
        SetProgress(100.0 * double(m_ReadIndex / m_ProgressMax));
    UpdateWaitMsg(m_ReadIndex, Text(206));
    // Set by DecodeReply at the last register or program step of the last axis, or above for
    // "SCI". The end therefore depends on what the controller answered, not on the number of steps
    // sent.
    if (m_ParamReadDone) {
        m_SeqRunning = false;
        if (m_ReadMode == 1) {
            m_PgmOnline = 1;
            m_PgmModified = 0;
        }
        // ReadEnd runs from the event loop after this call has returned. It resets the state of
        // the sequence, so nothing may rely on m_ReadIndex or m_ReadMode once it has run.
        QTimer::singleShot(1, this, [this] { ReadEnd(); });
        return;
    }
    WorkerStep();
}

// One way out for a request not taken, a silent watchdog, a failed result and a reply that does
// not convert. After the sequence has ended it merely clears the outstanding request.
void TVX_DeviceKTR_9::SeqMiss(const char* why) {
    m_SeqOutstanding = false;
    if (m_SeqWatchdog)
        m_SeqWatchdog->stop();
    if (!m_SeqRunning)
        return;
    QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "step %d missed (%s) : %d/%d", int(m_ReadIndex), why,
             m_ConnectTry, m_RetryMax);
    // The tries are shared by the whole sequence, since a good reply does not reset m_ConnectTry.
    // With m_RetryMax at 3, three misses are sent again, whichever steps they fall on, and the
    // fourth ends the sequence.
    if (m_ConnectTry >= m_RetryMax)
        return SeqFail();
    ++m_ConnectTry;
    WorkerStep();
}

void TVX_DeviceKTR_9::SeqFail() {
    m_SeqRunning = false;
    // ReadEnd tells failure from success by the link state, so this has to be written before
    // ReadEnd runs.
    SetLinkState(-1);
    if (m_MsgLog)
        m_MsgLog->SendFmt(4, "", "KTR-9A/B connect fail! : %s", GetPortName().c_str());
    if (m_ReadMode == 1) {
        // The controller's program is not what the rows hold.
        m_PgmOnline = 0;
        m_PgmModified = 1;
    }
    QTimer::singleShot(1, this, [this] { ReadEnd(); });
}

// Ends the sequence without another try and without the closing message. The serial and the sink
// are renewed even when no sequence runs; the rest is skipped then, so ReadEnd is not run for
// nothing.
void TVX_DeviceKTR_9::SeqDropped(const char* why) {
    const bool running = m_SeqRunning;
    m_SeqRunning = false;
    m_SeqOutstanding = false;
    ++m_SeqSerial; // a completion still to come answers no request
    LetGoSink(m_SeqSink);
    if (m_SeqWatchdog)
        m_SeqWatchdog->stop();
    if (!running)
        return;
    QV_TRACE(2, "TVX_DeviceKTR_9::WorkerStep", "%s ended at step %d : %s", m_ReadMode == 1 ? "read-back" : "connect",
             int(m_ReadIndex), why);
    if (m_ReadMode == 1) {
        m_PgmOnline = 0;
        m_PgmModified = 1;
    }
    ReadEnd(false);
}

// Common end of success, failure and a dropped link. It leaves the counters ready for the next
// sequence and redraws the views; tell decides whether a failed read-back is announced.
void TVX_DeviceKTR_9::ReadEnd(bool tell) {
    // Taken before m_ReadMode goes back to 0 below, because the message near the end still needs
    // to know which sequence ran.
    const bool upload = m_ReadMode == 1;
    const bool failed = LinkState() != 1;
    m_ConnectTry = 0;
    m_ReadIndex = 0;
    m_ParamReadDone = 0;
    m_Transferring = false;
    NotifyWorkerRun(false);
    if (upload) {
        EndTransferState();
        NotifyCommState(3);
        m_ReadMode = 0;
    } else {
        // Empty rows are made only when there are none, so a reconnect keeps a program already in
        // the list. A read-back needs them: DecodeReply skips a step that has no row.
        if (m_ProgDataList.count == 0)
            MakeEmptyRows();
        InitIOSignalNames(); // the status captions of the model, also after a failed connect
    }
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
    SetProgramView(m_ProgramTree);
    if (m_ProgramTree)
        m_ProgramTree->update();
    UpdateWaitMsg(-1, {});
    if (upload && failed && tell)
        ShowMessage("The program could not be read from the controller: the program here is not the "
                    "controller's.");
    ShowHeldRefusal();
}

void TVX_DeviceKTR_9::MakeEmptyRows() {
    if (m_ProgramGrid)
        m_ProgramGrid->Clear();
    for (int i = 0; i < StepCount; ++i)
        m_ProgDataList.Add(new TProgData);
}

// Climbs to the topmost node and, if that is a serial port, returns the part before "=" of the
// entry selected in its row 6. A missing node, list, selection or "=" gives an empty name.
std::string TVX_DeviceKTR_9::GetPortName() const {
    TPinzQV* parent = m_Node && m_Node->Pinz ? m_Node->Pinz->Parent : nullptr;
    while (parent && parent->Parent)
        parent = parent->Parent;
    if (!parent || parent->KindID != RootSerialPort || !parent->PropList || parent->PropList->count <= 6)
        return {};
    TPropValue* row = (*parent->PropList)[6];
    if (!row || !row->List || row->ItemIndex < 0 || row->ItemIndex >= int(row->List->size()))
        return {};
    const std::string& entry = (*row->List)[row->ItemIndex];
    const size_t eq = entry.find('=');
    return eq == std::string::npos ? std::string() : entry.substr(0, eq);
}

void TVX_DeviceKTR_9::SetLinkState(int state) {
    // The cell is shared through a pointer, so it is written atomically for readers on other
    // threads. Relaxed order covers this one value and orders no other data.
    if (m_Node && m_Node->ConnectState)
        __atomic_store_n(const_cast<int32_t*>(m_Node->ConnectState), state, __ATOMIC_RELAXED);
}

void TVX_DeviceKTR_9::SetProgress(double value) {
    // The main window waits for the cell to reach 100; the scripted unit has none of its own.
    if (m_Node && !m_Node->Progress)
        m_Node->Progress = &m_ProgressCell;
    if (m_Node && m_Node->Progress)
        __atomic_store(const_cast<double*>(m_Node->Progress), &value, __ATOMIC_RELAXED);
}

// ---- decoding

namespace {
// A program step's reply (its type at 9, its fields after it) as the step's command code and
// parameters; the end and free types as no command.
void K9DecodeStepReply(const std::string& reply, int32_t& code, TTList<int>& p) {
    const auto low = [&] { return HexField(reply, 13, 4) & 0xFFFF; };
    // These four types are compared as text before the hex conversion. "0R" and "FR" would make
    // HexField throw, and "0F" has its top bit clear and would pass as a positioning step with
    // code 1. The parameters keep their former values.
    const std::string typeText = reply.size() >= 11 ? reply.substr(9, 2) : std::string();
    if (typeText == "0F" || typeText == "FF" || typeText == "0R" || typeText == "FR") {
        code = 0;
        return;
    }
    const int t = HexField(reply, 9, 2) & 0xFF;
    // With the top bit clear the type byte packs the options of a positioning step. For 4B, bit 0
    // gives code 1, bits 1-2 give 1, bits 3-4 give 1, bit 5 gives 0 and bit 6 gives 1.
    if (!(t & 0x80)) {
        const int pos = HexField(reply, 11, 6) & 0xFFFFFF;
        p[1] = (t >> 1) & 3;
        p[2] = (t >> 3) & 3;
        p[3] = (t >> 5) & 1;
        p[4] = (t >> 6) & 1;
        // The position is a 24-bit two's complement number: FFFFFF is 16777215, and less 16777216
        // it is -1.
        p[0] = pos > 0x7FFFFF ? pos - 0x1000000 : pos;
        code = (t & 1) ? 1 : 2;
        return;
    }
    // With the top bit set, the low four bits choose the command. Where fields are read, code is
    // assigned after them, so a field that throws leaves the old code in place.
    switch (t & 0x0F) {
    case 0:
        code = 3;
        break;
    case 1:
        code = 4, p[0] = (t >> 5) & 1, p[1] = (t >> 4) & 1;
        break;
    case 2:
        p[0] = HexField(reply, 11, 2), p[1] = HexField(reply, 15, 2), code = 5;
        break;
    case 3:
        // The digit at 12 is read first: HexField throws when the reply ends before it, so
        // reply[11] exists by the time it is looked at.
        p[0] = HexField(reply, 12, 1), p[1] = reply[11] == '8' ? 1 : 0, code = 6;
        break;
    case 4:
        p[0] = low(), code = 7;
        break;
    case 5:
        p[0] = HexField(reply, 15, 2), code = 8;
        break;
    case 6:
        p[0] = HexField(reply, 11, 2), code = 9;
        break;
    case 7:
        code = 10;
        break;
    case 8:
        p[0] = low(), code = 11;
        break;
    case 15:
        code = 12;
        break;
    default:
        code = 0;
        break;
    }
}

// The parameter registers whose low word (and high word, unless -1) is one X row each.
struct TK9RegisterRows {
    int Index, LowRow, HighRow;
};
// The numbers are X rows; DecodeReply adds SeqYRowOffset for Y. For register 74 with the data
// 00640032, the low word 50 goes to row 19 and the high word 100 to row 20.
constexpr TK9RegisterRows K9WordRegisters[] = {{0x73, 18, -1}, {0x74, 19, 20}, {0x75, 21, 22},
                                               {0x76, 23, 24}, {0x77, 25, 30}, {0x7C, 26, 27},
                                               {0x7D, 28, 34}, {0x7E, 35, -1}, {0x7F, 36, -1}};
} // namespace

// Sorts a reply by its first three letters and stores its values. It throws when a field does not
// convert, which SeqReply counts as a miss; the same step is then asked again and its rows are
// written anew.
void TVX_DeviceKTR_9::DecodeReply(const std::string& reply) {
    const std::string kind = reply.substr(0, 3);
    const auto number = [this](int row, int64_t v) {
        TPropValue* item = NodeRow(row);
        if (!item)
            return;
        // A row with a choice list takes the number as the index of the choice; other rows take it
        // as text, set only when it differs.
        if (item->List && !item->List->empty()) {
            item->ItemIndex = int32_t(v);
        } else if (const std::string text = std::to_string(v); text != item->Value) {
            item->SetValue(text);
        }
    };
    if (kind == "VER") {
        SetLinkState(1);
        if (TPropValue* item = NodeRow(5))
            item->SetValue(reply);
        const std::vector<std::string> pieces = Pieces(reply, '-');
        if (pieces.size() < 3)
            throw std::runtime_error("the version has fewer than three pieces");
        // The third piece tells the model: 1 is the one-axis unit, another whole number the
        // two-axis one.
        const bool oneAxis = DecimalField(pieces[2]) == 1;
        m_ModelName = oneAxis ? "KTR-9A" : "KTR-9B";
        if (TPropValue* item = NodeRow(1))
            item->SetValue(m_ModelName);
        m_ProgressMax = oneAxis ? 15 : 29;
        ApplyModelLayout();
        return;
    }
    if (kind == "SCI") {
        const std::vector<std::string> pieces = Pieces(reply, ',');
        if (pieces.empty())
            throw std::runtime_error("the setting has no piece");
        static const int rates[] = {9600, 19200, 38400, 57600, 115200};
        const int32_t baud = DecimalField(pieces[0]);
        // The row stores the place in the table, so 115200 selects 4. A rate outside the table
        // leaves the selection as it was.
        for (int i = 0; i < 5; ++i)
            if (rates[i] == baud)
                if (TPropValue* item = NodeRow(101))
                    item->ItemIndex = i;
        return;
    }
    // An unknown kind is not an error here: nothing is stored, and SeqReply still goes on to the
    // next step.
    if (kind != "IXR")
        return;
    const bool x = reply.size() > 4 && reply[4] == 'X';
    const int offset = x ? 0 : SeqYRowOffset;
    const int index = HexField(reply, 5, 2);
    // True for replies of the final axis, Y or the X of a one-axis unit. Without it the X
    // registers of a two-axis unit would end the sequence before Y is read.
    const bool last = !x || !IsTwoAxis();
    const auto low = [&] { return HexField(reply, 13, 4) & 0xFFFF; };
    const auto high = [&] { return HexField(reply, 9, 4) & 0xFFFF; };
    // Spreads single bits over consecutive rows: from 11, count 5 and first row 13 put bits 11 to
    // 15 into rows 13 to 17, or 60 to 64 for Y.
    const auto bits = [&](int value, int from, int count, int firstRow) {
        for (int k = 0; k < count; ++k)
            number(firstRow + k + offset, (value >> (from + k)) & 1);
    };
    if (index >= 0 && index <= 0x3F) {
        // Set before the row is looked up and the step decoded, so the read-back ends at step 3F
        // even when the list has no such row.
        if (index == 0x3F && last)
            m_ParamReadDone = 1;
        QV_TRACE(0, "TVX_DeviceKTR_9::OnSetWriteResult", "GetReadOk m_ParaIndex , %d", index);
        TProgData* row = index < m_ProgDataList.count ? m_ProgDataList[index] : nullptr;
        if (!row) {
            QV_TRACE(2, "TVX_DeviceKTR_9::OnSetWriteResult", "no program row %d", index);
            return;
        }
        K9DecodeStepReply(reply, x ? row->XCmd : row->YCmd, x ? row->XParams : row->YParams);
        return;
    }
    switch (index) {
    case 0x72: {
        const int v = low();
        bits(v, 0, 6, 7);
        bits(v, 11, 5, 13);
        bits(v, 8, 3, 37);
        break;
    }
    case 0x78: {
        number(29 + offset, low());
        const int v = high();
        // Bits 0 to 8 of the high word go to rows 40 to 48, bits 10 to 12 to rows 49 to 51. The
        // top three bits form one number from 0 to 7: a high word of 6001 sets row 40 to 1 and row
        // 52 to 3.
        bits(v, 0, 9, 40);
        bits(v, 10, 3, 49);
        number(52 + offset, (v >> 13) & 7);
        break;
    }
    case 0x79:
    case 0x7A:
    case 0x7B:
        // These three registers hold a signed 32-bit number across both words, stored here as raw
        // pulses; PulseScale writes the same rows in units.
        number(31 + (index - 0x79) + offset, HexField(reply, 9, 8));
        break;
    default:
        if (index == 0x7F && last)
            m_ParamReadDone = 1;
        for (const TK9RegisterRows& r : K9WordRegisters)
            if (r.Index == index) {
                number(r.LowRow + offset, low());
                if (r.HighRow >= 0)
                    number(r.HighRow + offset, high());
            }
        break;
    }
}

void TVX_DeviceKTR_9::ApplyModelLayout() {
    const bool twoAxis = IsTwoAxis();
    if (m_ModelBox) {
        // Keeps the box from signalling the index change, so showing the detected model does not
        // act like a choice made by the user.
        const QSignalBlocker quiet(m_ModelBox);
        m_ModelBox->setCurrentIndex(twoAxis ? 0 : 1);
    }
    ApplyModelTexts();
    for (QWidget* w : {static_cast<QWidget*>(m_Panel.lbRotSpd), static_cast<QWidget*>(m_Panel.LMDLabel5)})
        if (w)
            w->setVisible(true);
    for (QWidget* w : {static_cast<QWidget*>(m_Panel.lbRealPos), static_cast<QWidget*>(m_Panel.lbRealSpd),
                       static_cast<QWidget*>(m_Panel.LMDLabel3), static_cast<QWidget*>(m_Panel.LMDLabel4)})
        if (w)
            w->setVisible(twoAxis);
    if (m_ModelBox)
        m_ModelBox->setEnabled(false);
}

// ---- after the connect

bool TVX_DeviceKTR_9::ReadEndParameters() {
    const auto edit = [this](TSpinEdit* e, int row) {
        if (e)
            e->setText(QString::fromStdString(ItemText(row)));
    };
    // The panel's edits start with the X axis values, rows 19 to 21; CheckParameterEdit later
    // changes them together with the axis box.
    edit(m_AccelTime.Edit, 19);
    edit(m_DecelTime.Edit, 20);
    edit(m_StartSpeed.Edit, 21);
    SetItemText(103, "0.72");
    const TPropList* rows = m_Node && m_Node->Pinz ? m_Node->Pinz->PropList : nullptr;
    const bool oneAxis = m_ModelName == "KTR-9A";
    for (int i = 7; rows && i < rows->count; ++i) {
        TPropValue* row = (*rows)[i];
        if (!row)
            continue;
        QV_TRACE(2, "TVX_DeviceKTR_9::ReadEndParameters", "FProp->Count  : %d %s ", rows->count, row->Name);
        row->Enabled = true;
        row->Greyed = false;
        if (!oneAxis)
            row->Visible = true;
        else if (i >= 53 && i <= 99)
            row->Visible = false;
    }
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
    return true;
}

// ---- parameter edits

int64_t TVX_DeviceKTR_9::LeadingWhole(const char* text) {
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool minus = false;
    if (*p == '+' || *p == '-')
        minus = *p++ == '-';
    int64_t v = 0;
    // Reading stops at the first character that is no digit, so "12.5" gives 12 and text without a
    // leading number gives 0. The bound of 2^40 prevents overflow and lies far beyond the ranges
    // checked with it.
    for (; *p >= '0' && *p <= '9' && v < (int64_t(1) << 40); ++p)
        v = v * 10 + (*p - '0');
    return minus ? -v : v;
}

// Answers 1 to let the edit go ahead and 0 to refuse it; kinds other than 0 pass unchecked.
int TVX_DeviceKTR_9::OnParameterCommResult(int paramIndex, int kind) {
    if (kind != 0)
        return 1;
    try {
        return CheckParameterEdit(paramIndex);
    } catch (const std::exception& e) {
        // Called from the plug-in: nothing escapes, the edit is refused.
        Refuse("TVX_DeviceKTR_9::OnParameterCommResult",
               std::string("The parameter could not be checked (") + e.what() + "): it was not written.");
        return 0;
    }
}

int TVX_DeviceKTR_9::CheckParameterEdit(int param) {
    const int row = param + 5;
    // Folds the Y parameters onto the X ones so that one set of limits serves both: parameter 49,
    // row 54, becomes 2, which is row 7.
    const int local = param >= 49 ? param - 47 : param; // the X number of the same key
    const bool yAxis = param >= 49 && param <= 94;
    const std::string value = ItemText(row);
    const auto whole = [&](int64_t min, int64_t max) {
        const int64_t v = LeadingWhole(value.c_str());
        if (v < min || v > max) {
            m_LastRefusal =
                QVFormat("%s is outside %lld to %lld.", value.c_str(), (long long)min, (long long)max);
            QV_TRACE(2, "TVX_DeviceKTR_9::OnParameterCommResult", "row %d refused : %s", row,
                     m_LastRefusal.c_str());
            return false;
        }
        return true;
    };
    int32_t pulses = 0;
    if (param == 96) {
        const bool ok = MsgBoxOkCancel(Text(278), Text(66), Text(67), 1, 0);
        return ok ? 1 : 0;
    }
    if (param <= 94) {
        if (local == 13 && !whole(1, 500))
            return 0;
        if (((local >= 14 && local <= 20) || local == 24 || local == 25) && !whole(1, 8000))
            return 0;
        if (((local >= 21 && local <= 23) || local == 29) && !whole(1, 65535))
            return 0;
        if (local >= 26 && local <= 28) {
            // The scale is units per pulse, so dividing the entered position by it gives pulses. A
            // scale of 0 would make the quotient useless, hence the refusal first.
            const double ratio = yAxis ? m_Scale_Y : m_Scale_X;
            if (ratio == 0 || !std::isfinite(ratio)) {
                Refuse("TVX_DeviceKTR_9::OnParameterCommResult",
                       "The pulse scale of the axis is not known yet: the position was not written.");
                return 0;
            }
            const std::optional<double> v = ParseReal(value);
            if (!v) {
                Refuse("TVX_DeviceKTR_9::OnParameterCommResult",
                       "The position \"" + value + "\" is no number: it was not written.");
                return 0;
            }
            // Rounds to 15 digits before truncating: 0.3 / 0.1 is 2.9999999999999996 in doubles
            // and would be cut to 2, but becomes 3 this way.
            const double p = std::strtod(QVFormat("%.15g", *v / ratio).c_str(), nullptr);
            const double t = std::trunc(p);
            if (!std::isfinite(t) || t < PositionMin || t > PositionMax) {
                m_LastRefusal = "The position " + value + " is outside the 24-bit pulse range.";
                return 0;
            }
            pulses = int32_t(t);
        }
        if (local == 30 || local == 31) {
            if (!whole(1, 65535))
                return 0;
            if (!MsgBoxOkCancel(Text(185), Text(66), Text(67), 1, 0))
                return 0;
            // Runs last, after the range check and the user's consent, because it changes the
            // scale and sends a command. It reads the new number from the row itself.
            if (!PulseScale(yAxis ? 1 : 0))
                return 0;
        }
    }
    if (param >= 95)
        return 1;
    const char axis = yAxis ? 'Y' : 'X';
    TSpinEdit* edits[3] = {m_AccelTime.Edit, m_DecelTime.Edit, m_StartSpeed.Edit};
    if (local >= 14 && local <= 16) {
        if (TSpinEdit* e = edits[local - 14])
            e->setText(QString::fromStdString(value));
        if (m_AxisBox)
            m_AxisBox->setCurrentIndex(yAxis ? 1 : 0);
    }
    if (local >= 26 && local <= 28) {
        // The members keep the position in pulses, so PulseScale can write it out again when the
        // scale changes.
        int32_t* members[2][3] = {{&m_HomeSearchOffset_X, &m_SoftLmtPlus_X, &m_SoftLmtMinus_X},
                                  {&m_HomeSearchOffset_Y, &m_SoftLmtPlus_Y, &m_SoftLmtMinus_Y}};
        *members[yAxis ? 1 : 0][local - 26] = pulses;
        // A negative position is sent as its 32-bit two's complement: -100 goes out as FFFFFF9C,
        // while 100 goes out as 0064.
        SendCommand(QVFormat("IXS %c%.02X,%.04X\r", axis, 0x79 + (local - 26), unsigned(pulses)), {}, 0);
        QV_TRACE(2, "TVX_DeviceKTR_9::OnParameterCommResult", "position row %d : %d pulses, %f", row, pulses,
                 yAxis ? m_digit_Y : m_digit_X);
    }
    SendCommand(QVFormat("SET %c\r", axis), {}, 0);
    return 1;
}

// Recomputes an axis's scale from rows 35 and 36 and rewrites its three positions. The checks come
// before the first assignment, so a refusal leaves the old scale and texts intact. Another axis
// number merely refreshes the program view.
bool TVX_DeviceKTR_9::PulseScale(int axis) {
    if (axis != 0 && axis != 1) {
        SetProgramView(m_ProgramTree);
        return true;
    }
    const int offset = axis == 0 ? 0 : SeqYRowOffset;
    const std::string nText = ItemText(35 + offset), dText = ItemText(36 + offset);
    const std::optional<double> n = ParseReal(nText), d = ParseReal(dText);
    if (!n || !d || *n == 0 || *d == 0 || !std::isfinite(*n) || !std::isfinite(*d)) {
        Refuse("TVX_DeviceKTR_9::PulseScale",
               "The pulse scale " + nText + " / " + dText + " has a 0 or no number: the old scale is kept.");
        return false;
    }
    // Pulses per unit beyond a whole 64-bit number (or a quotient that leaves the doubles) make no scale.
    if (!TruncTo<int64_t>(*n / *d) || *d / *n == 0 || !std::isfinite(*d / *n)) {
        Refuse("TVX_DeviceKTR_9::PulseScale",
               "The pulse scale " + nText + " / " + dText + " is out of range: the old scale is kept.");
        return false;
    }
    double& unitPerPulse = axis == 0 ? m_Scale_X : m_Scale_Y;
    double& digit = axis == 0 ? m_digit_X : m_digit_Y;
    // With 1000 in row 35 and 5 in row 36, one pulse is 0.005 units and one unit is 200 pulses.
    unitPerPulse = *d / *n;
    digit = *n / *d;
    if (axis == 0)
        QV_TRACE(2, "TVX_DeviceKTR_9::PulseScale", "m_digit_X  : %f %f %f", digit, *d, *n);
    const int decimals = DigitCount(TruncOr<int64_t>(digit, 0)) - 1;
    const int32_t members[3] = {axis == 0 ? m_HomeSearchOffset_X : m_HomeSearchOffset_Y,
                                axis == 0 ? m_SoftLmtPlus_X : m_SoftLmtPlus_Y,
                                axis == 0 ? m_SoftLmtMinus_X : m_SoftLmtMinus_Y};
    const int ioBase = axis == 0 ? 25 : 71;
    for (int k = 0; k < 3; ++k) {
        // The pulses stay fixed and the text follows the scale: 1000 pulses at 0.005 read 5. The
        // limits passed on below are the 24-bit pulse range in the same units.
        const std::string text = GeneralText(members[k] * unitPerPulse);
        if (text != ItemText(31 + offset + k))
            SetItemText(31 + offset + k, text);
        if (m_SetIORange)
            m_SetIORange(ioBase + k, decimals, "", PositionMax * unitPerPulse, PositionMin * unitPerPulse);
    }
    SendCommand(axis == 0 ? "SET X\r" : "SET Y\r", {}, 0);
    SetProgramView(m_ProgramTree);
    if (m_ProgramGrid)
        m_ProgramGrid->Repaint();
    return true;
}
