/*
 * Moves a drive's program between its registers and the step records in FSteps, one request at a
 * time. An answer, or the watchdog, ends each request. The next move is then queued through After,
 * and OnReadEnd or OnTransferEnd closes the chain. Single steps are written from their records,
 * while clear, open, insert and delete-step write 80-byte blocks. Progress is kept partly here
 * (m_TransferPos, m_EditNodes, m_TransferMode) and partly in the device (m_Transferring,
 * m_TransferIndex, m_EditSelectedOnly), so a new transfer may begin only while Running() is false.
 */
#include "ClsProgramTransfer.h"

#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <set>

#include "ClsDriveBase.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "QVIOList.h"

namespace {

// The engines alive: a completion the unit delivers after its engine went is dropped.
std::set<const void*>& LiveTransfers() {
    static std::set<const void*> live;
    return live;
}

using TReadAnswer = TMBReadAnswer;
using TReadNext = TMBReadNext;
using TReadCall = TMBReadEvent;

// The 80 bytes of a cleared block.
const std::array<uint8_t, 80>& EmptyBlock() {
    // The same 0xFF fill that m_BlockImage starts with, so a cleared block equals an image block
    // into which no step was encoded.
    static const std::array<uint8_t, 80> empty = [] {
        std::array<uint8_t, 80> e;
        e.fill(0xFF);
        return e;
    }();
    return empty;
}

// Two hex digits and a blank per byte, for example 0x0A 0xFF gives "0A FF " with the trailing
// blank. Null data gives an empty text whatever the length says.
std::string HexBytes(const uint8_t* data, int length) {
    std::string text;
    char two[4];
    for (int i = 0; data && i < length; ++i) {
        std::snprintf(two, sizeof two, "%02X ", data[i]);
        text += two;
    }
    return text;
}

} // namespace

TProgramTransfer::TProgramTransfer(TDriveBase& device, const TTransferStyle& style)
    : QObject(&device), FDevice(device), FStyle(style) {
    // One repeat counter for each write id. Step writes use the step number as id, block writes
    // use ClearIdBase or ImageIdBase plus the block number, so the list must reach past the
    // highest base by Blocks entries.
    m_RetryList.assign(size_t(std::max({int(ImageIds), FStyle.ImageIdBase, FStyle.ClearIdBase}) + Blocks), 0);
    LiveTransfers().insert(this);
    m_BlockImage.fill(0xFF);
    FWatchdog = new QTimer(this);
    FWatchdog->setSingleShot(true);
    connect(FWatchdog, &QTimer::timeout, this, [this] { OnWatchdog(); });
    // A step timer of the engine's own: the connection's end stops the device's, and a chain armed
    // on it would never end.
    FStepTimer = new QTimer(this);
    FStepTimer->setSingleShot(true);
    FStepTimer->setInterval(1);
    // FNext is emptied before the handler runs, so the handler can queue its successor and
    // Running() no longer counts the move just taken.
    connect(FStepTimer, &QTimer::timeout, this, [this] {
        if (auto next = std::exchange(FNext, nullptr))
            (this->*next)();
    });
}

TProgramTransfer::~TProgramTransfer() {
    LiveTransfers().erase(this);
}

// The queued handler counts as running too: m_Transferring is already false while OnReadEnd or
// OnTransferEnd waits for the timer, and a transfer begun in that gap would be torn down by the
// old one's end.
bool TProgramTransfer::Running() const {
    return FDevice.m_Transferring || FReading || FNext != nullptr;
}

// Holds a single handler, so a second call replaces the first; Cancel relies on this to turn a
// waiting OnTransferNext into the end. Going through the timer also keeps an answer delivered
// inside the request call from nesting the chain ever deeper.
void TProgramTransfer::After(void (TProgramTransfer::*handler)()) {
    FNext = handler;
    FStepTimer->start();
}

void TProgramTransfer::CreateSteps() {
    ClearSteps();
    for (int i = 0; i < Steps; ++i)
        FSteps.push_back(std::make_unique<TProgData>());
}

// OnStepsFreed runs while the records still exist, so whoever holds a pointer from Step can let go
// of it before it dangles.
void TProgramTransfer::ClearSteps() {
    if (OnStepsFreed)
        OnStepsFreed();
    FSteps.clear();
}

// Resets the records in place, so pointers to them stay valid, unlike after CreateSteps. During a
// transfer m_EditNodes is kept, because its size tells OnProgWriteResult when the chain is
// finished.
void TProgramTransfer::EmptySteps() {
    if (FSteps.empty())
        CreateSteps();
    for (const std::unique_ptr<TProgData>& step : FSteps)
        *step = TProgData{};
    m_PasteList.clear();
    if (!Running())
        m_EditNodes.clear();
}

// Not a pure conversion: a command the format does not know is set to 0 in the caller's record as
// well.
TStepImage TProgramTransfer::Image(TProgData& step) const {
    TStepImage image;
    image.fill(0xFF);
    if (!EncodeStep(step.Command, step.Value, image.data()))
        step.Command = 0;
    return image;
}

// A format supplied by the style replaces the built-in encoding entirely; VariantA matters only
// without one. DecodeStep makes the same choice, so both directions stay matched.
bool TProgramTransfer::EncodeStep(int32_t command, const std::array<int32_t, 12>& values,
                                  uint8_t* image) const {
    if (FStyle.Format)
        return FStyle.Format->Encode(command, values, image);
    TStepImage bytes;
    const bool known = EncodeStepImage(command, values, bytes, FStyle.VariantA);
    std::copy(bytes.begin(), bytes.end(), image);
    return known;
}

void TProgramTransfer::DecodeStep(const uint8_t* image, TProgData& step) const {
    if (FStyle.Format)
        FStyle.Format->Decode(image, step);
    else
        DecodeStepImage(image, step, FStyle.VariantA);
}

// ---- reading

void TProgramTransfer::ReadProgram() {
    if (Running())
        return;
    FDevice.m_Transferring = true;
    FDevice.m_TransferIndex = 0;
    // The count is for the whole read, not for one block: a good answer does not reset it.
    if (!FStyle.VariantA)
        m_ErrCnt = 0;
    FReading = true;
    FReadFailed = false;
    if (OnRunning)
        OnRunning(true);
    CreateSteps();
    if (OnEnded)
        OnEnded(); // the views forget the freed records
    FDevice.m_Transferring = true;
    // If the read ends within this call, its OnReadEnd still waits for the timer, so the wait box
    // below is opened before it is taken down.
    ReadBlock();
    ShowWaitMsg(FDevice.Text(318) + std::to_string(FDevice.m_UnitAddress) + FDevice.Text(FStyle.ReadText),
                FDevice.Text(66), FDevice.Text(67), 2, Steps);
}

void TProgramTransfer::ReadBlock() {
    if (!FDevice.m_OnRead) {
        // Nothing can be read: the read ends at once, reported as failed.
        FReading = false;
        FDevice.m_Transferring = false;
        FReadFailed = true;
        After(&TProgramTransfer::OnReadEnd);
        return;
    }
    const TReadCall read = FDevice.m_OnRead;
    // The callback carries only a bare pointer, which is looked up among the live engines before
    // it is cast and used.
    const TReadAnswer answer{[](void* self, int32_t length, const uint8_t* data, int32_t) {
                                 if (LiveTransfers().count(self))
                                     static_cast<TProgramTransfer*>(self)->OnProgReadOk(length, data);
                             },
                             this};
    const TReadAnswer failure{[](void* self, int32_t length, const uint8_t* data, int32_t) {
                                  if (LiveTransfers().count(self))
                                      static_cast<TProgramTransfer*>(self)->GetReadFail(length, data);
                              },
                              this};
    FInFlight = true;
    FWatchdog->start(2 * TimeoutMs);
    // A register holds two bytes. With 20-byte steps, for example, a step takes 10 registers and
    // step 8 starts 80 registers after FirstRegister.
    const int registers = StepBytes() / 2;
    read(3, FirstRegister + FDevice.m_TransferIndex * registers, ReadSteps * registers, TReadNext{}, answer,
         failure);
}

// Takes one block of ReadSteps steps, then asks for the next or ends the read. An answer that
// comes after the watchdog or a failure has closed the request is dropped through FInFlight.
void TProgramTransfer::OnProgReadOk(int length, const uint8_t* data) {
    if (!FReading || !FInFlight)
        return;
    FInFlight = false;
    FWatchdog->stop();
    // Only whole images are taken; a short answer is a failed read.
    const int whole = data ? std::clamp(length / StepBytes(), 0, ReadSteps) : 0;
    for (int i = 0; i < whole; ++i)
        if (TProgData* step = Step(FDevice.m_TransferIndex + i))
            DecodeStep(data + StepBytes() * i, *step);
    // m_TransferIndex has not moved yet, so a repeat asks for the same block again and overwrites
    // the steps just decoded.
    if (whole < ReadSteps) {
        GetReadFail(length, data);
        return;
    }
    FDevice.m_TransferIndex += ReadSteps;
    if (FDevice.m_TransferIndex < Steps) {
        UpdateWaitMsg(FDevice.m_TransferIndex, FDevice.Text(318) + std::to_string(FDevice.m_UnitAddress) +
                                                   FDevice.Text(FStyle.ReadText));
        ReadBlock();
        return;
    }
    FReading = false;
    FDevice.m_Transferring = false;
    m_TransferPos = 0;
    After(&TProgramTransfer::OnReadEnd);
}

// Repeats the current block until the read's allowance is used up. With a limit of 3, the first
// three failures repeat and the fourth ends the read. The A variant ends at the first failure.
void TProgramTransfer::GetReadFail(int length, const uint8_t* data) {
    if (!FReading)
        return;
    FInFlight = false;
    FWatchdog->stop();
    const std::string bytes = HexBytes(data, length);
    if (FStyle.VariantA || m_ErrCnt >= ReadRetries()) {
        if (FStyle.VariantA)
            QV_TRACE(2, "TProgramTransfer::GetReadFail", "GetReadFail => [Count : %d], [Buff : %s]", length,
                     bytes.c_str());
        m_ErrCnt = 0;
        FReading = false;
        FDevice.m_Transferring = false;
        FReadFailed = true;
        After(&TProgramTransfer::OnReadEnd);
        return;
    }
    if (FDevice.m_MsgLog)
        FDevice.m_MsgLog->SendFmt(4, FDevice.ClassName(), FStyle.ReadFailSource, bytes.c_str());
    m_ErrCnt += 1;
    QV_TRACE(2, "TProgramTransfer::GetReadFail", "m_ErrCnt => [Count : %d]", m_ErrCnt);
    ReadBlock();
}

void TProgramTransfer::OnReadEnd() {
    FStepTimer->stop();
    UpdateWaitMsg(-1, "");
    if (OnEnded)
        OnEnded();
    if (OnRunning)
        OnRunning(false);
    // Taken and reset before OnReadDone, so a read started from that callback does not inherit
    // this one's failure.
    const bool failed = std::exchange(FReadFailed, false);
    if (OnReadDone)
        OnReadDone(!failed);
    if (!failed)
        return;
    const int reached = std::min(FDevice.m_TransferIndex, int(Steps));
    m_LastFailure = "Unit " + std::to_string(FDevice.m_UnitAddress) +
                    ": the program could not be read from step " + std::to_string(reached) +
                    " on; those steps are shown empty.";
    QV_TRACE(3, "TProgramTransfer::OnReadEnd", "%s", m_LastFailure.c_str());
    ShowMsgBox(m_LastFailure, FDevice.Text(66).empty() ? "OK" : FDevice.Text(66));
}

// ---- writing

int TProgramTransfer::ModeText(int mode) const {
    switch (mode) {
    case tmPaste:
    case tmStep:
        return FStyle.PasteText;
    case tmClear:
        return FStyle.ClearText;
    case tmDelete:
        return FStyle.DeleteText;
    case tmOpen:
        return FStyle.OpenText;
    case tmInsert:
        return FStyle.InsertText;
    default:
        return FStyle.DeleteStepText;
    }
}

void TProgramTransfer::ShowProgress(int position, int text, bool cancel) {
    UpdateWaitMsg(position, FDevice.Text(text));
    if (cancel)
        SetMsgButtonHandlers([this] { Cancel(); }, {});
}

// Common start of the write transfers: refuses while anything runs, otherwise sets the work list,
// the flags and the wait box. It sends nothing; the caller issues the first write, and the answers
// drive the rest.
bool TProgramTransfer::Begin(int mode, std::vector<int> nodes, int text, int layout) {
    if (Running())
        return false;
    FDevice.m_Transferring = true;
    m_TransferPos = 0;
    m_TransferMode = mode;
    m_EditNodes = std::move(nodes);
    FCancelled = FFailed = false;
    // Block transfers, and pastes or deletes of three rows or more, report state 2 here and state
    // 3 in OnTransferEnd; FPolling remembers that the second call is due. The comparison with
    // tmOpen depends on the order of the mode values.
    FPolling = mode == tmClear || mode >= tmOpen ||
               ((mode == tmPaste || mode == tmDelete) && m_EditNodes.size() >= 3);
    if (FPolling)
        FDevice.NotifyCommState(2);
    if (OnRunning)
        OnRunning(true);
    const int scale = mode == tmClear || mode >= tmOpen ? Blocks : int(m_EditNodes.size());
    ShowWaitMsg(FDevice.Text(text), FDevice.Text(66), FDevice.Text(67), layout, scale);
    // Insert and delete-step get no cancel handler. Stopped halfway, the front blocks would be
    // shifted and the rest not, losing steps at the seam on an insert and doubling them on a
    // delete.
    if (mode != tmStep && mode != tmInsert && mode != tmDeleteStep)
        SetMsgButtonHandlers([this] { Cancel(); }, {});
    return true;
}

// The work list holds this one step, so its first good answer already ends the transfer.
bool TProgramTransfer::WriteEditedStep(int n) {
    TProgData* step = Step(n);
    if (!step || !Begin(tmStep, {n}, FStyle.PasteText, 4))
        return false;
    FDevice.m_EditSelectedOnly = false;
    WriteStep(n, *step);
    return true;
}

// The work list holds block numbers here, not steps. Block 0 is sent at once and OnTransferNext
// sends the others; the records are emptied only in OnTransferEnd, for the blocks that were
// answered.
bool TProgramTransfer::ClearProgram() {
    std::vector<int> nodes(Blocks);
    for (int b = 0; b < Blocks; ++b)
        nodes[size_t(b)] = b;
    if (!Begin(tmClear, std::move(nodes), FStyle.ClearText, 5))
        return false;
    FDevice.m_EditSelectedOnly = false;
    WriteBytes(FirstRegister, EmptyBlock().data(), 80, FStyle.ClearIdBase);
    return true;
}

bool TProgramTransfer::DeleteSteps(const std::vector<int>& steps) {
    if (steps.empty() || !Step(steps.front()) || !Begin(tmDelete, steps, FStyle.DeleteText, 5))
        return false;
    TProgData& first = *Step(steps.front());
    first.Command = 0;
    first.Value.fill(0);
    WriteStep(steps.front(), first);
    return true;
}

// Fills the clipboard without writing to the drive. m_PasteList and m_EditNodes grow together, so
// entry i of one belongs to entry i of the other, and rows without a record are skipped in both.
// m_EditSelectedOnly remembers a cut until the paste.
bool TProgramTransfer::CopyRows(const std::vector<int>& rows, bool cut) {
    if (Running())
        return false;
    for (auto& step : FSteps)
        step->Marked = 0;
    m_EditNodes.clear();
    m_PasteList.clear();
    for (int n : rows)
        if (TProgData* step = Step(n)) {
            m_PasteList.push_back({step->Command, step->Value});
            m_EditNodes.push_back(n);
            step->Marked = 1;
        }
    FDevice.m_EditSelectedOnly = cut;
    return true;
}

// Keeps the gaps between the copied rows: each lands as far from the target as it was from the
// first copied row. Rows 5 and 7 pasted at 10 go to 10 and 12.
TProgramTransfer::TPasteResult TProgramTransfer::PasteAt(int target) {
    if (Running() || !Step(target) || m_EditNodes.empty() || m_PasteList.size() < m_EditNodes.size())
        return prNothing;
    const bool cut = FDevice.m_EditSelectedOnly;
    m_PasteTarget = target;
    m_PasteSource = m_EditNodes.front();
    if (m_PasteSource == m_PasteTarget) {
        // An empty paste: the end forgets the clipboard.
        FDevice.m_EditSelectedOnly = false;
        // With tmPaste the end would keep a copy's clipboard; tmStep makes it drop the marks and
        // the rows.
        m_TransferMode = tmStep;
        m_TransferPos = 0;
        After(&TProgramTransfer::OnTransferEnd);
        return prEmpty;
    }
    if (cut) {
        const int last = *std::max_element(m_EditNodes.begin(), m_EditNodes.end());
        // A cut must fit whole, since its source rows are emptied. Rows 3 to 5 cut to 254 would
        // reach 254 + 5 - 3 = 256 and are refused, while a copy is let through and stops at the
        // last step.
        if (target + last - m_PasteSource >= StepCount())
            return prCutDoesNotFit;
    }
    const std::vector<int> nodes = m_EditNodes;
    if (!Begin(tmPaste, nodes, FStyle.PasteText, cut ? 6 : 5))
        return prNothing;
    FDevice.m_EditSelectedOnly = cut;
    // The values are already in m_PasteList, so the records can be emptied now. ClearPending marks
    // the rows whose emptying the drive has yet to confirm.
    if (cut)
        for (int n : m_EditNodes) {
            TProgData& step = *Step(n);
            step.ClearPending = 1;
            step.Command = 0;
            step.Value.fill(0);
        }
    OnTransferNext();
    if (OnEnded)
        OnEnded();
    return prStarted;
}

// Builds the whole program as it will be after the shift and writes all its blocks. Inserting 2
// steps at 10 gives 10 + 2 + 246 = 258 records, of which the last two fall off the end. Deleting 2
// at 10 gives 10 + 244 = 254, and the last two steps become empty.
bool TProgramTransfer::ShiftSteps(int mode, int s, int k) {
    if (Running() || (mode != tmInsert && mode != tmDeleteStep))
        return false;
    FDevice.m_EditSelectedOnly = false;
    m_PasteList.clear();
    const int n = StepCount();
    if (!Step(s) || k <= 0)
        return false;
    k = std::min(k, n - s);
    // The work list: the steps behind the edit point, insert's empty steps ahead of them.
    if (mode == tmInsert)
        m_PasteList.resize(size_t(k));
    for (int i = mode == tmInsert ? s : s + k; i < n; ++i)
        m_PasteList.push_back({Step(i)->Command, Step(i)->Value});
    std::vector<TPasteData> records;
    for (int i = 0; i < s; ++i)
        records.push_back({Step(i)->Command, Step(i)->Value});
    records.insert(records.end(), m_PasteList.begin(), m_PasteList.end());
    EncodeImage(records);
    return WriteImage(mode, 4);
}

bool TProgramTransfer::DownloadProgram(const std::vector<TPasteData>& program) {
    if (Running() || StepCount() == 0)
        return false;
    // m_BlockImage is also the source of a running block transfer and its repeats, so it may be
    // rebuilt only after the Running() check above.
    EncodeImage(program);
    FDevice.m_EditSelectedOnly = false;
    return WriteImage(tmOpen, 1);
}

// Steps past the end of the records, those with command 0 and those the format does not know stay
// at 0xFF. Records beyond the last step are ignored.
void TProgramTransfer::EncodeImage(const std::vector<TPasteData>& records) {
    m_BlockImage.fill(0xFF);
    const int bytes = StepBytes();
    for (int i = 0; i < Steps && size_t(i) < records.size(); ++i) {
        TStepImage image; // the largest step image of the formats
        const TPasteData& r = records[size_t(i)];
        if (r.Command != 0 && EncodeStep(r.Command, r.Value, image.data()))
            std::copy(image.begin(), image.begin() + bytes, m_BlockImage.begin() + bytes * i);
    }
}

bool TProgramTransfer::WriteImage(int mode, int layout) {
    std::vector<int> nodes(Blocks);
    for (int b = 0; b < Blocks; ++b)
        nodes[size_t(b)] = b;
    FDevice.m_TransferIndex = 0;
    if (!Begin(mode, std::move(nodes), ModeText(mode), layout))
        return false;
    WriteBytes(FirstRegister, m_BlockImage.data(), 80, FStyle.ImageIdBase);
    // Counts the blocks sent, whereas m_TransferPos counts those answered. OnTransferEnd uses it
    // to decide how much of the image goes into the records.
    FDevice.m_TransferIndex += 1;
    if (OnEnded)
        OnEnded();
    return true;
}

// Reads cannot be cancelled. A write on its way is left to finish, and OnProgWriteResult or the
// watchdog then ends the transfer.
void TProgramTransfer::Cancel() {
    if (!FDevice.m_Transferring || FReading)
        return;
    if (FInFlight) {
        // The request on its way is counted when it is answered, so the records match the drive.
        FCancelled = true;
        return;
    }
    FDevice.m_Transferring = false;
    After(&TProgramTransfer::OnTransferEnd);
}

void TProgramTransfer::WriteStep(int n, TProgData& step) {
    FDevice.m_Transferring = true;
    const TStepImage image = Image(step);
    // The image is a local buffer that is gone when this method returns, so the write function
    // cannot keep the pointer for later use.
    WriteBytes(FirstRegister + StepBytes() / 2 * n, image.data(), StepBytes(), n);
}

void TProgramTransfer::WriteBytes(int address, const uint8_t* data, int length, int id) {
    if (!FDevice.m_WriteFunc) {
        Fail("no register write");
        return;
    }
    const TMBWriteResult done{[](void* self, int length, int id, const QVariant& answer) {
                                  if (LiveTransfers().count(self))
                                      static_cast<TProgramTransfer*>(self)->OnProgWriteResult(length, id,
                                                                                              answer);
                              },
                              this};
    FInFlight = true;
    // Twice the timeout handed to the write, so the watchdog steps in only when neither success
    // nor failure was reported.
    FWatchdog->start(2 * TimeoutMs);
    FDevice.m_WriteFunc(FDevice.m_UnitAddress, address, 2, length, data, done, 1, id, TimeoutMs);
}

// A positive length means the write succeeded; anything else is a failure and repeats the same id.
// The guard drops answers that arrive after the watchdog closed the request or the connection
// ended the transfer.
void TProgramTransfer::OnProgWriteResult(int length, int id, const QVariant&) {
    if (!FDevice.m_Transferring || FReading || !FInFlight)
        return;
    // The A variant ignores an answer of no listed write; the watchdog still watches the chain.
    if (length > 0 && FStyle.VariantA && m_EditNodes.empty())
        return;
    FInFlight = false;
    FWatchdog->stop();
    if (length > 0) {
        if (FDevice.m_EditSelectedOnly && id < Steps && Step(id) && Step(id)->ClearPending) {
            // The clearing write of a cut's source step does not count.
            Step(id)->ClearPending = 0;
            After(m_TransferPos >= int(m_EditNodes.size()) ? &TProgramTransfer::OnTransferEnd
                                                           : &TProgramTransfer::OnTransferNext);
            return;
        }
        m_TransferPos += 1;
        if (FCancelled || m_TransferPos >= int(m_EditNodes.size())) {
            FDevice.m_Transferring = false;
            After(&TProgramTransfer::OnTransferEnd);
        } else {
            After(&TProgramTransfer::OnTransferNext);
        }
        return;
    }
    // A failure after Cancel is not repeated, and the transfer ends without a failure message.
    if (id < 0 || id >= int(m_RetryList.size()) || FCancelled) {
        FDevice.m_Transferring = false;
        After(&TProgramTransfer::OnTransferEnd);
        return;
    }
    const int imageIds = FStyle.ImageIdBase, clearIds = FStyle.ClearIdBase;
    // With a limit of 3 the first write and three repeats are made, which is why the message says
    // one attempt more than the limit. The counters are zeroed only in OnTransferEnd.
    if (m_RetryList[size_t(id)] >= WriteRetries()) {
        const std::string what = id >= imageIds   ? "block " + std::to_string(id - imageIds)
                                 : id >= clearIds ? "block " + std::to_string(id - clearIds)
                                                  : "step " + std::to_string(id);
        Fail(what + " was not written after " + std::to_string(WriteRetries() + 1) + " attempts");
        return;
    }
    // Counted before the repeat: a unit may report the repeat's failure before it returns.
    m_RetryList[size_t(id)] += 1;
    // The id alone tells what to send again. Image ids are tested first, then clear ids, and what
    // remains is a step number, so the bases must keep that order.
    if (id >= imageIds)
        WriteBytes(FirstRegister + 40 * (id - imageIds), m_BlockImage.data() + 80 * (id - imageIds), 80, id);
    else if (id >= clearIds)
        WriteBytes(FirstRegister + 40 * (id - clearIds), EmptyBlock().data(), 80, id);
    else if (TProgData* step = Step(id))
        WriteStep(id, *step);
}

// Sends the write for position m_TransferPos, which the previous answer has already moved on. A
// cut's emptying writes do not move it, so the paste proper still starts at entry 0.
void TProgramTransfer::OnTransferNext() {
    FStepTimer->stop();
    const int p = m_TransferPos;
    switch (m_TransferMode) {
    case tmClear:
        ShowProgress(p, FStyle.ClearText, true);
        WriteBytes(FirstRegister + 40 * p, EmptyBlock().data(), 80, FStyle.ClearIdBase + p);
        break;
    case tmDelete: {
        ShowProgress(p, FStyle.DeleteText, true);
        const int n = p < int(m_EditNodes.size()) ? m_EditNodes[size_t(p)] : -1;
        if (TProgData* step = Step(n)) {
            step->Command = 0;
            step->Value.fill(0);
            WriteStep(n, *step);
        }
        break;
    }
    case tmPaste: {
        ShowProgress(p, FStyle.PasteText, true);
        // A cut's rows are emptied on the drive first, one after another.
        if (FDevice.m_EditSelectedOnly)
            if (const auto clear = std::find_if(m_EditNodes.begin(), m_EditNodes.end(),
                                                [this](int n) { return Step(n) && Step(n)->ClearPending; });
                clear != m_EditNodes.end()) {
                // All sources are emptied before the first paste write; otherwise, where source
                // and target rows overlap, a late emptying would wipe a step just pasted.
                WriteStep(*clear, *Step(*clear));
                break;
            }
        const int n = p < int(m_EditNodes.size()) ? m_EditNodes[size_t(p)] : m_PasteSource;
        const int target = m_PasteTarget + n - m_PasteSource;
        // Also the normal stop of a copy that runs past the end: rows 3 to 5 copied to 254 write
        // 254 and 255, and the third target, 256, ends the transfer without a message.
        if (target >= Steps || m_PasteSource == m_PasteTarget || p >= int(m_PasteList.size()) ||
            !Step(target)) {
            FDevice.m_Transferring = false;
            m_TransferPos = 0;
            After(&TProgramTransfer::OnTransferEnd);
            break;
        }
        TProgData& step = *Step(target);
        step.Command = m_PasteList[size_t(p)].Command;
        step.Value = m_PasteList[size_t(p)].Value;
        WriteStep(target, step);
        break;
    }
    case tmOpen:
    case tmInsert:
    case tmDeleteStep:
        ShowProgress(p, ModeText(m_TransferMode), m_TransferMode == tmOpen);
        WriteBytes(FirstRegister + 40 * p, m_BlockImage.data() + 80 * p, 80, FStyle.ImageIdBase + p);
        FDevice.m_TransferIndex += 1;
        break;
    default:
        break;
    }
}

// Only records the failure. The message and the new read wait for OnTransferEnd, since ReadProgram
// refuses while the transfer still counts as running.
void TProgramTransfer::Fail(const std::string& where) {
    FDevice.m_Transferring = false;
    m_TransferPos = 0;
    FFailed = true;
    m_LastFailure = "Unit " + std::to_string(FDevice.m_UnitAddress) + ": the program transfer stopped, " +
                    where + ". The program is read again from the drive.";
    After(&TProgramTransfer::OnTransferEnd);
}

// Closes a request that got no answer at all. A read ends as failed without a repeat, and a write
// is reported through Fail unless the transfer was cancelled or already ended.
void TProgramTransfer::OnWatchdog() {
    if (!FInFlight)
        return;
    FInFlight = false;
    if (FReading) {
        // The read's request will never be answered: the read ends here.
        m_ErrCnt = 0;
        FReading = false;
        FDevice.m_Transferring = false;
        FReadFailed = true;
        After(&TProgramTransfer::OnReadEnd);
        return;
    }
    if (!FDevice.m_Transferring) {
        // The connection ended the transfer: its end tidies up without a report.
        After(&TProgramTransfer::OnTransferEnd);
        return;
    }
    if (FCancelled) {
        FDevice.m_Transferring = false;
        After(&TProgramTransfer::OnTransferEnd);
        return;
    }
    Fail("a request got no answer within " + std::to_string(2 * TimeoutMs) + " ms");
}

// The single end of a write transfer, whether finished, cancelled, failed or cut off. It first
// brings the records in line with the blocks sent, then resets the shared state, and only then
// calls the views and reports a failure.
void TProgramTransfer::OnTransferEnd() {
    FStepTimer->stop();
    FWatchdog->stop();
    FInFlight = false;
    const int mode = m_TransferMode;
    if (mode == tmClear) {
        m_EditNodes.clear();
        // Only answered blocks are emptied. With 20-byte steps a block holds 4, so 3 answered
        // blocks empty steps 0 to 11.
        for (int n = 0; n < 80 / StepBytes() * m_TransferPos && n < Steps; ++n)
            if (TProgData* step = Step(n)) {
                step->Command = 0;
                step->Value.fill(0);
            }
    } else if (mode == tmOpen || mode == tmInsert || mode == tmDeleteStep) {
        m_EditNodes.clear();
        for (int n = 0; n < 80 / StepBytes() * FDevice.m_TransferIndex && n < Steps; ++n)
            if (TProgData* step = Step(n)) {
                // The step as a read gives it: values its kind does not carry are 0.
                step->Value.fill(0);
                DecodeStep(m_BlockImage.data() + StepBytes() * n, *step);
            }
    }
    if (std::exchange(FPolling, false))
        FDevice.NotifyCommState(3);
    std::fill(m_RetryList.begin(), m_RetryList.end(), 0);
    // A copy's clipboard stays; so does a failed cut's, as a copy, which holds the only image of
    // the cut steps once their rows are emptied on the drive.
    if (!(mode == tmPaste && (!FDevice.m_EditSelectedOnly || FFailed))) {
        for (auto& step : FSteps)
            step->Marked = 0;
        m_EditNodes.clear();
    }
    m_TransferMode = tmStep;
    m_TransferPos = 0;
    // After a failed cut this makes the kept clipboard a plain copy, so pasting it again does not
    // empty the source rows a second time.
    FDevice.m_EditSelectedOnly = false;
    FCancelled = false;
    if (OnEnded)
        OnEnded();
    UpdateWaitMsg(-1, "");
    if (OnRunning)
        OnRunning(false);
    if (std::exchange(FFailed, false))
        ReportFailure();
}

void TProgramTransfer::ReportFailure() {
    QV_TRACE(3, "TProgramTransfer::ReportFailure", "%s", m_LastFailure.c_str());
    ShowMsgBox(m_LastFailure, FDevice.Text(66).empty() ? "OK" : FDevice.Text(66));
    // The records may differ from the drive now: they are read again.
    if (FDevice.LinkState() == 1)
        ReadProgram();
}
