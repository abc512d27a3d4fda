/*
 * Runs one device node's connection, link state and live values, and gives the device classes
 * shared helpers for panels, trees and messages. Connecting is a chain of one-shot timers: it
 * waits for the root port, repeats ReadParameters while a transfer is open, then reports done and
 * enables the windows. Beside it a repeating watch compares the link with the mark it saw last;
 * that mark decides which commands are refused and when values turn stale. Live values take a
 * separate path, copied from the data maps into m_Values under each map's owner lock. The node
 * must be set before requests or hooks can reach a plug-in.
 */
#include "ClsMotionBase.h"

#include <cstring>

#include <QComboBox>
#include <QLabel>
#include <QStackedWidget>
#include <QStandardItem>
#include <QTimer>
#include <QToolButton>

#include "../function/ClsIOStatusTree.h"
#include "../function/ClsMotionTree.h"
#include "../function/ClsRadioGroup.h"
#include "ClsPropValue.h"
#include "ClsHostTree.h"
#include "ClsMotionWorker.h"
#include "ClsQzTrace.h"
#include "ClsReadMapFile.h"
#include "ClsStatusRecords.h"
#include "ClsTrace.h"
#include "DAQData.h"
#include "FormMsg.h"
#include "PinzCodes.h"
#include "QVDeviceTree.h"

#include <pugixml.hpp>

namespace {
constexpr int LinkWatchMs = 250; // how often the link watch looks
constexpr int FailHoldMs = 400;  // how long failed requests go on without a sample before it is a loss
} // namespace

TMotionBase::TMotionBase(QObject* owner) : QObject(owner), m_MapReader(std::make_unique<TReadMapFile>()) {
    // Single-shot, so each step of the connect sequence has to start the next timer itself; the
    // timers belong to this object and are not started here.
    const auto timer = [this](int interval) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(interval);
        return t;
    };
    m_StepTimer = timer(1);
    m_ConnectTimer = timer(300);
    m_ReadParamTimer = timer(300);
    m_RepeatTimer = timer(300);
    connect(m_ConnectTimer, &QTimer::timeout, this, [this] { OnConnectTimer(); });
    connect(m_ReadParamTimer, &QTimer::timeout, this, [this] { OnReadParamTimer(); });
    m_LinkTimer = new QTimer(this);
    m_LinkTimer->setInterval(LinkWatchMs);
    connect(m_LinkTimer, &QTimer::timeout, this, [this] { WatchLink(); });
    // WorkerStep runs on the worker's thread and is reached through this, so the thread must have
    // ended before the device is taken apart.
    m_WorkerThread = std::make_unique<TMotionWorker>([this] { WorkerStep(); }, m_WorkerRun, m_WorkerPeriod);
}

// The derived part is already gone when this runs, so StopWorker here comes too late to protect a
// derived WorkerStep; it only makes sure that no pass outlives the base.
TMotionBase::~TMotionBase() {
    StopWorker();
    // The list holds plain pointers that this object owns: each item is freed here, then the list
    // is emptied.
    for (int i = m_OwnItems.count - 1; i >= 0; --i)
        delete m_OwnItems[i];
    m_OwnItems.Clear();
    m_MapReader->Close();
    m_MapReader->Clear();
}

void TMotionBase::SetDeviceNode(TLinkData* node) {
    m_Node = node;
    m_LinkTimer->start();
    // A notice that still came after the device ended lets a write go with its range check.
    FParamHook.Register(node, 79, m_Life.Bind<TParamCommResult, &TMotionBase::ParameterNotice, 1>());
}

// Only the asking notice (kind 0) can be refused. Kinds 1 and 2 pass even with the link lost, so
// the device class still hears how a write ended.
int TMotionBase::ParameterNotice(int paramIndex, int kind) {
    // A parameter write asked for while the link is lost is dropped, and the user told.
    if (kind == 0 && RefuseUnsent(60, true))
        return 0;
    return OnParameterCommResult(paramIndex, kind);
}

// Needs m_Node, so it comes after SetDeviceNode.
void TMotionBase::HookRowsRefreshed() {
    FRowsHook.Register(m_Node, 80, m_Life.Bind<TBeforePropData, &TMotionBase::OnBeforePropData>(), "0");
}

// Goes through the button, so whatever is connected to its click runs just as for the user;
// without the button nothing happens.
void TMotionBase::Reset() {
    if (m_Program.btnDefault)
        m_Program.btnDefault->click();
}

void TMotionBase::OpenDownloadModel(pugi::xml_node) {}

// While the two setters run, m_Panel holds the new panel but null for both combos, so an override
// must work with its argument. The pointers go in only after both calls.
void TMotionBase::SetControlPanel(const TControlPanel& panel) {
    m_Panel = panel;
    m_Panel.cbbAxis = nullptr;
    m_Panel.cbbAxisInpo = nullptr;
    SetAxisCombo(panel.cbbAxis);
    SetAxisInpoCombo(panel.cbbAxisInpo);
    m_Panel.cbbAxis = panel.cbbAxis;
    m_Panel.cbbAxisInpo = panel.cbbAxisInpo;
}

// Without a node or plug-in nothing is sent and the command comes back as it was built, so callers
// need no check of their own.
TPinDevice TMotionBase::Request(int code, const std::string& text, void* param3) {
    TPinDevice command(code, m_Node ? m_Node->Node : nullptr, nullptr, text, 0, param3);
    if (m_Node && m_Node->Pinz)
        PinzSendCommand(m_Node->Pinz, command);
    return command;
}

bool TMotionBase::QueryNodeFlag() {
    const uint8_t* stopped = PinzReply<74, TPinzBy::ModbusDevice>(Request(74));
    // A missing reply also gives false, so false alone does not show that the device is moving.
    return stopped && *stopped != 0;
}

void TMotionBase::SetPropList() {
    if (!m_Node)
        return;
    // Sent before the count is taken, so the trace shows the list as it stands after the request.
    Request(5);
    const int count = m_Node->Pinz && m_Node->Pinz->PropList ? m_Node->Pinz->PropList->count : 0;
    QV_TRACE(0, "TMotionBase::SetPropList", "pop list : %s, %d", m_Node->Pinz ? m_Node->Pinz->GetName() : "",
             count);
}

// States other than 2 and 3 send nothing.
void TMotionBase::SetNodePolling(int state) {
    if (state == 2)
        Request(107, "0");
    else if (state == 3)
        Request(107, "1");
}

void TMotionBase::NotifyCommState(int state) {
    if (m_OnCommState)
        m_OnCommState(state, this);
}

void TMotionBase::NotifyUnitSelect() {
    if (m_OnUnitSelect)
        m_OnUnitSelect(this);
}

void TMotionBase::NotifyWorkerRun(bool run) {
    if (m_OnWorkerRun)
        m_OnWorkerRun(this, run);
}

void TMotionBase::SetWorkerRun(bool run) {
    // The flag changes before the event, so a worker woken by it already finds the run allowed.
    m_WorkerRun = run;
    if (!m_WorkerThread)
        return;
    if (run)
        m_WorkerThread->SetEvent();
    else
        m_WorkerThread->ResetEvent();
}

void TMotionBase::StopWorker() {
    m_WorkerRun = false;
    if (m_WorkerThread)
        m_WorkerThread->Stop();
}

void TMotionBase::StartConnect() {
    // The flag stays set after the last step too: a second call does nothing until StopConnect
    // clears it.
    if (m_Connecting)
        return;
    m_Connecting = true;
    // The host tree's change handler for the node: the host shows the unit being connected.
    SelectHostTreeRow(m_HostTree, m_Node);
    if (m_OnEnable)
        m_OnEnable(this, false);
    NotifyCommState(2);
    m_ConnectStep = 0;
    m_ReadParamStep = 0;
    m_ConnectTimer->start();
}

// The step counters keep their values here; StartConnect sets them back to 0. All three timers
// stop, as one left running would carry the sequence on.
void TMotionBase::StopConnect() {
    FWasLinked = false; // a connection ended is not lost
    m_Connecting = false;
    m_Transferring = false;
    m_StepTimer->stop();
    m_ReadParamTimer->stop();
    m_ConnectTimer->stop();
}

// With the port up and no transfer open, the sequence takes four waits of 300 ms: step 0 at 300,
// ReadParameters at 600, step 1 (done reported) at 900, step 2 (windows enabled, request 5) at
// 1200.
void TMotionBase::OnConnectTimer() {
    m_ConnectTimer->stop();
    TPinzQV* root = RootPlugin();
    // Asked again every 300 ms without a limit; only StopConnect ends the wait. A missing root
    // counts as not ready here, while LineUp takes it as up.
    if (!root || LinkLoad(&root->Connected) != 1) {
        m_ConnectTimer->start();
        return;
    }
    switch (m_ConnectStep) {
    case 0:
        m_ReadParamTimer->start();
        break;
    case 1:
        NotifyCommState(3);
        m_ConnectStep = 2;
        m_ConnectTimer->start();
        break;
    // The last step starts no timer, which ends the sequence.
    case 2:
        if (m_OnEnable)
            m_OnEnable(this, true);
        Request(5);
        break;
    default:
        break;
    }
}

// ReadParameters is called again every 300 ms while m_Transferring stays set, so an override sees
// repeated calls during one read. If it leaves the flag clear, as the empty base version does, the
// sequence moves on at once.
void TMotionBase::OnReadParamTimer() {
    m_ReadParamTimer->stop();
    ReadParameters();
    if (!m_Transferring) {
        m_ConnectStep = 1;
        m_ConnectTimer->start();
    } else {
        m_ReadParamTimer->start();
    }
}

int TMotionBase::LinkState() const {
    return m_Node ? LinkLoad(m_Node->ConnectState) : 0;
}

double TMotionBase::Progress() const {
    return m_Node ? LinkLoad(m_Node->Progress) : 0.0;
}

// Climbs the Parent links; a plug-in without a parent is its own root.
TPinzQV* TMotionBase::RootPlugin() const {
    TPinzQV* p = m_Node ? m_Node->Pinz : nullptr;
    while (p && p->Parent)
        p = p->Parent;
    return p;
}

// Any index may be passed, negative ones included: outside the rows, or with no list, the result
// is null.
TPropValue* TMotionBase::NodeRow(int index) const {
    if (!m_Node || !m_Node->Pinz || !m_Node->Pinz->PropList)
        return nullptr;
    TPropList& rows = *m_Node->Pinz->PropList;
    return index >= 0 && index < rows.count ? rows[index] : nullptr;
}

std::string TMotionBase::Text(int n) const {
    if (!m_TextList || n < 0 || n >= m_TextList->count)
        return {};
    return (*m_TextList)[n];
}

void TMotionBase::ShowMessage(const std::string& text) const {
    // Without a text list Text gives an empty string, and "OK" stands in as the caption.
    const std::string caption = Text(66);
    ShowMsgBox(text, caption.empty() ? "OK" : caption);
}

// ---- the link

int TMotionBase::LinkCheck() const {
    // The order of tests decides the mark. Link state 0 gives ltNotConnected before the link was
    // ever up and ltCommLost afterwards; a state other than 0 and 1 is ltCommLost in both cases.
    const int link = LinkState();
    // Not connected until the link was up; then its end is a loss (a port that lost its device),
    // unless the connection was ended (StopConnect).
    if (!m_Node || (link == 0 && !FWasLinked))
        return ltNotConnected;
    if (link != 1 || !LineUp())
        return ltCommLost;
    // Failing uses m_Node without a check; the first test above has already ruled out null.
    if (Failing())
        return ltCommLost;
    if (m_Values.Lost())
        return ltCommLost;
    return 0;
}

std::string TMotionBase::LinkMarkText() const {
    const int mark = LinkMark();
    return mark ? Text(mark) : std::string();
}

void TMotionBase::LogForUnit(int level, const std::string& text) const {
    if (m_MsgLog)
        m_MsgLog->Send(level, "opKinara", Text(318) + std::to_string(m_UnitAddress) + ": " + text);
}

// False means the caller goes on and sends; true means it must not.
bool TMotionBase::RefuseUnsent(int command, bool box, bool stop) {
    WatchLink(); // the watch looks now: the windows and the hooks see what is refused for
    const int mark = LinkMark();
    if (mark == 0)
        return false;
    const std::string name = Text(command);
    // Reached when the port and node are up but the device does not answer or its values are
    // stale. For "Stop" the notice reads "Stop sent, no answer".
    if (stop && LinkState() == 1 && LineUp()) {
        // The line is up: the stop goes, and the user hears that it may not have arrived.
        LogForUnit(3, name + Text(ltSentNoAnswer));
        m_RefusalNotice = name + Text(ltSentShort);
        if (m_OnLinkChange)
            m_OnLinkChange(this);
        return false;
    }
    const std::string why = Text(mark == ltNotConnected ? ltNotSentOff : ltNotSentLost);
    const std::string text = name + why;
    QV_TRACE(2, "TMotionBase::RefuseUnsent", "unit %d: %s", m_UnitAddress, text.c_str());
    LogForUnit(4, text);
    m_RefusalNotice = name + Text(ltNotSentShort);
    // The mark may be unchanged, in which case WatchLink told nobody; this call lets the windows
    // pick up the new notice.
    if (m_OnLinkChange)
        m_OnLinkChange(this);
    // Comes last, so the log line and the notice are already there when the box opens.
    if (box)
        ShowMessage(text);
    return true;
}

bool TMotionBase::RefuseStaleProgram(int command) {
    if (ProgramInStep())
        return false;
    const std::string text = Text(command) + Text(ltNotRunStale);
    LogForUnit(3, text);
    ShowMessage(text);
    return true;
}

bool TMotionBase::Failing() const {
    // The unit's error count: its requests that failed since the last answer, each once its
    // time-out passed. A write the device refused counts too, and no request of a transfer clears
    // it: only a count that stays while no new sample comes, outside transfers, is a device that
    // does not answer.
    const bool errors = m_Node->UnitPinState && LinkLoad(m_Node->UnitPinState) > 0 && m_CommState == 0;
    // m_CommState starts at 1, so errors do not count until it has been set to 0.
    if (!errors) {
        FFailSince.reset();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    const uint64_t samples = m_Values.SampleCount();
    // The first error starts the hold, and each new sample starts it again, so a device that fails
    // some requests but still delivers samples is not taken as lost.
    if (!FFailSince || samples != FFailSamples) {
        FFailSince = now;
        FFailSamples = samples;
        return false;
    }
    // With looks only from the 250 ms watch, errors first seen at 0 give 250 (under 400, not yet)
    // and then 500, which is a loss. A command that looks in between can find it sooner.
    return now - *FFailSince >= std::chrono::milliseconds(FailHoldMs);
}

bool TMotionBase::LineUp() const {
    const TPinzQV* root = RootPlugin();
    return !root || LinkLoad(&root->Connected) == 1;
}

void TMotionBase::WatchLink() {
    const int mark = LinkCheck();
    if (mark == FShownMark) {
        if (mark == 0)
            FWasLinked = true;
        return;
    }
    // Only a change from 0 is a loss; going from one non-zero mark to the other is not.
    const bool lost = mark != 0 && FShownMark == 0;
    // Stored before the hooks and the closure run: one of them may come back here through
    // RefuseUnsent and must find the change already taken, or it would be handled twice.
    FShownMark = mark;
    if (mark != 0) {
        // Nothing read before the loss counts as current again: only a newer sample does.
        m_Values.MarkAllStale();
        if (lost && FWasLinked)
            LinkLost();
    } else {
        m_RefusalNotice.clear();
        // On the first connection FWasLinked is still false, so LinkBack is skipped; setting the
        // flag before this test would report a return that never was a loss.
        if (FWasLinked)
            LinkBack();
        FWasLinked = true;
    }
    if (m_OnLinkChange)
        m_OnLinkChange(this);
}

// ---- data maps

namespace {
// Takes a data map's owner lock and releases it on every way out.
class TMapOwnerGuard {
public:
    TMapOwnerGuard(TReadMapFile& reader, int index)
        : FReader(reader), FIndex(index), FHeld(reader.BeginOwner(index)) {}
    // A lock that was not obtained must not be released, and copying is ruled out so that one lock
    // is never released twice.
    ~TMapOwnerGuard() {
        if (FHeld)
            FReader.EndOwner(FIndex);
    }
    TMapOwnerGuard(const TMapOwnerGuard&) = delete;
    TMapOwnerGuard& operator=(const TMapOwnerGuard&) = delete;
    bool Held() const { return FHeld; }

private:
    TReadMapFile& FReader;
    int FIndex;
    bool FHeld;
};
} // namespace

// Reader, list and m_Values share one index: map i belongs to list item i and fills record i.
// Clearing the reader before adding keeps them in step.
void TMotionBase::SetIOList(TTList<TIOList*>* list) {
    m_IOList = list;
    m_MapReader->Close();
    m_MapReader->Clear();
    if (list)
        for (TIOList* io : *list)
            m_MapReader->Add(io);
    m_Values.Reset(list ? list->count : 0);
}

bool TMotionBase::ReadMapData() {
    bool any = false;
    for (int i = 0; i < m_MapReader->Count(); ++i) {
        // Held for one map at a time, until its record is stored. A map whose lock is not obtained
        // is skipped for this pass and keeps its earlier value.
        TMapOwnerGuard owner(*m_MapReader, i);
        if (!owner.Held())
            continue;
        int length = 0;
        const unsigned char* data = m_MapReader->GetData(i, length);
        // Integer division drops an incomplete record at the end: a length of two and a half
        // records gives 2, and the record at index 1 is taken.
        const int count = data ? length / int(sizeof(TDAQData)) : 0;
        if (count <= 0)
            continue;
        TDAQData newest;
        // Copied bytewise, as the map's data need not be aligned for TDAQData.
        std::memcpy(&newest, data + (count - 1) * sizeof(TDAQData), sizeof(TDAQData));
        StoreNewestRecord(i, newest);
        any = true;
    }
    return any;
}

void TMotionBase::StoreNewestRecord(int index, const TDAQData& newest) {
    m_Values.Store(index, newest);
}

void TMotionBase::SetMapActive(bool on) {
    if (!on) {
        m_MapPaused = true;
        m_MapReader->Close();
        return;
    }
    // Opens only on the way out of a pause, so repeated calls with true leave the open maps alone.
    if (!m_MapPaused)
        return;
    if (m_MapReader->Open(true) == 0)
        m_MapReader->Close();
    m_MapPaused = false;
}

void TMotionBase::BindIOControlTree(TMotionTree* tree, TTreeHandler* cells, int rows) {
    // The old tree is let go only while these cells still answer it; if another handler has been
    // set since, that one stays.
    if (m_IOControlTree && m_IOControlTree != tree && m_IOControlTree->Handler() == cells)
        m_IOControlTree->SetHandler(nullptr);
    m_IOControlTree = tree;
    if (!tree)
        return;
    tree->SetColumns({110, 150});
    tree->SetRowCount(rows);
    tree->SetHandler(cells);
}

QString TMotionBase::PanelCellText(std::span<const TPanelCell> rows, int row, int column,
                                   const std::function<std::string(int)>& caption) const {
    if (row < 0 || row >= int(rows.size()) || column < 0 || column > 1)
        return {};
    const TPanelCell& cell = rows[size_t(row)];
    if (column == 0)
        return QString::fromStdString(caption ? caption(cell.Caption) : Text(cell.Caption));
    // Label is a pointer to a member of the panel, so one row table can serve any device's panel.
    // Without a label the unit stands alone.
    const QLabel* label = cell.Label ? m_Panel.*cell.Label : nullptr;
    return (label ? label->text() : QString()) + cell.Unit;
}

void TMotionBase::SetRunModes(std::initializer_list<int> texts, int columns) {
    if (m_Panel.nbRunMode)
        m_Panel.nbRunMode->setCurrentIndex(0);
    TRadioGroup* modes = m_Panel.rgRunMode;
    if (!modes)
        return;
    modes->Clear();
    for (int t : texts)
        modes->Add(QString::fromStdString(Text(t)));
    modes->SetColumns(columns);
    modes->SetItemIndex(0);
}

// Null entries are skipped, so a caller may list controls that its panel does not have.
void TMotionBase::ShowControls(std::initializer_list<QWidget*> controls, bool visible) {
    for (QWidget* w : controls)
        if (w)
            w->setVisible(visible);
}

void TMotionBase::EnableControls(std::initializer_list<QWidget*> controls, bool enabled) {
    for (QWidget* w : controls)
        if (w)
            w->setEnabled(enabled);
}

// The caption column must have its width first: with 300 in all and 110 for the caption, the
// values get 300 - 110 - 2 = 188.
void TMotionBase::FitIOControlTree(int width) {
    if (m_IOControlTree)
        m_IOControlTree->setColumnWidth(1, width - m_IOControlTree->columnWidth(0) - 2);
}

TStatusViewBuild::TStatusViewBuild(TIOStatusTree* tree, std::vector<std::unique_ptr<TStatusDisp>>& rows,
                                   int columns, int width)
    : FTree(tree), FRows(rows), FColumns(columns) {
    FTree->setUpdatesEnabled(false);
    // The tree is emptied before the rows are freed, as its nodes point at them.
    FTree->Reset(columns, width);
    FRows.clear();
}

// Expanding waits until the captions have their children; updates come back last, so the tree is
// not repainted for each step.
TStatusViewBuild::~TStatusViewBuild() {
    for (QStandardItem* caption : FCaptions)
        FTree->expand(caption->index());
    FTree->setUpdatesEnabled(true);
}

const TStatusDisp* TStatusViewBuild::Row(int kind, int number, const std::string& text,
                                         const std::vector<TStat>* cells) {
    // Each row is allocated on its own, so the pointer given to the tree stays valid when the
    // vector grows. The caller's vector must outlive the nodes.
    FRows.push_back(std::make_unique<TStatusDisp>(TStatusDisp{kind, number, text, cells}));
    return FRows.back().get();
}

QStandardItem* TStatusViewBuild::Caption(QStandardItem* parent, int kind, int number,
                                         const std::string& text) {
    QStandardItem* caption = FTree->AddNode(parent, Row(kind, number, text, nullptr));
    FCaptions.push_back(caption);
    return caption;
}

QStandardItem* TStatusViewBuild::Group(QStandardItem* parent, int kind, int number, const std::string& text,
                                       const std::vector<TStat>& cells) {
    QStandardItem* caption = Caption(parent, kind, number, text);
    // Rounds up: 10 cells in 8 columns give 17 / 8 = 2 rows, and no cells give 7 / 8 = 0, the
    // caption alone. FColumns must not be 0.
    const int rows = (int(cells.size()) + FColumns - 1) / FColumns;
    for (int r = 0; r < rows; ++r)
        FTree->AddNode(caption, Row(kind, r, "", &cells));
    return caption;
}
