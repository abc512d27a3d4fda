// The two-axis controller's program transfer: the read relay, the firmware date, the upload of
// program memory and its decoding into rows, the download, the step writes and the transfer engine
// that carries them to the controller.
#include <QTimer>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ClsMDeviceKTR_7R.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormMsg.h"

namespace {
using TRows = std::vector<std::unique_ptr<TVX_DeviceKTR_7R::TProgData>>;
using TReadAnswer = TMBReadAnswer;
using TReadNext = TMBReadNext;
using TReadCall = TMBReadEvent;

// Bytes 1 to 3 form an unsigned 24-bit number, high byte first; byte 0 is left out because it
// carries the command code. Bytes 00 01 02 give 258.
int32_t K7Value(const uint8_t* w) {
    return int32_t((uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
}
int32_t K7Signed(const uint8_t* w) {
    const int32_t v = K7Value(w);
    // Extends the 24-bit sign: FFFFFF becomes -1 and 800000 becomes -8388608.
    return v > 0x7FFFFF ? v - 0x1000000 : v;
}
int32_t K7Low16(const uint8_t* w) {
    return int32_t((uint32_t(w[2]) << 8) | w[3]);
}
// The top byte of a deceleration point from the Y continuation word.
void K7Top(int32_t& value, const uint8_t* w) {
    // Keeps the low 24 bits, which the X half must have delivered already, and replaces only the
    // high byte.
    value = int32_t((uint32_t(value) & 0x00FFFFFFu) | (uint32_t(w[1]) << 24));
}

// A one-word step of either half: the command kind and its fields; false for a two-axis code.
bool K7DecodeSingle(const uint8_t* w, int32_t& kind, std::array<int32_t, 15>& v) {
    const uint8_t b0 = w[0];
    // Must be tested before the 0x80 range, which would otherwise claim it. FF is what an erased
    // word holds, so it reads as an empty step.
    if (b0 == 0xFF) {
        kind = 0;
        return true;
    }
    if (b0 >= 0x80) {
        // Bit 0 picks the kind and bits 1 to 6 hold four fields. 0xA5 gives kind 1 with the fields
        // 2, 0, 1 and 0.
        kind = (b0 & 1) ? 1 : 2;
        v[0] = K7Signed(w);
        v[1] = (b0 >> 1) & 3;
        v[2] = (b0 >> 3) & 3;
        v[3] = (b0 >> 5) & 1;
        v[4] = (b0 >> 6) & 1;
        return true;
    }
    // Codes 0x40 to 0x7F belong to two-axis steps. Kind and values are left untouched for the
    // caller to fill from both halves.
    if (b0 >= 0x40)
        return false;
    // Below 0x40 this matches 0x01, 0x11, 0x21 and 0x31; bits 5 and 4 are the two fields, both set
    // in 0x31.
    if ((b0 & 0x0F) == 1) {
        kind = 3;
        v[0] = (b0 >> 5) & 1;
        v[1] = (b0 >> 4) & 1;
        return true;
    }
    switch (b0) {
    case 2:
        kind = 12, v[0] = w[1], v[1] = K7Low16(w);
        break;
    case 3:
        // The low three bits and the top bit of byte 1 are separate fields: 0x85 gives 5 and 1.
        kind = 14, v[0] = w[1] & 7, v[1] = w[1] >> 7;
        break;
    case 4:
        kind = 15, v[0] = w[1] & 7, v[1] = w[1] >> 7, v[2] = K7Low16(w);
        break;
    case 5:
        kind = 9, v[0] = K7Low16(w);
        break;
    case 6:
        kind = 10, v[0] = w[1];
        break;
    case 7:
        kind = 11;
        break;
    case 8:
        kind = 17;
        break;
    case 9:
        kind = 8, v[0] = K7Low16(w);
        break;
    case 10:
        kind = 13, v[0] = w[1];
        break;
    case 11:
        kind = 16;
        break;
    default:
        // An unlisted code reads as an empty step and still returns true, so it is not mistaken
        // for a two-axis one.
        kind = 0;
        break;
    }
    return true;
}
} // namespace

// ---- read relay

void TVX_DeviceKTR_7R::TCompletionRelay::ReadOk(int32_t n, const uint8_t* data, int32_t) {
    // Outstanding counts the reads still to be answered. While Device is set the answer is passed
    // on; once it is null, the last answer deletes the relay, which must therefore stay allocated
    // until then.
    --Outstanding;
    if (Device)
        Device->ReadAnswered(true, n, data);
    else if (Outstanding <= 0)
        delete this;
}

void TVX_DeviceKTR_7R::TCompletionRelay::ReadFail(int32_t, const uint8_t*, int32_t) {
    --Outstanding;
    if (Device)
        Device->ReadAnswered(false, 0, nullptr);
    else if (Outstanding <= 0)
        delete this;
}

void TVX_DeviceKTR_7R::ReadAnswered(bool ok, int n, const uint8_t* data) {
    // The flags decide who gets the answer, with the firmware date first. An answer that comes
    // when neither is set, as after EndUpload, is dropped.
    if (m_ReadingVersion)
        return ok ? GetVersionOk(n, data) : GetVersionFail();
    if (m_Uploading)
        return ok ? GetReadOk(n, data) : GetReadFail();
}

void TVX_DeviceKTR_7R::IssueRead() {
    if (!m_OnRead) {
        Trace("IssueRead", "no register read for the unit");
        // The failure is delivered from the event loop, after this call has returned. Called
        // directly, each retry would nest inside the previous one, since the fail handlers call
        // IssueRead again.
        QTimer::singleShot(0, this, [this] { ReadAnswered(false, 0, nullptr); });
        return;
    }
    const TReadCall read = m_OnRead;
    const auto ok = MakeClosure<TReadAnswer, &TCompletionRelay::ReadOk>(m_Relay);
    const auto fail = MakeClosure<TReadAnswer, &TCompletionRelay::ReadFail>(m_Relay);
    // Counted before the read is started, so an answer given from within the call cannot take the
    // count below zero.
    ++m_Relay->Outstanding;
    // Four registers answer with 8 bytes and fifty with 100, the least that GetVersionOk and
    // GetReadOk accept.
    if (m_ReadingVersion)
        read(4, 100, 4, TReadNext{}, ok, fail);
    else
        read(3, m_ReadRegister, 50, TReadNext{}, ok, fail);
}

// ---- firmware date

bool TVX_DeviceKTR_7R::FirmwareOffersFrid(const std::string& date) {
    // Dates written as year, month, day compare correctly as text: "20190815" is refused and
    // "20190816" accepted. The one earlier date is matched exactly.
    return date == "20180120" || date >= "20190816";
}

// Reads only the firmware date. Both outcomes lead to InitProgCommandInfo, and m_Transferring
// keeps uploads and downloads from starting until the answer is in.
void TVX_DeviceKTR_7R::ReadProgram() {
    if (m_Transferring)
        return;
    m_ErrCnt = 0;
    m_Transferring = true;
    m_ReadingVersion = true;
    IssueRead();
}

void TVX_DeviceKTR_7R::GetVersionOk(int count, const uint8_t* bytes) {
    if (!m_ReadingVersion)
        return;
    // A short answer is handled as a failed read and so uses up a retry.
    if (count < 8 || !bytes)
        return GetVersionFail();
    m_Firmware.assign(reinterpret_cast<const char*>(bytes), 8);
    m_NewFirmware = FirmwareOffersFrid(m_Firmware);
    m_ReadingVersion = false;
    m_Transferring = false;
    m_ErrCnt = 0;
    // Deferred so that the read's callback has returned before the command information is set up.
    QTimer::singleShot(1, this, [this] { InitProgCommandInfo(); });
}

void TVX_DeviceKTR_7R::GetVersionFail() {
    if (!m_ReadingVersion)
        return;
    // The first try is not counted, so a limit of 3 allows four reads in all.
    if (m_ErrCnt < m_RetryLimit) {
        ++m_ErrCnt;
        QV_TRACE(2, "TVX_DeviceKTR_7R::GetVersionFail", "m_ErrCnt => [Count : %d]", m_ErrCnt);
        IssueRead();
        return;
    }
    m_ErrCnt = 0;
    m_ReadingVersion = false;
    m_Transferring = false;
    // Without an answer the set-up still runs, with the firmware date and its flag as they were
    // before.
    QTimer::singleShot(1, this, [this] { InitProgCommandInfo(); });
}

// ---- upload

void TVX_DeviceKTR_7R::UploadProgram() {
    if (RefuseUnsent(122, true))
        return;
    if (RefuseWhileTransferring())
        return;
    // FF decodes as empty steps, so nothing of an earlier transfer can show through.
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    m_DownloadCancelled = false;
    m_Transferring = true;
    // Routes the answers to GetReadOk and GetReadFail; it must be set before the first IssueRead.
    m_Uploading = true;
    m_ReadIndex = 0;
    m_ErrCnt = 0;
    // Taken as the controller's from the start; a read that fails or is cancelled says otherwise.
    m_ProgSynced = true;
    NotifyCommState(2);
    m_WaitText = LText(204);
    ShowWaitMsg(m_WaitText, Text(66), Text(67), 2, 399);
    m_WaitShown = true;
    // EndUpload takes the empty message as a cancel by the user.
    SetMsgButtonHandlers([this] { EndUpload({}); }, {});
    TransferButtons(false);
    ShowOperStatus(true);
    RunButtons();
    m_ReadRegister = 50;
    IssueRead();
}

void TVX_DeviceKTR_7R::GetReadOk(int count, const uint8_t* bytes) {
    if (!m_Uploading)
        return;
    // Each reply lies at its register's place; a short one is a failed read.
    if (count < 100 || !bytes)
        return GetReadFail();
    // Registers are two bytes wide and the program starts at register 50, so register 100 lies at
    // byte 100 of the buffer.
    const size_t at = size_t(m_ReadRegister - 50) * 2;
    if (at >= m_UploadBuffer.size())
        return GetReadFail();
    std::copy_n(bytes, std::min<size_t>(100, m_UploadBuffer.size() - at), m_UploadBuffer.begin() + long(at));
    m_UploadLength = int(at) + 100;
    m_ErrCnt = 0;
    // m_ReadIndex counts four-byte words, each two registers. One read brings 25 of them, so the
    // 400 words take 16 reads, the last at register 800.
    m_ReadIndex += 25;
    if (m_ReadIndex < 400) {
        if (m_WaitShown && frmMsg)
            UpdateWaitMsg(m_ReadIndex, LText(199));
        m_ReadRegister = 50 + 2 * m_ReadIndex;
        IssueRead();
        return;
    }
    // The decoder sets only the fields a step uses, so each row is reset first; its copy mark
    // survives. This happens after the last read, which is why an upload that fails earlier leaves
    // the list unchanged.
    for (const auto& row : m_ProgDataList) {
        const bool copied = row->Copied;
        *row = TProgData{};
        row->Copied = copied;
    }
    DecodeProgram(m_UploadBuffer.data(), 2 * RowCount, m_ProgDataList);
    m_Uploading = false;
    m_Transferring = false;
    m_ProgSynced = true;
    QTimer::singleShot(1, this, [this] { OnUploadEnd(); });
}

void TVX_DeviceKTR_7R::GetReadFail() {
    if (!m_Uploading)
        return;
    // m_ErrCnt returns to 0 with each good block, so the limit applies to one register position
    // and not to the whole upload.
    if (m_ErrCnt >= m_RetryLimit) {
        m_ErrCnt = 0;
        EndUpload("The controller did not answer the program read at register " +
                  std::to_string(m_ReadRegister) + " after " + std::to_string(m_RetryLimit + 1) +
                  " attempts: the upload has ended and the program list is as it was.");
        return;
    }
    ++m_ErrCnt;
    QV_TRACE(2, "TVX_DeviceKTR_7R::GetReadFail", "m_ErrCnt => [Count : %d]", m_ErrCnt);
    IssueRead();
}

void TVX_DeviceKTR_7R::EndUpload(const std::string& message) {
    if (!m_Uploading)
        return;
    // The flags fall before the message is shown, so an answer arriving while it is open is
    // ignored. m_ProgSynced falls as well, because UploadProgram had set it in advance.
    m_Uploading = false;
    m_Transferring = false;
    m_ProgSynced = false;
    m_DownloadCancelled = message.empty();
    CloseWaitMessage();
    if (!message.empty())
        ShowMessage(message);
    QTimer::singleShot(1, this, [this] { OnUploadEnd(); });
}

void TVX_DeviceKTR_7R::OnUploadEnd() {
    NotifyCommState(3);
    CloseWaitMessage();
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
    // The transfer buttons come back only when the list is not the controller's and the link is
    // up.
    TransferButtons(!m_ProgSynced && LinkState() == 1);
    ShowOperStatus(m_ProgSynced);
    RunButtons();
    RefreshProgramViews();
}

// Walks the image once: the first RowCount words are the X halves, the rest the Y halves of the
// same rows. The Y pass depends on the CmdX set in the X pass, so the order cannot be swapped. The
// rows must be reset beforehand.
void TVX_DeviceKTR_7R::DecodeProgram(const uint8_t* image, int words, TRows& rows) {
    const auto W = [image](int i) { return image + 4 * i; };
    const int last = std::min(words, 2 * RowCount);
    int i = 0;
    while (i < last) {
        const uint8_t* w = W(i);
        int skip = 0;
        if (i < RowCount) {
            if (size_t(i) >= rows.size())
                break;
            TProgData& row = *rows[size_t(i)];
            auto& v = row.ValueX;
            if (!K7DecodeSingle(w, row.CmdX, v)) {
                const uint8_t code = w[0];
                // Spreads the code byte over four consecutive values from the given index. 0x65
                // gives 0, 1, 1 and 1.
                const auto flags = [&](int fls) {
                    v[size_t(fls)] = (code >> 4) & 1;
                    v[size_t(fls + 1)] = code & 3;
                    v[size_t(fls + 2)] = (code >> 2) & 3;
                    v[size_t(fls + 3)] = (code >> 5) & 1;
                };
                // The X code only says that the step uses both axes; which kind it is stands in
                // the first byte of the same row's Y word.
                const uint8_t y = W(i + RowCount)[0];
                // Continuation words must lie in the same half. Without this test a step near the
                // end of the X half would take Y words for its own.
                const auto fits = [&](int k) { return i + k < RowCount; };
                if (y == 0x10) {
                    row.CmdX = 4;
                    v[0] = K7Signed(w);
                    flags(2);
                } else if (y == 0x20 && fits(1)) {
                    row.CmdX = 5;
                    v[0] = K7Value(w);
                    // Only the low 24 bits of the deceleration point are here; the Y pass adds the
                    // high byte through K7Top.
                    v[5] = K7Value(W(i + 1));
                    flags(1);
                    // Passes over the continuation word, which would otherwise be decoded as a
                    // step of its own.
                    skip = 1;
                } else if ((y == 0x30 || y == 0x50) && fits(2)) {
                    row.CmdX = y == 0x30 ? 6 : 7;
                    v[0] = K7Signed(w);
                    v[1] = K7Signed(W(i + 1));
                    v[8] = K7Value(W(i + 2));
                    flags(4);
                    skip = 2;
                } else if (y == 0x00 && fits(3)) {
                    row.CmdX = 18;
                    v[0] = K7Signed(w);
                    // Kind 18 carries two more fields in the code byte of its second word, so they
                    // are not taken from the first word like the rest.
                    v[8] = (W(i + 1)[0] >> 2) & 1;
                    v[9] = W(i + 1)[0] & 3;
                    v[1] = K7Signed(W(i + 1));
                    v[10] = K7Value(W(i + 2));
                    v[11] = K7Value(W(i + 3));
                    flags(4);
                    skip = 3;
                }
            }
        } else {
            const int n = i - RowCount;
            if (size_t(n) >= rows.size())
                break;
            TProgData& row = *rows[size_t(n)];
            auto& x = row.ValueX;
            const uint8_t b0 = w[0];
            const auto fits = [&](int k) { return n + k < RowCount; };
            // A two-axis mark counts only if the X pass gave the row the matching kind. Otherwise
            // the word goes on to the single-axis decoder below.
            if (b0 == 0x10 && row.CmdX == 4) {
                x[1] = K7Signed(w);
            } else if (b0 == 0x20 && row.CmdX == 5 && fits(1)) {
                K7Top(x[5], W(i + 1));
                skip = 1;
            } else if ((b0 == 0x30 || b0 == 0x50) && (row.CmdX == 6 || row.CmdX == 7) && fits(2)) {
                x[2] = K7Signed(w);
                x[3] = K7Signed(W(i + 1));
                K7Top(x[8], W(i + 2));
                skip = 2;
            } else if (b0 == 0x00 && row.CmdX == 18 && fits(3)) {
                x[2] = K7Signed(w);
                x[3] = K7Signed(W(i + 1));
                K7Top(x[10], W(i + 2));
                K7Top(x[11], W(i + 3));
                skip = 3;
            } else if (!K7DecodeSingle(w, row.CmdY, row.ValueY)) {
                row.CmdY = 0;
            }
        }
        i += skip + 1;
    }
}

// ---- download

int TVX_DeviceKTR_7R::FirstUnplaceableRow(bool working) const {
    for (int n = 0; n < int(m_ProgDataList.size()); ++n) {
        // Looks either at the working copies made for a download or at the rows themselves. A
        // three-row step fits at row 197, where it ends at 199; at row 198 its number is returned.
        const int kind = working ? m_ProgDataList[size_t(n)]->EncCmdX : m_ProgDataList[size_t(n)]->CmdX;
        if (IsTwoAxis(kind) && n + RowsOf(kind) > RowCount)
            return n;
        if (IsTwoAxis(kind))
            n += RowsOf(kind) - 1;
    }
    return -1;
}

int TVX_DeviceKTR_7R::EncodeWorkingCopies() {
    m_ProgImage.fill(0xFF);
    // Checked before anything is encoded, since a step running past the X half would spill into
    // the Y half of the image.
    const int bad = FirstUnplaceableRow(true);
    if (bad >= 0)
        return bad;
    for (int n = 0; n < int(m_ProgDataList.size());) {
        TProgData& row = *m_ProgDataList[size_t(n)];
        // The offset is in bytes, four to a row; EncodeProgramStep divides it back into the row
        // number.
        EncodeProgramStep(4 * n, row);
        n += IsTwoAxis(row.EncCmdX) ? RowsOf(row.EncCmdX) : 1;
    }
    return -1;
}

void TVX_DeviceKTR_7R::DownloadProgram() {
    if (RefuseUnsent(123, true))
        return;
    if (RefuseWhileTransferring())
        return;
    if (!m_WriteFunc) {
        ShowMessage("The program cannot be downloaded: the unit has no register write.");
        return;
    }
    // Encoding works on these copies, and the placement check reads their kinds.
    for (const auto& row : m_ProgDataList) {
        row->EncCmdX = row->CmdX;
        row->EncCmdY = row->CmdY;
        row->EncValueX = row->ValueX;
        row->EncValueY = row->ValueY;
    }
    if (const int bad = EncodeWorkingCopies(); bad >= 0) {
        ShowMessage("Step " + std::to_string(bad) +
                    ": its two-axis step would reach past step 199. Nothing was sent to the controller.");
        return;
    }
    // The arc check runs before the first block is issued, so an arc without a deceleration point
    // stops the download with nothing sent. The list it fills is of no use here and is cleared
    // next.
    if (!ValidateArcSteps())
        return;
    m_ProgramSelected.clear();
    // During a download this buffer collects the blocks as they are issued; OnTransferEnd decodes
    // the rows from it.
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    m_DownloadCancelled = false;
    m_OpenRows.clear();
    BeginTransfer(5, BlockCount, 202);
    // Item 0 is issued directly, so the timer must go on with 1. Each later block waits for a
    // completed one.
    m_NextItem = 1;
    IssueItem(0);
    // Taken as the controller's once its first block is out; a block that fails or a cancel says
    // otherwise.
    m_ProgSynced = true;
    TransferButtons(false);
    ShowOperStatus(true);
    RunButtons();
}

// ---- step writes

bool TVX_DeviceKTR_7R::EncodeProgramStep(int offset, TProgData& row) {
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
    // Missing speeds are replaced by default ones here; for a download, ValidateArcSteps then
    // refuses the arcs before sending.
    return EncodeRow(m_ProgImage.data(), offset / 4, row, sp.value_or(TArcSpeeds{}), &m_ProgTypes);
}

void TVX_DeviceKTR_7R::WriteProgStepX(int n, TProgData& row) {
    m_RowWriteCount = 0;
    m_ClickedKind = row.CmdX;
    if (n < 0 || n >= RowCount)
        return;
    if (IsTwoAxis(row.CmdX) && n + RowsOf(row.CmdX) > RowCount) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::WriteProgStepX", "step %d of kind %d reaches past step 199", n,
                 row.CmdX);
        return;
    }
    if (n < int(m_RetryList.size()))
        m_RetryList[size_t(n)].XPending = 1;
    if (!IsTwoAxis(row.CmdX)) {
        // A step that has no word of its own is written as FF, the erased state.
        const TWord w = SingleWord(row.CmdX, row.ValueX.data()).value_or(TWord{0xFF, 0xFF, 0xFF, 0xFF});
        // X words start at register 50 and Y words at 450, two registers per step. The step number
        // serves as the write's id, and OnSetWriteResult takes ids below 200 as steps.
        TransferWrite(50 + 2 * n, w.data(), 4, n);
        return;
    }
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
    bool usable = false;
    const auto [x, y] = TwoAxisWords(row.CmdX, row.ValueX.data(), sp.value_or(TArcSpeeds{}), &usable);
    // An arc whose point cannot be worked out is only logged; none of its words goes out.
    if (IsArc(row.CmdX) && (!sp || !usable)) {
        CloseWaitMessage();
        if (m_MsgLog)
            m_MsgLog->Send(4, "KTR-7R/7T",
                           "[" + LText(130) + " Step " + std::to_string(n) + "] " + LText(192));
        return;
    }
    // Each word carries the id of the first row, so its confirmations are counted for one step. A
    // kind with three words per half at step 10 writes registers 70, 72 and 74, then 470, 472 and
    // 474.
    for (size_t k = 0; k < x.size(); ++k)
        TransferWrite(50 + 2 * (n + int(k)), x[k].data(), 4, n);
    for (size_t k = 0; k < y.size(); ++k)
        TransferWrite(450 + 2 * (n + int(k)), y[k].data(), 4, n);
}

int TVX_DeviceKTR_7R::WriteProgStepY(int n, TProgData& row) {
    m_RowWriteCount = 0;
    if (n < 0 || n >= RowCount)
        return 0;
    // The two halves share this field, so the X value overrides the Y one in the row itself before
    // the word is built. The same holds for field 1 when both are of kind 3.
    if ((row.CmdY == 1 || row.CmdY == 2) && (row.CmdX == 1 || row.CmdX == 2))
        row.ValueY[4] = row.ValueX[4];
    if (row.CmdY == 3 && row.CmdX == 3)
        row.ValueY[1] = row.ValueX[1];
    TWord w{0xFF, 0xFF, 0xFF, 0xFF};
    // A two-axis kind has no single Y word, so FF is sent for it.
    if (!IsTwoAxis(row.CmdY))
        w = SingleWord(row.CmdY, row.ValueY.data()).value_or(w);
    m_RetryList[size_t(n)].YPending = 1;
    return TransferWrite(450 + 2 * n, w.data(), 4, n);
}

void TVX_DeviceKTR_7R::ClearProgram(bool confirmed, int) {
    if (!confirmed)
        return;
    // Without a link the program can no longer count as the controller's, and the clearing is then
    // done in the rows alone.
    if (LinkState() != 1)
        m_ProgSynced = false;
    m_UploadLength = 0;
    m_AckedLength = 0;
    m_CutMode = false;
    if (m_ProgSynced) {
        if (m_ControllerBusy) {
            ShowMsgBox(LText(352), Text(66));
            return;
        }
        if (m_Transferring)
            return;
        // With a synchronised program the controller is erased block by block. The rows are not
        // emptied here but in ReconcileErase, by the number of bytes confirmed.
        BeginTransfer(2, BlockCount, 203);
        m_NextItem = 1;
        IssueItem(0);
        return;
    }
    for (const auto& row : m_ProgDataList) {
        row->CmdX = row->CmdY = 0;
        row->ValueX.fill(0);
        row->ValueY.fill(0);
    }
    m_Transferring = false;
    m_ProgramSelected.clear();
}

// ---- transfer engine

void TVX_DeviceKTR_7R::BeginTransfer(int mode, int total, int textNumber, bool suspendPolling, int layout) {
    m_Transferring = true;
    m_TransferMode = mode;
    m_TransferTotal = total;
    m_ProgressVal = 0;
    m_RowWriteCount = 0;
    m_PendingTicks = 0;
    m_NextItem = 0;
    m_BlockBase = 0;
    m_ItemPerId = false;
    m_TransferDone = false;
    m_TimerEnds = false;
    // Forgetting the earlier writes lets OnSetWriteResult recognise their late answers: it finds
    // no entry for them and ignores them.
    m_Sent.clear();
    if (suspendPolling)
        NotifyCommState(2);
    m_WaitText = LText(textNumber);
    ShowWaitMsg(m_WaitText, Text(66), Text(67), layout, total);
    m_WaitShown = true;
    SetMsgButtonHandlers([this] { CancelTransfer(); }, {});
}

void TVX_DeviceKTR_7R::EndTransfer(const std::string& message) {
    // Cleared before the message opens, so completions arriving while it is shown are ignored.
    m_Transferring = false;
    m_ProgressVal = 0;
    m_RowWriteCount = 0;
    m_PendingTicks = 0;
    if (!message.empty()) {
        CloseWaitMessage();
        ShowMessage(message); // before the end runs: it must not close this box
    }
    // Marks the coming tick as the one that ends the transfer; OnSetWriteResult clears the flag
    // when it starts the timer for the next item.
    m_TimerEnds = true;
    m_TransferTimer->start();
}

void TVX_DeviceKTR_7R::CloseWaitMessage() {
    if (m_WaitShown)
        UpdateWaitMsg(-1, {});
    m_WaitShown = false;
}

void TVX_DeviceKTR_7R::IssueItem(int item) {
    switch (m_TransferMode) {
    case 2: {
        int reg = 0, length = 0;
        // Items count from 0 and blocks from 1.
        if (!GetProgBlockAddress(item + 1, reg, length))
            return;
        if (m_WaitShown)
            UpdateWaitMsg(item, LText(203));
        std::vector<uint8_t> ff(size_t(length), 0xFF);
        // Ids from 250 mark erase blocks, whose bytes OnSetWriteResult adds to m_AckedLength.
        TransferWrite(reg, ff.data(), length, 250 + item);
        m_UploadLength += length;
        return;
    }
    case 1:
        return ApplyPasteItem(item);
    case 3:
        m_ProgressVal = item;
        return DeleteStepLive();
    case 4:
    case 5:
    case 7:
    case 8: {
        // m_BlockBase is the number of items that come before the first block. An item outside the
        // blocks sends nothing.
        const int block = item - m_BlockBase + 1;
        if (block < 1 || block > BlockCount)
            return;
        if (m_WaitShown)
            UpdateWaitMsg(item, LText(m_TransferMode == 5   ? 202
                                      : m_TransferMode == 4 ? 204
                                      : m_TransferMode == 7 ? 285
                                                            : 286));
        // The first block of a rewrite or download carries id 200, of a file open 300.
        SendProgramBlock(block, block == 1 && m_TransferMode != 4 ? 200 : 299 + block);
        return;
    }
    default:
        return;
    }
}

void TVX_DeviceKTR_7R::SendProgramBlock(int block, int id) {
    int reg = 0, length = 0;
    if (!GetProgBlockAddress(block, reg, length))
        return;
    // The block's bytes lie at (register - 50) x 2 of the image, X half then Y half.
    const size_t at = size_t(reg - 50) * 2;
    // What is sent is also kept, so that OnTransferEnd can rebuild the rows from the very bytes
    // the controller confirmed.
    std::copy_n(m_ProgImage.begin() + long(at), length, m_UploadBuffer.begin() + long(at));
    m_UploadLength = std::max(m_UploadLength, int(at) + length);
    TransferWrite(reg, m_ProgImage.data() + at, length, id);
}

int TVX_DeviceKTR_7R::Expected(int kind) const {
    // The number of words a two-axis step takes in both halves together, twice the rows it spans
    // in DecodeProgram: kind 6 has three in each half, hence 6. Other kinds give 0.
    switch (kind) {
    case 4:
        return 2;
    case 5:
        return 4;
    case 6:
    case 7:
        return 6;
    case 18:
        return 8;
    default:
        return 0;
    }
}

void TVX_DeviceKTR_7R::RowCompleted(int id) {
    // An item is done once every write it issued was confirmed: per row id for the circle-step
    // rewrite, all row writes for the others (a paste's erase and step words, a register's rows).
    if (m_ItemPerId) {
        if (!m_Sent[id].empty())
            return;
    } else {
        for (const auto& [k, q] : m_Sent)
            if (k < 200 && !q.empty())
                return;
    }
    m_RowWriteCount = 0;
    m_RetryList[size_t(id)] = {};
    ++m_ProgressVal;
    // Each completed item allows OnTimerNext to issue one more.
    ++m_PendingTicks;
}

void TVX_DeviceKTR_7R::OnSetWriteResult(int result, int id, const QVariant&) {
    if (id < 0 || id >= int(m_RetryList.size())) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "completion of unknown id %d ignored", id);
        return;
    }
    if (!m_Transferring)
        return;
    // Several words of one step share an id, so answers are matched to writes in the order they
    // were sent. Taking the oldest entry gives the register and bytes needed for a repeat.
    std::deque<TSentWrite>& sent = m_Sent[id];
    if (sent.empty()) {
        // A write of an earlier transfer (cancelled or ended) answers late.
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "completion of id %d without its write ignored",
                 id);
        return;
    }
    TSentWrite write = std::move(sent.front());
    sent.pop_front();
    if (result <= 0) {
        __TRetryList& entry = m_RetryList[size_t(id)];
        // The count belongs to the id and is shared by its writes. With a limit of 3 the fourth
        // failure ends the transfer and the message speaks of 4 attempts.
        if (entry.Count >= m_RetryLimit) {
            // Turns the id back into what the user knows: 200 is block 1, 301 is block 2 and 250
            // is erase block 1.
            std::string what = id < 200   ? "step " + std::to_string(id)
                               : id < 250 ? "block " + std::to_string(id - 199)
                               : id < 300 ? "erase block " + std::to_string(id - 249)
                               : id < 350 ? "block " + std::to_string(id - 299)
                                          : "parameter block " + std::to_string(id - 349);
            m_ProgSynced = false;
            EndTransfer("The controller did not take " + what + " after " + std::to_string(entry.Count + 1) +
                        " attempts: the transfer has ended and the program is no longer taken as the "
                        "controller's.");
            return;
        }
        TransferWrite(write.Register, write.Bytes.data(), int(write.Bytes.size()), id);
        ++entry.Count;
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "m_RetryList Count => [Owner : %d Count : %d]", id,
                 entry.Count);
        return;
    }
    QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "m_ProgramSelected Count => %d", m_TransferTotal);
    if (m_TransferTotal > 0) {
        if (id >= 200) {
            // Only confirmed erase blocks count, because ReconcileErase empties rows by this
            // length.
            if (id >= 250 && id < 300)
                m_AckedLength += int(write.Bytes.size());
            m_RowWriteCount = 0;
            ++m_ProgressVal;
            ++m_PendingTicks;
        } else {
            const int before = m_ProgressVal;
            RowCompleted(id);
            // RowCompleted leaves the progress alone while writes are still open; the item is then
            // unfinished and nothing new may start.
            if (m_ProgressVal == before)
                return;
        }
    }
    if (m_ProgressVal >= m_TransferTotal) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult",
                 "m_ProgressVal Count => %d m_ProgramSelected Count =>%d", m_ProgressVal, m_TransferTotal);
        m_TransferDone = true;
        EndTransfer();
        return;
    }
    // A tick already on its way serves this completion too, since OnTimerNext works through all
    // pending ones.
    if (!m_TransferTimer->isActive()) {
        m_TimerEnds = false;
        m_TransferTimer->start();
    }
}

void TVX_DeviceKTR_7R::OnTimerNext() {
    m_TransferTimer->stop();
    QV_TRACE(0, "TVX_DeviceKTR_7R::OnTimerNext", "m_ProgressVal : %d/ %d", m_ProgressVal, m_TransferTotal);
    // One next item for every completed one, however the completions were timed.
    while (m_Transferring && m_PendingTicks > 0) {
        --m_PendingTicks;
        if (m_NextItem < m_TransferTotal)
            IssueItem(m_NextItem++);
    }
}

void TVX_DeviceKTR_7R::ReconcileErase(int bytes) {
    // The erase runs through the X halves first and then the Y halves. With 200 rows, 1000
    // confirmed bytes are 250 words: all X halves and the first 50 Y halves are emptied.
    const int words = bytes / 4;
    for (int n = 0; n < RowCount && n < words; ++n) {
        m_ProgDataList[size_t(n)]->CmdX = 0;
        m_ProgDataList[size_t(n)]->ValueX.fill(0);
    }
    for (int n = 0; n < RowCount && n < words - RowCount; ++n) {
        m_ProgDataList[size_t(n)]->CmdY = 0;
        m_ProgDataList[size_t(n)]->ValueY.fill(0);
    }
}

void TVX_DeviceKTR_7R::OnTransferEnd() {
    m_TransferTimer->stop();
    m_Transferring = false;
    const int mode = m_TransferMode;
    // Runs after a cancel or a failure as well, so the rows follow however much of the erase was
    // confirmed.
    if (mode == 2)
        ReconcileErase(m_AckedLength);
    if (mode == 4 || mode == 5 || mode == 7 || mode == 8) {
        if (m_TransferDone) {
            // The rows become what the controller now holds.
            for (const auto& row : m_ProgDataList) {
                const bool copied = row->Copied;
                *row = TProgData{};
                row->Copied = copied;
            }
            // Decoding the sent bytes, not keeping the rows, also drops values that have no place
            // in the program's words.
            DecodeProgram(m_UploadBuffer.data(), 2 * RowCount, m_ProgDataList);
            m_ProgSynced = true;
        } else {
            // Failed or cancelled: the controller holds part of it; the rows keep the whole program
            // meant for it (a shift or an opened file), nothing is taken as synchronised.
            if (mode != 5)
                for (size_t n = 0; n < m_OpenRows.size() && n < m_ProgDataList.size(); ++n) {
                    TProgData& row = *m_ProgDataList[n];
                    // Only commands and values are put back; the rows' other marks stay as they
                    // are.
                    row.CmdX = m_OpenRows[n].CmdX;
                    row.CmdY = m_OpenRows[n].CmdY;
                    row.ValueX = m_OpenRows[n].ValueX;
                    row.ValueY = m_OpenRows[n].ValueY;
                }
            m_ProgSynced = false;
        }
        m_OpenRows.clear();
    }
    // Clears the attempt counts, which for block ids are not reset on success, so the next
    // transfer has its full number of retries.
    for (__TRetryList& e : m_RetryList)
        e = {};
    for (const auto& row : m_ProgDataList) {
        row->PrevCmdX = row->PrevCmdY = 0;
        row->WritePending = false;
    }
    // A copy pasted keeps its clipboard; a cut, a drop and every other transfer drop it.
    if (!(mode == 1 && !m_CutMode && m_TransferDone)) {
        for (const auto& row : m_ProgDataList)
            row->Copied = false;
        m_CopiedRows.clear();
        m_PasteList.clear();
    }
    m_ProgramSelected.clear();
    m_TransferMode = 0;
    m_CutMode = false;
    m_TimerEnds = false;
    m_BlockBase = 0;
    m_ItemPerId = false;
    NotifyCommState(3);
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
    CloseWaitMessage();
    // The sync flag was settled above for program transfers, so the buttons and the status must be
    // refreshed after it.
    TransferButtons(!m_ProgSynced && LinkState() == 1);
    ShowOperStatus(m_ProgSynced);
    RunButtons();
    RefreshProgramViews();
}

void TVX_DeviceKTR_7R::CancelTransfer() {
    // From here on late completions are dropped. m_TransferDone stays false, so OnTransferEnd
    // takes a cancelled program transfer as incomplete.
    m_Transferring = false;
    m_ProgressVal = 0;
    m_RowWriteCount = 0;
    m_DownloadCancelled = false;
    // A cancelled program transfer leaves the controller half-written: never taken as synchronised.
    if (m_TransferMode == 4 || m_TransferMode == 5 || m_TransferMode == 7 || m_TransferMode == 8) {
        m_ProgSynced = false;
        // Only a download is reported as cancelled; a shift or an opened file has its rows
        // restored from m_OpenRows instead.
        m_DownloadCancelled = m_TransferMode == 5;
    }
    // The clean-up is left to the timer's tick, as in EndTransfer, so it does not run inside the
    // button's handler.
    m_TimerEnds = true;
    m_TransferTimer->start();
}
