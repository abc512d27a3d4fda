// The two-axis controller's programs: download and upload of program memory, the firmware date,
// the program list, the step editor and the registration of a step, the editing commands and the
// step deletion, the program file (.vkp) and the import of the older editor's file (.dat).
#include <QColor>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>

#include "../function/ClsProgramTree.h"
#include "ClsMDeviceKTR_7R.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "QVNumCast.h"
#include "QVTextFile.h"

namespace {
using TRows = std::vector<std::unique_ptr<TVX_DeviceKTR_7R::TProgData>>;
using TReadAnswer = TMBReadAnswer;
using TReadNext = TMBReadNext;
using TReadCall = TMBReadEvent;

int32_t K7Value(const uint8_t* w) {
    return int32_t((uint32_t(w[1]) << 16) | (uint32_t(w[2]) << 8) | w[3]);
}
int32_t K7Signed(const uint8_t* w) {
    const int32_t v = K7Value(w);
    return v > 0x7FFFFF ? v - 0x1000000 : v;
}
int32_t K7Low16(const uint8_t* w) {
    return int32_t((uint32_t(w[2]) << 8) | w[3]);
}
// The top byte of a deceleration point from the Y continuation word.
void K7Top(int32_t& value, const uint8_t* w) {
    value = int32_t((uint32_t(value) & 0x00FFFFFFu) | (uint32_t(w[1]) << 24));
}

// A one-word step of either half: the command kind and its fields; false for a two-axis code.
bool K7DecodeSingle(const uint8_t* w, int32_t& kind, std::array<int32_t, 15>& v) {
    const uint8_t b0 = w[0];
    if (b0 == 0xFF) {
        kind = 0;
        return true;
    }
    if (b0 >= 0x80) {
        kind = (b0 & 1) ? 1 : 2;
        v[0] = K7Signed(w);
        v[1] = (b0 >> 1) & 3;
        v[2] = (b0 >> 3) & 3;
        v[3] = (b0 >> 5) & 1;
        v[4] = (b0 >> 6) & 1;
        return true;
    }
    if (b0 >= 0x40)
        return false;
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
        kind = 0;
        break;
    }
    return true;
}

std::string K7Format(const char* format, double v) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    return buffer;
}

// A leading decimal whole number (sign and digits); none without digits.
std::optional<int64_t> K7Leading(const char* text) {
    while (*text == ' ')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    if (*text < '0' || *text > '9')
        return std::nullopt;
    int64_t v = 0;
    for (; *text >= '0' && *text <= '9' && v < (int64_t(1) << 40); ++text)
        v = v * 10 + (*text - '0');
    return negative ? -v : v;
}

// A plain decimal 32-bit integer: sign and digits, nothing else.
std::optional<int64_t> K7Integer(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i >= text.size() || text.size() - i > 11)
        return std::nullopt;
    int64_t v = 0;
    for (size_t k = i; k < text.size(); ++k) {
        if (text[k] < '0' || text[k] > '9')
            return std::nullopt;
        v = v * 10 + (text[k] - '0');
    }
    v = text[0] == '-' ? -v : v;
    if (v < INT32_MIN || v > INT32_MAX)
        return std::nullopt;
    return v;
}

TPropValue* K7NewRow(TPropType kind, const std::string& name, int category) {
    auto* p = new TPropValue;
    p->Kind = kind;
    p->SetName(name);
    p->Category = category;
    p->Value[0] = p->Min[0] = p->Max[0] = p->Unit[0] = 0;
    return p;
}

bool K7ScaledField(const std::string& name, bool ySection, bool& yAxis) {
    if (ySection) {
        yAxis = true;
        return name == "Position" || name == "Pos";
    }
    yAxis = name == "End Position Y" || name == "Center Position Y" || name == "EY" || name == "CY";
    return yAxis || name == "Position" || name == "Radius" || name == "End Position X" ||
           name == "Center Position X" || name == "Pos" || name == "EX" || name == "CX";
}

constexpr const char* K7DatOperation[] = {"LimitStopMode",     "LimitActiveLevel",    "SCurve",
                                          "EndPulse",          "DecelerationValue",   "SoftwareLimit",
                                          "PowerOnHomeSearch", "PowerOnProgramStart", "Input0Level",
                                          "Input1Level"};
constexpr int K7DatOperationItems[] = {9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
constexpr const char* K7DatHome[] = {
    "Step1Enable",     "Step1Direction", "Step2Enable",        "Step2Direction",      "Step3Enable",
    "Step3Direction",  "Step4Enable",    "Step4Direction",     "PositionCliear",      "NearHomeSignal",
    "HomeSignalLevel", "ZSignalLevel",   "HomeSearchLowSpeed", "HomeSearchHighSpeed", "HomeSearchOffset"};
constexpr int K7DatHomeItems[] = {38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52};
constexpr int K7DatHomeWidth[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 16, 16, 32};
constexpr const char* K7DatMotion[] = {
    "SpeedMultiplier",    "AccelerationRate", "DecelerationRate",    "StartSpeed",
    "DriveSpeed1",        "DriveSpeed2",      "DriveSpeed3",         "DriveSpeed4",
    "PostTimer1",         "PostTimer2",       "PostTimer3",          "SoftwareLimitPlus",
    "SoftwareLimitMinus", "EndPulseWidth",    "PulseScaleNumerator", "PulseScaleDenominator",
    "JerkSpeed"};
constexpr int K7DatMotionItems[] = {20, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 21};
constexpr int K7DatMotionWidth[] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 32, 32, 16, 16, 16, 16};
} // namespace

// ---- read relay

void TVX_DeviceKTR_7R::TCompletionRelay::ReadOk(int32_t n, const uint8_t* data, int32_t) {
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
    if (m_ReadingVersion)
        return ok ? GetVersionOk(n, data) : GetVersionFail();
    if (m_Uploading)
        return ok ? GetReadOk(n, data) : GetReadFail();
}

void TVX_DeviceKTR_7R::IssueRead() {
    if (!m_OnRead) {
        Trace("IssueRead", "no register read for the unit");
        QTimer::singleShot(0, this, [this] { ReadAnswered(false, 0, nullptr); });
        return;
    }
    const TReadCall read = m_OnRead;
    const auto ok = MakeClosure<TReadAnswer, &TCompletionRelay::ReadOk>(m_Relay);
    const auto fail = MakeClosure<TReadAnswer, &TCompletionRelay::ReadFail>(m_Relay);
    ++m_Relay->Outstanding;
    if (m_ReadingVersion)
        read(4, 100, 4, TReadNext{}, ok, fail);
    else
        read(3, m_ReadRegister, 50, TReadNext{}, ok, fail);
}

// ---- firmware date

bool TVX_DeviceKTR_7R::FirmwareOffersFrid(const std::string& date) {
    return date == "20180120" || date >= "20190816";
}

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
    if (count < 8 || !bytes)
        return GetVersionFail();
    m_Firmware.assign(reinterpret_cast<const char*>(bytes), 8);
    m_NewFirmware = FirmwareOffersFrid(m_Firmware);
    m_ReadingVersion = false;
    m_Transferring = false;
    m_ErrCnt = 0;
    QTimer::singleShot(1, this, [this] { InitProgCommandInfo(); });
}

void TVX_DeviceKTR_7R::GetVersionFail() {
    if (!m_ReadingVersion)
        return;
    if (m_ErrCnt < m_RetryLimit) {
        ++m_ErrCnt;
        QV_TRACE(2, "TVX_DeviceKTR_7R::GetVersionFail", "m_ErrCnt => [Count : %d]", m_ErrCnt);
        IssueRead();
        return;
    }
    m_ErrCnt = 0;
    m_ReadingVersion = false;
    m_Transferring = false;
    QTimer::singleShot(1, this, [this] { InitProgCommandInfo(); });
}

// ---- upload

void TVX_DeviceKTR_7R::UploadProgram() {
    if (RefuseUnsent(122, true))
        return;
    if (RefuseWhileTransferring())
        return;
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    m_DownloadCancelled = false;
    m_Transferring = true;
    m_Uploading = true;
    m_ReadIndex = 0;
    m_ErrCnt = 0;
    // Taken as the controller's from the start; a read that fails or is cancelled says otherwise.
    m_ProgSynced = true;
    NotifyCommState(2);
    m_WaitText = LText(204);
    ShowWaitMsg(m_WaitText, Text(66), Text(67), 2, 399);
    m_WaitShown = true;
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
    const size_t at = size_t(m_ReadRegister - 50) * 2;
    if (at >= m_UploadBuffer.size())
        return GetReadFail();
    std::copy_n(bytes, std::min<size_t>(100, m_UploadBuffer.size() - at), m_UploadBuffer.begin() + long(at));
    m_UploadLength = int(at) + 100;
    m_ErrCnt = 0;
    m_ReadIndex += 25;
    if (m_ReadIndex < 400) {
        if (m_WaitShown && frmMsg)
            UpdateWaitMsg(m_ReadIndex, LText(199));
        m_ReadRegister = 50 + 2 * m_ReadIndex;
        IssueRead();
        return;
    }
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
    TransferButtons(!m_ProgSynced && LinkState() == 1);
    ShowOperStatus(m_ProgSynced);
    RunButtons();
    RefreshProgramViews();
}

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
                const auto flags = [&](int fls) {
                    v[size_t(fls)] = (code >> 4) & 1;
                    v[size_t(fls + 1)] = code & 3;
                    v[size_t(fls + 2)] = (code >> 2) & 3;
                    v[size_t(fls + 3)] = (code >> 5) & 1;
                };
                const uint8_t y = W(i + RowCount)[0];
                const auto fits = [&](int k) { return i + k < RowCount; };
                if (y == 0x10) {
                    row.CmdX = 4;
                    v[0] = K7Signed(w);
                    flags(2);
                } else if (y == 0x20 && fits(1)) {
                    row.CmdX = 5;
                    v[0] = K7Value(w);
                    v[5] = K7Value(W(i + 1));
                    flags(1);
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
    const int bad = FirstUnplaceableRow(true);
    if (bad >= 0)
        return bad;
    for (int n = 0; n < int(m_ProgDataList.size());) {
        TProgData& row = *m_ProgDataList[size_t(n)];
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
    if (!ValidateArcSteps())
        return;
    m_ProgramSelected.clear();
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    m_DownloadCancelled = false;
    m_OpenRows.clear();
    BeginTransfer(5, BlockCount, 202);
    m_NextItem = 1;
    IssueItem(0);
    // Taken as the controller's once its first block is out; a block that fails or a cancel says
    // otherwise.
    m_ProgSynced = true;
    TransferButtons(false);
    ShowOperStatus(true);
    RunButtons();
}

// ---- windows

void TVX_DeviceKTR_7R::TransferButtons(bool enabled) {
    for (QToolButton* b : {m_Program.btnUpload, m_Program.btnDownload})
        if (b)
            b->setEnabled(enabled);
}

void TVX_DeviceKTR_7R::RunButtons() {
    const bool run = m_ProgSynced && TMotionBase::m_RunState && *TMotionBase::m_RunState == 5;
    for (QToolButton* b :
         {m_Program.btnRun, m_Program.btnStep, m_Program.btnPause, m_Program.btnStop, m_Program.btnSeqRun})
        if (b)
            b->setEnabled(run);
}

void TVX_DeviceKTR_7R::ShowOperStatus(bool online) {
    QLabel* label = m_Program.lbOperStatus;
    if (!label)
        return;
    // Yellow "Online" while the controller holds the rows' program; else why it does not.
    const std::string text = online                ? LText(292)
                             : LinkState() != 1    ? Text(291)
                             : m_DownloadCancelled ? LText(291)
                                                   : Text(460);
    label->setText(QString::fromStdString(text));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, online ? QColor(0xFF, 0xFF, 0x00) : QColor(0xC0, 0xC0, 0xC0));
    label->setPalette(p);
}

void TVX_DeviceKTR_7R::LinkLost() {
    // The controller may hold another program when it comes back: the rows are the editor's.
    m_ProgSynced = false;
}

void TVX_DeviceKTR_7R::SetOffline() {
    TransferButtons(false);
    ShowOperStatus(false);
    m_ProgSynced = false;
    RunButtons();
    CloseWaitMessage();
}

void TVX_DeviceKTR_7R::SelectUnit() {
    if (m_ProgSynced)
        TransferButtons(false);
    else
        TransferButtons(m_Node && m_Node->Progress && Progress() == 100.0);
}

void TVX_DeviceKTR_7R::EnableStepControls(bool enabled, const TControlList& c) {
    const auto at = [&c](size_t i) { return i < c.size() ? c[i] : nullptr; };
    const bool connected = LinkState() == 1;
    m_StepControlsEnabled = enabled;
    if (QWidget* w = at(0)) {
        w->setEnabled(enabled);
        m_StepEdit = qobject_cast<QSpinBox*>(w);
    }
    if (QWidget* w = at(10))
        w->setEnabled(true);
    for (size_t i : {15, 16, 17})
        if (QWidget* w = at(i))
            w->setVisible(true);
    const bool busy = m_Transferring;
    if (!m_ProgSynced) {
        if (connected && !busy) {
            TransferButtons(true);
            ShowOperStatus(false);
        } else {
            TransferButtons(false);
        }
        for (size_t i : {1, 2, 3, 4, 9})
            if (QWidget* w = at(i))
                w->setEnabled(false);
    } else {
        TransferButtons(false);
        for (size_t i : {1, 2, 3, 4, 9})
            if (QWidget* w = at(i))
                w->setEnabled(enabled);
    }
    for (size_t i : {5, 6, 7, 11})
        if (QWidget* w = at(i))
            w->setEnabled(true);
}

// ---- program list

TVX_DeviceKTR_7R::TScale TVX_DeviceKTR_7R::DisplayScale() const {
    // Distances are in the display unit of the known gear wherever they are shown or typed, so one
    // typed value means one position whether or not the program is in the controller.
    return {true, m_UnitsPerPulse_X, m_UnitsPerPulse_Y, m_PulsesPerUnit_X, m_PulsesPerUnit_Y};
}

std::string TVX_DeviceKTR_7R::ScaledDistance(int32_t v, double scale, double place) {
    static constexpr const char* Formats[] = {"%.f", "%.f", "%.1f", "%.2f", "%.3f", "%.4f"};
    const int d = std::clamp(DecimalDigitCount(place), 1, 5);
    std::string text = K7Format(Formats[d], double(v) * scale);
    return text == "-0" ? "0" : text;
}

std::string TVX_DeviceKTR_7R::StepCellText(const std::vector<TProgType>& types, const TProgData& row,
                                           int column, const TScale& scale) {
    const bool x = column == 1;
    const int kind = x ? row.CmdX : row.CmdY;
    if (kind < 0 || kind >= int(types.size()))
        return {};
    if (kind == 0)
        return !x && IsTwoAxis(row.CmdX) ? std::string() : std::string(" ");
    const TProgType& type = types[size_t(kind)];
    const auto& v = x ? row.ValueX : row.ValueY;
    std::string fields;
    for (size_t i = 0; i < type.Edits.size() && i < v.size(); ++i) {
        const __TProgEdit& e = type.Edits[i];
        const std::string& s = e.ShortCaption;
        std::string t;
        switch (e.EditKind) {
        case 0:
            t = s + ":" + (v[i] == 1 ? "On" : "Off");
            break;
        case 1:
            t = x && s == "Dir" ? s + ":" + (v[i] != 0 ? "CW" : "CCW")
                                : s + ":" + std::to_string(v[i]) + " " + e.Unit;
            break;
        case 2:
            t = s + ": " + std::to_string(s == "Speed" ? v[i] + 1 : v[i]);
            break;
        case 3: {
            bool yAxis = false;
            const bool position = K7ScaledField(s, !x, yAxis);
            std::string number = std::to_string(v[i]);
            if (position && scale.Synced)
                number = ScaledDistance(v[i], yAxis ? scale.ScaleY : scale.ScaleX,
                                        yAxis ? scale.PlaceY : scale.PlaceX);
            t = s + ":" + number + " " + e.Unit;
            break;
        }
        default:
            break;
        }
        fields += (i ? ", [" : "[") + t + "]";
    }
    return fields.empty() ? type.Name : type.Name + " " + fields;
}

TProgramTree* TVX_DeviceKTR_7R::ProgramList() const {
    return dynamic_cast<TProgramTree*>(m_ProgramTree);
}

void TVX_DeviceKTR_7R::SetProgramTree(QWidget* tree) {
    if (TProgramTree* old = ProgramList(); old && old != tree && old->Handler() == &m_ListPainter)
        old->SetHandler(nullptr);
    TMotionBase::SetProgramTree(tree);
    m_ListWidget = tree;
    if (TProgramTree* list = ProgramList())
        list->SetHandler(&m_ListPainter);
}

void TVX_DeviceKTR_7R::SetProgramView(QWidget* view) {
    auto* list = dynamic_cast<TProgramTree*>(view);
    if (!list)
        return;
    list->SetColumns({QString::fromStdString(LText(58)), QString::fromStdString(LText(114)),
                      QString::fromStdString(LText(115))},
                     {40, 400, 400});
    list->SetRowCount(int(m_ProgDataList.size()));
    UpdateHiddenRows();
}

void TVX_DeviceKTR_7R::UpdateHiddenRows() {
    TProgramTree* list = ProgramList();
    if (!list || list->ColumnCount() != 3)
        return;
    const int rows = std::min(list->RowCount(), int(m_ProgDataList.size()));
    int hideUntil = -1;
    for (int n = 0; n < rows; ++n) {
        const bool hide = n <= hideUntil;
        if (list->isRowHidden(n, {}) != hide)
            list->setRowHidden(n, {}, hide);
        const int kind = m_ProgDataList[size_t(n)]->CmdX;
        if (!hide && IsArc(kind))
            hideUntil = n + RowsOf(kind) - 1;
    }
}

void TVX_DeviceKTR_7R::RefreshProgramViews() {
    UpdateHiddenRows();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
    if (m_EditNode >= 0)
        ShowStepEditor(m_ProgramTree, m_EditNode);
}

void TVX_DeviceKTR_7R::ProgramUpdate() {
    try {
        double v = 0;
        if (m_IOList && m_ProgSynced) {
            if (m_Values.Sampled(4, &v))
                m_CurStepX = TruncOr<int>(v, -1); // a value no step has marks none
            if (m_Values.Sampled(5, &v))
                m_CurStepY = TruncOr<int>(v, -1);
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::ProgramUpdate", "Program error : %s", e.what());
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

void TVX_DeviceKTR_7R::ProgramKeyPress() {
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

QString TKtr7rProgramList::GetText(int row, int column) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return {};
    if (column == 0)
        return QString::number(row);
    try {
        return QString::fromStdString(TVX_DeviceKTR_7R::StepCellText(
            FDevice.m_ProgTypes, *FDevice.m_ProgDataList[size_t(row)], column, FDevice.DisplayScale()));
    } catch (const std::exception&) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::PRGvstGetText", "ktr-7r program vst error : %d, %d", row, column);
        return {};
    }
}

void TKtr7rProgramList::PaintText(int row, int column, QFont& font) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    if ((column == 1 && r.CmdX == 17) || (column == 2 && r.CmdY == 17))
        font.setBold(true);
}

void TKtr7rProgramList::BeforeCellPaint(QPainter& painter, int row, int column, const QRect& cell) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    painter.fillRect(cell, row % 2 == 0 ? QColor(244, 243, 234) : QColor(Qt::white));
    const TProgramTree* list = FDevice.ProgramList();
    const bool selected = list && list->selectionModel() && list->selectionModel()->isRowSelected(row, {});
    const int focused = list ? list->FocusedColumn() : 0;
    const bool xy = FDevice.m_ProgramAxisCombo && FDevice.m_ProgramAxisCombo->currentText() == "XY";
    if (selected && (focused == 0 || focused == column || xy))
        painter.fillRect(cell, QColor(166, 202, 240));
    const QColor green(0, 255, 0), yellow(255, 255, 0);
    if (TVX_DeviceKTR_7R::IsTwoAxis(r.CmdX)) {
        if (column == 1 && row == FDevice.m_CurStepX - (TVX_DeviceKTR_7R::RowsOf(r.CmdX) - 1))
            painter.fillRect(cell, green);
    } else {
        if ((column == 1 && row == FDevice.m_CurStepX) || (column == 2 && row == FDevice.m_CurStepY))
            painter.fillRect(cell, green);
    }
    if (const auto* edit = FDevice.m_EditRow) {
        const auto target = [](int kind, const std::array<int32_t, 15>& v) {
            return kind == 9 ? v[0] : kind == 12 ? v[1] : -1;
        };
        if ((column == 1 && row == target(edit->CmdX, edit->ValueX)) ||
            (column == 2 && row == target(edit->CmdY, edit->ValueY)))
            painter.fillRect(cell, yellow);
    }
}

void TKtr7rProgramList::AfterCellPaint(QPainter& painter, int row, int, const QRect& cell,
                                       bool selected) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return;
    const bool copied = FDevice.m_ProgDataList[size_t(row)]->Copied;
    if (!copied && !selected)
        return;
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(255, 0, 0), 1, copied ? Qt::DotLine : Qt::SolidLine));
    painter.drawRect(cell.adjusted(0, 0, -1, -1));
}

void TKtr7rProgramList::FocusChanged(int row) {
    FDevice.ShowStepEditor(FDevice.m_ProgramTree, row);
}

bool TVX_DeviceKTR_7R::ProgramDragAllowed(int row) {
    if (row < 0 || row >= int(m_ProgDataList.size()))
        return false;
    m_IndexNumber = row;
    if (m_StepEdit)
        m_StepEdit->setValue(row);
    const TProgData& r = *m_ProgDataList[size_t(row)];
    return r.CmdX != 0 || r.CmdY != 0;
}

bool TKtr7rProgramList::DragAllowed(int row) const {
    if (row < 0 || row >= int(FDevice.m_ProgDataList.size()))
        return false;
    const auto& r = *FDevice.m_ProgDataList[size_t(row)];
    return r.CmdX != 0 || r.CmdY != 0;
}

void TKtr7rProgramList::DragStarting(int row, int) {
    FDevice.ProgramDragAllowed(row);
}

void TKtr7rProgramList::DropAt(int row, int column) {
    // Past the last column counts as the X axis.
    FDevice.DropSteps(row, column < 0 ? 1 : column);
}

void TKtr7rProgramList::CellClicked(int row, int column) {
    if (FDevice.m_ProgramAxisCombo && column >= 1 && column <= 2)
        FDevice.m_ProgramAxisCombo->setCurrentIndex(column - 1);
    if (row >= 0 && row < int(FDevice.m_ProgDataList.size()))
        FDevice.m_ClickedKind = FDevice.m_ProgDataList[size_t(row)]->CmdX;
}

// ---- step editor

void TVX_DeviceKTR_7R::InitStepEditor() {
    if (m_ProgramGrid && m_ProgramGrid->OnChangeProp.Object == this) {
        m_ProgramGrid->OnChangeProp = {};
        m_ProgramGrid->OnEnterIndex = {};
        m_ProgramGrid->Clear();
    }
    while (m_StepItems.count > 0) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
    m_StepItems.Add(K7NewRow(ptCategory, "General", 0));
    TPropValue* index = K7NewRow(ptReadEdit, "Program Index", 0);
    index->SetValue("0");
    index->SetMin("0");
    index->SetMax("199");
    m_StepItems.Add(index);
    m_EditNode = -1;
    m_EditRow = nullptr;
    m_YCategoryRow = m_StepItems.count;
}

void TVX_DeviceKTR_7R::TruncateStepEditor(int keep) {
    if (m_ProgramGrid) {
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    while (m_StepItems.count > keep) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
}

void TVX_DeviceKTR_7R::AddStepEditorSection(int kind) {
    if (m_ProgramGrid) {
        m_ProgramGrid->Clear();
        m_ProgramGrid->OnChangeProp = {};
    }
    const int section = m_StepItems.count > 0 ? m_StepItems[m_StepItems.count - 1]->Category + 1 : 1;
    if (section == 2)
        m_YCategoryRow = m_StepItems.count;
    m_StepItems.Add(K7NewRow(ptCategory, section == 1 ? "X Axis Program" : "Y Axis Program", section));
    TPropValue* command = K7NewRow(ptCombobox, "Command", section);
    for (size_t k = 0; k < m_ProgTypes.size(); ++k)
        if (section == 1 || !IsTwoAxis(int(k)))
            command->Choices().push_back(m_ProgTypes[k].Name);
    command->ItemIndex = section == 1 ? kind : (kind < 8 ? kind : kind - 4);
    m_StepItems.Add(command);
    if (kind >= 0 && kind < int(m_ProgTypes.size()))
        for (const __TProgEdit& e : m_ProgTypes[size_t(kind)].Edits) {
            TPropValue* r = nullptr;
            if (e.EditKind == 3) {
                r = K7NewRow(ptEdit, e.Caption, section);
                r->SetValue(std::to_string(e.DefValue));
                r->SetMin(std::to_string(e.MinValue));
                r->SetMax(std::to_string(e.MaxValue));
                r->SetUnit(e.Unit);
            } else if (e.EditKind == 0) {
                r = K7NewRow(ptChkCombo, e.Caption, section);
                r->Choices() = {"OFF", "ON"};
                r->ItemIndex = 0;
            } else {
                r = K7NewRow(ptCombobox, e.Caption, section);
                for (int v = e.MinValue; v <= e.MaxValue; ++v)
                    r->Choices().push_back(e.Caption == "Direction" ? (v == 0 ? "CCW" : "CW")
                                                                    : std::to_string(v));
                r->ItemIndex = 0;
                r->SetMin(std::to_string(e.MinValue));
                r->SetMax(std::to_string(e.MaxValue));
            }
            if (section == 2 && e.ShortCaption == "Both")
                r->Enabled = false;
            m_StepItems.Add(r);
        }
    if (section == 1)
        m_YCategoryRow = m_StepItems.count;
    for (int i = 0; i < m_StepItems.count; ++i)
        m_StepItems[i]->ListIndex = i;
    if (!m_ProgramGrid)
        return;
    m_ProgramGrid->OnChangeProp.Function = [](void* self, TPropValue* row, int index, TPropChangeType type,
                                              void* data) {
        return static_cast<TVX_DeviceKTR_7R*>(self)->OnStepPropChange(row, index, type, data);
    };
    m_ProgramGrid->OnChangeProp.Object = this;
    m_ProgramGrid->OnEnterIndex = [this](TPropValue* row, int index) { OnEnterIndex(row, index); };
    m_ProgramGrid->SetItem(&m_StepItems, true);
}

void TVX_DeviceKTR_7R::ShowStepEditor(QWidget* tree, int node) {
    if (!m_ProgramGrid || !tree || tree != m_ProgramTree || node < 0 || node >= int(m_ProgDataList.size()))
        return;
    if (m_StepItems.count < 2)
        InitStepEditor();
    m_EditNode = node;
    m_StepItems[1]->SetValue(std::to_string(node));
    m_EditRow = m_ProgDataList[size_t(node)].get();
    const int kindX = m_EditRow->CmdX < int(m_ProgTypes.size()) ? m_EditRow->CmdX : 0;
    TruncateStepEditor(2);
    AddStepEditorSection(kindX);
    if (IsTwoAxis(kindX))
        m_YCategoryRow = m_StepItems.count;
    else
        AddStepEditorSection(m_EditRow->CmdY < int(m_ProgTypes.size()) ? m_EditRow->CmdY : 0);
    FillStepEditorValues(*m_EditRow);
}

void TVX_DeviceKTR_7R::FillStepEditorValues(const TProgData& row) {
    if (!m_ProgramGrid)
        return;
    const auto handler = m_ProgramGrid->OnChangeProp;
    m_ProgramGrid->OnChangeProp = {};
    const TScale scale = DisplayScale();
    const auto fill = [&](int kind, const std::array<int32_t, 15>& v, int first, bool ySection) {
        if (kind < 0 || kind >= int(m_ProgTypes.size()))
            return;
        const auto& edits = m_ProgTypes[size_t(kind)].Edits;
        for (size_t i = 0; i < edits.size(); ++i) {
            if (first + int(i) >= m_StepItems.count)
                return;
            TPropValue& r = *m_StepItems[first + int(i)];
            if (r.Kind == ptEdit) {
                bool yAxis = false;
                if (K7ScaledField(edits[i].ShortCaption, ySection, yAxis) && scale.Synced)
                    r.SetValue(ScaledDistance(v[i], yAxis ? scale.ScaleY : scale.ScaleX,
                                              yAxis ? scale.PlaceY : scale.PlaceX));
                else
                    r.SetValue(std::to_string(v[i]));
            } else {
                r.ItemIndex = v[i];
                r.Checked = r.Kind == ptChkCombo && v[i] != 0;
            }
        }
    };
    fill(row.CmdX, row.ValueX, 4, false);
    if (!IsTwoAxis(row.CmdX))
        fill(row.CmdY, row.ValueY, m_YCategoryRow + 2, true);
    m_ProgramGrid->OnChangeProp = handler;
    m_ProgramGrid->Repaint();
    if (TProgramTree* list = ProgramList())
        list->Repaint();
}

std::optional<int64_t> TVX_DeviceKTR_7R::StepRowNumber(const TPropValue& row, bool ySection) const {
    bool yAxis = false;
    if (!K7ScaledField(row.Name, ySection, yAxis))
        return K7Leading(row.Value);
    const int32_t num = yAxis ? m_Numerator_Y : m_Numerator_X,
                  den = yAxis ? m_Denominator_Y : m_Denominator_X;
    // Gear not read yet: one pulse a unit.
    return ScaleDistance(row.Value, num && den ? num : 1, num && den ? den : 1);
}

TPropChangeResult TVX_DeviceKTR_7R::OnStepPropChange(TPropValue* row, int p, TPropChangeType t, void*) {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (!row || !m_EditRow || (t != pcTextCommitted && t != pcChoicePicked && t != pcDoubleClick))
        return crSuccess; // a list about to open changes nothing
    if (p == 3) {
        const int k = row->ItemIndex, n = m_EditNode;
        if ((k == 5 && n > 198) || ((k == 6 || k == 7) && n > 197) || (k == 18 && n > 196))
            return crInputError;
        // The sections are rebuilt after the grid's notice has returned: the row reporting it is freed.
        QTimer::singleShot(0, this, [this, k] {
            if (!m_EditRow)
                return;
            TruncateStepEditor(2);
            AddStepEditorSection(k);
            if (IsTwoAxis(k))
                m_YCategoryRow = m_StepItems.count;
            else
                AddStepEditorSection(m_EditRow->CmdY < int(m_ProgTypes.size()) ? m_EditRow->CmdY : 0);
            if (m_ProgramGrid)
                m_ProgramGrid->Repaint();
        });
        return crSuccess;
    }
    if (p == m_YCategoryRow + 1) {
        if (m_StepItems.count > 3 && IsTwoAxis(m_StepItems[3]->ItemIndex))
            return crInputError;
        const int k = row->ItemIndex + (row->ItemIndex > 3 ? 4 : 0);
        QTimer::singleShot(0, this, [this, k] {
            if (!m_EditRow)
                return;
            TruncateStepEditor(m_YCategoryRow);
            AddStepEditorSection(k);
            if (m_ProgramGrid)
                m_ProgramGrid->Repaint();
        });
        return crSuccess;
    }
    if (p >= 4 && p != m_YCategoryRow && p != m_YCategoryRow + 1) {
        if (row->Kind == ptEdit) {
            const std::optional<int64_t> value = StepRowNumber(*row, p > m_YCategoryRow);
            const std::optional<int64_t> min = K7Leading(row->Min), max = K7Leading(row->Max);
            if (!value || (min && *value < *min) || (max && *value > *max)) {
                row->SetValue(m_EnterText);
                return crRangeError;
            }
        } else if (row->Kind == ptChkCombo) {
            row->Checked = row->ItemIndex != 0;
        }
    }
    if (TProgramTree* list = ProgramList())
        list->Repaint();
    return crSuccess;
}

void TVX_DeviceKTR_7R::OnEnterIndex(TPropValue* row, int p) {
    try {
        QLabel* label = m_Program.lbRangeDisp;
        if (!label || !row)
            return;
        m_EnterText = row->Value;
        if (p < 4 || (row->List && !row->List->empty())) {
            label->setText({});
            return;
        }
        const int64_t min = K7Leading(row->Min).value_or(0), max = K7Leading(row->Max).value_or(0);
        bool yAxis = false;
        std::string a = std::to_string(min), b = std::to_string(max);
        if (K7ScaledField(row->Name, p > m_YCategoryRow, yAxis)) {
            const TScale s = DisplayScale();
            a = ScaledDistance(int32_t(min), yAxis ? s.ScaleY : s.ScaleX, yAxis ? s.PlaceY : s.PlaceX);
            b = ScaledDistance(int32_t(max), yAxis ? s.ScaleY : s.ScaleX, yAxis ? s.PlaceY : s.PlaceX);
        }
        label->setText(QString::fromStdString(LText(345) + " " + a + " ~ " + b + " " + row->Unit));
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnEnterIndex", "OnEnter Error : %s", e.what());
    }
}

int TVX_DeviceKTR_7R::ClearContinuationRows(int n, int previousKind) {
    TProgData& row = *m_ProgDataList[size_t(n)];
    const int k = row.CmdX;
    int r = 0;
    if (IsTwoAxis(previousKind) && k < previousKind) {
        r = previousKind == 4    ? 1
            : previousKind == 5  ? 2
            : previousKind == 18 ? 4
                                 : (k == 6 || k == 7 ? 0 : 3);
        static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
        for (int m = n; m < n + r && m < RowCount; ++m) {
            if (m != n)
                *m_ProgDataList[size_t(m)] = TProgData{};
            if (m_ProgSynced) {
                m_RetryList[size_t(m)].XPending = m_RetryList[size_t(m)].YPending = 1;
                TransferWrite(50 + 2 * m, ff, 4, m);
                TransferWrite(450 + 2 * m, ff, 4, m);
            }
        }
    } else {
        r = ClearOverlappedArcRows(n);
    }
    return 2 * r;
}

int TVX_DeviceKTR_7R::ClearOverlappedArcRows(int n) {
    const int k = m_ProgDataList[size_t(n)]->CmdX;
    if (!IsArc(k))
        return 0;
    int r = RowsOf(k) - 1;
    bool overlap = false;
    for (int m = n + 1; m <= n + r && m < RowCount; ++m)
        if (IsArc(m_ProgDataList[size_t(m)]->CmdX)) {
            overlap = true;
            r += RowsOf(m_ProgDataList[size_t(m)]->CmdX) - 1;
        }
    if (!overlap)
        return 0;
    static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    for (int m = n + 1; m <= n + r && m < RowCount; ++m) {
        *m_ProgDataList[size_t(m)] = TProgData{};
        if (m_ProgSynced) {
            m_RetryList[size_t(m)].XPending = m_RetryList[size_t(m)].YPending = 1;
            TransferWrite(50 + 2 * m, ff, 4, m);
            TransferWrite(450 + 2 * m, ff, 4, m);
        }
    }
    return r;
}

void TVX_DeviceKTR_7R::RegisterStep() {
    if (!m_EditRow || m_EditNode < 0 || m_StepItems.count < 4 || RefuseWhileTransferring())
        return;
    const int n = m_EditNode;
    const int kindX = m_StepItems[3]->ItemIndex;
    if (kindX < 0 || kindX >= int(m_ProgTypes.size()))
        return;
    const bool two = IsTwoAxis(kindX);
    if (two && n + RowsOf(kindX) > RowCount) {
        ShowMessage("Step " + std::to_string(n) +
                    ": the step would reach past step 199; it was not registered.");
        return;
    }
    int kindY = 0;
    if (!two && m_YCategoryRow + 1 < m_StepItems.count) {
        const int c = m_StepItems[m_YCategoryRow + 1]->ItemIndex;
        kindY = c < 0 ? 0 : c + (c > 3 ? 4 : 0);
    }
    std::array<int32_t, 15> vx{}, vy{};
    const auto take = [&](int first, int end, bool ySection, std::array<int32_t, 15>& v) {
        for (int i = 0; i < 15; ++i) {
            const int at = first + i;
            if (at >= end || at >= m_StepItems.count)
                return true;
            TPropValue& r = *m_StepItems[at];
            if (r.Kind == ptEdit) {
                const std::optional<int64_t> number = StepRowNumber(r, ySection);
                if (!number) {
                    ShowMessage("Step " + std::to_string(n) + ": \"" + r.Value + "\" in " + r.Name +
                                " is no number; the step was not registered.");
                    return false;
                }
                v[size_t(i)] = int32_t(*number);
            } else if (r.Kind == ptCombobox || r.Kind == ptChkCombo) {
                v[size_t(i)] = std::max(0, r.ItemIndex);
                if (r.Kind == ptChkCombo)
                    r.Checked = r.ItemIndex != 0;
            }
        }
        return true;
    };
    if (!take(4, two ? m_StepItems.count : m_YCategoryRow, false, vx))
        return;
    if (!two && !take(m_YCategoryRow + 2, m_StepItems.count, true, vy))
        return;
    if (LinkState() != 1)
        m_ProgSynced = false;
    TProgData& row = *m_EditRow;
    const int previous = row.CmdX;
    row.CmdX = kindX;
    row.ValueX = vx;
    row.CmdY = two ? 0 : kindY;
    row.ValueY = two ? std::array<int32_t, 15>{} : vy;
    if (m_ProgSynced) {
        m_CutMode = false;
        BeginTransfer(0, 1, 200, false);
        m_NextItem = 1;
        ClearContinuationRows(n, previous);
        WriteProgStepX(n, row);
        if (!two)
            WriteProgStepY(n, row);
        bool pending = false;
        for (const auto& [id, q] : m_Sent)
            pending = pending || !q.empty();
        if (!pending)
            EndTransfer();
    } else {
        ClearContinuationRows(n, previous);
    }
    RefreshProgramViews();
}

// ---- editing commands

bool TVX_DeviceKTR_7R::RefuseWhileTransferring() {
    if (!m_Transferring)
        return false;
    // The refusal takes the module's one message box: the transfer leaves it alone meanwhile and
    // its wait message comes back after.
    const bool wait = m_WaitShown;
    CloseWaitMessage(); // a box on screen modeless would not become modal
    ShowMsgBox(LText(352), Text(66));
    if (wait && m_Transferring) {
        ShowWaitMsg(m_WaitText, Text(66), Text(67), m_Uploading ? 2 : 5, m_Uploading ? 399 : m_TransferTotal);
        UpdateWaitMsg(m_Uploading ? m_ReadIndex : m_ProgressVal, {});
        m_WaitShown = true;
        if (m_Uploading)
            SetMsgButtonHandlers([this] { EndUpload({}); }, {});
        else
            SetMsgButtonHandlers([this] { CancelTransfer(); }, {});
    }
    return true;
}

void TVX_DeviceKTR_7R::CopySelection(bool cut) {
    if (RefuseWhileTransferring())
        return;
    const TProgramTree* list = ProgramList();
    m_CopyColumn = list ? list->FocusedColumn() : 0;
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    m_CopiedRows.clear();
    m_PasteList.clear();
    for (int r : list ? list->SelectedRows() : std::vector<int>{}) {
        if (r < 0 || r >= int(m_ProgDataList.size()))
            continue;
        TProgData& row = *m_ProgDataList[size_t(r)];
        m_PasteList.push_back({row.CmdX, row.CmdY, row.ValueX, row.ValueY});
        m_CopiedRows.push_back(r);
        row.Copied = true;
    }
    m_CutMode = cut;
    if (TProgramTree* l = ProgramList())
        l->Repaint();
}

bool TVX_DeviceKTR_7R::PasteCheck(int item) const {
    if (item < 0 || item >= int(m_PasteList.size()) || item >= int(m_CopiedRows.size()))
        return false;
    const int r = m_PasteRow + m_CopiedRows[size_t(item)] - m_CopyRow;
    const int kind = m_PasteList[size_t(item)].CmdX;
    const int limit = kind == 5 ? 198 : (kind == 6 || kind == 7) ? 197 : kind == 18 ? 196 : 199;
    return r >= 0 && r <= limit;
}

void TVX_DeviceKTR_7R::MakeRoom(int r) {
    if (r + 1 >= RowCount)
        return;
    TProgData& next = *m_ProgDataList[size_t(r + 1)];
    const int k = next.CmdX;
    if (IsArc(k)) {
        if (m_ProgSynced) {
            m_RetryList[size_t(r + 1)].XPending = 1;
            EraseProgStep(k, r + 1);
        }
        for (int m = r + 1; m < r + 1 + RowsOf(k) && m < RowCount; ++m) {
            TProgData& e = *m_ProgDataList[size_t(m)];
            e.PrevCmdX = e.CmdX;
            e.CmdX = e.CmdY = 0;
            e.ValueX.fill(0);
            e.ValueY.fill(0);
        }
    } else {
        TProgData& row = *m_ProgDataList[size_t(r)];
        row.CmdY = 0;
        row.ValueY.fill(0);
    }
}

void TVX_DeviceKTR_7R::EraseProgStep(int kind, int first) {
    if (!IsTwoAxis(kind))
        return;
    static const uint8_t ff[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const int last = std::min(first + RowsOf(kind), RowCount);
    for (int area : {50, 450})
        for (int m = first; m < last; ++m)
            TransferWrite(area + 2 * m, ff, 4, first);
}

void TVX_DeviceKTR_7R::ApplyPasteItem(int item) {
    if (!PasteCheck(item)) {
        if (m_Transferring)
            EndTransfer();
        return;
    }
    const int r = m_PasteRow + m_CopiedRows[size_t(item)] - m_CopyRow;
    const TPasteData d = m_PasteList[size_t(item)];
    TProgData& row = *m_ProgDataList[size_t(r)];
    m_ProgDataList[size_t(m_CopiedRows[size_t(item)])]->Copied = false;
    bool writeX = false, writeY = false;
    const auto setX = [&](int kind, const std::array<int32_t, 15>& v) {
        row.PrevCmdX = row.CmdX;
        row.CmdX = kind;
        row.ValueX = v;
        writeX = true;
    };
    const auto setY = [&](int kind, const std::array<int32_t, 15>& v) {
        row.PrevCmdY = row.CmdY;
        row.CmdY = kind;
        row.ValueY = v;
        writeY = true;
    };
    const bool two = IsTwoAxis(d.CmdX);
    if (m_PasteColumn == 1 && m_CopyColumn == 2) {
        setX(d.CmdY, d.ValueY);
    } else if (two) {
        MakeRoom(r);
        setX(d.CmdX, d.ValueX);
    } else if (m_CopyColumn == 0) {
        setX(d.CmdX, d.ValueX);
        setY(d.CmdY, d.ValueY);
    } else if (m_PasteColumn == 1) {
        setX(d.CmdX, d.ValueX);
    } else if (m_CopyColumn == 1) {
        setY(d.CmdX, d.ValueX);
    } else {
        setY(d.CmdY, d.ValueY);
    }
    if (m_ProgSynced && m_Transferring) {
        if (writeX)
            WriteProgStepX(r, row);
        if (writeY)
            WriteProgStepY(r, row);
    }
}

void TVX_DeviceKTR_7R::WriteSelectedSteps() {
    for (size_t i = 0; i < m_CopiedRows.size() && i < m_PasteList.size(); ++i) {
        const int n = m_CopiedRows[i];
        TProgData& row = *m_ProgDataList[size_t(n)];
        const bool live = m_ProgSynced && m_Transferring;
        const auto empty = [](TProgData& e) {
            e.CmdX = e.CmdY = 0;
            e.ValueX.fill(0);
            e.ValueY.fill(0);
        };
        if (IsTwoAxis(row.CmdX)) {
            const int k = row.CmdX;
            if (live) {
                row.WritePending = true;
                m_RetryList[size_t(n)].XPending = 1;
                EraseProgStep(k, n);
            }
            row.PrevCmdX = m_PasteList[i].CmdX;
            empty(row);
            for (int m = n + 1; m < n + RowsOf(k) && m < RowCount; ++m) {
                m_ProgDataList[size_t(m)]->PrevCmdX = m_ProgDataList[size_t(m)]->CmdX;
                empty(*m_ProgDataList[size_t(m)]);
            }
            continue;
        }
        if (m_CopyColumn == 0 || m_CopyColumn == 1) {
            row.PrevCmdX = 0;
            row.CmdX = 0;
            row.ValueX.fill(0);
        }
        if (m_CopyColumn == 0 || m_CopyColumn == 2) {
            row.PrevCmdY = 0;
            row.CmdY = 0;
            row.ValueY.fill(0);
        }
        if (live) {
            row.WritePending = true;
            if (m_CopyColumn != 2)
                WriteProgStepX(n, row);
            if (m_CopyColumn != 1)
                WriteProgStepY(n, row);
        }
    }
}

void TVX_DeviceKTR_7R::PasteSteps() {
    const TProgramTree* list = ProgramList();
    m_PasteColumn = list ? list->FocusedColumn() : 0;
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    const std::vector<int> rows = list ? list->SelectedRows() : std::vector<int>{};
    if (rows.empty() || m_PasteList.empty() || m_CopiedRows.empty())
        return;
    DropSteps(rows.front(), -1);
}

void TVX_DeviceKTR_7R::DropSteps(int target, int column) {
    // column -1: a paste (column and clipboard already set); otherwise a drop of the selection.
    if (RefuseWhileTransferring())
        return;
    if (column >= 0) {
        CopySelection(true);
        m_PasteColumn = column;
        if (target < 0 || m_PasteList.empty())
            return;
        if (LinkState() != 1)
            m_ProgSynced = false;
    }
    m_PasteRow = target;
    m_CopyRow = m_CopiedRows.front();
    const bool samePlace = m_CopyRow == m_PasteRow && m_CopyColumn == m_PasteColumn;
    if (!m_ProgSynced) {
        if (!PasteCheck(0) || samePlace)
            return;
        if (m_CutMode)
            WriteSelectedSteps();
        for (int i = 0; i < int(m_PasteList.size()); ++i) {
            m_ProgDataList[size_t(m_CopiedRows[size_t(i)])]->Copied = false;
            if (!PasteCheck(i))
                break;
            ApplyPasteItem(i);
        }
        // A cut is given up after its paste: its rows are not erased a second time.
        if (m_CutMode) {
            m_CutMode = false;
            m_CopiedRows.clear();
            m_PasteList.clear();
        }
        RefreshProgramViews();
        return;
    }
    if (m_ControllerBusy) {
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    if (!PasteCheck(0) || samePlace) {
        for (const auto& row : m_ProgDataList)
            row->Copied = false;
        m_CopiedRows.clear();
        m_PasteList.clear();
        m_CutMode = false;
        RefreshProgramViews();
        return;
    }
    const int items = int(m_PasteList.size());
    const bool cut = m_CutMode;
    // A cut (a drop is one) shows its progress without a bar.
    BeginTransfer(1, items, 200, items > 2, cut ? 6 : 5);
    m_CutMode = cut;
    if (m_CutMode)
        WriteSelectedSteps();
    ApplyPasteItem(0);
    m_NextItem = 1;
    RefreshProgramViews();
}

void TVX_DeviceKTR_7R::ShiftRows(bool insert) {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    const TProgramTree* list = ProgramList();
    const std::vector<int> selected = list ? list->SelectedRows() : std::vector<int>{};
    m_CutMode = false;
    m_PasteList.clear();
    m_CopiedRows.clear();
    for (const auto& row : m_ProgDataList)
        row->Copied = false;
    if (selected.empty())
        return;
    const int F = selected.front();
    std::vector<TFileRow> program(RowCount);
    const auto own = [this](int r) {
        const TProgData& d = *m_ProgDataList[size_t(r)];
        return TFileRow{d.CmdX, d.CmdY, d.ValueX, d.ValueY};
    };
    if (insert) {
        const int c = int(selected.size());
        for (int r = 0; r < RowCount; ++r)
            program[size_t(r)] = r < F ? own(r) : r - F < c ? TFileRow{} : own(r - c);
    } else {
        int E = F;
        for (int r : selected)
            E += RowsOf(m_ProgDataList[size_t(r)]->CmdX);
        E = std::min(E, RowCount);
        for (int r = 0; r < RowCount; ++r)
            program[size_t(r)] = r < F ? own(r) : E + (r - F) < RowCount ? own(E + (r - F)) : TFileRow{};
    }
    if (!m_ProgSynced) {
        for (int r = 0; r < RowCount; ++r) {
            TProgData& d = *m_ProgDataList[size_t(r)];
            d.CmdX = program[size_t(r)].CmdX;
            d.CmdY = program[size_t(r)].CmdY;
            d.ValueX = program[size_t(r)].ValueX;
            d.ValueY = program[size_t(r)].ValueY;
        }
        RefreshProgramViews();
        return;
    }
    m_OpenRows = program;
    StartRewrite(insert ? 7 : 8, insert ? 285 : 286);
}

bool TVX_DeviceKTR_7R::EncodeOpenRows(const char* nothingDone) {
    for (size_t r = 0; r < m_OpenRows.size() && r < m_ProgDataList.size(); ++r) {
        TProgData& d = *m_ProgDataList[r];
        d.EncCmdX = m_OpenRows[r].CmdX;
        d.EncCmdY = m_OpenRows[r].CmdY;
        d.EncValueX = m_OpenRows[r].ValueX;
        d.EncValueY = m_OpenRows[r].ValueY;
    }
    if (const int bad = EncodeWorkingCopies(); bad >= 0) {
        m_OpenRows.clear();
        ShowMessage("Step " + std::to_string(bad) + ": its two-axis step would reach past step 199. " +
                    nothingDone);
        return false;
    }
    m_UploadBuffer.fill(0xFF);
    m_UploadLength = 0;
    return true;
}

void TVX_DeviceKTR_7R::StartRewrite(int mode, int textNumber) {
    if (!EncodeOpenRows("Nothing was changed or sent."))
        return;
    BeginTransfer(mode, BlockCount, textNumber, true, 4);
    m_NextItem = 1;
    IssueItem(0);
}

void TVX_DeviceKTR_7R::ClearStepRows(int n) {
    const auto empty = [](TProgData& e) {
        e.PrevCmdX = e.PrevCmdY = e.CmdX = e.CmdY = 0;
        e.ValueX.fill(0);
        e.ValueY.fill(0);
    };
    for (int i = 0; i < n && i < int(m_ProgramSelected.size()); ++i) {
        const int s = m_ProgramSelected[size_t(i)];
        TProgData& row = *m_ProgDataList[size_t(s)];
        if (IsTwoAxis(row.CmdX)) {
            const int span = RowsOf(row.CmdX);
            for (int m = s; m < s + span && m < RowCount; ++m)
                empty(*m_ProgDataList[size_t(m)]);
            continue;
        }
        if (m_PasteColumn != 2) {
            row.PrevCmdX = row.CmdX = 0;
            row.ValueX.fill(0);
        }
        if (m_PasteColumn != 1) {
            row.PrevCmdY = row.CmdY = 0;
            row.ValueY.fill(0);
        }
    }
}

void TVX_DeviceKTR_7R::DeleteSteps() {
    const TProgramTree* list = ProgramList();
    m_PasteColumn = list ? list->FocusedColumn() : 0;
    if (LinkState() != 1)
        m_ProgSynced = false;
    if (RefuseWhileTransferring())
        return;
    m_CutMode = false;
    m_ProgramSelected = list ? list->SelectedRows() : std::vector<int>{};
    if (m_ProgramSelected.empty())
        return;
    if (!m_ProgSynced) {
        ClearStepRows(int(m_ProgramSelected.size()));
        m_ProgramSelected.clear();
        RefreshProgramViews();
        return;
    }
    if (m_ControllerBusy) {
        m_ProgramSelected.clear();
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    const std::vector<int> rows = m_ProgramSelected;
    BeginTransfer(3, int(rows.size()), 205, rows.size() > 2);
    m_ProgramSelected = rows;
    m_NextItem = 1;
    DeleteStepLive();
    RefreshProgramViews();
}

void TVX_DeviceKTR_7R::DeleteStepLive() {
    if (m_ProgressVal < 0 || m_ProgressVal >= int(m_ProgramSelected.size()))
        return;
    const int s = m_ProgramSelected[size_t(m_ProgressVal)];
    TProgData& row = *m_ProgDataList[size_t(s)];
    if (IsTwoAxis(row.CmdX)) {
        const int k = row.CmdX;
        m_RetryList[size_t(s)].XPending = 1;
        EraseProgStep(k, s);
        for (int m = s + 1; m < s + RowsOf(k) && m < RowCount; ++m)
            *m_ProgDataList[size_t(m)] = TProgData{};
        row.PrevCmdX = k;
        row.CmdX = row.CmdY = 0;
        row.ValueX.fill(0);
        row.ValueY.fill(0);
        return;
    }
    if (m_PasteColumn != 2) {
        row.PrevCmdX = row.CmdX = 0;
        row.ValueX.fill(0);
    }
    if (m_PasteColumn != 1) {
        row.PrevCmdY = row.CmdY = 0;
        row.ValueY.fill(0);
    }
    if (m_PasteColumn != 2)
        WriteProgStepX(s, row);
    if (m_PasteColumn != 1)
        WriteProgStepY(s, row);
}

// ---- program file

void TVX_DeviceKTR_7R::OpenDownloadModel(pugi::xml_node) {}

std::string TVX_DeviceKTR_7R::ProgramFileText(const std::vector<TFileRow>& rows, int unitAddress,
                                              const std::array<std::string, 7>& general) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.prepend_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "utf-8";
    pugi::xml_node node = doc.append_child("ProjectList").append_child("Node");
    node.append_attribute("Model") = ModelText;
    node.append_attribute("UnitAddress") = unitAddress;
    pugi::xml_node datas = node.append_child("Datas");
    pugi::xml_node g = datas.append_child("Parameters").append_child("General");
    static constexpr const char* Names[7] = {"DeviceName", "UnitAddress", "ModelName", "RepeatInterval",
                                             "FrameTime",  "UnitName",    "Version"};
    for (int i = 0; i < 7; ++i)
        g.append_attribute(Names[i]) = i == 2 ? ModelText : general[size_t(i)].c_str();
    pugi::xml_node programs = datas.append_child("Programs");
    for (int axis = 0; axis < 2; ++axis) {
        pugi::xml_node a = programs.append_child(axis == 0 ? "XAxis" : "YAxis");
        for (int n = 0; n < RowCount; ++n) {
            const TFileRow row = n < int(rows.size()) ? rows[size_t(n)] : TFileRow{};
            pugi::xml_node e = a.append_child(("_" + std::to_string(n)).c_str());
            e.append_attribute("Index") = n;
            e.append_attribute("Prog") = axis == 0 ? row.CmdX : row.CmdY;
            pugi::xml_node p = e.append_child("PgmParam");
            const auto& v = axis == 0 ? row.ValueX : row.ValueY;
            for (int j = 0; j < 15; ++j)
                p.append_attribute(("_" + std::to_string(j)).c_str()) = v[size_t(j)];
        }
    }
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool TVX_DeviceKTR_7R::ReadProgramFile(const std::string& bytes, std::vector<TFileRow>& rows,
                                       bool& hasParameters, std::string& model, std::string& error) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        error = std::string("it is not an XML document (") + parsed.description() + ")";
        return false;
    }
    const pugi::xml_node root = doc.child("ProjectList");
    const pugi::xml_node node = root.child("Node");
    if (!root || !node) {
        error = !root ? "it has no ProjectList element" : "it has no Node element";
        return false;
    }
    model = node.attribute("Model").as_string();
    const pugi::xml_node datas = node.child("Datas");
    const pugi::xml_node programs = datas.child("Programs");
    const pugi::xml_node axes[2] = {programs.child("XAxis"), programs.child("YAxis")};
    if (!datas || !programs || !axes[0] || !axes[1]) {
        error = std::string("it has no ") +
                (!datas      ? "Datas"
                 : !programs ? "Programs"
                 : !axes[0]  ? "XAxis"
                             : "YAxis") +
                " element";
        return false;
    }
    hasParameters = bool(datas.child("Parameters"));
    std::vector<TFileRow> out(RowCount);
    for (int n = 0; n < RowCount; ++n) {
        for (int axis = 0; axis < 2; ++axis) {
            const std::string where =
                std::string(axis == 0 ? "XAxis" : "YAxis") + " row " + std::to_string(n);
            const pugi::xml_node e = axes[axis].child(("_" + std::to_string(n)).c_str());
            if (!e) {
                error = where + " is missing";
                return false;
            }
            const std::optional<int64_t> kind = K7Integer(e.attribute("Prog").as_string());
            if (!kind || *kind < 0 || *kind > 18 || (axis == 1 && IsTwoAxis(int(*kind)))) {
                error = where + ": Prog \"" + e.attribute("Prog").as_string() + "\" is no step command";
                return false;
            }
            auto& v = axis == 0 ? out[size_t(n)].ValueX : out[size_t(n)].ValueY;
            (axis == 0 ? out[size_t(n)].CmdX : out[size_t(n)].CmdY) = int32_t(*kind);
            const pugi::xml_node p = e.child("PgmParam");
            int count = 0;
            for (pugi::xml_attribute a = p.first_attribute(); a; a = a.next_attribute())
                ++count;
            if (count > 15) {
                error = where + ": PgmParam has " + std::to_string(count) + " values, a row holds 15";
                return false;
            }
            for (int j = 0; j < count; ++j) {
                const pugi::xml_attribute a = p.attribute(("_" + std::to_string(j)).c_str());
                const std::optional<int64_t> value = K7Integer(a.as_string());
                if (!a || !value) {
                    error = where + ": PgmParam _" + std::to_string(j) + " \"" + a.as_string() +
                            "\" is no integer";
                    return false;
                }
                v[size_t(j)] = int32_t(*value);
            }
        }
        const int kind = out[size_t(n)].CmdX;
        if (IsTwoAxis(kind) && n + RowsOf(kind) > RowCount) {
            error = "XAxis row " + std::to_string(n) + ": its two-axis step would reach past step 199";
            return false;
        }
    }
    rows = std::move(out);
    return true;
}

void TVX_DeviceKTR_7R::SaveProgram(const std::string& fileName) {
    if (LinkState() == 1) {
        Request(5);
        for (int i = 0; i < 7; ++i)
            if (const TPropValue* row = NodeRow(i + 1))
                m_FileGeneral[size_t(i)] = std::string(row->Value);
        if (const std::optional<int64_t> address = K7Leading(m_FileGeneral[1].c_str()))
            m_UnitAddress = int(*address);
    }
    std::vector<TFileRow> rows;
    for (const auto& r : m_ProgDataList)
        rows.push_back({r->CmdX, r->CmdY, r->ValueX, r->ValueY});
    std::string error;
    if (!SaveFileAtomic(fileName, ProgramFileText(rows, m_UnitAddress, m_FileGeneral), &error)) {
        ShowMessage("The program was not saved: " + error);
        return;
    }
    ShowMsgBox(LText(356), Text(66));
}

void TVX_DeviceKTR_7R::OpenProgram() {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if ((m_ProgSynced && m_ControllerBusy) || m_Transferring) {
        ShowMsgBox(LText(352), Text(66));
        return;
    }
    const QString path = QFileDialog::getOpenFileName(
        nullptr, {}, {}, "All Files (*.vkp *.dat);;opKinara Program File (*.vkp);;Kinetrel File (*.dat)");
    if (!path.isEmpty() && MsgBoxOkCancel(LText(186), Text(66), Text(67), 1, 0))
        OpenProgramFile(path.toStdString());
    RefreshProgramViews();
}

bool TVX_DeviceKTR_7R::OpenProgramFile(const std::string& path) {
    if (LinkState() != 1)
        m_ProgSynced = false;
    if ((m_ProgSynced && m_ControllerBusy) || m_Transferring) {
        ShowMsgBox(LText(352), Text(66));
        return false;
    }
    const QString upper = QString::fromStdString(path).toUpper();
    if (upper.endsWith(".DAT"))
        return ImportDatFile(path);
    const auto refuse = [&](const std::string& why) {
        ShowMessage(path + ": " + why + ". Nothing was changed or sent.");
        return false;
    };
    if (!upper.endsWith(".VKP"))
        return refuse("neither a program file (.vkp) nor an older editor's file (.dat)");
    std::string bytes, error, model;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    std::vector<TFileRow> rows;
    bool hasParameters = false;
    if (!ReadProgramFile(bytes, rows, hasParameters, model, error))
        return refuse(error);
    if (model != ModelText) {
        ShowMsgBox(model + LText(187), Text(66));
        return false;
    }
    m_ParamImage.fill(0);
    return LoadFileRows(rows, 0);
}

bool TVX_DeviceKTR_7R::LoadFileRows(const std::vector<TFileRow>& rows, int paramBlocks) {
    m_CutMode = false;
    if (!m_ProgSynced) {
        for (size_t n = 0; n < rows.size() && n < m_ProgDataList.size(); ++n) {
            TProgData& d = *m_ProgDataList[n];
            d.CmdX = rows[n].CmdX;
            d.CmdY = rows[n].CmdY;
            d.ValueX = rows[n].ValueX;
            d.ValueY = rows[n].ValueY;
        }
        m_ProgImage.fill(0xFF);
        RefreshProgramViews();
        return true;
    }
    m_OpenRows = rows;
    if (!EncodeOpenRows("Nothing was sent."))
        return false;
    BeginTransfer(4, BlockCount + paramBlocks, 204);
    m_BlockBase = paramBlocks;
    for (int i = 0; i < paramBlocks; ++i)
        WriteParamBlock(350 + i);
    m_NextItem = paramBlocks + 1;
    IssueItem(paramBlocks);
    TransferButtons(false);
    return true;
}

// ---- the older editor's file

void TVX_DeviceKTR_7R::ParseStepLine(const std::string& line, bool xAxis, int32_t& kind,
                                     std::array<int32_t, 15>& values) {
    struct TMnemonic {
        const char* Name;
        int Kind;
        bool XOnly;
        std::vector<std::pair<const char*, int>> Operands;
    };
    static const std::vector<TMnemonic> Table = {
        {"ABS", 1, false, {{"P", 0}, {"S", 1}, {"T", 2}, {"E", 3}, {"B", 4}}},
        {"INC", 2, false, {{"P", 0}, {"S", 1}, {"T", 2}, {"E", 3}, {"B", 4}}},
        {"HOM", 3, false, {{"E", 0}, {"B", 1}}},
        {"LID", 4, true, {{"EX", 0}, {"EY", 1}, {"F", 2}, {"S", 3}, {"T", 4}, {"E", 5}}},
        {"CID", 5, true, {{"R", 0}, {"F", 1}, {"S", 2}, {"T", 3}, {"E", 4}, {"M", 5}}},
        {"FID",
         6,
         true,
         {{"CX", 0}, {"EX", 1}, {"CY", 2}, {"EY", 3}, {"F", 4}, {"S", 5}, {"T", 6}, {"E", 7}, {"M", 8}}},
        {"RID",
         7,
         true,
         {{"CX", 0}, {"EX", 1}, {"CY", 2}, {"EY", 3}, {"F", 4}, {"S", 5}, {"T", 6}, {"E", 7}, {"M", 8}}},
        {"TIM", 8, false, {{"T", 0}}},
        {"JMP", 9, false, {{"R", 0}}},
        {"REP", 10, false, {{"C", 0}}},
        {"RPE", 11, false, {}},
        {"ICJ", 12, false, {{"P", 0}, {"R", 1}}},
        {"IRD", 13, false, {{"P", 0}}},
        {"OPC", 14, false, {{"P", 0}, {"C", 1}}},
        {"OPT", 15, false, {{"P", 0}, {"C", 1}, {"T", 2}}},
        {"NOP", 16, false, {}},
        {"END", 17, false, {}},
    };
    std::vector<std::string> tokens;
    std::istringstream in(line);
    for (std::string t; in >> t;)
        tokens.push_back(t);
    if (tokens.empty()) {
        kind = 0;
        return;
    }
    const std::string mnemonic = tokens[0].substr(0, 3);
    const TMnemonic* m = nullptr;
    for (const TMnemonic& t : Table)
        if (mnemonic == t.Name && (xAxis || !t.XOnly))
            m = &t;
    kind = m ? m->Kind : 0;
    if (!m)
        return;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::string& t = tokens[i];
        const size_t open = t.find('['), close = t.find(']');
        if (open == std::string::npos || close == std::string::npos || close < open)
            continue;
        const std::string name = t.substr(0, open);
        const std::optional<int64_t> value = K7Integer(t.substr(open + 1, close - open - 1));
        if (!value || *value == -1)
            continue;
        for (const auto& [operand, field] : m->Operands)
            if (name == operand && !(name == "B" && !xAxis))
                values[size_t(field)] = int32_t(name == "S" ? *value - 1 : *value);
    }
}

bool TVX_DeviceKTR_7R::ImportDatFile(const std::string& path) {
    const auto refuse = [&](const std::string& why) {
        ShowMessage(path + ": " + why + ". Nothing was changed or sent.");
        return false;
    };
    std::string bytes, error;
    if (!ReadWholeFile(path, bytes, &error))
        return refuse(error);
    pugi::xml_document doc;
    if (const pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size()); !parsed)
        return refuse(std::string("it is not an XML document (") + parsed.description() + ")");
    const pugi::xml_node main = doc.child("Main");
    const pugi::xml_node datas = main.child("Datas");
    const pugi::xml_node programs = datas.child("Programs");
    const pugi::xml_node axes[2] = {programs.child("Xaxis"), programs.child("Yaxis")};
    if (!main || !datas || !programs || !axes[0] || !axes[1])
        return refuse(std::string("it has no ") +
                      (!main       ? "Main"
                       : !datas    ? "Datas"
                       : !programs ? "Programs"
                       : !axes[0]  ? "Programs/Xaxis"
                                   : "Programs/Yaxis") +
                      " element");
    const pugi::xml_node parameters = datas.child("Parameters");
    // The whole file is checked before anything changes.
    TAxisKeys keys[2];
    struct TItem {
        int Index;
        std::string Text;
        bool Bit;
    };
    std::vector<TItem> items;
    const bool withParameters = m_ProgSynced && parameters;
    if (withParameters) {
        for (int a = 0; a < 2; ++a) {
            const char* axis = a == 0 ? "Xaxis" : "Yaxis";
            const pugi::xml_node ax = parameters.child(axis);
            const auto group = [&](const char* container, const char* const* names, const int* itemNos,
                                   const int* widths, size_t count) -> std::string {
                const pugi::xml_node c = ax.child(container);
                if (!ax || !c)
                    return std::string("it has no Parameters/") + axis +
                           (ax ? std::string("/") + container : "") + " element";
                for (size_t k = 0; k < count; ++k) {
                    const pugi::xml_node key = c.child(names[k]);
                    const std::string text = key.text().as_string();
                    const std::string where = std::string(axis) + "/" + container + "/" + names[k];
                    if (!key)
                        return "the key " + where + " is missing";
                    const std::optional<int64_t> v = K7Integer(text);
                    if (!v)
                        return "the key " + where + " \"" + text + "\" is no whole number";
                    const int width = widths ? widths[k] : 1;
                    const bool fits = width == 1    ? true
                                      : width == 16 ? (*v >= -32768 && *v <= 65535)
                                                    : (*v >= INT32_MIN && *v <= UINT32_MAX);
                    if (!fits)
                        return "the key " + where + " " + text + " does not fit its " +
                               std::to_string(width) + " bits";
                    keys[a][names[k]] = text;
                    items.push_back({itemNos[k] + 45 * a, text, width == 1});
                }
                return {};
            };
            for (const std::string& e :
                 {group("OperationMode", K7DatOperation, K7DatOperationItems, nullptr,
                        std::size(K7DatOperation)),
                  group("HomeSearchMode", K7DatHome, K7DatHomeItems, K7DatHomeWidth, std::size(K7DatHome)),
                  group("Parameter", K7DatMotion, K7DatMotionItems, K7DatMotionWidth,
                        std::size(K7DatMotion))})
                if (!e.empty())
                    return refuse(e);
        }
    }
    std::vector<TFileRow> rows;
    for (const auto& r : m_ProgDataList)
        rows.push_back({r->CmdX, r->CmdY, r->ValueX, r->ValueY});
    for (int n = 0; n < RowCount; ++n) {
        const std::string name = "_" + std::to_string(n);
        const pugi::xml_node x = axes[0].child(name.c_str()), y = axes[1].child(name.c_str());
        if (!x || !y)
            continue; // the row keeps its content
        TFileRow& row = rows[size_t(n)];
        ParseStepLine(x.child("Data").text().as_string(), true, row.CmdX, row.ValueX);
        ParseStepLine(y.child("Data").text().as_string(), false, row.CmdY, row.ValueY);
    }
    for (int n = 0; n < RowCount; ++n) {
        const int kind = rows[size_t(n)].CmdX;
        if (IsTwoAxis(kind) && n + RowsOf(kind) > RowCount)
            return refuse("step " + std::to_string(n) +
                          " (X) is a two-axis step that would reach past step 199");
    }
    if (withParameters) {
        for (const TItem& item : items)
            if (TPropValue* p = NodeRow(item.Index)) {
                if (item.Bit)
                    p->ItemIndex = int(*K7Integer(item.Text));
                else
                    p->SetValue(item.Text);
            }
        m_ParamImage.fill(0);
        FillParamImage(m_ParamImage, keys[0], keys[1]);
        m_ParamImage[100] = 0x0D;
        m_ParamImage[101] = 0x01;
    } else {
        m_ParamImage.fill(0);
    }
    return LoadFileRows(rows, withParameters ? 5 : 0);
}
