/*
 * Runs one servo drive: reads its parameters at connect, repeats failed resets, decodes register
 * blocks into parameter records and keeps the status lamps and panel controls current.
 * CheckConnect raises m_Transferring, and ReadParameters then asks for one block a call, with
 * m_ReadParamStep counting from 0 to 5. OnBlockAnswer stores the words and either decodes them at
 * once or marks them for OnBeforePropData, which supplies the records. The group order set in
 * BuildStatusLists is relied on by UpdateOwnLamps and TextLamps.
 */
#include "ClsMDeviceNuvMT.h"

#include <QMenu>
#include <QTimer>
#include <QVariant>
#include <QComboBox>
#include <QToolButton>
#include <cmath>
#include <algorithm>

#include "../function/ClsSpinEdit.h"
#include "ClsActionBase.h"
#include "ClsDriveRefresh.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "PinzCodes.h"
#include "QVNumCast.h"

namespace {
constexpr int MtResetRetryMs = 50;
} // namespace

TVX_DeviceNuv_MT::TVX_DeviceNuv_MT(QObject* owner) : TProgramDrive(owner) {
    m_DeviceType = mdNuvMT;
    // One limit serves three jobs: the reset's repetitions, the failures in a row of a parameter
    // block, and the read retries handed out by TransferStyle.
    m_RetryLimit = 5;
    m_HomePopup = RadioPopup(HomeModeTexts(), this, [this](int tag) { OnHomeModeClick(tag); });
    // Entry 0 is marked until the drive's own home mode has been read; OnBlockAnswer then moves
    // the mark.
    MarkPopupItem(m_HomePopup, 0);
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
}

void TVX_DeviceNuv_MT::Reset() {
    // A repetition still waiting from an earlier reset is cancelled first, so it cannot write
    // alongside the new one, even when the new one is refused.
    m_StepTimer->stop();
    if (!RefuseUnsent(40))
        WriteReset();
}

void TVX_DeviceNuv_MT::WriteReset() {
    WriteItem(CommandTag(0), QVariant(1), m_Life.Bind<TIOWriteResult, &TVX_DeviceNuv_MT::OnResetResult>());
}

// Only the low 16 bits count, taken as signed: 0xFFFF becomes -1 and is a failure, as is 0.
// Counting from 0 with a limit of 5, the first write can be followed by five repetitions, and the
// sixth failure starts no timer.
void TVX_DeviceNuv_MT::OnResetResult(int result, int, const QVariant&) {
    if (int16_t(result) > 0) {
        m_RetryCount = 0;
        NotifyUnitSelect();
        return;
    }
    if (m_RetryCount < m_RetryLimit) {
        // The step timer's event becomes the reset's repetition.
        QObject::disconnect(m_StepTimer, &QTimer::timeout, nullptr, nullptr);
        // The old connections must be gone before this one is made; otherwise each failure would
        // add a receiver and one timeout would send several writes.
        connect(m_StepTimer, &QTimer::timeout, this, [this] { WriteReset(); });
        m_StepTimer->setSingleShot(true);
        m_StepTimer->start(MtResetRetryMs);
    }
    ++m_RetryCount;
}

void TVX_DeviceNuv_MT::SetEmgStop() {
    // An exception from the bit write ends here as a trace line and does not reach the caller, so
    // the caller gets no sign of the failure.
    try {
        SetBitControl(1);
    } catch (const std::exception& e) {
        Trace("SetEmgStop", e.what());
    }
}

void TVX_DeviceNuv_MT::OnHomeModeClick(int tag) {
    SelectHomeMode(m_HomePopup, HomeRow, tag);
}

void TVX_DeviceNuv_MT::CheckConnect() {
    TDriveBase::CheckConnect();
    StartConnect();
    m_Transferring = true;
}

// Meant to be called repeatedly: each call requests at most one block, and step 5 means the read
// has ended, whether completed or given up. Every exit that cannot continue clears m_Transferring,
// because the connect waits on it.
void TVX_DeviceNuv_MT::ReadParameters() {
    if (m_ReadParamStep >= 5) {
        m_Transferring = false;
        return;
    }
    // The register read is fetched on first need and kept, so later blocks do not ask for it
    // again.
    if (!m_ReadFunc) {
        if (const TRegisterRead* read = PinzReply<69, TPinzBy::ModbusDevice>(Request(69)))
            m_ReadFunc = *read;
    }
    if (!m_ReadFunc) {
        Trace("ReadParameters", "no register read");
        m_Transferring = false;
        return;
    }
    m_Transferring = true;
    if (m_BlockPending)
        return; // its answer or failure is still to come
    // Set before the request, so that an answer arriving inside the call can clear it; set
    // afterwards, it would stay true and block every later request.
    m_BlockPending = true;
    const TBlock& b = ParamBlocks[m_ReadParamStep];
    m_ReadFunc(3, b.First, b.Count, TReadNext{}, m_Life.Bind<TReadAnswer, &TVX_DeviceNuv_MT::OnBlockAnswer>(),
               m_Life.Bind<TReadAnswer, &TVX_DeviceNuv_MT::OnBlockFailure>());
}

void TVX_DeviceNuv_MT::OnBlockAnswer(int32_t length, const uint8_t* data, int32_t) {
    // Cleared before the range check, so even an answer that is dropped frees the next request.
    m_BlockPending = false;
    if (m_ReadParamStep < 0 || m_ReadParamStep >= 5)
        return;
    std::vector<uint16_t>& words = m_ParamWords[m_ReadParamStep];
    words.clear();
    // Bytes arrive high first: 0x13, 0x88 becomes 5000. An odd last byte is ignored, words beyond
    // the block's count are dropped, and null data leaves the list empty.
    for (int i = 0; data && i + 1 < length && int(words.size()) < ParamBlocks[m_ReadParamStep].Count; i += 2)
        words.push_back(uint16_t(data[i] << 8 | data[i + 1]));
    if (m_ParamValues && length > 0)
        DecodeParamBlock(m_ReadParamStep, data, length, [this](int item, int64_t value) {
            if (TParamValue* v = ParamEntry(m_ParamValues, item))
                v->Value = v->RawValue = value;
        });
    else
        m_DecodePending[m_ReadParamStep] = true;
    // Word 13 of block 2 is at byte 26, which ParamFields maps to item 97 (22 + 2 * 2 gives 95 +
    // 2), the item that also moves the home mark in OnParameterCommResult. A short reply leaves
    // the mark alone.
    if (m_ReadParamStep == 2 && words.size() > 13)
        MarkPopupItem(m_HomePopup, words[13]);
    m_ErrCnt = 0;
    ++m_ReadParamStep;
}

void TVX_DeviceNuv_MT::OnBlockFailure(int32_t, const uint8_t*, int32_t) {
    m_BlockPending = false;
    // The step is left unchanged, so the next ReadParameters call asks for the same block again.
    // With a limit of 5, four failures return here and the fifth ends the read; an answer in
    // between sets the count back to 0.
    if (++m_ErrCnt < m_RetryLimit)
        return;
    const TBlock& b = ParamBlocks[std::clamp(m_ReadParamStep, 0, 4)];
    Trace("ReadParameters", "parameter block " + std::to_string(b.First) + "/" + std::to_string(b.Count) +
                                " unanswered " + std::to_string(m_ErrCnt) +
                                " times: the parameter read ends");
    if (m_MsgLog)
        m_MsgLog->Send(4, "TVX_DeviceNuv_MT::ReadParameters",
                       "The drive did not answer the parameter block at " + std::to_string(b.First) + " (" +
                           std::to_string(b.Count) + " registers) " + std::to_string(m_ErrCnt) +
                           " times: the parameter read ends.");
    UpdateWaitMsg(-1, {});
    m_ErrCnt = 0;
    // Jumps to the end state, so the blocks after the failed one are not requested either.
    m_ReadParamStep = 5;
    m_Transferring = false;
}

void TVX_DeviceNuv_MT::UpdateControl() {
    if (!m_IOList)
        return;
    // The last servo state goes in and the new one comes out, so m_ServoOn must be kept between
    // refreshes. m_Running is what ProgramRunning reports.
    const TSeriesRefreshOut out = RefreshSeries(TDriveSeries::MT, m_RunStep, m_ServoOn);
    m_Running = out.Running;
    m_ServoOn = out.ServoOn;
    if (out.RangeShown && m_Panel.edtPos) {
        m_Panel.edtPos->setToolTip(QString::fromStdString(out.RangeHint));
        m_Panel.edtPos->SetRange(out.RangeMin, out.RangeMax);
    }
    if (QToolButton* servo = m_Panel.btnServoOn) {
        servo->setText(QString::fromStdString(Text(m_ServoOn ? 370 : 371)));
        QPalette p = servo->palette();
        p.setColor(QPalette::ButtonText, m_ServoOn ? QColor(Qt::yellow) : QColor(Qt::green));
        servo->setPalette(p);
    }
}

namespace {
// One field of a parameter block: from byte Byte, Count values of the kind into the items from Item.
// Kinds: 'h' 16 bits unsigned, 'l' 32 bits signed high word first, 'r' 32 bits unsigned low word
// first, 'b' Count bits of the 16-bit word from bit Shift.
struct TParamField {
    // Offset in the block's reply data, counted in bytes, so register n of the block starts at 2 *
    // n.
    int Byte;
    char Kind;
    int Item;
    // For kind 'b' this counts bits of a single word, not words.
    int Count;
    int Shift = 0;
};

const std::vector<TParamField>& ParamFields(int step) {
    // Indexed like ParamBlocks, and the two must change together: the last field of block 0 ends
    // at byte 18 + 3 * 2 = 24, which is its 12 registers. Fields stand in rising byte order, which
    // DecodeParamBlock depends on. Bytes without a field, such as the first six of block 4, are
    // skipped.
    static const std::vector<TParamField> blocks[5] = {
        {{0, 'h', 0, 1}, {2, 'l', 1, 2}, {10, 'h', 3, 2}, {14, 'l', 5, 1}, {18, 'h', 6, 3}},
        {{0, 'b', 9, 11},
         {2, 'h', 20, 28},
         {58, 'b', 48, 8},
         {60, 'b', 56, 6},
         {60, 'b', 62, 6, 8},
         {62, 'h', 68, 6},
         {74, 'b', 74, 6},
         {76, 'h', 80, 8}},
        {{0, 'l', 88, 2}, {8, 'h', 90, 3}, {14, 'l', 93, 2}, {22, 'h', 95, 4}},
        {{0, 'l', 99, 10},
         {40, 'h', 109, 16},
         {72, 'l', 125, 2},
         {80, 'h', 127, 7},
         {94, 'l', 134, 2},
         {102, 'h', 136, 2},
         {106, 'l', 138, 2},
         {114, 'h', 140, 7},
         {128, 'b', 147, 8},
         {130, 'h', 155, 3}},
        {{6, 'r', 159, 4}, {22, 'h', 163, 1}, {24, 'r', 165, 3}, {36, 'h', 168, 2}},
    };
    // Static because a reference is returned; an unknown step gets this empty list and decodes
    // nothing.
    static const std::vector<TParamField> none;
    return step >= 0 && step < 5 ? blocks[step] : none;
}
} // namespace

void TVX_DeviceNuv_MT::DecodeParamBlock(int step, const uint8_t* data, int length,
                                        const std::function<void(int, int64_t)>& set) {
    if (!data || length <= 0)
        return;
    const auto word = [&](int at) { return uint32_t(data[at] << 8 | data[at + 1]); };
    for (const TParamField& f : ParamFields(step)) {
        const int width = f.Kind == 'l' || f.Kind == 'r' ? 4 : 2;
        const int values = f.Kind == 'b' ? 1 : f.Count;
        for (int k = 0; k < values; ++k) {
            const int at = f.Byte + k * width;
            // Fields rise by offset, so once one does not fit, none of the later ones can, and a
            // short reply still delivers its leading items.
            if (at + width > length)
                return;
            switch (f.Kind) {
            case 'h':
                set(f.Item + k, word(at));
                break;
            // The words FFFF FFFE give 0xFFFFFFFE, passed on as -2.
            case 'l':
                set(f.Item + k, int32_t(word(at) << 16 | word(at + 2)));
                break;
            // The words 0002 0001 give 0x00010002 = 65538; widening from unsigned keeps values
            // above the signed 32-bit range positive.
            case 'r':
                set(f.Item + k, int64_t(word(at + 2) << 16 | word(at)));
                break;
            default:
                // With Shift 8 and Count 6, bits 8 to 13 go to items 62 to 67, while the entry
                // before it takes bits 0 to 5 of the same word.
                for (int bit = 0; bit < f.Count; ++bit)
                    set(f.Item + bit, (word(at) >> (f.Shift + bit)) & 1);
                break;
            }
        }
    }
}

void TVX_DeviceNuv_MT::OnBeforePropData(void* groups) {
    m_ParamValues = groups;
    // Blocks read before the records were known reach them once.
    for (int step = 0; step < 5; ++step) {
        if (!m_DecodePending[step])
            continue;
        m_DecodePending[step] = false;
        // The stored words are split back into high byte first, the order DecodeParamBlock expects
        // from the drive.
        std::vector<uint8_t> bytes;
        for (uint16_t w : m_ParamWords[step])
            bytes.insert(bytes.end(), {uint8_t(w >> 8), uint8_t(w)});
        DecodeParamBlock(step, bytes.data(), int(bytes.size()), [groups](int item, int64_t value) {
            if (TParamValue* v = ParamEntry(groups, item))
                v->Value = v->RawValue = value;
        });
    }
    // Runs after the loop, so the records already hold the values of the blocks that were waiting.
    ApplyRatio(groups, 143, 145, 146);
}

bool TVX_DeviceNuv_MT::BuildStatusLists() {
    auto axis = std::make_unique<TSeriesAxis>();
    axis->Groups = {{18, "Pin Input Status", {}, {}},   {19, "Digital Input Status", {}, {}},
                    {20, "Pin Output Status ", {}, {}}, {21, "Remote Output Status", {}, {}},
                    {22, "Error Status", {}, {}},       {23, "Warnning Status", {}, {}},
                    {5, "Operation Status", {}, {}},    {6, "Info Status", {}, {}}};
    auto& g = axis->Groups;
    const auto numbered = [](const std::string& stem, int from, int to) {
        std::vector<std::string> out;
        for (int n = from; n <= to; ++n)
            out.push_back(stem + std::to_string(n));
        return out;
    };
    // Gives the names consecutive items, so adding or removing a name shifts every lamp after it.
    // From 17, "ORG" gets 17 and "Input1" gets 20. A negative item stays -1 for the whole group.
    const auto add = [](TLampGroup& group, const std::vector<std::string>& names, int item) {
        for (size_t i = 0; i < names.size(); ++i)
            TDriveStatus::Add(group, names[i], item < 0 ? -1 : item + int(i));
    };
    std::vector<std::string> pins = {"ORG", "Limit+", "Limit-"};
    for (const std::string& n : numbered("Input", 1, 9))
        pins.push_back(n);
    add(g[0], pins, 17);
    std::vector<std::string> digital = {"ORG", "Limit+", "Limit-"};
    for (const std::string& n : numbered("User Input", 1, 9))
        digital.push_back(n);
    for (const char* n : {"Reset", "Alarm Reset", "Servo Off", "Stop", "SD Stop", "EMG", "Pause",
                          "Run Positive", "Run Negative", "JOG Positive", "JOG Negative", "Home Search Start",
                          "Program Start", "Index Start"})
        digital.push_back(n);
    for (const std::string& n : numbered("Step Index", 0, 5))
        digital.push_back(n);
    for (const char* n : {"Slow Down", "Motor Free", "Brake off", "Start Speed0", "Start Speed1",
                          "Max Speed0", "Max Speed1", "Position Clear"})
        digital.push_back(n);
    add(g[1], digital, 44);
    std::vector<std::string> outputs = numbered("Output", 1, 6);
    for (const char* n : {"Brake Out", "In-Position", "Alarm", "Compare1", "Compare2", "FW_SW_Limit",
                          "RV_SW_Limit", "ZSG", "Servo On"})
        outputs.push_back(n);
    add(g[2], outputs, 29);
    add(g[3], numbered("Remote Output", 1, 8), 84);
    // A lamp's position is its alarm code: text 394 is code 0, texts 251 to 267 are codes 1 to 17,
    // then 381 is 18 and 400 is 19.
    std::vector<std::string> alarms = {Text(394)};
    for (int t = 251; t <= 267; ++t)
        alarms.push_back(Text(t));
    alarms.push_back(Text(381));
    alarms.push_back(Text(400));
    add(g[4], alarms, -1);
    std::vector<std::string> warnings;
    for (int t : {268, 269, 270, 271, 389, 390, 395, 399})
        warnings.push_back(Text(t));
    add(g[5], warnings, 9);
    add(g[6], {"Brake",       "In-Position", "Alarm",         "Compare1",   "Compare2",  "FW_SW_Limit",
               "RV_SW_Limit", "ZSG",         "Servo On",      "Warning",    "MotionRun", "MotionDir",
               "MotionAcc",   "MotionDec",   "MotionConst",   "Limit_P",    "Limit_N",   "ORG",
               "Slow Down",   "Pause",       "Home Complete", "DHCP_Leased"},
        94);
    add(g[7], {"Temperature", "Load Factor"}, -1);
    for (TStat& cell : g[7].Lamps)
        cell.Kind = 1;
    m_Status.Axes.push_back(std::move(axis));
    return true;
}

void TVX_DeviceNuv_MT::UpdateOwnLamps() {
    TLampGroup* alarms = m_Status.Group(4);
    TLampGroup* info = m_Status.Group(7);
    if (alarms && m_IOList && 8 < m_Values.Count()) {
        const double c = m_Values.Load(8).Value;
        // A value that yields no whole number becomes -1, which matches no position, so all alarm
        // lamps go out.
        const long long code = TruncOr<long long>(c, -1);
        for (size_t i = 0; i < alarms->Lamps.size(); ++i)
            alarms->Lamps[i].On = (long long)i == code;
    }
    if (info)
        for (size_t i = 0; i < info->Lamps.size(); ++i)
            if (int(92 + i) < m_Values.Count()) {
                const double v = m_Values.Load(int(92 + i)).Value;
                const std::optional<long long> whole = TruncTo<long long>(v);
                info->Lamps[i].Text = whole ? std::to_string(*whole) : Text(161); // no number: "-"
            }
}

bool TVX_DeviceNuv_MT::ReadEndParameters() {
    ReadUnitAddress();
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        modes->clear();
        for (int t : {182, 181, ThirdModeText})
            modes->addItem(QString::fromStdString(Text(t)));
        modes->setCurrentIndex(0);
    }
    MarkHomeFromRow(HomeRow);
    // BuildStatusLists appends an axis and does not replace one, so an existing view is reset
    // beforehand.
    if (!m_Status.Axes.empty())
        ResetStatusView();
    return BuildStatusLists();
}

// Phase 0 returns 0 only for item 156 during connecting and 1 otherwise. Phase 2 updates whatever
// depends on the item and returns 1; other phases do nothing and return 0.
int TVX_DeviceNuv_MT::OnParameterCommResult(int item, int phase) {
    QV_TRACE(2, "TVX_DeviceNuv_MT::OnParameterCommResult", "OnParameterCommResult : %d", item);
    if (phase == 0)
        return item == 156 && m_Connecting ? 0 : 1;
    if (phase != 2)
        return 0;
    // Items 2 to 5 select speed rows 0 to 3, so item 4 refreshes row 2.
    if (item >= 2 && item <= 5)
        ShowSpeedRows(10, item - 2);
    else if (item == 97)
        MarkHomeFromRow(HomeRow);
    else if (item == 156)
        NotifyUnitSelect();
    else if (item == 157)
        EmptyProgram();
    return 1;
}

// Must list the texts in the same order as groups 4 and 5 in BuildStatusLists, since a lamp is
// identified by its position.
std::vector<std::pair<int, std::vector<int>>> TVX_DeviceNuv_MT::TextLamps() const {
    std::vector<int> alarms = {394};
    for (int t = 251; t <= 267; ++t)
        alarms.push_back(t);
    alarms.push_back(381);
    alarms.push_back(400);
    return {{4, alarms}, {5, {268, 269, 270, 271, 389, 390, 395, 399}}};
}

void TVX_DeviceNuv_MT::ExtraRanges() {
    for (TSpinEdit* e : {m_StartSpeed.Edit, m_MaxSpeed.Edit})
        if (e) {
            // The hint repeats the limits set below it, and WheelClamp holds the same 500000;
            // change them together.
            e->setToolTip("1~500000");
            e->SetRange(1, 500000);
        }
}

void TVX_DeviceNuv_MT::EnableExtraControls(bool enabled, const TControlList& controls) {
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        // Rebuilding the list drops the user's choice, so the first mode is selected again.
        modes->clear();
        for (int t : {182, 181, ThirdModeText})
            modes->addItem(QString::fromStdString(Text(t)));
        modes->setCurrentIndex(0);
    }
    TDriveBase::EnableExtraControls(enabled, controls);
    RefreshSpeedCombos();
}
