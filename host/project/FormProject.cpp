/*
 * Runs the project window: a tree of project nodes, plus a property page shown in a grid the host
 * lends it. Edits in the grid arrive at OnChangeProp, which passes them to the project's data or
 * the schedule link and then calls Notify; ShowProjectInfo goes the other way and refills rows
 * from that data. Rows are found by position, so BuildPropertyList must add them in the order of
 * the row constants. The CSV time rule is kept twice, the project's own and the global one, and
 * FUseGlobalRule chooses which is in force.
 */
#include "FormProject.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>
#include <exception>

#include "ClsIniFile.h"
#include "ClsLogScheduleLink.h"
#include "ClsPinUtil.h"
#include "ClsProjectGeneral.h"
#include "ClsProjectTreeModel.h"
#include "ClsRunUI.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormCsvTimeRule.h"
#include "FormDataDir.h"
#include "FormGenRule.h"
#include "FormMsg.h"
#include "QVPaths.h"
#include "QVQString.h"

namespace {
// Texts of the rule elements by code (Project texts; -1 is the separator "-").
constexpr int RuleElementTexts[] = {23, 24, 25, 26, -1, 27, 40};

// Paints a tool's status fill 3 pixels inside its cell and the mark of a view with its own menu.
class TProjectTreeDelegate : public QStyledItemDelegate {
public:
    TProjectTreeDelegate(const QPixmap* mark, QObject* parent) : QStyledItemDelegate(parent), FMark(mark) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The fill goes under the text and the mark over it, so the base painting sits between the
        // two. right() is the last pixel inside the cell: in a cell 100 wide starting at 0 it is
        // 99, and a 16 pixel mark covers 83 to 98.
        const QVariant fill = index.data(TProjectTreeModel::StatusFillRole);
        if (fill.isValid())
            painter->fillRect(option.rect.adjusted(3, 3, -3, -3), fill.value<QColor>());
        QStyledItemDelegate::paint(painter, option, index);
        if (index.data(TProjectTreeModel::MenuMarkRole).toBool() && FMark && !FMark->isNull())
            painter->drawPixmap(option.rect.right() - FMark->width(), option.rect.top() + 1, *FMark);
    }

private:
    const QPixmap* FMark;
};

// The project picture and the group picture of the tree, one size.
QPixmap TreePicture(int size, bool project) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // Shapes are laid out on a 16 by 16 grid and scaled by u. At size 32 u is 2, so the sheet of
    // 10 by 13 units at (3, 1.5) becomes 20 by 26 pixels at (6, 3).
    const qreal u = size / 16.0;
    if (project) {
        p.setPen(QPen(QColor(40, 70, 120), u));
        p.setBrush(QColor(250, 250, 245));
        p.drawRect(QRectF(3 * u, 1.5 * u, 10 * u, 13 * u));
        p.setPen(QPen(QColor(60, 110, 190), u));
        for (int line = 0; line < 4; ++line)
            p.drawLine(QPointF(5 * u, (4.5 + 2.5 * line) * u), QPointF(11 * u, (4.5 + 2.5 * line) * u));
    } else {
        p.setPen(QPen(QColor(150, 110, 20), u));
        p.setBrush(QColor(240, 200, 90));
        p.drawRoundedRect(QRectF(1.5 * u, 4.5 * u, 13 * u, 9 * u), u, u);
        p.setBrush(QColor(250, 220, 120));
        p.drawRect(QRectF(1.5 * u, 3 * u, 5 * u, 2 * u));
    }
    return picture;
}

// The mark of a view with its own menu: a small downward triangle.
QPixmap MenuMarkPicture() {
    QPixmap picture(16, 16);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 128));
    const QPointF triangle[] = {{4, 6}, {12, 6}, {8, 11}};
    p.drawPolygon(triangle, 3);
    return picture;
}
} // namespace

const TfrmProject::TToolEntry TfrmProject::ToolTable[11] = {
    {"Realtime Log", "Tools\\QVdbEditor.dll"},
    {"TCP/IP Server", "Tools\\QV_TcpServer.dll"},
    {"Orvelle EE Server", "Tools\\QV_TcpServerOrv.dll"},
    {"DDE Server", "Tools\\QV_DDEServer.dll"},
    {"OPC DA Server", "Tools\\QV_OPCServer.dll"},
    {"Scheduler", "Tools\\QVDAQScheduler.dll"},
    {"Trigger Event", "Tools\\QV_TriggerEvent.dll"},
    {"Report", "Tools\\QV_Report.dll"},
    {"Push Server", "Tools\\QV_PushServer.dll"},
    {"MQTT Publisher", "Tools\\QV_MQTTPublisher.dll"},
    {"Web Server Loader", "Tools\\QV_WebServerLoader.dll"},
};

// MakeImages comes before BuildForm because that ends in ApplyShowMode, which hands the picture
// lists to the model. BuildPropertyList has to run before a setter or ShowProjectInfo writes to
// FRows by index.
TfrmProject::TfrmProject(QWidget* owner)
    : QWidget(owner), FSchedule(std::make_unique<TLogScheduleLink>()),
      FClock([] { return QDateTime::currentDateTime(); }) {
    FLayoutStream.open(QIODevice::ReadWrite);
    MakeImages();
    BuildForm();
    BuildPropertyList();
    LoadConfigRules();
    FToolBlock.OnConnect = &OnConnectSwitch;
    FToolBlock.OnRun = &OnRunSwitch;
    FToolBlock.OnLog = &OnLogSwitch;
    FToolBlock.RunMode = FRunMode;
    FCloseEvent = MakeClosure<TViewCloseRequest, &TfrmProject::RequestClose>(this);
    FSelectEvent = {[](void* self, void* node, QWidget*) {
                        auto* window = static_cast<TfrmProject*>(self);
                        auto* selected = static_cast<TProjectNode*>(node);
                        // The event delivers a bare pointer, so the model is asked whether it
                        // holds that node before anything is read through it.
                        if (window->Model().Contains(selected))
                            window->ShowNodeProperties(selected);
                    },
                    this};
}

// Timers stop first, so no tick meets a half-dismantled window; then the grid and the run-time
// hooks are detached, and the rows, the tools and the nodes go. The grid has to let go of FRows
// before FreePropList frees them, and the model's callbacks are cleared so that emptying it cannot
// call back into the window.
TfrmProject::~TfrmProject() {
    RunStopTimer1->stop();
    TimerClosePin->stop();
    // The grid can be used by others, and its handler tells whose page it shows. When another
    // owner has put its own handler there, the grid is left alone.
    if (FGrid && FGrid->OnChangeProp == MakeClosure<TPropChangeEvent, &TfrmProject::OnChangeProp>(this)) {
        FGrid->OnChangeProp = {};
        FGrid->SetItem(nullptr, true);
    }
    if (FRunUI) {
        FRunUI->OnRuiAdded = {};
        FRunUI->OnActive = {};
        FRunUI->OnRuiRename = {};
    }
    FreePropList(FRows);
    UnloadTools("TfrmProject::FormDestroy");
    FModel->OnFreeNode = nullptr;
    FModel->OnChecking = nullptr;
    FModel->Clear();
}

void TfrmProject::MakeImages() {
    FLargeImages = {TreePicture(32, true), TreePicture(32, false)};
    FSmallImages = {TreePicture(16, true), TreePicture(16, false)};
    FMenuMark = MenuMarkPicture();
}

void TfrmProject::BuildForm() {
    setObjectName("frmProject");
    setWindowTitle(QString::fromUtf8("프로젝트"));
    resize(330, 460);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    pnlTop = new QWidget(this);
    pnlTop->setObjectName("pnlTop");
    auto* top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(2, 2, 2, 2);
    btnDel = new QPushButton(QString::fromUtf8("삭제"), pnlTop);
    btnDel->setObjectName("btnDel");
    btnDel->setEnabled(false);
    connect(btnDel, &QPushButton::clicked, this, [this] { btnDelClick(); });
    btnShow = new QToolButton(pnlTop);
    btnShow->setObjectName("btnShow");
    btnShow->setText(QString::fromUtf8("보기"));
    btnShow->setPopupMode(QToolButton::InstantPopup);
    PopupMenu1 = new QMenu(btnShow);
    PopupMenu1->setObjectName("PopupMenu1");
    auto* group = new QActionGroup(PopupMenu1);
    const char* names[] = {"텍스트 보기", "아이콘 16x16", "아이콘 32x32"};
    QAction** items[] = {&miShowText, &miShowIcon16, &miShowIcon32};
    for (int mode = 0; mode < 3; ++mode) {
        QAction* item = PopupMenu1->addAction(QString::fromUtf8(names[mode]));
        item->setCheckable(true);
        item->setData(mode);
        group->addAction(item);
        // triggered comes from the user's choice and not from setChecked, so ApplyShowMode can set
        // the check mark without being called again.
        connect(item, &QAction::triggered, this, [this, mode] { ApplyShowMode(mode); });
        *items[mode] = item;
    }
    miShowText->setObjectName("miShowText");
    miShowIcon16->setObjectName("miShowIcon16");
    miShowIcon32->setObjectName("miShowIcon32");
    miShowIcon32->setChecked(true);
    // FShowMode may point at a variable of the host, which can change it without telling the
    // window, so the check mark is brought up to date as the menu opens.
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this] {
        QAction* current[] = {miShowText, miShowIcon16, miShowIcon32};
        if (*FShowMode >= 0 && *FShowMode < 3)
            current[*FShowMode]->setChecked(true);
    });
    btnShow->setMenu(PopupMenu1);
    top->addWidget(btnDel);
    top->addWidget(btnShow);
    top->addStretch(1);
    layout->addWidget(pnlTop);

    FModel = new TProjectTreeModel(this);
    FModel->SetTexts(&FTexts);
    FModel->OnFreeNode = [this](TProjectNode* node) { FreeNode(node); };
    FModel->OnChecking = [this](TProjectNode* node, bool checked) { return ToolChecking(node, checked); };
    vst = new QTreeView(this);
    vst->setObjectName("vst");
    vst->setModel(FModel);
    vst->setItemDelegate(new TProjectTreeDelegate(&FMenuMark, vst));
    vst->setUniformRowHeights(false);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setSelectionMode(QAbstractItemView::SingleSelection);
    vst->setExpandsOnDoubleClick(true);
    vst->setRootIsDecorated(true);
    vst->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    // Drops land on the viewport, so that widget accepts them and eventFilter answers them in
    // place of the tree's own handling.
    vst->viewport()->setAcceptDrops(true);
    vst->viewport()->installEventFilter(this);
    vst->header()->setSectionsMovable(false);
    vst->header()->resizeSection(TProjectTreeModel::colType, 180);
    vst->header()->resizeSection(TProjectTreeModel::colStatus, 59);
    vst->header()->resizeSection(TProjectTreeModel::colFile, 80);
    // Clicking the row that is already current emits clicked but not currentChanged, while moving
    // by keyboard emits only currentChanged; both are needed. The second connection must follow
    // setModel, which gives the view a new selection model.
    connect(vst, &QTreeView::clicked, this,
            [this](const QModelIndex& i) { ShowNodeProperties(TProjectTreeModel::NodeOf(i)); });
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current, const QModelIndex&) {
                if (TProjectNode* node = TProjectTreeModel::NodeOf(current))
                    ShowNodeProperties(node);
            });
    connect(vst, &QTreeView::doubleClicked, this,
            [this](const QModelIndex& i) { vstDblClick(TProjectTreeModel::NodeOf(i)); });
    connect(vst, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { vstContextMenu(at); });
    layout->addWidget(vst, 1);

    RunStopTimer1 = new QTimer(this);
    RunStopTimer1->setObjectName("RunStopTimer1");
    RunStopTimer1->setInterval(RestartTickMs);
    connect(RunStopTimer1, &QTimer::timeout, this, [this] { RunStopTimer1Timer(); });
    TimerClosePin = new QTimer(this);
    TimerClosePin->setObjectName("TimerClosePin");
    // A single shot of 1 ms runs the handler from the event loop, after the code that started the
    // timer has returned.
    TimerClosePin->setInterval(1);
    TimerClosePin->setSingleShot(true);
    connect(TimerClosePin, &QTimer::timeout, this, [this] { TimerClosePinTimer(); });
    ApplyShowMode(*FShowMode);
}

// Answers drags over the tree with vstDragOver's verdict. Returning true ends the handling here,
// so QTreeView does not see the event and cannot overrule the answer.
bool TfrmProject::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* move = static_cast<QDragMoveEvent*>(event);
            if (vstDragOver(move->source(), move->position().toPoint()))
                move->acceptProposedAction();
            else
                move->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (vstDragOver(drop->source(), drop->position().toPoint())) {
                vstDragDrop(drop->source(), drop->position().toPoint());
                drop->acceptProposedAction();
            } else {
                drop->ignore();
            }
            return true;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- texts

std::string TfrmProject::Text(int entry) const {
    // An entry outside the list gives an empty text, which SetLocals and ApplyRowTexts mostly take
    // as a sign to keep the wording they have.
    return entry >= 0 && entry < FTexts.count ? FTexts[entry] : std::string();
}

// Appends a row to FRows, which keeps it until FreePropList in the destructor. Its position
// becomes its index, so a new row inserted in the middle shifts those after it and needs the row
// constants moved too.
TPropValue* TfrmProject::AddRow(TPropType kind, const char* name, int category) {
    auto* row = new TPropValue;
    row->Kind = kind;
    row->Category = category;
    row->SetName(name);
    FRows.Add(row);
    return row;
}

void TfrmProject::BuildPropertyList() {
    const auto choices = [](TPropValue* row, std::initializer_list<const char*> texts) {
        for (const char* t : texts)
            row->Choices().push_back(t);
        row->ItemIndex = 0;
        row->SetValue(row->Choices().front());
    };
    AddRow(ptCategory, "일반사항", 0);
    AddRow(ptEdit, "프로젝트명", 0)->SetValue("제목없음");
    AddRow(ptEdit, "회사명", 0);
    AddRow(ptEdit, "담당자", 0);
    AddRow(ptEdit, "설명", 0);
    AddRow(ptCategory, "데이터 파일", 1);
    AddRow(ptRunOut, "데이터 폴더", 1);
    AddRow(ptReadRunOut, "데이터 파일 생성 규칙", 1);
    AddRow(ptReadRunOut, "csv 시간 형식", 1);
    AddRow(ptReadRunOut, "실시간 로그", 1)->Visible = false;
    AddRow(ptCategory, "로그 예약", 2);
    AddRow(ptReadRunOut, "예약 설정", 2);
    choices(AddRow(ptCombobox, "예약 적용", 2), {"해제", "적용"});
    AddRow(ptCategory, "실행 모드", 3);
    choices(AddRow(ptCombobox, "실행모드", 3), {"없음", "연결", "실행", "로그"});
    choices(AddRow(ptCombobox, "레이아웃", 3), {"기본", "런타임", "현재 레이아웃"});
    AddRow(ptCategory, "Auto Run/Stop", 4);
    AddRow(ptEdit, "주기 설정", 4);
}

// Can run again for another language. FTexts is refilled in place because the model holds a
// pointer to it. Texts applied through set leave the current wording when empty; empty column
// titles fall back to Type, Status and File.
void TfrmProject::SetLocals(const TTList<std::string>& texts) {
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    const auto set = [this](int entry, const std::function<void(const QString&)>& apply) {
        if (!Text(entry).empty())
            apply(Q(Text(entry)));
    };
    set(txCaption, [this](const QString& t) { setWindowTitle(t); });
    set(txDelete, [this](const QString& t) { btnDel->setText(t); });
    QStringList titles{"Type", "Status", "File"};
    set(txColumnType, [&](const QString& t) { titles[0] = t; });
    set(txColumnStatus, [&](const QString& t) { titles[1] = t; });
    set(txColumnFile, [&](const QString& t) { titles[2] = t; });
    FModel->SetHeaderTexts(titles);

    if (TProjectInfo* project = GetProjectInfo()) {
        const std::string name = Text(txDefaultName);
        // Only a project still carrying the default name is renamed; a name the user typed stays.
        // FDefaultName moves along, so the next change of language recognises the project as
        // unnamed again.
        if (!name.empty() && project->Name == FDefaultName) {
            FDefaultName = name;
            project->Name = name;
            project->Caption = name;
            FRows[rowName]->SetValue(name);
        }
        const int groups[] = {pnWorkSpaces, pnHiddenFirst, pnHiddenSecond};
        const int groupTexts[] = {txWorkSpaces, txHiddenFirst, txHiddenSecond};
        for (int i = 0; i < 3; ++i)
            if (auto* node = static_cast<TProjectNode*>(project->GroupNodes[groups[i]]);
                node && !Text(groupTexts[i]).empty())
                node->Data->Caption = Text(groupTexts[i]);
        // The caption belongs to whoever shows a page in the grid, so it is touched only while the
        // handler there is this window's.
        if (FPanelCaption && FGrid &&
            FGrid->OnChangeProp == MakeClosure<TPropChangeEvent, &TfrmProject::OnChangeProp>(this))
            FPanelCaption->setText(Q("    " + Text(txCaption)));
        FModel->RefreshAll();
    }
    ApplyRowTexts();
    ShowScheduleSummary();
    set(txShow, [this](const QString& t) { btnShow->setText(t); });
    set(txShowText, [this](const QString& t) { miShowText->setText(t); });
    set(txShowIcon16, [this](const QString& t) { miShowIcon16->setText(t); });
    set(txShowIcon32, [this](const QString& t) { miShowIcon32->setText(t); });
    if (FGrid)
        FGrid->Repaint();
}

void TfrmProject::ApplyRowTexts() {
    struct TRowText {
        int Row;
        int Name;
        std::vector<int> Choices;
    };
    // Each entry pairs a row with the text number of its name and, for combo rows, the numbers of
    // its choices in order. For rowRunMode text 46 is the name, and texts 42 to 45 replace choices
    // 0 to 3.
    const TRowText rows[] = {
        {rowGeneral, 6, {}},
        {rowName, 7, {}},
        {rowCompany, 9, {}},
        {rowWorker, 10, {}},
        {rowDescription, 11, {}},
        {rowDataFile, 12, {}},
        {rowDataFolder, 13, {}},
        {rowNameRule, 14, {}},
        {rowCsvRule, 52, {}},
        {rowRealtimeLog, 65, {}},
        {rowScheduleCategory, 35, {}},
        {rowSchedule, 35, {}},
        {rowScheduleApply, 36, {38, 39}},
        {rowRunCategory, 41, {}},
        {rowRunMode, 46, {42, 43, 44, 45}},
        {rowLayout, 47, {48, 49, 50}},
        {rowAutoCategory, 71, {}},
        {rowRunStopDay, 72, {}},
    };
    for (const TRowText& r : rows) {
        TPropValue* row = FRows[r.Row];
        if (!Text(r.Name).empty())
            row->SetName(Text(r.Name));
        for (size_t i = 0; i < r.Choices.size() && row->List; ++i)
            if (!Text(r.Choices[i]).empty() && i < row->List->size())
                (*row->List)[i] = Text(r.Choices[i]);
        // The row's value is its own copy of the chosen text and would stay in the old language.
        // The chosen index does not change.
        if (row->List && row->ItemIndex >= 0 && row->ItemIndex < static_cast<int>(row->List->size()))
            row->SetValue((*row->List)[static_cast<size_t>(row->ItemIndex)]);
    }
}

void TfrmProject::Notify() {
    if (OnProjectChanged)
        OnProjectChanged(this);
}

// ---- host objects

void TfrmProject::SetRunModePtr(int32_t* runMode) {
    // Null falls back to the window's own variable, so *FRunMode can be read without a check.
    // FToolBlock has its own copy of the pointer and must be moved along with it.
    FRunMode = runMode ? runMode : &FOwnRunMode;
    FToolBlock.RunMode = FRunMode;
}

void TfrmProject::SetPropertyPanel(TClsValueList* grid, QLineEdit* caption) {
    FGrid = grid;
    FPanelCaption = caption;
}

void TfrmProject::SetShowMode(int32_t* mode) {
    FShowMode = mode ? mode : &FOwnShowMode;
    ApplyShowMode(*FShowMode);
}

// A mode outside 0 to 2 becomes 2, and the corrected value is written through FShowMode, so the
// host's variable changes as well.
void TfrmProject::ApplyShowMode(int mode) {
    if (mode < 0 || mode > 2)
        mode = 2;
    *FShowMode = mode;
    QAction* items[] = {miShowText, miShowIcon16, miShowIcon32};
    items[mode]->setChecked(true);
    if (mode == 0)
        FModel->SetImages(nullptr, 0);
    else if (mode == 1)
        FModel->SetImages(&FSmallImages, 16);
    else
        FModel->SetImages(&FLargeImages, 32);
    vst->setIconSize(mode == 1 ? QSize(16, 16) : QSize(32, 32));
}

void TfrmProject::SetCsvRule(TQVCSVRule* rule) {
    FActiveRule = rule;
    SetActiveRule(FUseGlobalRule ? FGlobalRule : FOwnRule);
}

void TfrmProject::SetScheduleLink(std::unique_ptr<TScheduleLink> link) {
    // A null link is replaced by a fresh TLogScheduleLink, so FSchedule can be used without a
    // check.
    FSchedule = link ? std::move(link) : std::make_unique<TLogScheduleLink>();
    ShowScheduleSummary();
}

TProjectInfo* TfrmProject::GetProjectInfo() const {
    TProjectNode* node = ProjectNode();
    return node ? node->Data.get() : nullptr;
}

// ---- the property page

void TfrmProject::SetActiveRule(const TQVCSVRule& rule) {
    if (FActiveRule)
        *FActiveRule = rule;
    FRows[rowCsvRule]->SetValue(GetCsvTimeRuleText());
}

std::string TfrmProject::GetCsvTimeRuleText() const {
    // The patterns the CSV files are written with.
    const TQVCSVRule& rule = FUseGlobalRule ? FGlobalRule : FOwnRule;
    return rule.DatePattern() + " " + rule.TimePattern();
}

// Renders the rule codes as "[a] + [b]". A code is looked up among the templates first, then among
// the seven rule elements, and is shown as a number when neither has it. Without templates the
// codes 0, 4 and 12 give text 23, "-" and "12", each in brackets.
std::string TfrmProject::NameRuleShown() const {
    const TProjectInfo* project = GetProjectInfo();
    std::string shown;
    if (!project)
        return shown;
    for (int code : project->NameRule) {
        std::string piece;
        if (code >= 0 && code < static_cast<int>(FTemplates.size()))
            piece = FTemplates[static_cast<size_t>(code)];
        else if (code >= 0 && code < 7)
            piece = RuleElementTexts[code] < 0 ? "-" : Text(RuleElementTexts[code]);
        else
            piece = std::to_string(code);
        shown += (shown.empty() ? "[" : " + [") + piece + "]";
    }
    return shown;
}

void TfrmProject::ShowProjectInfo() {
    TProjectInfo* project = GetProjectInfo();
    if (!project)
        return;
    project->Caption = project->Name;
    FRows[rowName]->SetValue(project->Name);
    FRows[rowCompany]->SetValue(project->Company);
    FRows[rowWorker]->SetValue(project->Worker);
    FRows[rowDescription]->SetValue(project->Description);
    FRows[rowDataFolder]->SetValue(project->DataFolder);
    FRows[rowNameRule]->SetValue(NameRuleShown());
    for (const auto& [row, value] :
         {std::pair{rowRunMode, project->RunMode}, std::pair{rowLayout, project->Layout}}) {
        TPropValue* item = FRows[row];
        const int count = item->List ? static_cast<int>(item->List->size()) : 0;
        // A value the list does not offer selects nothing and is shown as a number: run mode 7
        // with four choices gives ItemIndex -1 and the text 7. The project keeps its value.
        item->ItemIndex = value >= 0 && value < count ? value : -1;
        item->SetValue(item->ItemIndex >= 0 ? (*item->List)[static_cast<size_t>(item->ItemIndex)]
                                            : std::to_string(value));
    }
    FRows[rowRunStopDay]->SetValue(std::to_string(project->RunStopDay));
    FRows[rowCsvRule]->SetValue(GetCsvTimeRuleText());
    FModel->Refresh(ProjectNode());
}

void TfrmProject::ShowScheduleSummary() {
    FRows[rowSchedule]->SetValue(Text(txScheduleSummary) + " : " + std::to_string(FSchedule->ActiveCount()) +
                                 "/" + std::to_string(FSchedule->Count()));
}

void TfrmProject::ShowProjectPage() {
    if (!FGrid)
        return;
    // In run mode 10 only the general rows ahead of rowDataFile are left on the page.
    for (int i = rowDataFile; i < RowCount; ++i)
        if (*FRunMode == 10)
            FRows[i]->Visible = false;
    if (FPanelCaption)
        FPanelCaption->setText(Q("    " + Text(txCaption)));
    FGrid->SetLock(false);
    // Besides receiving edits, this handler marks the grid as showing this window's page; the
    // destructor and SetLocals test for it. It is set before SetItem, so it is in place when the
    // rows appear.
    FGrid->OnChangeProp = MakeClosure<TPropChangeEvent, &TfrmProject::OnChangeProp>(this);
    FGrid->OnEnterIndex = nullptr;
    FGrid->SetItem(&FRows, true);
}

// Templates are numbered by their place in the section: the first key's value X becomes "1. X" and
// answers to code 0 in NameRuleShown. Reordering the keys therefore changes what stored codes
// show.
void TfrmProject::LoadConfigRules() {
    const TIniFile ini(DataFile("config.ini"));
    FTemplates.clear();
    const std::vector<std::string> keys = ini.ReadSection("TempleteNameRule");
    for (size_t i = 0; i < keys.size(); ++i)
        FTemplates.push_back(std::to_string(i + 1) + ". " + ini.ReadString("TempleteNameRule", keys[i], ""));
    FGlobalRule.ReadDefault(ini);
}

// A failed write is only traced, so the global rule stays in force for this run even when
// config.ini could not take it.
void TfrmProject::SaveConfigRules() {
    try {
        TIniFile ini(DataFile("config.ini"));
        FGlobalRule.WriteDefault(ini);
        if (!ini.UpdateFile())
            QV_TRACE(2, "TfrmProject::SaveConfigRules", "config.ini not written : %s",
                     ini.FileName().c_str());
    } catch (const std::exception& e) {
        QV_TRACE(2, "TfrmProject::SaveConfigRules", "config.ini not written : %s", e.what());
    }
}

// Called by the grid when a row changes; index is the row's position in FRows. The cases filter by
// kind of change, so pressing a button on the name row, for instance, does nothing. Without a
// project there is nothing to store into, and the edit is dropped.
TPropChangeResult TfrmProject::OnChangeProp(TPropValue* item, int index, TPropChangeType type, void*) {
    TProjectInfo* project = GetProjectInfo();
    if (!project || !item)
        return crSuccess;
    // A double click counts as both: on a row with a dialog it opens the dialog, on a combo row it
    // takes the choice now selected.
    const bool dialog = type == pcValueButton || type == pcDoubleClick;
    const bool picked = type == pcChoicePicked || type == pcDoubleClick;
    switch (index) {
    case rowName:
        if (type == pcTextCommitted) {
            project->Name = item->Value;
            project->Caption = item->Value;
            FModel->Refresh(ProjectNode());
            Notify();
        }
        break;
    case rowCompany:
    case rowWorker:
    case rowDescription:
        if (type == pcTextCommitted) {
            std::string& field = index == rowCompany  ? project->Company
                                 : index == rowWorker ? project->Worker
                                                      : project->Description;
            field = item->Value;
            Notify();
        }
        break;
    case rowDataFolder:
        if (type == pcTextCommitted) {
            project->DataFolder = item->Value;
            Notify();
        } else if (dialog) {
            RunDataFolderDialog(item);
            return crSuccessUpdate;
        }
        break;
    case rowNameRule:
        // The dialog changes the data folder's row too.
        if (dialog && RunNameRuleDialog(item))
            return crSuccessUpdate;
        break;
    case rowCsvRule:
        if (dialog)
            RunCsvRuleDialog(item);
        break;
    case rowRealtimeLog:
        if (OnRealtimeLog)
            OnRealtimeLog(item, index);
        break;
    case rowSchedule:
        if (dialog && FSchedule->Edit(this, FScheduleTexts)) {
            ShowScheduleSummary();
            Notify();
        }
        break;
    case rowScheduleApply:
        if (picked) {
            FSchedule->SetActive(item->ItemIndex != 0);
            Notify();
        }
        break;
    case rowRunMode:
    case rowLayout:
        // The choice's position is the stored value: picking the third run mode stores 2.
        // Reordering the choices in BuildPropertyList would change what stored numbers mean.
        if (picked) {
            (index == rowRunMode ? project->RunMode : project->Layout) = item->ItemIndex;
            Notify();
        }
        break;
    case rowRunStopDay:
        if (type == pcTextCommitted) {
            // If LeadingNumber throws on the typed text, the project keeps its old value and
            // Notify is skipped.
            try {
                project->RunStopDay = TGeneralCodec::LeadingNumber(item->Value);
                Notify();
            } catch (const std::exception& e) {
                QV_TRACE(2, "TfrmProject::OnChangeProp", "Auto RunStop error : %s", e.what());
            }
        }
        break;
    default:
        break;
    }
    return crSuccess;
}

// Expects a project to exist, as OnChangeProp has checked. Cancelling leaves the folder and the
// row as they were.
void TfrmProject::RunDataFolderDialog(TPropValue* item) {
    TProjectInfo& project = *GetProjectInfo();
    TfrmDataDir dialog(this);
    dialog.setWindowTitle(Q(Text(txFolder)));
    dialog.btnOk->setText(Q(Text(txOk)));
    dialog.btnCancel->setText(Q(Text(txCancel)));
    dialog.btnCreate->setText(Q(Text(txCreateFolder)));
    dialog.SetFolder(project.DataFolder);
    if (dialog.exec() != QDialog::Accepted)
        return;
    project.DataFolder = dialog.Folder();
    item->SetValue(project.DataFolder);
    Notify();
}

bool TfrmProject::RunNameRuleDialog(TPropValue* item) {
    TProjectInfo& project = *GetProjectInfo();
    TfrmGenRule dialog(this);
    dialog.setWindowTitle(Q(Text(txRuleCaption)));
    dialog.lblRule->setText(Q(Text(txRuleGroup)));
    dialog.btnReset->setText(Q(Text(txRuleReset)));
    dialog.btnOk->setText(Q(Text(txOk)));
    dialog.btnCancel->setText(Q(Text(txCancel)));
    dialog.lblFileType->setText(Q(Text(txFileType)));
    if (!Text(txRuleSample).empty())
        dialog.lblSample->setText(Q(Text(txRuleSample)));
    // Entry 0 is the QDF file and entry 1 the CSV file; the same index is stored as FileType
    // below, so the order of the entries matters.
    for (const auto& [entry, text] : {std::pair{0, txQdfFile}, std::pair{1, txCsvFile}})
        if (!Text(text).empty())
            dialog.cbxFileType->setItemText(entry, Q(Text(text)));
    dialog.lblFolder->setText(Q(Text(txFolder)));
    dialog.FolderCaption = Q(Text(txFolder));
    dialog.FolderOk = Q(Text(txOk));
    dialog.FolderCancel = Q(Text(txCancel));
    std::string items[NameRuleItemCount];
    // The labels come from the table NameRuleShown also reads, so NameRuleItemCount must not
    // exceed its seven entries.
    for (int i = 0; i < NameRuleItemCount; ++i)
        items[i] = RuleElementTexts[i] < 0 ? "-" : Text(RuleElementTexts[i]);
    dialog.SetRuleItemTexts(items);
    // The dialog edits the rule in place.
    dialog.SetRule({&project.Name, &project.DataFolder, &project.NameRule, &project.FileType});
    if (dialog.exec() != QDialog::Accepted)
        return false;
    project.DataFolder = dialog.edtFolder->text().toStdString();
    FRows[rowDataFolder]->SetValue(project.DataFolder);
    project.FileType = dialog.cbxFileType->currentIndex();
    item->SetValue(dialog.edtRule->text().toStdString());
    Notify();
    // Only a notice: the empty folder is already stored, and the answer is not looked at.
    if (project.DataFolder.empty())
        MsgBoxOkCancel(Text(txEmptyFolder), Text(txOk).empty() ? "OK" : Text(txOk),
                       Text(txCancel).empty() ? "Cancel" : Text(txCancel), 0, 0);
    return true;
}

void TfrmProject::RunCsvRuleDialog(TPropValue* item) {
    TfrmCsvTimeRule dialog(this);
    dialog.SetLocals(FTexts);
    dialog.SetRule(FUseGlobalRule ? FGlobalRule : FOwnRule);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A rule for all projects goes into the global copy and config.ini; otherwise it goes into the
    // project's own copy and the global one stays as it was.
    if (dialog.ProjectAll) {
        FGlobalRule = dialog.Rule;
        FUseGlobalRule = true;
        SaveConfigRules();
    } else {
        FOwnRule = dialog.Rule;
        FUseGlobalRule = false;
    }
    // Has to follow the branch above, because the row's text is taken from the copy that
    // FUseGlobalRule now selects.
    SetActiveRule(dialog.Rule);
    item->SetValue(GetCsvTimeRuleText());
    Notify();
}
