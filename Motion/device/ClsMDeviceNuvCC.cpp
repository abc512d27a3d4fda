/*
 * Builds the CL drive's popups, refreshes its running flag and keeps its lamp lists.
 * ReadEndParameters creates the lists from the property rows, and ApplyParameterItem later
 * replaces single lamps when a function code changes. Both take their names from the two function
 * name methods. The lamp order in BuildStatusLists must match the offsets in ApplyParameterItem
 * and the text order in TextLamps.
 */
#include "ClsMDeviceNuvCC.h"

#include <QMenu>

#include "ClsDriveRefresh.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

TVX_DeviceNuv_CC::TVX_DeviceNuv_CC(QObject* owner) : TProgramDrive(owner) {
    m_DeviceType = mdNuvCC;
    m_HomePopup = RadioPopup(HomeModeTexts(), this, [this](int tag) { OnHomeModeClick(tag); });
    MarkPopupItem(m_HomePopup, 0);
    m_ResetPopup = RadioPopup({"Alarm Reset", "Reset"}, this, [this](int tag) { OnResetMenuClick(tag); });
}

void TVX_DeviceNuv_CC::UpdateControl() {
    // Without an I/O list m_Busy keeps its last value, and ProgramRunning goes on reporting it.
    if (m_IOList)
        m_Busy = RefreshSeries(TDriveSeries::CL, m_RunStep, false).DriveBusy;
}

std::string TVX_DeviceNuv_CC::InputFunctionName(int code) {
    static const char* const Names[29] = {
        "User Input0",  "User Input1", "User Input2", "User Input3", "User Input4",    "User Input5",
        "User Input6",  "User Input7", "Reset",       "Start",       "Start Index",    "Stop",
        "EMG",          "+Run",        "-Run",        "+JOG",        "-JOG",           "Pause",
        "Servo On/Off", "Home",        "Alarm Reset", "SD",          "Clear Position", "Step 0",
        "Step 1",       "Step 2",      "Step 3",      "Step 4",      "Step 5"};
    return code >= 0 && code < 29 ? Names[code] : "";
}

std::string TVX_DeviceNuv_CC::OutputFunctionName(int code) {
    if (code >= 0 && code <= 6)
        return "User Output" + std::to_string(code);
    static const char* const Names[3] = {"In-Position", "Alarm", "Warning"};
    // Codes 7 to 9 index the table from 0, so 8 gives "Alarm".
    return code >= 7 && code <= 9 ? Names[code - 7] : "";
}

namespace {
int ChoiceOf(const TPropValue* row) {
    // A missing row gives -1, for which both name functions return an empty text; the lamp then
    // reads "IN0()".
    return row ? row->ItemIndex : -1;
}
} // namespace

bool TVX_DeviceNuv_CC::BuildStatusLists() {
    auto axis = std::make_unique<TSeriesAxis>();
    // The groups are sized before references to them are taken, since a later resize could leave
    // those references dangling.
    axis->Groups.resize(4);
    TLampGroup& in = axis->Groups[0];
    TLampGroup& out = axis->Groups[1];
    TLampGroup& alarms = axis->Groups[2];
    TLampGroup& warnings = axis->Groups[3];
    in = {1, "InputStatus ", {}, {}};
    out = {2, "OutputStatus ", {}, {}};
    alarms = {3, "ErrorStatus ", {}, {}};
    warnings = {4, "WarningStatus ", {}, {}};
    const char* const fixed[3] = {"ORG", "Limit+", "Limit-"};
    // These three come first, so the user inputs start at lamp 3, an offset ApplyParameterItem
    // relies on.
    for (int i = 0; i < 3; ++i)
        TDriveStatus::Add(in, fixed[i], 35 + i);
    // Input n takes its function from row 47 + n and its state from item 38 + n: IN2 uses row 49
    // and item 40.
    for (int n = 0; n < 8; ++n)
        TDriveStatus::Add(
            in, "IN" + std::to_string(n) + "(" + InputFunctionName(ChoiceOf(NodeRow(47 + n))) + ")", 38 + n);
    for (int n = 0; n < 7; ++n)
        TDriveStatus::Add(
            out, "Out" + std::to_string(n) + "(" + OutputFunctionName(ChoiceOf(NodeRow(55 + n))) + ")",
            46 + n, true);
    for (int i = 0; i < 17; ++i)
        TDriveStatus::Add(alarms, Text(251 + i), 7 + i);
    // Items 25 to 29 belong to the warnings, so text 346 takes item 24 and texts 347 to 351 go on
    // at 30 to 34.
    for (int i = 0; i < 6; ++i)
        TDriveStatus::Add(alarms, Text(346 + i), i == 0 ? 24 : 12 + 17 + i);
    const int warningTexts[5] = {268, 269, 270, 271, 254};
    for (int i = 0; i < 5; ++i)
        TDriveStatus::Add(warnings, Text(warningTexts[i]), 25 + i);
    m_Status.Axes.push_back(std::move(axis));
    return true;
}

bool TVX_DeviceNuv_CC::ReadEndParameters() {
    ReadUnitAddress();
    MarkHomeFromRow(HomeRow);
    // BuildStatusLists appends an axis, so the old lists are cleared first.
    if (!m_Status.Axes.empty())
        ResetStatusView();
    const bool built = BuildStatusLists();
    // Passes over all fifteen function items, which also turns the outputs' "Out" prefix into
    // "OUT".
    for (int item = 35; item <= 49; ++item)
        ApplyParameterItem(item);
    return built;
}

void TVX_DeviceNuv_CC::ApplyParameterItem(int item) {
    if (item >= 0 && item <= 3) {
        ShowSpeedRows(9, item);
    } else if (item == 26) {
        MarkHomeFromRow(HomeRow);
    } else if (item >= 35 && item <= 42) {
        // Item 37 is input 2: its function is in row 49 and its lamp is number 5, after the three
        // fixed ones.
        const int n = item - 35;
        const std::string name =
            "IN" + std::to_string(n) + "(" + InputFunctionName(ChoiceOf(NodeRow(47 + n))) + ")";
        if (TLampGroup* in = m_Status.Group(0); in && size_t(3 + n) < in->Lamps.size()) {
            in->Lamps[size_t(3 + n)] = TStat{name, 0, false, false, {}};
        }
    } else if (item >= 43 && item <= 49) {
        const int n = item - 43;
        const std::string name =
            "OUT" + std::to_string(n) + "(" + OutputFunctionName(ChoiceOf(NodeRow(55 + n))) + ")";
        // The outputs have no fixed lamps before them, so item 45 is lamp 2, named from row 57.
        // The size check covers a list that is not built yet.
        if (TLampGroup* out = m_Status.Group(1); out && size_t(n) < out->Lamps.size())
            out->Lamps[size_t(n)] = TStat{name, 0, true, false, {}};
    }
}

int TVX_DeviceNuv_CC::OnParameterCommResult(int item, int phase) {
    QV_TRACE(2, "TVX_DeviceNuv_CC::OnParameterCommResult", "OnParameterCommResult : %d", item);
    // Only items 63 to 65 ask the user, and a refusal returns 0; the others pass without a
    // question.
    if (phase == 0)
        return item >= 63 && item <= 65 && !AskBeforeWrite() ? 0 : 1;
    if (phase != 2)
        return 0;
    ApplyParameterItem(item);
    return 1;
}

void TVX_DeviceNuv_CC::OnBeforePropData(void* groups) {
    RewriteVersionRow();
    ApplyRatio(groups, 56, 57, 58);
}

std::vector<std::pair<int, std::vector<int>>> TVX_DeviceNuv_CC::TextLamps() const {
    std::vector<int> alarms;
    // The same order as the alarm lamps in BuildStatusLists: 251 to 267, then 346 to 351.
    for (int t = 251; t <= 267; ++t)
        alarms.push_back(t);
    for (int t = 346; t <= 351; ++t)
        alarms.push_back(t);
    return {{2, alarms}, {3, {268, 269, 270, 271, 254}}};
}
