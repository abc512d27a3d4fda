/*
 * Turns button presses and typed values into short text commands ending in a carriage return, for
 * a controller with one or two axes. Most handlers ask RefuseUnsent first, take the axis from a
 * combo box, build the text and pass it to SendText, which needs a callback stored by
 * BindWriteCallback. Typed speeds and positions are first converted with numbers read from the
 * node's property rows, and a value that does not convert is refused with a message. m_ProgPaused
 * links a pause to the next program start, and ModelChange rebuilds the step list and panel texts
 * for the chosen model.
 */
#include "ClsMDeviceKTR_9.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <limits>

#include "../function/ClsProgramTree.h"
#include "ClsMotionImages.h"
#include "ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsSpinEdit.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "ClsViewText.h"
#include "QVDeviceTree.h"
#include "QVFormat.h"
#include "QVNumCast.h"
#include "QVNumText.h"

namespace {

// Item rows of the node plug-in's property list (Y row = X row + 47).
constexpr int YRowOffset = 47;
// The multiplier has a row per axis, 18 for X and 65 for Y, while ConvertSpeed reads the one step
// angle in row 103 for both.
constexpr int SpeedMultiplierRow = 18, StepAngleRow = 103;
// X uses rows 35 and 36, Y rows 82 and 83. UserToPulse multiplies by numerator / denominator,
// SetAxisPositions by the inverse.
constexpr int NumeratorRow = 35, DenominatorRow = 36;
constexpr int HomeOffsetRow = 31, SoftPlusRow = 32, SoftMinusRow = 33;
// Output items of the I/O list: X Out0, DRIVE, ERROR and the same of Y.
constexpr int XOutputItem = 27, YOutputItem = 43;
// AlarmSwitch treats a row of any other kind as belonging to Y.
constexpr int XOutputRowKind = 9;

} // namespace

// Fills both axes with the same number of zero parameters, so a new step can be indexed up to
// ParamCount - 1 in either list without a size check.
TVX_DeviceKTR_9::TProgData::TProgData() {
    for (int i = 0; i < ParamCount; ++i) {
        XParams.Add(0);
        YParams.Add(0);
    }
    for (int i = 0; i < 4; ++i)
        GeneralTexts.Add(std::string());
}

// m_StepTimer is used here without being created, so it must already exist when this body runs.
// The watchdog is a Qt child of the device and is deleted with it.
TVX_DeviceKTR_9::TVX_DeviceKTR_9(QObject* owner) : TMotionBase(owner) {
    m_DeviceType = mdKTR9;
    m_UnitAddress = 0;
    for (int i = 0; i < StepCount; ++i)
        m_RetryList.Add(__TRetryList{});
    m_Watchdog = new QTimer(this);
    // Fires once per start, so it has to be started again for each wait it is to guard.
    m_Watchdog->setSingleShot(true);
    m_Watchdog->setInterval(StepWatchdogMs);
    connect(m_Watchdog, &QTimer::timeout, this, [this] { StepWatchdog(); });
    m_StepTimer->setInterval(1);
    InitProgCommandInfo();
}

// Stops the timers first, so that neither fires into a half-destroyed device, then takes back the
// pointers other objects hold to it. Each shared object is released only if it still points here,
// because another device may have taken it over since.
TVX_DeviceKTR_9::~TVX_DeviceKTR_9() {
    m_StepTimer->stop();
    m_Watchdog->stop();
    m_Sender.reset(); // no request goes out once the device is going
    // The node holds the address of a member of this object, which would dangle after destruction.
    if (m_Node && m_Node->Progress == &m_ProgressCell)
        m_Node->Progress = nullptr;
    DropSink();
    clearProgDataList();
    if (m_IOControlTree && m_IOControlTree->Handler() == this)
        m_IOControlTree->SetHandler(nullptr);
    if (TProgramTree* list = ProgramList(); list && list->Handler() == this)
        list->SetHandler(nullptr);
    if (m_ProgramGrid && m_ProgramGrid->OnChangeProp.Object == this) {
        m_ProgramGrid->OnChangeProp = {};
        m_ProgramGrid->OnEnterIndex = {};
        m_ProgramGrid->Clear();
    }
}

// ---- binding

void TVX_DeviceKTR_9::SetDeviceNode(TLinkData* node) {
    // Without a matching reply to the request the earlier m_SetIORange stays as it was.
    // SetAxisPositions copes with an empty one by skipping the range call.
    TMotionBase::SetDeviceNode(node);
    if (const TScriptPropRangeEvent* range = PinzReply<81, TPinzBy::ScriptDevice>(Request(81)))
        m_SetIORange = *range;
}

// Each callback is replaced only when its request is answered. The urgent and motion writers are
// optional, as SendText falls back to m_WriteCallback for them, but without m_WriteCallback a
// queued text cannot go out.
void TVX_DeviceKTR_9::BindWriteCallback() {
    if (const TScriptRawWriteEvent* write = PinzReply<68, TPinzBy::ScriptDevice>(Request(68)))
        m_WriteCallback = *write;
    if (const auto* urgent = PinzReply<pcmUrgentRawWrite, TPinzBy::ScriptDevice>(Request(pcmUrgentRawWrite)))
        m_UrgentWrite = *urgent;
    if (const auto* motion = PinzReply<pcmMotionRawWrite, TPinzBy::ScriptDevice>(Request(pcmMotionRawWrite)))
        m_MotionWrite = *motion;
}

// Shortcut for texts that are not moves: urgent selects the Stop path, anything else the Queued
// one. Motion texts have to call SendText directly.
bool TVX_DeviceKTR_9::SendCommand(const std::string& text, TIOWriteResult completion, int timeoutMs,
                                  bool urgent) {
    return SendText(text, completion, timeoutMs, urgent ? TTextKind::Stop : TTextKind::Queued);
}

bool TVX_DeviceKTR_9::SendText(const std::string& text, TIOWriteResult completion, int timeoutMs,
                               TTextKind kind) {
    // A Stop text takes the urgent writer and a Motion text the motion writer if that one is
    // bound. Otherwise both use the ordinary writer, so a missing special writer does not block a
    // stop.
    const TScriptRawWriteEvent& write = kind == TTextKind::Stop && m_UrgentWrite     ? m_UrgentWrite
                                        : kind == TTextKind::Motion && m_MotionWrite ? m_MotionWrite
                                                                                     : m_WriteCallback;
    // With no writer the text is dropped and completion is not called from here, so a caller that
    // waits for it must look at the false result.
    if (!write) {
        QV_TRACE(2, "TVX_DeviceKTR_9::SendCommand", "no text-write operation bound, not sent : %s",
                 text.c_str());
        return false;
    }
    // The length is passed explicitly and leaves out the terminating null. Only a return value of
    // 1 counts as success.
    return write(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), m_WriteArg, timeoutMs,
                 completion) == 1;
}

// Logs the text that was built, not the outcome of sending it. An empty text here means that no
// axis was selected.
void TVX_DeviceKTR_9::Trace(const char* method, const std::string& text) const {
    QV_TRACE(2, method, "Cmd Write sMsg : %s", text.c_str());
}

// Keeps the reason in m_LastRefusal as well as showing it, so it can still be read after the
// message is closed.
void TVX_DeviceKTR_9::Refuse(const char* method, const std::string& why) {
    m_LastRefusal = why;
    QV_TRACE(2, method, "not sent : %s", why.c_str());
    ShowMessage(why);
}

// ---- model and texts

void TVX_DeviceKTR_9::SetViewForm(const TTList<std::string>* texts) {
    TMotionBase::SetViewForm(texts);
    m_LangTexts = texts;
    ApplyModelTexts();
}

// Does nothing until m_ModelName holds one of the two known models, so ModelChange must set the
// name before calling it.
void TVX_DeviceKTR_9::ApplyModelTexts() {
    const bool twoAxis = m_ModelName == "KTR-9B";
    if (!twoAxis && m_ModelName != "KTR-9A")
        return;
    // Entry 0 is the blank step and the only type whose name is translated. It has to be renamed
    // before the loop below copies the names into the choices.
    if (!m_ProgTypes.empty())
        m_ProgTypes[0].Name = Text(TextEmptyStep);
    // InitProgramProperties creates only two items, so the fourth one may not exist yet.
    if (m_OwnItems.count > 3 && m_OwnItems[3]) {
        TPropChoices& choices = m_OwnItems[3]->Choices();
        choices.clear();
        for (const TProgType& t : m_ProgTypes)
            choices.push_back(t.Name);
    }
    // A negative text number blanks the label, which is how the one-axis model empties the two
    // captions it does not use. A label that was never set is skipped.
    const auto caption = [this](QLabel* label, int text) {
        if (label)
            label->setText(text < 0 ? QString() : QString::fromStdString(Text(text)));
    };
    caption(m_Panel.pnlRotation, 76);
    caption(m_Panel.pnlLogicPos, twoAxis ? 132 : 77);
    caption(m_Panel.pnlLogicSpd, twoAxis ? 136 : 78);
    caption(m_Panel.pnlCurrPos, twoAxis ? 133 : -1);
    caption(m_Panel.pnlCurrSpd, twoAxis ? 137 : -1);
    caption(m_Panel.pnlAccelTime, 190);
    caption(m_Panel.pnlDecelTime, 191);
    // The caption follows the same flag that decides whether SendDriveSpeed converts the typed
    // number or sends it as it is.
    caption(m_Panel.pnlMaxSpeed, m_SpeedPPS ? 44 : 344);
}

// Builds the table of step types with the fields, limits and defaults each one offers.
// ApplyModelTexts relies on the blank step being first, and the property list shows the names in
// this order.
void TVX_DeviceKTR_9::InitProgCommandInfo() {
    const auto edit = [](const char* name, const char* label, int kind, int min, int max, int def,
                         const char* unit = "") {
        return __TProgEdit{name, label, kind, min, max, def, unit};
    };
    // ABS and INC take the same five fields, so both entries get a copy of this list.
    const std::vector<__TProgEdit> move = {
        edit("Position", "Pos", 3, PositionMin, PositionMax, 1000, "pulse"),
        edit("Speed Level", "Speed", 2, 1, 4, 1),
        edit("Timer Level", "Timer", 2, 0, 3, 0),
        edit("End Pulse", "End Pulse", 2, 0, 1, 0),
        edit("Both", "Both", 2, 0, 1, 0),
    };
    m_ProgTypes = {
        {Text(TextEmptyStep), "", {}},
        {"ABS", "", move},
        {"INC", "", move},
        {"NOP", "", {}},
        {"HOM", "", {edit("End Pulse", "End Pulse", 0, 0, 1, 0), edit("Both", "Both", 2, 0, 1, 0)}},
        {"IJP",
         "",
         {edit("Input Port", "Input Port", 3, 0, 24, 0, "port"),
          edit("Step Number", "Step", 3, 0, 63, 0, "step")}},
        {"OUT",
         "",
         {edit("Output Port", "Output Port", 3, 0, 10, 0, "port"), edit("OFF/ON", "OnOff", 0, 0, 1, 0)}},
        {"OTP", "", {edit("On Time", "Time", 3, 0, 65535, 1000, "msec")}},
        {"JMP", "", {edit("Step Number", "Step Number", 3, 0, 63, 0, "Step")}},
        {"REP", "", {edit("Repeat Count", "Cnt", 3, 1, 255, 10, "count")}},
        {"RPE", "", {}},
        {"TIM", "", {edit("On Time", "On Time", 3, 0, 65535, 1000, "msec")}},
        {"END", "", {}},
    };
}

// Drops m_CurProg and the clipboard rows before the steps are deleted, so that no pointer to a
// dead step remains. The grid is emptied before the steps go as well.
void TVX_DeviceKTR_9::clearProgDataList() {
    m_CurProg = nullptr;
    m_ClipRows.clear();
    m_CutMode = 0;
    try {
        if (m_ProgramGrid)
            m_ProgramGrid->Clear();
        // Runs from the end so that removing an entry does not shift those still to be visited.
        for (int i = m_ProgDataList.count - 1; i >= 0; --i) {
            delete m_ProgDataList[i];
            m_ProgDataList.Delete(i);
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TVX_DeviceKTR_9::clearProgDataList", "clear Program error : %s", e.what());
    }
}

// The device owns these items: the old ones are deleted before the list is cleared, and then the
// category row and the index row are made anew.
void TVX_DeviceKTR_9::InitProgramProperties() {
    for (int i = m_OwnItems.count - 1; i >= 0; --i)
        delete m_OwnItems[i];
    m_OwnItems.Clear();
    auto* general = new TPropValue;
    general->Kind = ptCategory;
    general->SetName("General");
    general->Expanded = true;
    general->Category = 0;
    general->ItemIndex = -1;
    general->ListIndex = 0;
    m_OwnItems.Add(general);
    auto* index = new TPropValue;
    index->Kind = ptEdit;
    index->SetName("Program Index");
    index->SetValue("0");
    // Step numbers run from 0 to 63, the same range the jump fields in InitProgCommandInfo allow.
    index->SetMin("0");
    index->SetMax("63");
    index->Greyed = true;
    index->Category = 0;
    index->ItemIndex = -1;
    index->ListIndex = 1;
    m_OwnItems.Add(index);
}

// The order matters: the steps are rebuilt first, then the model name is set, and only then are
// the panel, texts and program view refreshed, since ApplyModelTexts reads the name.
void TVX_DeviceKTR_9::ModelChange() {
    clearProgDataList();
    // clearProgDataList catches its exceptions and may leave steps behind. New ones are added only
    // to an empty list, so the count cannot grow past StepCount here.
    if (m_ProgDataList.count == 0) {
        InitProgCommandInfo();
        InitProgramProperties();
        for (int i = 0; i < StepCount; ++i)
            m_ProgDataList.Add(new TProgData);
    }
    // Index 0 is KTR-9B, as filled in by SetModelCombo. Anything else, including no box or no
    // selection, gives KTR-9A.
    m_ModelName = m_ModelBox && m_ModelBox->currentIndex() == 0 ? "KTR-9B" : "KTR-9A";
    ShowInputPanel();
    ApplyModelTexts();
    SetProgramView(m_ProgramTree);
}

// ---- panel slots

void TVX_DeviceKTR_9::SetAxisCombo(QComboBox* combo) {
    m_AxisBox = combo;
    if (!combo)
        return;
    combo->setVisible(true);
    combo->setEnabled(false);
    combo->clear();
    // AxisIndex and each switch over it depend on this order: 0 is X, 1 is Y, 2 is both.
    combo->addItems({"X", "Y", "XY"});
    combo->setStyleSheet({}); // the window colour
    combo->setCurrentIndex(0);
}

void TVX_DeviceKTR_9::SetAxisInpoCombo(QComboBox* combo) {
    m_AxisInpoBox = combo;
    if (!combo)
        return;
    combo->setVisible(false);
    combo->setEnabled(false);
}

void TVX_DeviceKTR_9::SetProgramAxisCombo(QComboBox* combo) {
    m_PgmAxisBox = combo;
    if (!combo)
        return;
    combo->setEnabled(false);
    combo->clear();
    // Must keep the same order as the drive axis box, because AxisWord decodes both.
    combo->addItems({"X", "Y", "XY"});
    combo->setStyleSheet({});
    combo->setCurrentIndex(0);
}

void TVX_DeviceKTR_9::SetModelCombo(QComboBox* combo) {
    m_ModelBox = combo;
    if (!combo)
        return;
    // Filling the box changes its index several times. The blocker keeps connected slots from
    // treating that as a model choice by the user.
    const QSignalBlocker quiet(combo);
    combo->setEnabled(true);
    combo->clear();
    combo->addItems({"KTR-9B", "KTR-9A"});
    combo->setStyleSheet({});
    combo->setCurrentIndex(1);
}

// With no menu and the delayed popup mode, a click triggers the button itself instead of opening a
// list.
void TVX_DeviceKTR_9::SetHomeOptionButton(QToolButton* button) {
    m_HomeOptionButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
    SetButtonImage(button, TImageList::Large46, 15);
}

void TVX_DeviceKTR_9::SetResetButton(QToolButton* button) {
    m_ResetButton = button;
    if (!button)
        return;
    button->setMenu(nullptr);
    button->setPopupMode(QToolButton::DelayedPopup);
}

// The base gets the controls even when combo is null. Its entries are then replaced by a single
// one, so there is nothing to choose between.
void TVX_DeviceKTR_9::SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetStartSpeedControls(combo, edit);
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QString::fromStdString(Text(64)));
    combo->setCurrentIndex(0);
}

void TVX_DeviceKTR_9::SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetAccelTimeControls(combo, edit);
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QString::fromStdString(Text(64)));
    combo->setCurrentIndex(0);
}

void TVX_DeviceKTR_9::SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) {
    TMotionBase::SetDecelTimeControls(combo, edit);
    if (!combo)
        return;
    combo->clear();
    combo->addItem(QString::fromStdString(Text(64)));
    combo->setCurrentIndex(0);
}

// ---- items

std::string TVX_DeviceKTR_9::ItemText(int row) const {
    const TPropValue* item = NodeRow(row);
    return item ? std::string(item->Value) : std::string();
}

void TVX_DeviceKTR_9::SetItemText(int row, const std::string& text) {
    if (TPropValue* item = NodeRow(row))
        item->SetValue(text);
}

// ---- the command set

int TVX_DeviceKTR_9::AxisIndex(const QComboBox* box) {
    // Gives -1 both for a missing box and for one with no selection, which the switches on it
    // treat as "send nothing".
    return box ? box->currentIndex() : -1;
}

std::string TVX_DeviceKTR_9::AxisWord(const QComboBox* box) {
    switch (AxisIndex(box)) {
    case 0:
        return "X";
    case 1:
        return "Y";
    case 2:
        return "XY";
    default:
        return {};
    }
}

// Finds the text number that names the command in a refusal message. Mnemonics that share a
// caption share a number, and an unlisted one falls back to the stop text.
int TVX_DeviceKTR_9::CommandText(const std::string& mnemonic) {
    static const std::pair<const char*, int> Names[] = {
        {"STO", ltStop}, {"CLR", 39}, {"CLL", 39}, {"HOM", 128}, {"OGE", 373},
        {"PST", 51},     {"PRS", 50}, {"PRG", 50}, {"PSP", 52},  {"EDP", 53}};
    for (const auto& [m, text] : Names)
        if (mnemonic == m)
            return text;
    return ltStop;
}

// Builds mnemonic, space, axes and an optional step number. With PRG, both axes, "%.02X" and step
// 10 this gives "PRG XY0A" and a carriage return. Without a selected axis nothing is sent, but the
// call is still traced.
void TVX_DeviceKTR_9::AxisCommand(const char* method, const char* mnemonic, const QComboBox* box,
                                  bool testLink, TTextKind kind, const char* stepFormat, int step) {
    // Callers that pass testLink as false have already made this check with a text number of their
    // own.
    if (testLink && RefuseUnsent(CommandText(mnemonic), false, kind == TTextKind::Stop))
        return;
    std::string text;
    if (const std::string axes = AxisWord(box); !axes.empty()) {
        text = std::string(mnemonic) + " " + axes;
        if (stepFormat)
            text += QVFormat(stepFormat, step);
        text += "\r";
        SendText(text, {}, 0, kind);
    }
    Trace(method, text);
}

void TVX_DeviceKTR_9::Reset() {
    if (RefuseUnsent(40))
        return;
    const std::string text = "RST\r";
    SendCommand(text, {}, 0, true);
    Trace("TVX_DeviceKTR_9::Reset", text);
}

void TVX_DeviceKTR_9::SetEmgStop() {
    // Every axis of the model stops, ahead of every queued text.
    if (RefuseUnsent(84, false, true))
        return;
    // The axis box is not consulted, so Y stops too when only X is selected. StopSlow, in
    // contrast, stops just the selected axes.
    const std::string text = IsTwoAxis() ? "STO XY\r" : "STO X\r";
    SendCommand(text, {}, 0, true);
    Trace("TVX_DeviceKTR_9::SetEmgStop", text);
}

void TVX_DeviceKTR_9::StopSlow() {
    AxisCommand("TVX_DeviceKTR_9::StopSlow", "STO", m_AxisBox, true, TTextKind::Stop);
}

void TVX_DeviceKTR_9::RPosClear() {
    AxisCommand("TVX_DeviceKTR_9::RPosClear", "CLR", m_AxisBox, true, TTextKind::Queued);
}

void TVX_DeviceKTR_9::LPosClear() {
    AxisCommand("TVX_DeviceKTR_9::LPosClear", "CLL", m_AxisBox, true, TTextKind::Queued);
}

void TVX_DeviceKTR_9::StartHomeMode() {
    AxisCommand("TVX_DeviceKTR_9::StartHomeMode", "HOM", m_AxisBox, true, TTextKind::Motion);
}

void TVX_DeviceKTR_9::SetHomeStop(QToolButton*) {
    if (RefuseUnsent(373, false, true))
        return;
    AxisCommand("TVX_DeviceKTR_9::SetHomeStop", "OGE", m_AxisBox, false, TTextKind::Stop);
}

// Starts at the current step, written as two hex digits: step 17 on X goes out as "PST X11".
// RefuseStaleProgram can block the start even when the link is fine.
void TVX_DeviceKTR_9::StartIdxMode() {
    if (RefuseUnsent(51) || RefuseStaleProgram(51))
        return;
    AxisCommand("TVX_DeviceKTR_9::StartIdxMode", "PST", m_PgmAxisBox, true, TTextKind::Motion, "%.02X",
                m_StepNo);
}

// Continues with PRS after a pause and otherwise starts with PRG at the current step. The stale
// check applies to a fresh start only.
void TVX_DeviceKTR_9::StartProgMode() {
    if (RefuseUnsent(50) || (!m_ProgPaused && RefuseStaleProgram(50)))
        return;
    if (m_ProgPaused) {
        // Cleared so that the start after this one is a fresh PRG again.
        m_ProgPaused = 0;
        AxisCommand("TVX_DeviceKTR_9::StartProgMode", "PRS", m_PgmAxisBox, false, TTextKind::Motion, "%.02X",
                    m_StepNo);
    } else {
        AxisCommand("TVX_DeviceKTR_9::StartProgMode", "PRG", m_PgmAxisBox, false, TTextKind::Motion, "%.02X",
                    m_StepNo);
    }
}

// Differs from StartProgMode in that a fresh start begins at step 0 instead of m_StepNo. After a
// pause both send the same text.
void TVX_DeviceKTR_9::SeqProgMode() {
    if (RefuseUnsent(113) || (!m_ProgPaused && RefuseStaleProgram(113)))
        return;
    if (m_ProgPaused) {
        m_ProgPaused = 0;
        AxisCommand("TVX_DeviceKTR_9::SeqProgMode", "PRS", m_PgmAxisBox, false, TTextKind::Motion, "%.02X",
                    m_StepNo);
    } else {
        AxisCommand("TVX_DeviceKTR_9::SeqProgMode", "PRG", m_PgmAxisBox, false, TTextKind::Motion, "%.02X",
                    0);
    }
}

void TVX_DeviceKTR_9::PauseProg() {
    if (RefuseUnsent(52, false, true))
        return;
    AxisCommand("TVX_DeviceKTR_9::PauseProg", "PSP", m_PgmAxisBox, false, TTextKind::Stop);
    // Makes the next StartProgMode or SeqProgMode send PRS instead of PRG.
    m_ProgPaused = 1;
}

void TVX_DeviceKTR_9::StopProg() {
    AxisCommand("TVX_DeviceKTR_9::StopProg", "EDP", m_PgmAxisBox, true, TTextKind::Stop, "%.02X", m_StepNo);
}

// SendDriveSpeed sends its SPD as a queued text, while the jog goes by the motion path. The speed
// is therefore repeated in the same write as JOG. With 1200 on both axes, minus gives "SPD
// 1200,1200," and "JOG -X-Y", each ended by a carriage return.
void TVX_DeviceKTR_9::Jog(bool minus) {
    if (RefuseUnsent(minus ? 35 : 34))
        return;
    int32_t sx = 0, sy = 0;
    if (SendDriveSpeed(&sx, &sy) == TSpeedResult::Refused)
        return;
    const char* method = minus ? "TVX_DeviceKTR_9::RunCCW" : "TVX_DeviceKTR_9::RunCW";
    std::string text;
    switch (AxisIndex(m_AxisBox)) {
    case 0:
        text = QVFormat(minus ? "SPD %d,\rJOG -X\r" : "SPD %d,\rJOG X\r", sx);
        break;
    case 1:
        text = QVFormat(minus ? "SPD ,%d\rJOG -Y\r" : "SPD ,%d\rJOG Y\r", sy);
        break;
    case 2:
        text = QVFormat(minus ? "SPD %d,%d,\rJOG -X-Y\r" : "SPD %d,%d,\rJOG XY\r", sx, sy);
        break;
    default:
        break;
    }
    if (!text.empty())
        SendText(text, {}, 0, TTextKind::Motion);
    Trace(method, text);
}

// Parses the entry and converts it to pulses before calling SendDriveSpeed, because that call
// already sends a text. A bad position is thus refused with nothing sent.
void TVX_DeviceKTR_9::PositionMove(bool absolute, bool minus) {
    const char* method = absolute ? "TVX_DeviceKTR_9::APosMove" : "TVX_DeviceKTR_9::RPosMove";
    if (RefuseUnsent(129))
        return;
    TSpinEdit* edit = m_Panel.edtPos;
    const std::string entered = edit ? edit->text().trimmed().toStdString() : std::string();
    // The sign is put in front of the text before parsing, so "250" with minus becomes -250.
    const std::optional<int32_t> value = ParseInt((minus ? "-" : "") + entered);
    if (!value)
        return Refuse(method, "The position \"" + entered + "\" is no whole number: nothing was sent.");
    int32_t px = 0, py = 0;
    std::string why;
    if (!UserToPulse(*value, &px, &py, &why))
        return Refuse(method, why);
    int32_t sx = 0, sy = 0;
    if (SendDriveSpeed(&sx, &sy) == TSpeedResult::Refused)
        return;
    absolute ? APosMove(sx, sy, px, py) : RPosMove(sx, sy, px, py);
}

// Speed and target go out in one write. With speeds 500 and 400 and targets 1000 and -200, both
// axes give "SPD 500,400," and then "PAB 1000,-200". For Y alone, the leading comma leaves the X
// place empty.
void TVX_DeviceKTR_9::APosMove(int32_t sx, int32_t sy, int32_t px, int32_t py) {
    std::string text;
    switch (AxisIndex(m_AxisBox)) {
    case 0:
        text = QVFormat("SPD %d,\rPAB %d,0\r", sx, px);
        break;
    case 1:
        text = QVFormat("SPD ,%d\rPAB ,%d\r", sy, py);
        break;
    case 2:
        text = QVFormat("SPD %d,%d,\rPAB %d,%d\r", sx, sy, px, py);
        break;
    default:
        break;
    }
    if (!text.empty())
        SendText(text, {}, 0, TTextKind::Motion);
    Trace("TVX_DeviceKTR_9::APosMove", text);
}

// Same layout as APosMove, with PIC in place of PAB.
void TVX_DeviceKTR_9::RPosMove(int32_t sx, int32_t sy, int32_t px, int32_t py) {
    std::string text;
    switch (AxisIndex(m_AxisBox)) {
    case 0:
        text = QVFormat("SPD %d,\rPIC %d,0\r", sx, px);
        break;
    case 1:
        text = QVFormat("SPD ,%d\rPIC ,%d\r", sy, py);
        break;
    case 2:
        text = QVFormat("SPD %d,%d,\rPIC %d,%d\r", sx, sy, px, py);
        break;
    default:
        break;
    }
    if (!text.empty())
        SendText(text, {}, 0, TTextKind::Motion);
    Trace("TVX_DeviceKTR_9::RPosMove", text);
}

// ---- outputs

bool TVX_DeviceKTR_9::OutputOn(int item) const {
    double value = 0;
    return m_Values.Sampled(item, &value) && value != 0.0;
}

// One OUT command carries the outputs of both axes, so the current states are collected first and
// a single bit is changed. Y fills the first byte and X the second. With only X Out0 on, switching
// X index 1 on gives 1 | 2 = 3 and the text "OUT 0003".
std::string TVX_DeviceKTR_9::SetBitControl(int index, int group, bool on) const {
    uint8_t bytes[2] = {0, 0};
    for (int k = 0; k < 3; ++k) {
        bytes[0] |= uint8_t(OutputOn(YOutputItem + k) ? 1 << k : 0);
        bytes[1] |= uint8_t(OutputOn(XOutputItem + k) ? 1 << k : 0);
    }
    // An index or group out of range changes no bit, and the text then repeats the present states.
    if (index >= 0 && index <= 2 && (group == 0 || group == 1)) {
        if (on)
            bytes[group] |= uint8_t(1 << index);
        else
            bytes[group] &= uint8_t(~(1 << index));
    }
    return QVFormat("OUT %.02X%.02X\r", bytes[0], bytes[1]);
}

void TVX_DeviceKTR_9::AlarmSwitch(int index, int rowKind, int state) {
    if (RefuseUnsent(ltOutput))
        return;
    const bool xRow = rowKind == XOutputRowKind;
    const int item = (xRow ? XOutputItem : YOutputItem) + index;
    // State -1 toggles the output from its last sampled value. Other values set it directly, with
    // 0 as off.
    const bool on = state == -1 ? !OutputOn(item) : state != 0;
    const std::string text = SetBitControl(index, xRow ? 1 : 0, on);
    SendCommand(text, {}, ReplyTimeoutMs);
    Trace("TVX_DeviceKTR_9::AlarmSwitch", text);
}

// ---- speeds and registers

std::optional<int32_t> TVX_DeviceKTR_9::ConvertSpeed(int64_t value, int axis, std::string* why) const {
    const std::string angleText = ItemText(StepAngleRow);
    const std::optional<double> angle = ParseReal(angleText);
    if (!angle || *angle == 0.0 || !std::isfinite(*angle)) {
        *why = "The drive speed cannot be converted: the step angle \"" + angleText +
               "\" is 0 or no number. Nothing was sent.";
        return std::nullopt;
    }
    double multiplier = 0;
    std::string multiplierText;
    // Asking for Y on a one-axis model leaves the multiplier at 0 and so ends in the refusal
    // below.
    if (axis == 0 || IsTwoAxis()) {
        multiplierText = ItemText(SpeedMultiplierRow + (axis == 0 ? 0 : YRowOffset));
        const std::optional<double> m = ParseReal(multiplierText);
        // Only the whole part counts, so a multiplier of 0.5 becomes 0 and is refused.
        multiplier = m && std::isfinite(*m) ? std::trunc(*m) : 0;
    }
    if (multiplier == 0) {
        *why = std::string("The drive speed cannot be converted: the speed multiplier of ") +
               (axis == 0 ? "X" : "Y") + " \"" + multiplierText + "\" is 0 or no number. Nothing was sent.";
        return std::nullopt;
    }
    const double raw = std::trunc(((360.0 / *angle) * double(value) * (1.0 / 60.0)) / multiplier);
    // Must come before the cast, because converting a double outside the int32_t range is
    // undefined behaviour.
    if (!std::isfinite(raw) || std::fabs(raw) > std::numeric_limits<int32_t>::max()) {
        *why =
            "The drive speed " + std::to_string(value) + " converts to no register value. Nothing was sent.";
        return std::nullopt;
    }
    const auto result = int32_t(raw);
    // A speed that truncates to 0 is raised to 1, so a converted speed is never 0.
    return result == 0 ? 1 : result;
}

// Sends the speed for the selected axes and hands the same numbers back for the move text. sx and
// sy are written only for those axes, so callers must set them to 0 beforehand. Without a link it
// returns quietly, whereas Refused means the user has already seen a message.
TVX_DeviceKTR_9::TSpeedResult TVX_DeviceKTR_9::SendDriveSpeed(int32_t* sx, int32_t* sy) {
    if (LinkState() != 1)
        return TSpeedResult::NotConnected;
    // A missing field counts as speed 0, while a field whose text is no whole number gives no
    // value and is refused.
    const std::optional<int64_t> v = m_MaxSpeed.Edit ? m_MaxSpeed.Edit->Value() : std::optional<int64_t>(0);
    if (!v) {
        Refuse("TVX_DeviceKTR_9::SendDriveSpeed", "The drive speed \"" +
                                                      m_MaxSpeed.Edit->text().toStdString() +
                                                      "\" is no whole number: nothing was sent.");
        return TSpeedResult::Refused;
    }
    const int axis = AxisIndex(m_AxisBox);
    int32_t x = int32_t(*v), y = int32_t(*v);
    if (!m_SpeedPPS) {
        std::string why;
        std::optional<int32_t> cx, cy;
        if (axis == 0 || axis == 2)
            cx = ConvertSpeed(*v, 0, &why);
        // An empty why is the sign of success, so Y is not tried once X has failed and the first
        // reason is the one shown.
        if ((axis == 1 || axis == 2) && why.empty())
            cy = ConvertSpeed(*v, 1, &why);
        if (!why.empty()) {
            Refuse("TVX_DeviceKTR_9::SendDriveSpeed", why);
            return TSpeedResult::Refused;
        }
        x = cx.value_or(0);
        y = cy.value_or(0);
    }
    switch (axis) {
    case 0:
        SendCommand(QVFormat("SPD %d\r", x), {}, 0);
        *sx = x;
        break;
    case 1:
        SendCommand(QVFormat("SPD ,%d\r", y), {}, 0);
        *sy = y;
        break;
    case 2:
        SendCommand(QVFormat("SPD %d,%d\r", x, y), {}, 0);
        *sx = x;
        *sy = y;
        break;
    default:
        break;
    }
    return TSpeedResult::Sent;
}

// Takes the speed from the caller instead of the field and sends SPD alone, with no move after it.
void TVX_DeviceKTR_9::SetMaxSpeedKeyDown(int64_t value) {
    if (RefuseUnsent(47))
        return;
    const int axis = AxisIndex(m_AxisBox);
    int64_t x = value, y = value;
    if (!m_SpeedPPS) {
        std::string why;
        std::optional<int32_t> cx, cy;
        if (axis == 0 || axis == 2)
            cx = ConvertSpeed(value, 0, &why);
        if ((axis == 1 || axis == 2) && why.empty())
            cy = ConvertSpeed(value, 1, &why);
        if (!why.empty())
            return Refuse("TVX_DeviceKTR_9::SetMaxSpeedKeyDown", why);
        x = cx.value_or(0);
        y = cy.value_or(0);
    }
    // Without conversion the value is still 64 bits wide, and to_string prints it whole where a %d
    // format would not.
    const auto number = [](int64_t n) { return std::to_string(n); };
    switch (axis) {
    case 0:
        SendCommand("SPD " + number(x) + "\r", {}, 0);
        break;
    case 1:
        SendCommand("SPD ," + number(y) + "\r", {}, 0);
        break;
    case 2:
        SendCommand("SPD " + number(x) + "," + number(y) + "\r", {}, 0);
        break;
    default:
        break;
    }
}

// Writes one register for each selected axis and follows it with SET for that axis. With register
// 0xE8 and value 300 on both axes the texts are "IHS XE8,012C", "SET X", "IHS YE8,012C" and "SET
// Y".
void TVX_DeviceKTR_9::WriteRegister(int reg, int xItem, TSpinEdit* edit, int64_t value) {
    if (RefuseUnsent(47))
        return;
    if (value > RegisterMax || value < RegisterMin) {
        value = value > RegisterMax ? RegisterMax : RegisterMin;
        // Puts the limited number back into the field, so the user sees what is really sent.
        if (edit)
            edit->setText(QString::number(value));
    }
    const char* method = reg == 0xEA   ? "TVX_DeviceKTR_9::SetStartSpeedKeyDown"
                         : reg == 0xE8 ? "TVX_DeviceKTR_9::SetAccelTimeKeyDown"
                                       : "TVX_DeviceKTR_9::SetDecelTimeKeyDown";
    std::string last;
    const auto write = [&](char axis, int item) {
        SendCommand(QVFormat("IHS %c%.02X,%.04X\r", axis, reg, unsigned(value)), {}, ReplyTimeoutMs);
        // The property row is updated at once, without waiting for the reply.
        SetItemText(item, std::to_string(value));
        last = QVFormat("SET %c\r", axis);
        SendCommand(last, {}, 0);
    };
    const int axis = AxisIndex(m_AxisBox);
    if (axis == 0 || axis == 2)
        write('X', xItem);
    if (axis == 1 || axis == 2)
        write('Y', xItem + YRowOffset);
    Trace(method, last);
    // SetItemText changes only the stored value, so the grid has to be redrawn to show it.
    if (m_ParamGrid)
        m_ParamGrid->Repaint();
}

// ---- pulse scale

int TVX_DeviceKTR_9::DigitCount(int64_t n) {
    int k = 1;
    for (int64_t rest = n; rest >= 10 && k < 19; rest /= 10)
        ++k;
    return k;
}

// Converts a typed position to pulses with the scale of each axis the model has, whatever the axis
// box shows. On a one-axis model py is left untouched. When it returns false, why holds the reason
// and px may already be written.
bool TVX_DeviceKTR_9::UserToPulse(int64_t value, int32_t* px, int32_t* py, std::string* why) const {
    const auto axis = [&](int offset, const char* letter, int32_t* out) {
        const std::string nText = ItemText(NumeratorRow + offset), dText = ItemText(DenominatorRow + offset);
        const std::optional<double> n = ParseReal(nText), d = ParseReal(dText);
        const double nt = n && std::isfinite(*n) ? std::trunc(*n) : 0,
                     dt = d && std::isfinite(*d) ? std::trunc(*d) : 0;
        // Fractions are cut off first, so a numerator of 0.5 counts as 0. The 1e15 bound keeps the
        // casts to int64_t valid and the product well inside 128 bits.
        if (nt == 0 || dt == 0 || std::fabs(nt) > 1e15 || std::fabs(dt) > 1e15) {
            *why = std::string("The pulse scale of ") + letter + " (numerator \"" + nText +
                   "\", denominator \"" + dText + "\") has a 0 or no number: nothing was sent.";
            return false;
        }
        // v x N / D in 64 bits, rounded to the nearest pulse (halves away from 0).
        const __int128 product = __int128(value) * int64_t(nt);
        const int64_t den = int64_t(dt);
        __int128 q = product / den;
        // The remainder has the sign of the product, hence the absolute values. With 7 x 5 / 2 the
        // quotient is 17 and the remainder 1; twice 1 reaches 2, so the result is 18. With -7 it
        // is -18.
        const __int128 r = product % den;
        const __int128 absR = r < 0 ? -r : r, absD = den < 0 ? -den : den;
        if (absR * 2 >= absD)
            q += ((product < 0) != (den < 0)) ? -1 : 1;
        // Tested on the wide value, before it is narrowed to 32 bits.
        if (q < PositionMin || q > PositionMax) {
            *why = "The position " + std::to_string(value) + " gives " + std::string(letter) +
                   " a pulse target outside -8388608 to 8388607: nothing was sent.";
            return false;
        }
        *out = int32_t(q);
        return true;
    };
    if (!axis(0, "X", px))
        return false;
    return !IsTwoAxis() || axis(YRowOffset, "Y", py);
}

// Reads home offset and soft limits from the property rows, with 0 for unreadable text. The rows
// must hold pulses at this point, because SetAxisPositions overwrites them with scaled values.
void TVX_DeviceKTR_9::ReadProgram() {
    for (int axis = 0; axis < (IsTwoAxis() ? 2 : 1); ++axis) {
        const int offset = axis == 0 ? 0 : YRowOffset;
        const int32_t pulses[3] = {TextToIntDef(ItemText(HomeOffsetRow + offset), 0),
                                   TextToIntDef(ItemText(SoftPlusRow + offset), 0),
                                   TextToIntDef(ItemText(SoftMinusRow + offset), 0)};
        SetAxisPositions(axis, pulses);
    }
}

// Stores the raw pulses in the members first, so they are kept even if the scale turns out to be
// unusable. Only the displayed texts and the I/O ranges use scaled values.
void TVX_DeviceKTR_9::SetAxisPositions(int axis, const int32_t pulses[3]) {
    const int offset = axis == 0 ? 0 : YRowOffset;
    int32_t* members[3] = {axis == 0 ? &m_HomeSearchOffset_X : &m_HomeSearchOffset_Y,
                           axis == 0 ? &m_SoftLmtPlus_X : &m_SoftLmtPlus_Y,
                           axis == 0 ? &m_SoftLmtMinus_X : &m_SoftLmtMinus_Y};
    const int rows[3] = {HomeOffsetRow, SoftPlusRow, SoftMinusRow};
    for (int k = 0; k < 3; ++k)
        *members[k] = pulses[k];
    const std::optional<double> n = ParseReal(ItemText(NumeratorRow + offset));
    const std::optional<double> d = ParseReal(ItemText(DenominatorRow + offset));
    // Rejects a zero on either side, a quotient that does not fit 64 bits and an inverse that is 0
    // or infinite. Members and rows then stay in pulses.
    if (!n || !d || *n == 0 || *d == 0 || !TruncTo<int64_t>(*n / *d) || *d / *n == 0 || !std::isfinite(*d / *n)) {
        QV_TRACE(2, "TVX_DeviceKTR_9::ReadProgram", "pulse scale %s/%s refused: positions stay in pulses",
                 ItemText(NumeratorRow + offset).c_str(), ItemText(DenominatorRow + offset).c_str());
        return;
    }
    double& scale = axis == 0 ? m_Scale_X : m_Scale_Y;
    double& digit = axis == 0 ? m_digit_X : m_digit_Y;
    // This is the inverse of the factor in UserToPulse, leading from pulses back to user units.
    // With 1000 / 1 it is 0.001, so 2500 pulses come to 2.5.
    scale = *d / *n;
    digit = *n / *d;
    // A ratio of 1000 has four digits and so gives three decimals, enough to show a single pulse
    // as 0.001. A ratio below 10 gives none.
    const int decimals = DigitCount(TruncOr<int64_t>(digit, 0)) - 1;
    // The three positions use consecutive I/O items, 25 to 27 for X and 71 to 73 for Y, in the
    // order of rows.
    const int ioBase = axis == 0 ? 25 : 71;
    for (int k = 0; k < 3; ++k) {
        SetItemText(rows[k] + offset, GeneralText(pulses[k] * scale));
        if (m_SetIORange)
            m_SetIORange(ioBase + k, decimals, "", PositionMax * scale, PositionMin * scale);
    }
}
