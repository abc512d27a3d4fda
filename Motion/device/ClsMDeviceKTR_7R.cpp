#include "ClsMDeviceKTR_7R.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "../function/ClsIOStatusTree.h"
#include "../function/ClsMotionImages.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsProgramTree.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"
#include "ClsActionBase.h"
#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "QVNumCast.h"
#include "QVNumText.h"

namespace {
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

std::vector<uint8_t> Be24(int64_t v) {
    const auto u = static_cast<uint32_t>(v);
    return {uint8_t(u >> 16), uint8_t(u >> 8), uint8_t(u)};
}

void FillCombo(QComboBox* combo, const QStringList& items, bool enabled) {
    if (!combo)
        return;
    combo->blockSignals(true);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(0);
    combo->blockSignals(false);
    combo->setEnabled(enabled);
    combo->setStyleSheet({});
}

void ShowReadOnly(TSpinEdit* edit, bool readOnly, const QString& text) {
    if (!edit)
        return;
    edit->setReadOnly(readOnly);
    edit->setStyleSheet(readOnly ? "background: #C0C0C0;" : "background: #FFFFFF;");
    edit->setText(text);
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
    connect(m_TransferTimer, &QTimer::timeout, this,
            [this] { m_TimerEnds ? OnTransferEnd() : OnTimerNext(); });
    InitProgCommandInfo();
    for (int i = 0; i < RowCount; ++i)
        m_ProgDataList.push_back(std::make_unique<TProgData>());
}

TVX_DeviceKTR_7R::~TVX_DeviceKTR_7R() {
    if (m_IOControlTree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    if (TProgramTree* list = ProgramList(); list && list->Handler() == &m_ListPainter)
        list->SetHandler(nullptr);
    if (m_ProgramGrid && m_ProgramGrid->OnChangeProp.Object == this) {
        m_ProgramGrid->OnChangeProp = {};
        m_ProgramGrid->OnEnterIndex = {};
        m_ProgramGrid->Clear();
    }
    while (m_StepItems.count > 0) {
        delete m_StepItems[m_StepItems.count - 1];
        m_StepItems.Delete(m_StepItems.count - 1);
    }
    ClearIOStatusRows();
    CloseWaitMessage();
    m_Relay->Device = nullptr;
    if (m_Relay->Outstanding <= 0)
        delete m_Relay;
}

void TVX_DeviceKTR_7R::TCompletionRelay::On(int result, int id, const QVariant& response) {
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
    if (m_ModelName != ModelText)
        return;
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
    return combo ? combo->currentIndex() : -1;
}

bool TVX_DeviceKTR_7R::Driving(int axis) const {
    switch (axis) {
    case 0:
        return m_XDriving;
    case 1:
        return m_YDriving;
    case 2:
        return m_XDriving || m_YDriving;
    default:
        return false;
    }
}

void TVX_DeviceKTR_7R::CommandWord(int word, const char* place) {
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
    return m_WriteFunc(BroadcastAddress, reg, kind, int(bytes.size()), bytes.data(), TMBWriteResult{}, 3, 0,
                       BroadcastTimeoutMs);
}

int TVX_DeviceKTR_7R::TransferWrite(int reg, const uint8_t* data, int length, int id) {
    if (!m_WriteFunc) {
        Trace("TransferWrite", "no register write for register " + std::to_string(reg));
        return 0;
    }
    m_Sent[id].push_back({reg, std::vector<uint8_t>(data, data + length)});
    const TMBWriteResult done = MakeClosure<TMBWriteResult, &TCompletionRelay::On>(m_Relay);
    // Counted before: a refused write answers at once. One refused without an answer leaves the
    // relay to outlive the device (a few bytes), never the other way round.
    ++m_Relay->Outstanding;
    return m_WriteFunc(m_UnitAddress, reg, 2, length, data, done, 1, id, Ktr7rWriteTimeoutMs);
}

void TVX_DeviceKTR_7R::RegisterCommand(int code, int selector, bool broadcastForm, const char* place) {
    if (m_Broadcast && broadcastForm)
        BroadcastWrite(0, 4, {uint8_t(code), uint8_t(selector)});
    else
        CommandWord(code * 256 + selector, place);
}

std::optional<int64_t> TVX_DeviceKTR_7R::RowWhole(int row) const {
    const TPropValue* item = NodeRow(row);
    if (!item)
        return std::nullopt;
    const char* p = item->Value;
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t v = 0;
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
    BroadcastWrite(11, 3, {0xFF, 0x00});
    if (m_Transferring) {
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
        if (axis < 0 || axis > 2 || Driving(axis))
            return;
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
    static constexpr int Cw[3] = {0x20, 0x02, 0x22}, Ccw[3] = {0x10, 0x01, 0x11};
    RegisterCommand(1, cw ? Cw[axis] : Ccw[axis], true, cw ? "RunCW" : "RunCCW");
}

void TVX_DeviceKTR_7R::StopSlow() {
    try {
        if (RefuseUnsent(ltStop, false, true))
            return;
        const int axis = AxisIndex(m_Panel.cbbAxis);
        if (axis >= 0 && axis <= 2)
            RegisterCommand(5, axis + 1, true, "StopSlow");
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::StopSlow", "IO error : %s", e.what());
    }
}

void TVX_DeviceKTR_7R::StartHomeMode() {
    if (RefuseUnsent(128))
        return;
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
        const auto step = uint8_t(m_IndexNumber);
        const std::vector<uint8_t> bytes = {'R', uint8_t(axis + 1), step, step};
        m_Broadcast ? BroadcastWrite(1, 4, bytes) : UnitWrite(1, bytes);
    }
    m_RunState = 1;
}

void TVX_DeviceKTR_7R::ProgramStart(int runState) {
    const int name = runState == 3 ? 113 : 50;
    if (RefuseUnsent(name) || (m_RunState != 4 && RefuseStaleProgram(name)))
        return;
    const int axis = AxisIndex(m_ProgramAxisCombo);
    if (m_RunState == 4) {
        if (axis >= 0 && axis <= 2)
            CommandWord(0x0A00 + axis + 1, "StartProgMode");
        m_RunState = runState;
        return;
    }
    if (axis >= 0 && axis <= 2) {
        if (Driving(axis))
            return;
        const auto step = uint8_t(m_IndexNumber);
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
    int64_t pulses[2] = {0, 0};
    for (int a = 0; a < 2; ++a) {
        if (axis != 2 && axis != a)
            continue;
        const std::optional<double> num = RowReal(a == 0 ? 35 : 80), den = RowReal(a == 0 ? 36 : 81);
        if (!num || !den) {
            Trace(letter == 'q' ? "APosMove" : "RPosMove", "no pulse-scale rows");
            return;
        }
        const std::optional<int64_t> n = TruncTo<int64_t>(*num), d = TruncTo<int64_t>(*den);
        if (!n || !d) {
            ShowMessage("The move was not sent: the pulse scale is outside the whole numbers.");
            return;
        }
        std::string why;
        const std::optional<int64_t> p = ScaleDistance(text, *n, *d, &why);
        if (!p) {
            ShowMessage("The move was not sent: " + why + ".");
            return;
        }
        pulses[a] = *p;
    }
    std::vector<uint8_t> bytes = {uint8_t(letter), uint8_t(axis + 1)};
    for (int a = 0; a < 2; ++a) {
        const std::vector<uint8_t> v = Be24(pulses[a]);
        bytes.insert(bytes.end(), v.begin(), v.end());
    }
    UnitWrite(1, bytes);
}

// ---- speeds

std::optional<int64_t> TVX_DeviceKTR_7R::RpmToRegister(int64_t rpm, int axis, bool message) {
    const std::optional<double> angle = RowReal(103);
    const std::optional<double> multiplier = RowReal(axis == 0 ? 20 : 65);
    const std::optional<int64_t> whole = multiplier ? TruncTo<int64_t>(*multiplier) : std::nullopt;
    const std::optional<int64_t> v = angle && whole ? RpmRegisterValue(rpm, *angle, *whole) : std::nullopt;
    if (!v && message)
        ShowMessage("The speed of " + std::to_string(rpm) +
                    " RPM cannot be converted with the unit's step angle and speed multiplier: nothing was "
                    "written.");
    return v;
}

bool TVX_DeviceKTR_7R::DriveSpeedBlock(int axis, int64_t x, int64_t y) {
    if (axis < 0 || axis > 2)
        return false;
    for (int64_t v : {x, y})
        if (v < 0 || v > 0xFFFF) {
            ShowMessage("The drive speed " + std::to_string(v) +
                        " does not fit the controller's 16-bit field: nothing was written.");
            return false;
        }
    std::vector<uint8_t> bytes = {0x61, uint8_t(axis + 1)};
    const std::vector<uint8_t> xb = Be16(axis == 1 ? 0 : x), yb = Be16(axis == 0 ? 0 : y);
    bytes.insert(bytes.end(), xb.begin(), xb.end());
    bytes.insert(bytes.end(), yb.begin(), yb.end());
    return UnitWrite(1, bytes) != 0;
}

void TVX_DeviceKTR_7R::WriteSpeedParameters(int64_t, int64_t max, int64_t, int64_t) {
    if (RefuseUnsent(47) || m_Broadcast)
        return;
    SetMaxSpeedKeyDown(max);
}

void TVX_DeviceKTR_7R::SetMaxSpeedKeyDown(int64_t value) {
    if (RefuseUnsent(47))
        return;
    if (m_Broadcast) {
        ShowMsgBox(Text(355), Text(66));
        return;
    }
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (axis < 0 || axis > 2)
        return;
    int64_t v[2] = {value, value};
    if (!m_SpeedPPS)
        for (int a = 0; a < 2; ++a) {
            if (axis != 2 && axis != a)
                continue;
            const std::optional<int64_t> r = RpmToRegister(value, a);
            if (!r)
                return;
            v[a] = *r == 0 ? 1 : *r;
        }
    DriveSpeedBlock(axis, v[0], v[1]);
}

void TVX_DeviceKTR_7R::ParameterKey(int which, int64_t value) {
    static constexpr int Registers[3][2] = {{1105, 1123}, {1103, 1121}, {1104, 1122}};
    static constexpr int Items[3][2] = {{24, 69}, {22, 67}, {23, 68}};
    if (RefuseUnsent(47))
        return; // the page would show a value the controller never got
    if (m_Broadcast) {
        ShowMsgBox(Text(355), Text(66));
        return;
    }
    const auto refresh = [this, which] {
        if (which != 0 && m_ParamGrid)
            m_ParamGrid->Repaint();
    };
    if (value == 0) {
        refresh();
        return;
    }
    if (value < 0 || value > 0xFFFF) {
        ShowMessage("The value " + std::to_string(value) +
                    " does not fit the controller's 16-bit parameter: nothing was written.");
        return;
    }
    const int axis = AxisIndex(m_Panel.cbbAxis);
    for (int a = 0; a < 2; ++a)
        if (axis == a || axis == 2) {
            UnitWrite(Registers[which][a], Be16(value));
            SetRowText(Items[which][a], std::to_string(value));
        }
    UnitWrite(0, {0x0D, 0x01});
    refresh();
}

void TVX_DeviceKTR_7R::RefreshSpeedCombos() {
    const std::optional<int64_t> address = RowWhole(2);
    if (!address || *address != m_UnitAddress)
        return;
    const auto show = [this](TSpinEdit* edit, int row) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
    };
    show(m_AccelTime.Edit, 22);
    show(m_DecelTime.Edit, 23);
    show(m_StartSpeed.Edit, 24);
    ShowDriveSpeedChoice();
}

void TVX_DeviceKTR_7R::ShowDriveSpeedChoice() {
    const int level = AxisIndex(m_MaxSpeed.Combo);
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (level >= 0 && level <= 3) {
        int64_t value = 1;
        if (axis == 0 || axis == 1)
            value = RowWhole((axis == 0 ? 25 : 70) + level).value_or(1);
        ShowReadOnly(m_MaxSpeed.Edit, true, QString::number(value));
    } else if (level == 4) {
        ShowReadOnly(m_MaxSpeed.Edit, false, "1");
    }
}

void TVX_DeviceKTR_7R::OnMaxSpeedLevelChange() {
    const std::optional<int64_t> address = RowWhole(2);
    if (!address || *address != m_UnitAddress)
        return;
    const int level = AxisIndex(m_MaxSpeed.Combo);
    const int axis = AxisIndex(m_Panel.cbbAxis);
    if (level == 4) {
        ShowReadOnly(m_MaxSpeed.Edit, false, "1");
        return;
    }
    if (level < 0 || level > 3 || axis < 0 || axis > 2)
        return;
    int64_t shown = 1, v[2] = {1, 1};
    if (axis != 2) {
        shown = RowWhole((axis == 0 ? 25 : 70) + level).value_or(1);
        v[axis] = shown;
    }
    if (!m_SpeedPPS)
        for (int a = 0; a < 2; ++a) {
            if (axis != 2 && axis != a)
                continue;
            const std::optional<int64_t> r = RpmToRegister(v[a], a);
            if (!r)
                return;
            v[a] = *r == 0 ? 1 : *r;
        }
    DriveSpeedBlock(axis, v[0] & 0xFFFF, v[1] & 0xFFFF);
    ShowReadOnly(m_MaxSpeed.Edit, true, QString::number(shown));
}

void TVX_DeviceKTR_7R::StartWheel(bool up) {
    if (RefuseUnsent(47))
        return;
    m_WheelTimer->disconnect(this);
    connect(m_WheelTimer, &QTimer::timeout, this, [this, up] { up ? OnWheelUpTimer() : OnWheelDownTimer(); });
    const int64_t interval = RowWhole(5).value_or(0);
    m_WheelTimer->start(int(std::clamp<int64_t>(interval, 1, 10000)));
}

void TVX_DeviceKTR_7R::SpeedStepWrite(bool up, bool wheel) {
    if (wheel)
        m_WheelTimer->stop();
    else if (RefuseUnsent(47))
        return;
    TSpinEdit* edit = m_MaxSpeed.Edit;
    if (!edit)
        return;
    const int axis = AxisIndex(m_Panel.cbbAxis);
    const std::optional<int64_t> read = ParseWhole(edit->text().trimmed().toStdString());
    if (!read) {
        Trace("SpeedStepWrite", "the drive speed \"" + edit->text().toStdString() + "\" is no whole number");
        return;
    }
    int64_t value = *read;
    if (wheel && up && value >= 8000) {
        value = 8000;
        edit->setText("8000");
    } else if (wheel && !up && value <= 0) {
        value = 1;
        edit->setText("1");
    }
    const int64_t stepped = StepSpeedValue(value, m_SpeedStep, up);
    if (!m_Broadcast && axis >= 0 && axis <= 2) {
        int64_t v[2] = {stepped, stepped};
        bool ok = true;
        if (!m_SpeedPPS)
            for (int a = 0; a < 2 && ok; ++a)
                if (axis == 2 || axis == a) {
                    const std::optional<int64_t> r = RpmToRegister(stepped, a);
                    ok = r.has_value();
                    v[a] = r.value_or(0);
                }
        if (ok)
            DriveSpeedBlock(axis, v[0], v[1]);
    }
    edit->setText(QString::number(stepped));
}

void TVX_DeviceKTR_7R::OnSpeedMenuClick(QAction* item) {
    QMenu* menu = m_Panel.btnSpeedUp2 ? m_Panel.btnSpeedUp2->menu() : nullptr;
    if (!menu || !item)
        return;
    const QList<QAction*> items = menu->actions();
    item->setChecked(true);
    m_SpeedStep = item->data().isValid() ? item->data().toInt() : m_SpeedStep;
    for (int i = 0; i < int(items.size()) - 3; ++i)
        if (items[i]->isChecked()) {
            m_SpeedStep = i;
            break;
        }
    m_SpeedPPS = items.size() > 5 && items[5]->isChecked();
    if (m_Panel.pnlMaxSpeed)
        m_Panel.pnlMaxSpeed->setText(QString::fromStdString(LText(m_SpeedPPS ? 44 : 344)));
}

// ---- parameter notices and gear

void TVX_DeviceKTR_7R::UpdateGearRatio(int axis) {
    const std::optional<double> num = RowReal(axis == 0 ? 35 : 80), den = RowReal(axis == 0 ? 36 : 81);
    const std::optional<int> wholeNum = num ? TruncTo<int>(*num) : std::nullopt,
                             wholeDen = den ? TruncTo<int>(*den) : std::nullopt;
    if (!wholeNum || !wholeDen) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateGearRatio", "no pulse-scale rows of axis %d in 32 bits", axis);
        return;
    }
    const int n = *wholeNum, d = *wholeDen;
    const std::optional<std::pair<double, double>> f = GearFactors(n, d);
    if (!f) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateGearRatio", "gear %d/%d of axis %d has a zero term: kept", n, d,
                 axis);
        return;
    }
    (axis == 0 ? m_Numerator_X : m_Numerator_Y) = n;
    (axis == 0 ? m_Denominator_X : m_Denominator_Y) = d;
    (axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y) = f->first;
    (axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y) = f->second;
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
}

void TVX_DeviceKTR_7R::OnBeforePropData(void* data) {
    auto* groups = static_cast<TTList<__TParamValues*>*>(data);
    const auto entry = [groups](int k) -> TParamValue* {
        return groups && k >= 0 && k < groups->count && (*groups)[k] ? &(*groups)[k]->Value : nullptr;
    };
    try {
        static constexpr int Positions[6] = {22, 64, 23, 65, 41, 83};
        for (int i = 0; i < 6; ++i)
            if (TParamValue* v = entry(Positions[i]))
                m_RawLimits[i] = int32_t(v->Value);
        for (int axis = 0; axis < 2; ++axis) {
            TParamValue* num = entry(axis == 0 ? 25 : 67);
            TParamValue* den = entry(axis == 0 ? 26 : 68);
            if (!num || !den)
                continue;
            const int n = int32_t(num->Value), d = int32_t(den->Value);
            if (axis == 0) {
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "m_Numerator_X: %d", n);
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "m_Denominator_X: %d", d);
            }
            const std::optional<std::pair<double, double>> f = GearFactors(n, d);
            if (!f) {
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "gear %d/%d has a zero term: factors kept",
                         n, d);
            } else {
                (axis == 0 ? m_Numerator_X : m_Numerator_Y) = n;
                (axis == 0 ? m_Denominator_X : m_Denominator_Y) = d;
                (axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y) = f->first;
                (axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y) = f->second;
            }
            const double perPulse = axis == 0 ? m_UnitsPerPulse_X : m_UnitsPerPulse_Y;
            const int p = DecimalDigitCount(axis == 0 ? m_PulsesPerUnit_X : m_PulsesPerUnit_Y);
            if (axis == 0)
                QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "Placeval_X: %d", p);
            // raw x units per pulse x 10^(p - 1), in whole numbers so that no rounding shows.
            __int128 F = 1;
            for (int i = 1; i < p && i < 19; ++i)
                F *= 10;
            const __int128 gearNum = axis == 0 ? m_Numerator_X : m_Numerator_Y;
            const __int128 gearDen = axis == 0 ? m_Denominator_X : m_Denominator_Y;
            const int first = axis == 0 ? 0 : 1;
            const int params[3] = {axis == 0 ? 22 : 64, axis == 0 ? 23 : 65, axis == 0 ? 41 : 83};
            const int raws[3] = {m_RawLimits[first], m_RawLimits[first + 2], m_RawLimits[first + 4]};
            for (int i = 0; i < 3; ++i) {
                TParamValue* v = entry(params[i]);
                if (!v)
                    continue;
                v->Value = gearNum != 0 ? int64_t(__int128(raws[i]) * gearDen * F / gearNum)
                                        : int64_t(__int128(raws[i]) * F);
                v->Decimal = p - 1;
                v->Max = 8388607 * perPulse;
                v->Min = i == 2 ? 0 : -8388608 * perPulse;
            }
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnBeforePropData", "OnBeforePropData error : %d %s", m_RawLimits[0],
                 e.what());
    }
}

int TVX_DeviceKTR_7R::OnParameterCommResult(int index, int kind) {
    const auto ask = [this](int text) { return MsgBoxOkCancel(LText(text), Text(66), Text(67), 1, 0); };
    if (kind == 0) {
        if (index == 10 || (index >= 12 && index <= 18)) {
            const bool arcs = std::any_of(m_ProgDataList.begin(), m_ProgDataList.end(),
                                          [](const auto& r) { return IsArc(r->CmdX); });
            if (arcs && !ask(225))
                return 0;
            return ValidateArcSteps() ? 1 : 0;
        }
        if (index == 25 || index == 26 || index == 67 || index == 68) {
            if (!ask(185))
                return 0;
            UpdateGearRatio(index < 50 ? 0 : 1);
            return 1;
        }
        if (index == 85) {
            if (!ask(278))
                return 0;
            const TPropValue* choice = NodeRow(101);
            const int v = choice ? std::max(choice->ItemIndex, 0) : 0;
            BroadcastWrite(0, 4, {11, uint8_t(v + 1)});
            return 1;
        }
        return index >= 86 ? 2 : 1;
    }
    if (kind != 2)
        return 0;
    const auto mirror = [this](TSpinEdit* edit, int row, int axis) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
        if (m_Panel.cbbAxis)
            m_Panel.cbbAxis->setCurrentIndex(axis);
    };
    const auto inPulses = [this](int row, double perUnit, int slot, int reg) {
        const std::optional<double> v = RowReal(row);
        if (!v) {
            QV_TRACE(2, "TVX_DeviceKTR_7R::OnParameterCommResult", "row %d is no number", row);
            return;
        }
        const double pulses = std::trunc(*v * perUnit);
        if (!(pulses >= -2147483648.0 && pulses <= 2147483647.0))
            return;
        m_RawLimits[slot] = int32_t(pulses);
        UnitWrite(reg, Be32(m_RawLimits[slot]));
    };
    switch (index) {
    case 10:
    case 15:
    case 16:
    case 17:
    case 18:
        RewriteArcSteps();
        break;
    case 12:
        mirror(m_AccelTime.Edit, 22, 0), RewriteArcSteps();
        break;
    case 13:
        mirror(m_DecelTime.Edit, 23, 0), RewriteArcSteps();
        break;
    case 14:
        mirror(m_StartSpeed.Edit, 24, 0), RewriteArcSteps();
        break;
    case 54:
        mirror(m_AccelTime.Edit, 67, 1);
        break;
    case 55:
        mirror(m_DecelTime.Edit, 68, 1);
        break;
    case 56:
        mirror(m_StartSpeed.Edit, 69, 1);
        break;
    case 22:
        inPulses(32, m_PulsesPerUnit_X, 0, 1113);
        break;
    case 23:
        inPulses(33, m_PulsesPerUnit_X, 2, 1115);
        break;
    case 41:
        inPulses(52, m_PulsesPerUnit_X, 4, 1055);
        break;
    case 64:
        inPulses(77, m_PulsesPerUnit_Y, 1, 1131);
        break;
    case 65:
        inPulses(78, m_PulsesPerUnit_Y, 3, 1133);
        break;
    case 83:
        inPulses(97, m_PulsesPerUnit_Y, 5, 1060);
        break;
    default:
        break;
    }
    UnitWrite(0, {0x0D, 0x01});
    return 1;
}

std::optional<TVX_DeviceKTR_7R::TArcSpeeds> TVX_DeviceKTR_7R::ArcSpeeds() const {
    TArcSpeeds s;
    const std::optional<int64_t> m = RowWhole(20), a = RowWhole(22), d = RowWhole(23), st = RowWhole(24);
    const TPropValue* decelSwitch = NodeRow(13);
    if (!m || !a || !d || !st || !decelSwitch)
        return std::nullopt;
    s.Multiplier = int32_t(*m);
    s.Accel = int32_t(*a);
    const bool own =
        decelSwitch->ItemIndex > 0 || (decelSwitch->ItemIndex < 0 && RowWhole(13).value_or(0) != 0);
    s.Decel = int32_t(own ? *d : *a);
    s.Start = int32_t(*st);
    for (int i = 0; i < 4; ++i) {
        const std::optional<int64_t> v = RowWhole(25 + i);
        if (!v)
            return std::nullopt;
        s.Drive[size_t(i)] = int32_t(*v);
    }
    return s;
}

int32_t TVX_DeviceKTR_7R::CalcArcStepDecelPoint(int step) {
    if (step < 0 || step >= int(m_ProgDataList.size()))
        return -1;
    const TProgData& row = *m_ProgDataList[size_t(step)];
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
    if (!sp || !IsArc(row.CmdX))
        return -1;
    bool usable = false;
    const auto words = TwoAxisWords(row.CmdX, row.ValueX.data(), *sp, &usable);
    if (!usable || words.first.size() < 2)
        return -1;
    // The first point's low 24 bits in the X word, its high byte in the Y word.
    const size_t w = row.CmdX == 5 ? 1 : 2;
    const TWord& x = words.first[w];
    const TWord& y = words.second[w];
    return int32_t((uint32_t(y[1]) << 24) | (uint32_t(x[1]) << 16) | (uint32_t(x[2]) << 8) | x[3]);
}

bool TVX_DeviceKTR_7R::ValidateArcSteps() {
    m_ProgramSelected.clear();
    m_ProgressVal = 0;
    for (int n = 0; n < int(m_ProgDataList.size()); ++n) {
        if (!IsArc(m_ProgDataList[size_t(n)]->CmdX))
            continue;
        if (CalcArcStepDecelPoint(n) == -1) {
            m_ProgramSelected.clear();
            ShowMsgBox("[" + LText(130) + " Step " + std::to_string(n) + "] " + LText(192), Text(66));
            return false;
        }
        m_ProgramSelected.push_back(n);
    }
    return true;
}

bool TVX_DeviceKTR_7R::RewriteArcSteps() {
    if (m_ProgramSelected.empty() || !m_ProgSynced || m_Transferring) {
        m_ProgramSelected.clear();
        return true;
    }
    const std::vector<int> rows = m_ProgramSelected;
    BeginTransfer(0, int(rows.size()), 200);
    m_ItemPerId = true;
    m_NextItem = int(rows.size());
    for (int n : rows) {
        try {
            WriteProgStepX(n, *m_ProgDataList[size_t(n)]);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TVX_DeviceKTR_7R::RewriteArcSteps", "step %d : %s", n, e.what());
        }
    }
    return true;
}

void TVX_DeviceKTR_7R::CheckConnect() {
    if (m_Program.btnDefault) {
        m_Program.btnDefault->setVisible(false);
        m_Program.btnDefault->setDown(true);
    }
    if (m_Node && m_Node->PopupMenu) {
        const QList<QAction*> items = m_Node->PopupMenu->actions();
        if (items.size() > 7)
            items[7]->trigger();
    }
    Request(5);
}

bool TVX_DeviceKTR_7R::ReadEndParameters() {
    m_UnitAddress = int(RowWhole(2).value_or(m_UnitAddress));
    if (m_Panel.lbNode)
        m_Panel.lbNode->setText(QString::number(m_UnitAddress));
    const auto show = [this](TSpinEdit* edit, int row) {
        if (const TPropValue* item = NodeRow(row); edit && item)
            edit->setText(item->Value);
    };
    show(m_AccelTime.Edit, 22);
    show(m_DecelTime.Edit, 23);
    show(m_StartSpeed.Edit, 24);
    UpdateGearRatio(0);
    UpdateGearRatio(1);
    ClearIOStatusRows();
    const bool named = InitIOSignalNames();
    BuildIOStatusView(m_StatusColumns, m_StatusWidth);
    return named;
}

// ---- step writes

bool TVX_DeviceKTR_7R::EncodeProgramStep(int offset, TProgData& row) {
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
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
        const TWord w = SingleWord(row.CmdX, row.ValueX.data()).value_or(TWord{0xFF, 0xFF, 0xFF, 0xFF});
        TransferWrite(50 + 2 * n, w.data(), 4, n);
        return;
    }
    const std::optional<TArcSpeeds> sp = ArcSpeeds();
    bool usable = false;
    const auto [x, y] = TwoAxisWords(row.CmdX, row.ValueX.data(), sp.value_or(TArcSpeeds{}), &usable);
    if (IsArc(row.CmdX) && (!sp || !usable)) {
        CloseWaitMessage();
        if (m_MsgLog)
            m_MsgLog->Send(4, "KTR-7R/7T",
                           "[" + LText(130) + " Step " + std::to_string(n) + "] " + LText(192));
        return;
    }
    for (size_t k = 0; k < x.size(); ++k)
        TransferWrite(50 + 2 * (n + int(k)), x[k].data(), 4, n);
    for (size_t k = 0; k < y.size(); ++k)
        TransferWrite(450 + 2 * (n + int(k)), y[k].data(), 4, n);
}

int TVX_DeviceKTR_7R::WriteProgStepY(int n, TProgData& row) {
    m_RowWriteCount = 0;
    if (n < 0 || n >= RowCount)
        return 0;
    if ((row.CmdY == 1 || row.CmdY == 2) && (row.CmdX == 1 || row.CmdX == 2))
        row.ValueY[4] = row.ValueX[4];
    if (row.CmdY == 3 && row.CmdX == 3)
        row.ValueY[1] = row.ValueX[1];
    TWord w{0xFF, 0xFF, 0xFF, 0xFF};
    if (!IsTwoAxis(row.CmdY))
        w = SingleWord(row.CmdY, row.ValueY.data()).value_or(w);
    m_RetryList[size_t(n)].YPending = 1;
    return TransferWrite(450 + 2 * n, w.data(), 4, n);
}

void TVX_DeviceKTR_7R::ClearProgram(bool confirmed, int) {
    if (!confirmed)
        return;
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
    m_Sent.clear();
    if (suspendPolling)
        NotifyCommState(2);
    m_WaitText = LText(textNumber);
    ShowWaitMsg(m_WaitText, Text(66), Text(67), layout, total);
    m_WaitShown = true;
    SetMsgButtonHandlers([this] { CancelTransfer(); }, {});
}

void TVX_DeviceKTR_7R::EndTransfer(const std::string& message) {
    m_Transferring = false;
    m_ProgressVal = 0;
    m_RowWriteCount = 0;
    m_PendingTicks = 0;
    if (!message.empty()) {
        CloseWaitMessage();
        ShowMessage(message); // before the end runs: it must not close this box
    }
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
        if (!GetProgBlockAddress(item + 1, reg, length))
            return;
        if (m_WaitShown)
            UpdateWaitMsg(item, LText(203));
        std::vector<uint8_t> ff(size_t(length), 0xFF);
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
    std::copy_n(m_ProgImage.begin() + long(at), length, m_UploadBuffer.begin() + long(at));
    m_UploadLength = std::max(m_UploadLength, int(at) + length);
    TransferWrite(reg, m_ProgImage.data() + at, length, id);
}

int TVX_DeviceKTR_7R::Expected(int kind) const {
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
    ++m_PendingTicks;
}

void TVX_DeviceKTR_7R::OnSetWriteResult(int result, int id, const QVariant&) {
    if (id < 0 || id >= int(m_RetryList.size())) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::OnSetWriteResult", "completion of unknown id %d ignored", id);
        return;
    }
    if (!m_Transferring)
        return;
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
        if (entry.Count >= m_RetryLimit) {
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
            if (id >= 250 && id < 300)
                m_AckedLength += int(write.Bytes.size());
            m_RowWriteCount = 0;
            ++m_ProgressVal;
            ++m_PendingTicks;
        } else {
            const int before = m_ProgressVal;
            RowCompleted(id);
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
            DecodeProgram(m_UploadBuffer.data(), 2 * RowCount, m_ProgDataList);
            m_ProgSynced = true;
        } else {
            // Failed or cancelled: the controller holds part of it; the rows keep the whole program
            // meant for it (a shift or an opened file), nothing is taken as synchronised.
            if (mode != 5)
                for (size_t n = 0; n < m_OpenRows.size() && n < m_ProgDataList.size(); ++n) {
                    TProgData& row = *m_ProgDataList[n];
                    row.CmdX = m_OpenRows[n].CmdX;
                    row.CmdY = m_OpenRows[n].CmdY;
                    row.ValueX = m_OpenRows[n].ValueX;
                    row.ValueY = m_OpenRows[n].ValueY;
                }
            m_ProgSynced = false;
        }
        m_OpenRows.clear();
    }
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
    TransferButtons(!m_ProgSynced && LinkState() == 1);
    ShowOperStatus(m_ProgSynced);
    RunButtons();
    RefreshProgramViews();
}

void TVX_DeviceKTR_7R::CancelTransfer() {
    m_Transferring = false;
    m_ProgressVal = 0;
    m_RowWriteCount = 0;
    m_DownloadCancelled = false;
    // A cancelled program transfer leaves the controller half-written: never taken as synchronised.
    if (m_TransferMode == 4 || m_TransferMode == 5 || m_TransferMode == 7 || m_TransferMode == 8) {
        m_ProgSynced = false;
        m_DownloadCancelled = m_TransferMode == 5;
    }
    m_TimerEnds = true;
    m_TransferTimer->start();
}

// ---- I/O status view

bool TVX_DeviceKTR_7R::InitIOSignalNames() {
    m_ParallelIONames = {"Home",    "Strobe",  "X",       "Y",       "Mode0",   "Mode1",
                         "STEPSL0", "STEPSL1", "STEPSL2", "STEPSL3", "STEPSL4", "STEPSL5"};
    const std::vector<std::string> inputs = {"Stop0",  "Stop1", "Stop2", "Limit+",
                                             "Limit-", "EMG",   "In0",   "In1"};
    const std::vector<std::string> outputs = {"Out0", "Out1", "Drive/End Pulse"};
    const std::vector<std::string> errors = {
        "SoftwareLimit+", "SoftwareLimit-", "HardwareLimit+", "HardwareLimit-", "EMG",
        "ProgramMode",    "HomeSearch",     "IndexMode"};
    m_XInputNames = m_YInputNames = inputs;
    m_XOutputNames = m_YOutputNames = outputs;
    m_XErrorNames = m_YErrorNames = errors;
    const std::vector<std::string>* lists[7] = {&m_ParallelIONames, &m_XInputNames,  &m_XOutputNames,
                                                &m_YInputNames,     &m_YOutputNames, &m_XErrorNames,
                                                &m_YErrorNames};
    auto row = std::make_unique<TKTR_7R_IOStatus>();
    for (int g = 0; g < 7; ++g)
        for (size_t i = 0; i < lists[g]->size(); ++i) {
            TStat s;
            s.Name = (*lists[g])[i];
            s.Switchable = (g == 2 || g == 4) && i < 2;
            (*row)[size_t(g)].push_back(s);
        }
    m_IOStatusList.push_back(std::move(row));
    return true;
}

void TVX_DeviceKTR_7R::ClearIOStatusRows() {
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    m_StatusRows.clear();
    m_IOStatusList.clear();
    for (auto* list : {&m_ParallelIONames, &m_XInputNames, &m_XOutputNames, &m_YInputNames, &m_YOutputNames,
                       &m_XErrorNames, &m_YErrorNames})
        list->clear();
}

void TVX_DeviceKTR_7R::BuildIOStatusView(int columns, int width) {
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    columns = std::clamp(columns, 1, 30);
    m_StatusColumns = columns;
    m_StatusWidth = width;
    TStatusViewBuild view(tree, m_StatusRows, columns, width);
    static const char* const Groups[7] = {
        "Parallel I/O Status ", "X Axis InputStatus ", "X Axis OutputStatus ", "Y Axis InputStatus ",
        "Y Axis OutputStatus ", "X Axis ErrorStatus ", "Y Axis ErrorStatus "};
    for (size_t r = 0; r < m_IOStatusList.size(); ++r) {
        QStandardItem* root = view.Caption(nullptr, 6, int(r), "I/O List ");
        for (int g = 0; g < 7; ++g)
            view.Group(root, 7 + g, int(r), Groups[g], (*m_IOStatusList[r])[size_t(g)]);
    }
}

void TVX_DeviceKTR_7R::IOUpdate() {
    if (!m_IOList)
        return;
    try {
        if (m_IOStatusList.empty())
            throw std::out_of_range("no status row");
        static constexpr int FirstTag[7] = {24, 8, 58, 16, 62, 36, 44};
        TKTR_7R_IOStatus& row = *m_IOStatusList[0];
        for (int g = 0; g < 7; ++g)
            for (size_t i = 0; i < row[size_t(g)].size(); ++i) {
                const int tag = FirstTag[g] + int(i);
                if (tag >= m_IOList->count)
                    throw std::out_of_range("no tag " + std::to_string(tag));
                row[size_t(g)][i].On = m_Values.Load(tag).Value != 0.0;
            }
        if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
            tree->viewport()->update();
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::IOUpdate", "IO error : %s", e.what());
    }
}

void TVX_DeviceKTR_7R::AlarmSwitch(int index, int group, int state) {
    if (!m_IOList || index < 0 || index > 1 || RefuseUnsent(ltOutput))
        return;
    const int tag = 58 + index + (group == 11 ? 4 : 0);
    if (tag >= m_IOList->count)
        return;
    bool on = state != 0;
    if (state == -1)
        on = m_Values.Load(tag).Value == 0.0;
    WritePropItem((*m_IOList)[tag], QVariant(on ? 1 : 0));
}

// ---- control-panel bindings

void TVX_DeviceKTR_7R::SetAxisCombo(QComboBox* combo) {
    m_AxisCombo = combo;
    FillCombo(combo, {"X", "Y", "XY"}, false);
    if (combo)
        combo->setVisible(true);
}

void TVX_DeviceKTR_7R::SetAxisInpoCombo(QComboBox* combo) {
    if (combo) {
        combo->setVisible(false);
        combo->setEnabled(false);
    }
}

void TVX_DeviceKTR_7R::SetProgramAxisCombo(QComboBox* combo) {
    m_ProgramAxisCombo = combo;
    FillCombo(combo, {"X", "Y", "XY"}, true);
}

void TVX_DeviceKTR_7R::SetModelCombo(QComboBox* combo) {
    m_ModelCombo = combo;
    FillCombo(combo, {ModelText}, false);
}

void TVX_DeviceKTR_7R::SetHomeOptionButton(QToolButton* button) {
    m_HomeOptionButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
    button->setProperty("imageIndex", 15);
}

void TVX_DeviceKTR_7R::SetResetButton(QToolButton* button) {
    m_ResetButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
}

void TVX_DeviceKTR_7R::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetStartSpeedControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

void TVX_DeviceKTR_7R::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

void TVX_DeviceKTR_7R::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    FillCombo(combo, {QString::fromStdString(Text(64))}, combo && combo->isEnabled());
}

void TVX_DeviceKTR_7R::SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetMaxSpeedControls(combo, edit);
    if (combo) {
        const QString level = QString::fromStdString(LText(246));
        FillCombo(combo,
                  {level + "1", level + "2", level + "3", level + "4", QString::fromStdString(Text(64))},
                  combo->isEnabled());
        combo->setCurrentIndex(4);
        combo->disconnect(this);
        connect(combo, &QComboBox::currentIndexChanged, this, [this] { OnMaxSpeedLevelChange(); });
    }
    if (edit) {
        edit->OnStepUp = [this] { OnMaxSpeedUp(); };
        edit->OnStepDown = [this] { OnMaxSpeedDown(); };
    }
}

void TVX_DeviceKTR_7R::SetControlPanel(const TControlPanel& panel) {
    TMotionBase::SetControlPanel(panel);
    const TControlPanel& p = m_Panel;
    SetRunModes({36, 37, 38}, 3);
    ShowControls({p.lbRotSpd, p.LMDLabel5, p.lbRealPos, p.lbRealSpd, p.LMDLabel3, p.LMDLabel4, p.cbbAxis},
                 true);
    ShowControls({p.cbbAxisInpo}, false);
    EnableControls({p.btnSpeedUp2}, true);
    EnableControls({p.btnSpeedUp1, p.btnServoOn}, false);
    const std::string model = m_ModelName;
    m_ModelName = ModelText; // the captions are this controller's
    SetViewForm(m_TextList);
    m_ModelName = model.empty() ? std::string(ModelText) : model;
    const auto range = [](TSpinEdit* edit, const char* hint, int64_t min, int64_t max) {
        if (!edit)
            return;
        edit->setToolTip(hint);
        edit->SetRange(min, max);
    };
    range(m_AccelTime.Edit, "1~8000", 1, 8000);
    range(m_DecelTime.Edit, "1~8000", 1, 8000);
    range(m_StartSpeed.Edit, "1~8000", 1, 8000);
    range(m_MaxSpeed.Edit, "1~8000", 1, 8000);
    range(p.edtPos, "0~8388607", 0, 8388607);
    if (QMenu* menu = p.btnSpeedUp2 ? p.btnSpeedUp2->menu() : nullptr) {
        const QList<QAction*> items = menu->actions();
        for (int i = 0; i < int(items.size()); ++i) {
            QAction* a = items[i];
            a->disconnect(this);
            if (a->isSeparator())
                continue;
            if (!a->data().isValid())
                a->setData(i);
            if (i == 2 || i == 5)
                a->setChecked(true);
            connect(a, &QAction::triggered, this, [this, a] { OnSpeedMenuClick(a); });
        }
    }
}

void TVX_DeviceKTR_7R::SetProgramPanel(const TProgramPanel& panel) {
    TMotionBase::SetProgramPanel(panel);
    EnableControls({panel.btnDel, panel.btnClear, panel.btnOpen, panel.btnSave}, true);
    ShowControls({panel.btnCalculator, panel.pnlInputCmd, panel.btnRegister}, true);
    if (panel.pnlInputCmd && panel.pnlInputCmd->parentWidget())
        panel.pnlInputCmd->move(panel.pnlInputCmd->x(), panel.pnlInputCmd->parentWidget()->height() - 100);
}

void TVX_DeviceKTR_7R::EnableExtraControls(bool enabled, const TControlList& c) {
    // The control form's order.
    enum {
        btnBroad, btnEMGStop, btnJogCCW, btnJogCW, btnHomeGo, btnHomeOption, cbbStartSpeed, edtStartSpeed,
        cbbAccelTime, edtAccelTime, cbbMaxSpeed, edtMaxSpeed, cbbDecelTime, edtDecelTime, rgRunMode, edtPos,
        btnSpeedUp1, btnSpeedUp2, btnResetPos, btnReset, btnContCW, btnContCCW, btnContStop, btnPosRun,
        btnPosStop, cbbAxis, LMDLabel3, LMDLabel4, cbbAxisInpo, btnPosMinusRun, btnTorqueRun, btnTorqueStop,
        btnTorqueMinusRun, edtTorque, edtTorqueTime, btnServoOn, Count
    };
    const auto at = [&c](int i) { return size_t(i) < c.size() ? c[size_t(i)] : nullptr; };
    const auto enable = [](QWidget* w, bool on) {
        if (w)
            w->setEnabled(on);
    };
    const TControlPanel& p = m_Panel;
    enable(at(btnServoOn), false);
    enable(at(btnSpeedUp1), false);
    enable(at(cbbAxisInpo), false);
    enable(p.btnSpeedUp1, false);
    enable(p.btnServoOn, false);
    enable(p.cbbAxisInpo, false);
    if (c.size() < size_t(Count))
        return;
    // The button shows the device's own state, whichever unit had the window before.
    const bool broadcast = m_Broadcast;
    if (auto* broad = qobject_cast<QToolButton*>(at(btnBroad))) {
        broad->setCheckable(true);
        broad->setChecked(broadcast);
    }
    // In broadcast the moves of one unit, its jog, its stops and its position reset are not offered.
    for (int i : {btnResetPos, btnContStop, btnPosRun, btnPosMinusRun, btnPosStop, btnJogCCW, btnJogCW})
        enable(at(i), enabled && !broadcast);
    if (!broadcast)
        enable(at(btnReset), enabled);
    for (int i : {btnBroad, btnEMGStop, btnHomeGo, btnHomeOption, rgRunMode, edtPos, btnSpeedUp2, btnContCW,
                  btnContCCW, cbbAxis, cbbStartSpeed, edtStartSpeed, cbbAccelTime, edtAccelTime, cbbMaxSpeed,
                  edtMaxSpeed, cbbDecelTime, edtDecelTime})
        enable(at(i), enabled);
    enable(p.cbbPosMode, enabled);
    if (QWidget* w = at(btnHomeGo))
        w->setToolTip(QString::fromStdString(Text(128)));
    if (QWidget* w = at(btnHomeOption))
        w->setToolTip(QString::fromStdString(Text(183)));
    struct TPicture {
        int Control;
        TImageList List;
        int Base;
        bool Unit; // offered to one unit only: disabled in broadcast
    };
    static constexpr TPicture Pictures[] = {
        {btnBroad, TImageList::Small32, 0, false},      {btnEMGStop, TImageList::Small32, 2, false},
        {btnJogCCW, TImageList::Large46, 0, true},      {btnJogCW, TImageList::Large46, 2, true},
        {btnContCCW, TImageList::Large46, 0, false},    {btnContCW, TImageList::Large46, 2, false},
        {btnContStop, TImageList::Large46, 4, true},    {btnPosStop, TImageList::Large46, 4, true},
        {btnHomeGo, TImageList::Small32, 4, false},     {btnPosRun, TImageList::Large46, 6, true},
        {btnPosMinusRun, TImageList::Large46, 8, true}, {btnHomeOption, TImageList::Small32, 8, false}};
    for (const TPicture& pic : Pictures) {
        const bool shown = enabled && !(pic.Unit && broadcast);
        SetButtonImage(qobject_cast<QToolButton*>(at(pic.Control)), pic.List, pic.Base + (shown ? 0 : 1));
    }
}

void TVX_DeviceKTR_7R::SetBroadcast(bool on, const TControlList& buttons) {
    // The form's order: EMG, jog CCW, jog CW, home go, home option, position reset, reset, run CW,
    // run CCW, run stop, position run, position stop, position minus run, torque run, torque stop,
    // torque minus run, servo on.
    const auto at = [&buttons](size_t i) { return i < buttons.size() ? buttons[i] : nullptr; };
    for (size_t i : {size_t(1), size_t(2), size_t(5), size_t(9), size_t(10), size_t(11), size_t(12)})
        if (QWidget* w = at(i))
            w->setEnabled(!on);
    if (QWidget* reset = at(6); reset && !on)
        reset->setEnabled(true);
    // The pictures of the buttons not offered in broadcast (the position reset has none of its own).
    static constexpr std::pair<size_t, int> Pictures[] = {{9, 4}, {10, 6}, {12, 8}, {11, 4}, {1, 0}, {2, 2}};
    for (const auto& [i, base] : Pictures)
        SetButtonImage(qobject_cast<QToolButton*>(at(i)), TImageList::Large46, base + (on ? 1 : 0));
}

// ---- control refresh

TVX_DeviceKTR_7R::TRunStatus TVX_DeviceKTR_7R::RunStatusText(int code) const {
    const auto steps = [this](bool x, bool y) {
        std::string s;
        if (x)
            s += std::to_string(m_CurStepX);
        if (x && y)
            s += ", ";
        if (y)
            s += std::to_string(m_CurStepY);
        return s;
    };
    switch (code) {
    case 1:
    case 5:
        return {LText(162)};
    case 2:
    case 66:
    case 130:
    case 194:
        return {LText(168)};
    case 4:
        return {LText(171) + ": " + steps(true, false)};
    case 8:
    case 40:
        return {LText(163)};
    case 9:
    case 45:
        return {LText(164)};
    case 16:
    case 80:
    case 144:
    case 208:
        return {LText(169)};
    case 18:
    case 82:
    case 146:
    case 210:
        return {LText(170)};
    case 32:
        return {LText(172) + ": " + steps(false, true)};
    case 36:
        return {LText(173) + ": " + steps(true, true)};
    case 64:
    case 68:
        return {LText(174), true};
    case 100:
        return {LText(241), true};
    case 128:
    case 160:
        return {LText(175), true};
    case 164:
        return {LText(242), true};
    case 192:
    case 196:
    case 224:
    case 228:
        return {LText(176), true};
    default:
        return {LText(126)};
    }
}

void TVX_DeviceKTR_7R::FillLabels() {
    const auto format = [](double value, double ratio) {
        const int p = DecimalDigitCount(ratio);
        const int decimals = p >= 5 ? 4 : p - 1;
        return QString::number(value, 'f', decimals);
    };
    const auto set = [](QLabel* label, const QString& text) {
        if (label)
            label->setText(text);
    };
    const QString none = QString::fromStdString(LText(161));
    double v = 0;
    set(m_Panel.lbLogicPos,
        m_Values.Sampled(0, &v) ? format(v * m_UnitsPerPulse_X, m_PulsesPerUnit_X) : none);
    set(m_Panel.lbRealPos, m_Values.Sampled(1, &v) ? format(v * m_UnitsPerPulse_Y, m_PulsesPerUnit_Y) : none);
    double sx = 0, sy = 0;
    set(m_Panel.lbLogicSpd, m_Values.Sampled(2, &sx) ? QString::fromStdString(GeneralText(sx)) : none);
    if (!m_Values.Sampled(2))
        sx = 0;
    set(m_Panel.lbRealSpd, m_Values.Sampled(3, &sy) ? QString::fromStdString(GeneralText(sy)) : none);
    if (!m_Values.Sampled(3))
        sy = 0;
    if (m_Values.Sampled(60, &v))
        m_XDriving = v != 0;
    if (m_Values.Sampled(64, &v))
        m_YDriving = v != 0;
    const std::optional<double> fx = RowReal(20), fy = RowReal(65), angle = RowReal(103);
    // No speed sampled: no rotation either.
    if (angle && *angle != 0 && fx && fy && (m_Values.Sampled(2) || m_Values.Sampled(3))) {
        const double perRev = 360.0 / *angle;
        const double rx = std::trunc(*fx) * sx / perRev * 60, ry = std::trunc(*fy) * sy / perRev * 60;
        set(m_Panel.lbRotSpd,
            QString::fromStdString(LText(281) + GeneralText(rx) + LText(282) + GeneralText(ry)));
    } else {
        set(m_Panel.lbRotSpd, none);
    }
    static constexpr int Bits[8] = {52, 53, 54, 55, 56, 57, 61, 65};
    int code = 0;
    for (int b = 0; b < 8; ++b)
        if (m_Values.Sampled(Bits[b], &v))
            code |= int(TruncOr<int64_t>(v, 0) & 1) << b;
    bool running = (code & 255) != 0;
    const TRunStatus status = RunStatusText(code);
    std::string text = status.Text;
    const TProgramPanel& pg = m_Program;
    // One button of the group is down: the one of the state.
    QToolButton* pressed = nullptr;
    if (status.ForceStop) {
        pressed = pg.btnStop;
        running = false;
    }
    if (running) {
        pressed = m_RunState == 1   ? pg.btnStep
                  : m_RunState == 2 ? pg.btnRun
                  : m_RunState == 3 ? pg.btnSeqRun
                                    : nullptr;
    } else if (m_RunState == 4) {
        pressed = pg.btnPause;
        text = LText(244);
    } else {
        pressed = pg.btnStop;
    }
    if (pressed)
        for (QToolButton* b : {pg.btnRun, pg.btnStep, pg.btnSeqRun, pg.btnPause, pg.btnStop})
            if (b)
                b->setDown(b == pressed);
    m_ControllerBusy = running;
    set(m_Panel.lbRunStatus, QString::fromStdString(text));
}

void TVX_DeviceKTR_7R::UpdateControl() {
    if (!m_IOList)
        return;
    if (m_IOList->count < 66) {
        QV_TRACE(2, "TVX_DeviceKTR_7R::UpdateControl", "the unit has %d tags, not 66", m_IOList->count);
        return;
    }
    try {
        FillLabels();
    } catch (const std::exception&) {
    }
    if (m_IOControlTree)
        m_IOControlTree->Repaint();
}

QString TVX_DeviceKTR_7R::CellText(int row, int column) const {
    return PanelCellText(PositionPanelCells, row, column, [this](int n) { return LText(n); });
}
