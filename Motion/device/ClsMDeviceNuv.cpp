/*
 * Drives the parameter, command and signal-status side of a one-axis drive. ReadEndParameters
 * turns the rows read from the unit into window state: address label, position modes, home-mode
 * mark and a fresh set of signal records. IOUpdate then copies sampled values into those records,
 * and the status grid shows them through pointers, so records and grid nodes are cleared and
 * rebuilt together. UpdateControl runs the sampled values through DriveRefresh and keeps the
 * resulting busy and run states for its next call. m_ExtFirmware, set by ApplyPropData, decides
 * whether the third position mode is offered, so the version row has to be applied before the
 * read-end.
 */
#include "ClsMDeviceNuv.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QStandardItem>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVariant>
#include <algorithm>
#include <cstring>
#include <limits>

#include "../function/ClsIOStatusTree.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsRadioGroup.h"
#include "../function/ClsSpinEdit.h"
#include "ClsDriveRefresh.h"
#include "../function/ClsProfilePoints.h"
#include "ClsActionBase.h"
#include "ClsPropValue.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "DAQData.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"
#include "ClsViewText.h"
#include "QVNumText.h"

// The comparison is exact and case-sensitive. "X-20-B" and a bare "B" match, while "X-BB" does
// not; a text ending in "-" leaves an empty last part and does not match either.
bool IsModelB(const std::string& model) {
    if (model.empty())
        return false;
    const size_t dash = model.rfind('-');
    return model.substr(dash == std::string::npos ? 0 : dash + 1) == "B";
}

// BuildPopupMenus runs while the object is still of this class, so its virtual HomeModeNames call
// resolves here and not to a derived override.
TVX_DeviceNuv::TVX_DeviceNuv(QObject* owner) : TProgramDrive(owner) {
    m_DeviceType = mdNuv;
    BuildPopupMenus();
}

TVX_DeviceNuv::~TVX_DeviceNuv() {
    ClearIOStatus();
}

// ---- binding and data maps

int TVX_DeviceNuv::OnParameterCommResult(int index, int kind) {
    QV_TRACE(2, "TVX_DeviceNuv::OnParameterCommResult", "OnParameterCommResult : %d", index);
    if (kind == 0) {
        // Parameters 104 to 106 need the user's consent: cancelling the box gives 0, while other
        // indexes pass with 1 and no question.
        if (index >= 104 && index <= 106)
            return MsgBoxOkCancel(Text(278), Text(66), Text(67), 1, 0) ? 1 : 0;
        return 1;
    }
    if (kind != 2)
        return 0;
    if (index >= 0 && index <= 3) {
        // The array order must follow parameters 0 to 3, whose values stand in rows 9 to 12. Index
        // 2, for example, takes row 11 into the acceleration edit; a missing row or edit is
        // skipped.
        TSpinEdit* edits[4] = {m_StartSpeed.Edit, m_MaxSpeed.Edit, m_AccelTime.Edit, m_DecelTime.Edit};
        if (const TPropValue* row = NodeRow(9 + index); row && edits[index])
            edits[index]->setText(QString::fromStdString(row->Value));
    } else if (index == 43) {
        if (const TPropValue* row = NodeRow(57); row && row->ItemIndex >= 0)
            MarkHomeMode(row->ItemIndex);
    }
    return 1;
}

// ---- settings-page notices

void TVX_DeviceNuv::SetParamVisible(void* groups, std::initializer_list<int> entries, bool visible) {
    // Entries the groups do not hold are skipped, so a list may name parameters that are absent.
    for (int k : entries)
        if (TParamValue* v = ParamEntry(groups, k))
            v->Visible = visible ? 1 : 0;
}

void TVX_DeviceNuv::SetParamEnable(void* groups, std::initializer_list<int> entries, int enable) {
    for (int k : entries)
        if (TParamValue* v = ParamEntry(groups, k))
            v->Enable = enable;
}

void TVX_DeviceNuv::OnBeforePropData(void* groups) {
    // An exception from ParseVersionText comes before any change, so m_ExtFirmware and the
    // parameter entries then keep their previous state. The catch keeps it from reaching the
    // caller.
    try {
        ApplyPropData(groups);
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceNuv::OnBeforePropData", "version row not read : %s", e.what());
    }
}

// Works in two steps: the version row selects which entries are shown and enabled, then entry 101
// is expanded into the values of entries 102 and 103. Without row 7 nothing is touched.
void TVX_DeviceNuv::ApplyPropData(void* groups) {
    TPropValue* row = NodeRow(7);
    if (!row)
        return;
    const auto [project, version] = ParseVersionText(row->Value);
    if (version >= 16689) {
        m_ExtFirmware = true;
        AssignCharBuf(row->Value, TPropValue::TextSize, FormatVersionText(project, version));
        SetParamVisible(groups, {39}, false);
        SetParamVisible(groups, {42, 43, 44, 55}, true);
        SetParamEnable(groups, {98, 101, 102, 103}, 1);
    } else {
        m_ExtFirmware = false;
        SetParamVisible(groups, {39}, true);
        // Below the version limit, entry 39 acts as a switch between two exclusive sets: non-zero
        // enables 101 to 103 and disables 98, zero or a missing entry does the opposite.
        const TParamValue* e39 = ParamEntry(groups, 39);
        const bool set = e39 && int32_t(e39->Value) != 0;
        SetParamEnable(groups, {98}, set ? 0 : 1);
        SetParamEnable(groups, {101, 102, 103}, set ? 1 : 0);
        SetParamVisible(groups, {42, 43, 44, 55}, false);
    }
    TParamValue* e101 = ParamEntry(groups, 101);
    TParamValue* e102 = ParamEntry(groups, 102);
    TParamValue* e103 = ParamEntry(groups, 103);
    if (!e101 || !e102 || !e103)
        return;
    const int32_t v = int32_t(e101->Value);
    // Only 0 to 14 encode a pair of values; from 15 on, entries 102 and 103 keep what they hold.
    if (v >= 15)
        return;
    if (v < 0) {
        e102->Value = 0;
        e103->Value = 0;
    } else {
        // The code is a grid of five columns and three rows. For 7, 7 % 5 + 1 gives 3000 for entry
        // 102 and 7 / 5 + 1 gives 2000 for entry 103.
        e102->Value = int64_t(v % 5 + 1) * 1000;
        e103->Value = int64_t(v / 5 + 1) * 1000;
    }
}

// ---- commands

void TVX_DeviceNuv::StartIdxMode() {
    // The checks short-circuit from left to right, so the first refusal ends the chain and the
    // index is written only when all three let it pass.
    if (!LinkRefuses(9) && !RefuseStaleProgram(51) && !Refused(9))
        WriteIndex(9, m_IndexNumber, 1);
}

void TVX_DeviceNuv::StartProgMode() {
    if (!LinkRefuses(10) && !RefuseStaleProgram(50) && !Refused(10))
        WriteIndex(10, m_IndexNumber, 2);
}

// ---- speeds

// ---- operator panels

std::vector<std::string> TVX_DeviceNuv::InputNames() const {
    // The position in this list is the signal's tag offset from InputTag(). With tag 29 as the
    // base, the 28 names cover 29 to 56, right below the outputs at 57, so reordering or inserting
    // a name shifts the states shown.
    return {"Start",
            "Step0/+Run/+Jog",
            "Step1/-Run/-Jog",
            "Step2/SSP0",
            "Step3/SSP1",
            "Step4/MSP0",
            "Step5/MSP1",
            "MD0/HMD0",
            "MD1/HMD1",
            "Pause",
            "Stop",
            "EMG",
            "Home",
            "Alarm Reset",
            "Servo On/Off",
            "ORG",
            "+Limit",
            "-Limit",
            "IN0",
            "IN1",
            "IN2",
            "IN3",
            "IN4",
            "IN5",
            "IN6",
            "IN7",
            "IN8",
            "SD"};
}

// The five fixed signals must stay in front, because InitIOSignalNames makes outputs switchable
// from position 5 on. Model B ends at Out8, the others at Out9.
std::vector<std::string> TVX_DeviceNuv::OutputNames(bool modelB) const {
    std::vector<std::string> out = {"Servo On", "Inposition", "Comp1", "Comp2", "Alarm"};
    for (int i = 0; i < (modelB ? 9 : 10); ++i)
        out.push_back("Out" + std::to_string(i));
    return out;
}

std::vector<int> TVX_DeviceNuv::AlarmTexts(bool) const {
    std::vector<int> t;
    for (int i = 251; i <= 267; ++i)
        t.push_back(i);
    return t;
}

// The order matters: IOUpdate reads warning i from tag 24 + i, so these five occupy tags 24 to 28.
std::vector<int> TVX_DeviceNuv::WarningTexts() const {
    return {268, 269, 270, 271, 254};
}

std::vector<std::string> TVX_DeviceNuv::HomeModeNames() const {
    return HomeModeTexts();
}

void TVX_DeviceNuv::BuildPopupMenus() {
    m_HomePopup = RadioPopup(HomeModeNames(), this, [this](int tag) { OnHomeModeClick(tag); });
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
    // The first mode is only a starting mark; ReadEndParameters replaces it once the home row has
    // a valid item index.
    MarkHomeMode(0);
}

void TVX_DeviceNuv::MarkHomeMode(int index) {
    MarkPopupItem(m_HomePopup, index);
}

void TVX_DeviceNuv::OnHomeModeClick(int tag) {
    SelectHomeMode(m_HomePopup, HomeRow(), tag);
}

// Appends a new axis record on each call, so ClearIOStatus has to run first; otherwise the old
// record stays at index 0, the only one IOUpdate refreshes.
bool TVX_DeviceNuv::InitIOSignalNames(bool modelB) {
    m_InputNames = InputNames();
    m_OutputNames = OutputNames(modelB);
    m_ErrorNames.clear();
    for (int t : AlarmTexts(modelB))
        m_ErrorNames.push_back(Text(t));
    m_WarningNames.clear();
    for (int t : WarningTexts())
        m_WarningNames.push_back(Text(t));
    auto axis = std::make_unique<TAxisStatus>();
    const auto stat = [](const std::string& name, bool switchable = false) {
        TStat s;
        s.Name = name;
        s.Switchable = switchable;
        return s;
    };
    for (const std::string& n : m_InputNames)
        axis->Inputs.push_back(stat(n));
    for (size_t i = 0; i < m_OutputNames.size(); ++i)
        axis->Outputs.push_back(stat(m_OutputNames[i], i >= 5));
    for (const std::string& n : m_ErrorNames)
        axis->Alarms.push_back(stat(n));
    for (const std::string& n : m_WarningNames)
        axis->Warnings.push_back(stat(n));
    m_AxisStatus.push_back(std::move(axis));
    return true;
}

void TVX_DeviceNuv::ClearIOStatus() {
    // The grid's nodes point at the records: emptied before they go.
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->Clear();
    // The nodes in m_StatusRows point into m_AxisStatus and therefore go first. The column count
    // and width are kept so that the grid can be rebuilt with the same layout.
    m_StatusRows.clear();
    m_AxisStatus.clear();
    m_InputNames.clear();
    m_OutputNames.clear();
    m_ErrorNames.clear();
    m_WarningNames.clear();
}

// Needs the records from InitIOSignalNames to be in place, since the groups are built over their
// signal lists. Without a status tree it returns before storing the layout.
void TVX_DeviceNuv::BuildIOStatusView(int columns, int width) {
    auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree);
    if (!tree)
        return;
    columns = std::clamp(columns, 1, 30);
    m_StatusColumns = columns;
    m_StatusWidth = width;
    TStatusViewBuild view(tree, m_StatusRows, columns, width);
    for (size_t a = 0; a < m_AxisStatus.size(); ++a) {
        const TAxisStatus& axis = *m_AxisStatus[a];
        QStandardItem* root = view.Caption(nullptr, 0, int(a), "Axis ");
        view.Group(root, 1, int(a), "InputStatus ", axis.Inputs);
        view.Group(root, 2, int(a), "OutputStatus ", axis.Outputs);
        view.Group(root, 3, int(a), "ErrorStatus ", axis.Alarms);
        view.Group(root, 4, int(a), "WarningStatus ", axis.Warnings);
    }
}

void TVX_DeviceNuv::IOUpdate() {
    if (!m_IOList || m_AxisStatus.empty())
        return;
    TAxisStatus& axis = *m_AxisStatus[0];
    // A tag with no sample counts as off, so a signal is never shown on without a value behind it.
    const auto on = [this](int tag) {
        double v = 0;
        return m_Values.Sampled(tag, &v) && v != 0;
    };
    const std::vector<TDriveFlag>& alarms = DriveAlarmFlags(VariantA());
    // Alarms carry their own tags instead of a running offset. Names and flags come from separate
    // tables, so the loop stops at the shorter one.
    for (size_t i = 0; i < axis.Alarms.size() && i < alarms.size(); ++i)
        axis.Alarms[i].On = on(alarms[i].Tag);
    for (size_t i = 0; i < axis.Warnings.size(); ++i)
        axis.Warnings[i].On = on(24 + int(i));
    for (size_t i = 0; i < axis.Inputs.size(); ++i)
        axis.Inputs[i].On = on(InputTag() + int(i));
    for (size_t i = 0; i < axis.Outputs.size(); ++i)
        axis.Outputs[i].On = on(OutputTag() + int(i));
    if (auto* tree = dynamic_cast<TIOStatusTree*>(m_StatusTree))
        tree->viewport()->update();
}

// Writes an output, with index counted from the first output name, fixed signals included: with
// OutputTag() at 57, index 5 addresses tag 62, which is Out0. State -1 toggles, 0 switches off and
// any other value switches on.
void TVX_DeviceNuv::AlarmSwitch(int index, int, int state) {
    if (!m_IOList || RefuseUnsent(ltOutput))
        return;
    const int tag = OutputTag() + index;
    // The tag is used as an index into the item list, so it must be checked against the list's
    // size before the write.
    if (tag < 0 || tag >= m_IOList->count)
        return;
    int value = 1;
    if (state == -1) {
        double v = 0;
        // The toggle inverts the last sampled value, not the last one written, so a second click
        // before the next sample can send the same value again.
        m_Values.Sampled(tag, &v);
        value = v == 0 ? 1 : 0;
    } else if (state == 0) {
        value = 0;
    }
    WritePropItem((*m_IOList)[tag], QVariant(value));
}

// ---- control-panel bindings

// ---- connection check and read-end

bool TVX_DeviceNuv::ReadEndParameters() {
    const TPropValue* address = NodeRow(2);
    m_UnitAddress = address ? TextToIntDef(address->Value, 0) : 0;
    if (m_Panel.lbNode) {
        QString node = QString::number(m_UnitAddress);
        if (!m_AddressText.empty())
            node += ", " + QString::fromStdString(m_AddressText);
        m_Panel.lbNode->setText(node);
    }
    const TPropValue* model = NodeRow(3);
    const bool modelB = model && IsModelB(model->Value);
    ApplyModelB(modelB);
    if (QComboBox* modes = m_Panel.cbbPosMode) {
        // The list is refilled on each read-end because the third mode depends on the firmware,
        // and the selection goes back to the first mode.
        modes->clear();
        modes->addItem(QString::fromStdString(Text(182)));
        modes->addItem(QString::fromStdString(Text(181)));
        if (m_ExtFirmware)
            modes->addItem(QString::fromStdString(Text(ThirdModeText)));
        modes->setCurrentIndex(0);
    }
    if (const TPropValue* home = NodeRow(HomeRow()); home && home->ItemIndex >= 0)
        MarkHomeMode(home->ItemIndex);
    // Clear, name, build is a fixed order: the old nodes are dropped before their records, and the
    // new grid needs the new records.
    ClearIOStatus();
    const bool named = InitIOSignalNames(modelB);
    // The grid never paints the freed records: it is built anew from the new ones.
    BuildIOStatusView(m_StatusColumns, m_StatusWidth);
    return named;
}

// ---- control refresh

void TVX_DeviceNuv::UpdateControl() {
    if (!m_IOList)
        return;
    TDriveRefreshIn in;
    in.VariantA = VariantA();
    in.ProgRunState = m_ProgRunState;
    in.RunStep = m_RunStep;
    in.DriveBusy = m_DriveBusy;
    in.StepControlsEnabled = m_StepControlsEnabled;
    // A run started since the last refresh waits up to a second for the drive to report it: the
    // sample on its way when the run was sent still shows the drive idle.
    if (m_ProgRunState >= 1 && m_ProgRunState <= 3 && m_ProgRunState != m_RefreshedRunState)
        m_RunStarted.start();
    in.RunPending = m_RunStarted.isValid() && m_RunStarted.elapsed() < 1000;
    const TDriveRefreshOut out = DriveRefresh(m_Values, in, [this](int n) { return Text(n); });
    m_DriveBusy = out.DriveBusy;
    m_ProgRunState = out.ProgRunState;
    // Storing the refreshed state, not the requested one, lets a later start with the same number
    // count as new after DriveRefresh has reset the state.
    m_RefreshedRunState = out.ProgRunState;
    // Once the drive reports busy the wait is over, so a drop to idle within the same second is no
    // longer treated as a pending start.
    if (out.DriveBusy)
        m_RunStarted.invalidate();
    ApplyRefresh(out);
}
