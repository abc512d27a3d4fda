#include "ClsMotionBase.h"

#include <cstring>

#include <QComboBox>
#include <QTimer>
#include <QToolButton>

#include "../function/ClsMotionTree.h"
#include "ClsPropValue.h"
#include "ClsHostTree.h"
#include "ClsMotionWorker.h"
#include "ClsReadMapFile.h"
#include "ClsTrace.h"
#include "DAQData.h"
#include "FormMsg.h"
#include "QVDeviceTree.h"

#include <pugixml.hpp>

TMotionBase::TMotionBase(QObject* owner) : QObject(owner), m_MapReader(std::make_unique<TReadMapFile>()) {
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
    m_WorkerThread = std::make_unique<TMotionWorker>([this] { WorkerStep(); }, m_WorkerRun, m_WorkerPeriod);
}

TMotionBase::~TMotionBase() {
    StopWorker();
    for (int i = m_OwnItems.count - 1; i >= 0; --i)
        delete m_OwnItems[i];
    m_OwnItems.Clear();
    m_MapReader->Close();
    m_MapReader->Clear();
}

void TMotionBase::SetDeviceNode(TLinkData* node) {
    m_Node = node;
    // A notice that still came after the device ended lets a write go with its range check.
    FParamHook.Register(node, 79, m_Life.Bind<TParamCommResult, &TMotionBase::OnParameterCommResult, 1>());
}

void TMotionBase::HookRowsRefreshed() {
    FRowsHook.Register(m_Node, 80, m_Life.Bind<TBeforePropData, &TMotionBase::OnBeforePropData>(), "0");
}

void TMotionBase::Reset() {
    if (m_Program.btnDefault)
        m_Program.btnDefault->click();
}

void TMotionBase::OpenDownloadModel(pugi::xml_node) {}

void TMotionBase::SetControlPanel(const TControlPanel& panel) {
    m_Panel = panel;
    m_Panel.cbbAxis = nullptr;
    m_Panel.cbbAxisInpo = nullptr;
    SetAxisCombo(panel.cbbAxis);
    SetAxisInpoCombo(panel.cbbAxisInpo);
    m_Panel.cbbAxis = panel.cbbAxis;
    m_Panel.cbbAxisInpo = panel.cbbAxisInpo;
}

TPinDevice TMotionBase::Request(int code, const std::string& text, void* param3) {
    TPinDevice command(code, m_Node ? m_Node->Node : nullptr, nullptr, text, 0, param3);
    if (m_Node && m_Node->Pinz)
        PinzSendCommand(m_Node->Pinz, command);
    return command;
}

void TMotionBase::SetPropList() {
    if (!m_Node)
        return;
    Request(5);
    const int count = m_Node->Pinz && m_Node->Pinz->PropList ? m_Node->Pinz->PropList->count : 0;
    QV_TRACE(0, "TMotionBase::SetPropList", "pop list : %s, %d", m_Node->Pinz ? m_Node->Pinz->GetName() : "",
             count);
}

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

void TMotionBase::StopConnect() {
    m_Connecting = false;
    m_Transferring = false;
    m_StepTimer->stop();
    m_ReadParamTimer->stop();
    m_ConnectTimer->stop();
}

void TMotionBase::OnConnectTimer() {
    m_ConnectTimer->stop();
    TPinzQV* root = RootPlugin();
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
    case 2:
        if (m_OnEnable)
            m_OnEnable(this, true);
        Request(5);
        break;
    default:
        break;
    }
}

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

TPinzQV* TMotionBase::RootPlugin() const {
    TPinzQV* p = m_Node ? m_Node->Pinz : nullptr;
    while (p && p->Parent)
        p = p->Parent;
    return p;
}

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
    const std::string caption = Text(66);
    ShowMsgBox(text, caption.empty() ? "OK" : caption);
}

// ---- data maps

namespace {
// Takes a data map's owner lock and releases it on every way out.
class TMapOwnerGuard {
public:
    TMapOwnerGuard(TReadMapFile& reader, int index)
        : FReader(reader), FIndex(index), FHeld(reader.BeginOwner(index)) {}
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
        TMapOwnerGuard owner(*m_MapReader, i);
        if (!owner.Held())
            continue;
        int length = 0;
        const unsigned char* data = m_MapReader->GetData(i, length);
        const int count = data ? length / int(sizeof(TDAQData)) : 0;
        if (count <= 0)
            continue;
        TDAQData newest;
        std::memcpy(&newest, data + (count - 1) * sizeof(TDAQData), sizeof(TDAQData));
        StoreNewestRecord(i, newest);
        any = true;
    }
    return any;
}

void TMotionBase::StoreNewestRecord(int index, const TDAQData& newest) {
    if (newest.State != 0)
        m_Values.Store(index, newest);
}

void TMotionBase::SetMapActive(bool on) {
    if (!on) {
        m_MapPaused = true;
        m_MapReader->Close();
        return;
    }
    if (!m_MapPaused)
        return;
    if (m_MapReader->Open(true) == 0)
        m_MapReader->Close();
    m_MapPaused = false;
}

void TMotionBase::BindIOControlTree(TMotionTree* tree, TTreeHandler* cells, int rows) {
    if (m_IOControlTree && m_IOControlTree != tree && m_IOControlTree->Handler() == cells)
        m_IOControlTree->SetHandler(nullptr);
    m_IOControlTree = tree;
    if (!tree)
        return;
    tree->SetColumns({110, 150});
    tree->SetRowCount(rows);
    tree->SetHandler(cells);
}

void TMotionBase::FitIOControlTree(int width) {
    if (m_IOControlTree)
        m_IOControlTree->setColumnWidth(1, width - m_IOControlTree->columnWidth(0) - 2);
}
