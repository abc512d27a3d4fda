// The motion device base class: one object per motion node of the host's device tree. It reaches
// its device only through the node's plug-in (numbered requests, the closures the plug-in hands
// out) and reads live values back from the data maps of the node's I/O items. The virtual
// operations keep one order that every device class follows; the function windows call them and
// the device classes decide what is sent. Main thread, except ReadMapData (the manager's poll worker)
// and WorkerStep (the device's own worker).
#pragma once
#include <atomic>
#include <chrono>
#include <optional>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <QObject>

#include "ClsDeviceLife.h"
#include "ClsItemRecords.h"
#include "ClsMotionPanels.h"
#include "QVClosure.h"
#include "QVIOList.h"
#include "QVParamChange.h"
#include "TTList.h"
#include "_HPinDevice.h"

class QAbstractButton;
class QComboBox;
class QStandardItem;
class QTimer;
class QToolButton;
class QWidget;
class TClsValueList;
class TIOStatusTree;
class TMotionTree;
class TMotionWorker;
class TTreeHandler;
class TReadMapFile;
class TqzTrace;
struct TLinkData;
struct TStat;
struct TStatusDisp;
struct TPropValue;
namespace pugi {
class xml_node;
}

class TMotionBase;
struct TDAQData;

// The node plug-in's parameter-transfer notice (request 79): (parameter index, kind 0 ask, 1 failed,
// 2 done); for kind 0, 1 lets the write go with its range check, 3 without, anything else drops it.
using TParamCommResult = TParamChangeEvent;
// Told before the node plug-in applies a fresh read to its rows (request 80).
using TBeforePropData = TRowsRefreshedEvent;
// The manager's notice closure: (state 2 busy, 3 done; device).
using TDeviceCommState = TClosure<void(int state, TMotionBase* device)>;
using TDeviceSelect = TClosure<void(TMotionBase* device)>;
using TDeviceWorkerRun = TClosure<void(TMotionBase* device, bool run)>;
// A window's enable callback: (device, enabled).
using TDeviceEnable = TClosure<void(TMotionBase* device, bool enabled)>;
// The node plug-in's property change, bound to the plug-in object.
using TNodePropChange = TClosure<int(TPropValue* item, int index, int type, void* data)>;
// A closure copied as it comes from a plug-in, kept for the classes that call it.
struct TRawClosure {
    void* Function = nullptr;
    void* Object = nullptr;
    explicit operator bool() const { return Function != nullptr; }
};

// Device-type codes.
enum TMotionDeviceType : int {
    mdNuv = 0,
    mdKTR7R = 1,
    mdKTR9 = 2,
    mdKTR4Q = 3,
    mdNuvCC = 4,
    mdNuvA = 5,
    mdNuvEC = 6,
    mdNuvAEC = 7,
    mdNuvMT = 8,
};

// Kind ids of the root ports.
enum : int { RootSerialPort = 0, RootTcpPort = 1 };

// Language texts of a lost link: the marks, and what a refused command says after its name.
enum TLinkText : int {
    ltCommLost = 462,     // "Communication lost"
    ltNotConnected = 463, // "Not connected"
    ltNotSentLost = 464,  // " was not sent: the link to the device is lost."
    ltNotSentOff = 465,   // " was not sent: the device is not connected."
    ltNotSentShort = 466, // " not sent"
    ltSentNoAnswer = 467, // " was sent, but the device does not answer: check that it stopped."
    ltNotInStep = 468,    // "Not in step with the device"
    ltNotRunStale = 469,  // " was not run: the program shown is not in step with the device."
    ltStop = 470,         // "Stop"
    ltTransfer = 471,     // "Program transfer"
    ltOutput = 472,       // "Output"
    ltSentShort = 473,    // " sent, no answer"
    ltNotSentBusy = 481,  // " was not sent: the drive is still running its last command."
};

// Builds the I/O status window's rows from a device's records, which the rows point at: the tree
// emptied with its caption and point columns, its updates held while the build lasts, every caption
// node expanded at its end.
class TStatusViewBuild {
public:
    TStatusViewBuild(TIOStatusTree* tree, std::vector<std::unique_ptr<TStatusDisp>>& rows, int columns,
                     int width);
    ~TStatusViewBuild();
    TStatusViewBuild(const TStatusViewBuild&) = delete;
    TStatusViewBuild& operator=(const TStatusViewBuild&) = delete;
    // A caption node below parent (null: a top-level node): its kind, number and caption.
    QStandardItem* Caption(QStandardItem* parent, int kind, int number, const std::string& text);
    // A caption node and below it the rows of its cells, columns cells a row.
    QStandardItem* Group(QStandardItem* parent, int kind, int number, const std::string& text,
                         const std::vector<TStat>& cells);

private:
    const TStatusDisp* Row(int kind, int number, const std::string& text, const std::vector<TStat>* cells);
    TIOStatusTree* FTree;
    std::vector<std::unique_ptr<TStatusDisp>>& FRows;
    int FColumns;
    std::vector<QStandardItem*> FCaptions;
};

class TMotionBase : public QObject {
public:
    explicit TMotionBase(QObject* owner = nullptr);
    ~TMotionBase() override;
    TMotionBase(const TMotionBase&) = delete;
    TMotionBase& operator=(const TMotionBase&) = delete;

    // ---- virtual operations, in slot order
    virtual void Reserved12() = 0;
    // The I/O list whose data maps the device reads; the reader is closed until SetMapActive.
    virtual void SetIOList(TTList<TIOList*>* list);
    virtual void SetDeviceNode(TLinkData* node);
    virtual int OnParameterCommResult(int paramIndex, int kind) = 0;
    // The node plug-in's notice (request 79): a write asked for while the link is lost is refused
    // and told; everything else goes to OnParameterCommResult.
    int ParameterNotice(int paramIndex, int kind);
    virtual void CheckPendingSave() = 0;
    virtual void SetProgramTree(QWidget* tree) { m_ProgramTree = tree; }
    virtual void UpdateControl() {}
    // The newest whole record of each map into m_Values (StoreNewestRecord); true when any map had one.
    virtual bool ReadMapData();
    virtual int GetProgramAxisCount() = 0;
    virtual void SetMapActive(bool on);
    virtual void ReadProgram() {}
    virtual void Reserved23() {}
    virtual void ReadParameters() {}
    virtual void Reset();
    virtual void SetEmgStop() {}
    virtual void AlarmReset() {}
    virtual void RPosClear() {}
    virtual void LPosClear() {}
    virtual void SaveParameter() {}
    virtual void APosMovePlus() {}
    virtual void APosMoveMinus() {}
    virtual void RPosMovePlus() {}
    virtual void RPosMoveMinus() {}
    virtual void ThirdModeMovePlus() {}
    virtual void ThirdModeMoveMinus() {}
    virtual void TorqueRun() {}
    virtual void StartIdxMode() {}
    virtual void StartProgMode() {}
    virtual void SeqProgMode() {}
    virtual void StartHomeMode() {}
    virtual void RunCW() {}
    virtual void RunCCW() {}
    virtual void Reserved44() {}
    virtual void Reserved45() {}
    virtual void Reserved46() {}
    virtual void Reserved47() {}
    virtual void StopSlow() {}
    virtual void StopImmediate() {}
    virtual void PauseProg() {}
    virtual void StopProg() {}
    virtual void WriteSpeedParameters(int64_t start, int64_t max, int64_t accel, int64_t decel) {}
    virtual void ServoOn() {}
    virtual void SetStartSpeedKeyDown(int64_t value) {}
    virtual void SetMaxSpeedKeyDown(int64_t value) {}
    virtual void SetAccelTimeKeyDown(int64_t value) {}
    virtual void SetDecelTimeKeyDown(int64_t value) {}
    virtual void StartSpeedWheelUp() {}
    virtual void StartSpeedWheelDown() {}
    virtual void MaxSpeedWheelUp() {}
    virtual void MaxSpeedWheelDown() {}
    virtual bool SetTorque(int value, int sign) { return false; }
    virtual void SetIndexNumber(int n) {}
    virtual void ClearProgram(bool flag, int step) {}
    // The unit plug-in's stopped flag of the node (code 74); false where the node's plug-in does not
    // answer it (the card plug-in, the scripted serial units).
    virtual bool QueryNodeFlag();
    virtual void SetAxisCombo(QComboBox* combo) = 0;
    virtual void SetAxisInpoCombo(QComboBox* combo) = 0;
    virtual void SetProgramAxisCombo(QComboBox* combo) = 0;
    virtual void SetModelCombo(QComboBox* combo) = 0;
    virtual void SetHomeOptionButton(QToolButton* button) = 0;
    virtual void SetResetButton(QToolButton* button) = 0;
    virtual void AlarmSwitch(int index, int group, int state) {}
    virtual void BuildIOStatusView(int columns, int width) {}
    virtual void IOUpdate() {}
    virtual void SetProgramView(QWidget* list) {}
    virtual void SetIOControlTree(TMotionTree* tree) {}
    virtual void ProgramUpdate() {}
    virtual void ShowStepEditor(QWidget* tree, int node) {}
    virtual void OpenProgram() {}
    virtual void OpenDownloadModel(pugi::xml_node node);
    virtual void SetSavedTree() {}
    virtual void SaveProgram(const std::string& fileName) {}
    virtual void DownloadUnitData(const std::string& path, int mode) {}
    virtual void DeleteSteps() {}
    virtual void OnPropertyChange(TPropValue* item, int index) {}
    virtual void CopySteps() {}
    virtual void CutSteps() {}
    virtual void PasteSteps() {}
    virtual void WriteSelectedSteps() {}
    virtual void InsertStep() {}
    virtual void DeleteStep() {}
    virtual void DownloadProgram() {}
    virtual void UploadProgram() {}
    virtual void Reserved94() {}
    virtual void ModelChange() {}
    virtual void SetOffline() {}
    virtual void SetHomeStop(QToolButton* button) {}
    virtual void BindWriteCallback() {}
    virtual void ProgramDragDrop() {}
    virtual void ProgramDragOver() {}
    virtual void ProgramDragAllowed() {}
    virtual void ProgramMouseDown() {}
    virtual void ProgramColumnClick() {}
    virtual void IOControlPaintText() {}
    virtual void IOControlResize() {}
    virtual void RefreshSpeedCombos() {}
    virtual void OnBeforePropData(void* data) = 0;
    virtual void SetStartSpeedControls(QComboBox* combo, TSpinEdit* edit) { m_StartSpeed = {combo, edit}; }
    virtual void SetMaxSpeedControls(QComboBox* combo, TSpinEdit* edit) { m_MaxSpeed = {combo, edit}; }
    virtual void SetAccelTimeControls(QComboBox* combo, TSpinEdit* edit) { m_AccelTime = {combo, edit}; }
    virtual void SetDecelTimeControls(QComboBox* combo, TSpinEdit* edit) { m_DecelTime = {combo, edit}; }
    virtual void SetControlPanel(const TControlPanel& panel);
    virtual void Reserved113() {}
    virtual void AxisInpoChange() {}
    virtual void EnableExtraControls(bool enabled, const TControlList& controls) {}
    virtual void SetConnectButton(QAbstractButton* button) { m_ConnectButton = button; }
    virtual void EnableStepControls(bool enabled, const TControlList& controls) {}
    virtual void SetProgramPanel(const TProgramPanel& panel) { m_Program = panel; }
    virtual void CheckConnect() {}
    virtual bool ReadEndParameters() { return true; }
    virtual void SelectUnit() {}
    virtual void SetViewForm(const TTList<std::string>* texts) { m_TextList = texts; }
    virtual void SetBroadcast(bool flag, const TControlList& buttons) {}
    virtual void RegisterStep() {}
    virtual void ProgramKeyPress() {}
    virtual void SetRunMode(int mode) {}
    virtual void WorkerStep() {}

    // ---- non-virtual operations
    // Registers OnBeforePropData with the node's plug-in (request 80); taken back with the device.
    void HookRowsRefreshed();
    // Bound to a node only to read it (a download file's object): no registration with the node
    // plug-in, whose parameter-transfer notice stays with the node's own device.
    void BindSavedNode(TLinkData* node) { m_Node = node; }
    // Request 5 for the node, then the trace line of its list.
    void SetPropList();
    // 2 suspends the unit's polling (request 107 "0"), 3 resumes it ("1").
    void SetNodePolling(int state);
    void NotifyCommState(int state);
    void NotifyUnitSelect();
    void NotifyWorkerRun(bool run);
    // The worker's passes of WorkerStep: run sets its event, false takes a wake-up back (the pass
    // that runs ends; the loop then waits).
    void SetWorkerRun(bool run);
    // Ends the worker and joins it: whoever frees a device whose passes may run calls it first, so
    // that no pass runs while the device class is taken apart (the destructor calls it as well).
    void StopWorker();
    void StartConnect();
    void StopConnect();

    // A numbered request to the node plug-in with the node's tree node as first parameter.
    TPinDevice Request(int code, const std::string& text = {}, void* param3 = nullptr);
    // The node's link state (1 connected), and its parameter-read progress.
    int LinkState() const;
    double Progress() const;
    // The root plug-in of the node's branch (its port), or null.
    TPinzQV* RootPlugin() const;
    // The node plug-in's property row index, or null.
    TPropValue* NodeRow(int index) const;
    // Language text n, or empty when the list is shorter.
    std::string Text(int n) const;
    // The trace-free form of a message to the user: the common message box with language texts.
    void ShowMessage(const std::string& text) const;

    // ---- the link as the windows show it
    // What keeps the device's values from being current, as the link watch saw it last: 0 when they
    // are, else ltCommLost (the line or the device lost, the device not answering, its values
    // marked) or ltNotConnected.
    int LinkMark() const { return FShownMark; }
    // The same, looked at now.
    int LinkCheck() const;
    // The language text of LinkMark, empty when the values are current.
    std::string LinkMarkText() const;
    // The commands refused since the link was lost ("EMG not sent"), empty while it is up.
    const std::string& RefusalNotice() const { return m_RefusalNotice; }
    // A command (named by language text) that cannot reach the device now is refused: the user is
    // told (the message log, the Control window's run-state area, a message box with box) and true
    // comes back. A stop goes out whenever the device's node is connected, as a drive that does not
    // answer may still take it; the user then hears that it may not have arrived.
    bool RefuseUnsent(int command, bool box = false, bool stop = false);
    // A run of the program refused (and told) while the program shown may not be the device's.
    bool RefuseStaleProgram(int command);
    // A line of the message log about this unit: "Unit <address>: " and the text.
    void LogForUnit(int level, const std::string& text) const;
    // The program shown is the one the device holds (not read before a lost link, not edited apart).
    virtual bool ProgramInStep() const { return !m_ProgramStale; }
    // The link watch (every 250 ms, and whenever a window or a command looks): the mark taken anew;
    // on its change the values are marked stale, the hooks below run and m_OnLinkChange is told.
    void WatchLink();
    // The link watch: the device's link was lost, or is back after a loss (a sample came since).
    // A class that holds a program marks or reads it again here.
    virtual void LinkLost() {}
    virtual void LinkBack() {}

    // ---- fields
    // The device's closures handed to plug-ins reach it through this while it lives.
    const TDeviceLife m_Life{this};
    int m_RootKind = -1;
    bool m_StepControlsEnabled = false;
    // The worker thread with its event; passes run while m_WorkerRun is set, m_WorkerPeriod (ms)
    // apart counted from each pass's start (0: a 50 ms pause after each pass).
    std::unique_ptr<TMotionWorker> m_WorkerThread;
    std::atomic<bool> m_WorkerRun{false};
    std::atomic<int> m_WorkerPeriod{0};
    int m_DeviceType = -1;
    int m_UnitAddress = 0;
    std::string m_ModelName;
    TLinkData* m_Node = nullptr;
    bool m_Transferring = false;
    std::atomic<bool> m_Broadcast{false};
    int m_TransferIndex = 0;
    int m_RetryCount = 0;
    QTimer* m_StepTimer = nullptr;
    QTimer* m_ConnectTimer = nullptr;
    QTimer* m_ReadParamTimer = nullptr;
    QTimer* m_RepeatTimer = nullptr;
    int m_ConnectStep = 0;
    int m_ReadParamStep = 0;
    QWidget* m_HostTree = nullptr;
    TTList<TIOList*>* m_IOList = nullptr;
    std::unique_ptr<TReadMapFile> m_MapReader;
    TItemRecords m_Values;   // the newest record of each I/O item, in the I/O list's order
    bool m_MapPaused = true; // the data-map reader is closed
    // The I/O control list's value column takes the width the caption column leaves.
    void FitIOControlTree(int width);
    // The I/O control list handed over: the old one let go if cells answered it, the new one given
    // the caption and value columns, rows and cells.
    void BindIOControlTree(TMotionTree* tree, TTreeHandler* cells, int rows);
    // The Control window's run modes: its first page shown, the modes (language texts) in columns,
    // the first chosen.
    void SetRunModes(std::initializer_list<int> texts, int columns);
    // The controls that are there shown or hidden, enabled or disabled.
    static void ShowControls(std::initializer_list<QWidget*> controls, bool visible);
    static void EnableControls(std::initializer_list<QWidget*> controls, bool enabled);
    // A cell of those rows: the caption (column 0, language text by caption, Text when empty) or the
    // label's text and unit (column 1); empty outside the rows.
    QString PanelCellText(std::span<const TPanelCell> rows, int row, int column,
                          const std::function<std::string(int)>& caption = {}) const;
    // Into m_Values: a record without a sample (state 0) keeps the value, marked as not current.
    virtual void StoreNewestRecord(int index, const TDAQData& newest);
    const int32_t* m_RunState = nullptr;
    TMBReadEvent m_OnRead; // the node plug-in's register read (code 69)
    TDeviceCommState m_OnCommState;
    TDeviceWorkerRun m_OnWorkerRun;
    TDeviceSelect m_OnUnitSelect;
    TDeviceEnable m_OnEnable;
    QWidget* m_StatusTree = nullptr;
    TMotionTree* m_IOControlTree = nullptr;
    QWidget* m_ProgramTree = nullptr;
    TClsValueList* m_ParamGrid = nullptr;
    TClsValueList* m_ProgramGrid = nullptr;
    TTList<TPropValue*> m_OwnItems;
    QWidget* m_StatusControl = nullptr;
    TControlPanel m_Panel;
    TProgramPanel m_Program;
    TSpeedPair m_StartSpeed, m_MaxSpeed, m_AccelTime, m_DecelTime;
    QAbstractButton* m_ConnectButton = nullptr;
    int m_OptionSel1 = 2;
    int m_OptionSel2 = 2;
    int m_OptionFlag = 1;
    bool m_SpeedPPS = true; // speeds in pulses per second (else RPM)
    std::string m_EditItemText;
    TNodePropChange m_OnNodePropChange;
    bool m_EditSelectedOnly = false;
    const TTList<std::string>* m_TextList = nullptr;
    TqzTrace* m_MsgLog = nullptr;
    bool m_Connecting = false;
    std::atomic<int> m_CommState{1};
    std::string m_AddressText; // the TCP port's address text, when the root is one
    // The program shown was read before the link was lost: it may not be the device's.
    bool m_ProgramStale = false;
    // Told on the main thread when LinkMark changes.
    TDeviceSelect m_OnLinkChange;
    std::string m_RefusalNotice;
    QTimer* m_LinkTimer = nullptr;

private:
    void OnConnectTimer();
    void OnReadParamTimer();
    // The root port of the node's branch is connected (or there is none).
    bool LineUp() const;
    // The unit's requests fail and no sample comes.
    bool Failing() const;
    mutable std::optional<std::chrono::steady_clock::time_point> FFailSince;
    mutable uint64_t FFailSamples = 0;
    int FShownMark = ltNotConnected; // the mark the link watch saw last
    bool FWasLinked = false;         // the link was up once (its loss is a loss)
    TNodeHook<TParamCommResult> FParamHook;
    TNodeHook<TBeforePropData> FRowsHook;
};
