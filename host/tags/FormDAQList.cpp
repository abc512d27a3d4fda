// The window: its controls and texts, the filter tree, searching, sorting, keys, the clipboard,
// connecting and running, the property rows and the tag add-ons.
#include "FormDAQList.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <exception>

#include "ClsGradientPanel.h"
#include "ClsPinUtil.h"
#include "ClsSearchBar.h"
#include "ClsEditDelegate.h"
#include "ClsTagListModel.h"
#include "ClsTagProperties.h"
#include "ClsTagTexts.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsValueList.h"
#include "FormCalcExpression.h"
#include "FormLogData.h"
#include "QVColors.h"
#include "QVErrors.h"
#include "QVViewContract.h"

namespace {
constexpr int RowHeight = 20;

// Every row 20 pixels high. The columns have widths of their own, so no text is measured: a
// change of a cell costs no text layout.
class TRowDelegate : public TEditDelegate {
public:
    using TEditDelegate::TEditDelegate;
    // The tree is told that all rows are equally high, so this must not depend on the row or its
    // content.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override {
        return {RowHeight, RowHeight};
    }
};

QToolButton* BarButton(QWidget* parent, const char* name, QStyle::StandardPixmap picture) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setIcon(parent->style()->standardIcon(picture));
    button->setFixedSize(24, 22);
    return button;
}

// The designed column captions, replaced by the texts of the section.
const char* const ColumnDesign[TTagListModel::ColumnCount] = {
    "번호",      "디바이스", "주소", "소스",    "태그이름",    "종류", "R/W",
    "Read Mode", "단위",     "수식", "Trigger", "Description", "Group"};
} // namespace

// The order of the steps matters: the model exists before BuildForm() gives it to vst,
// BuildFilterTree() needs the counts of the model and the tree made by BuildForm(), and
// BindAddOns() comes last because the add-ons are handed the finished vst.
TfrmDAQList::TfrmDAQList(QWidget* owner)
    : QWidget(owner), FModel(std::make_unique<TTagListModel>()),
      FProperties(std::make_unique<TTagProperties>()) {
    setObjectName("frmDAQList");
    setWindowTitle(QString::fromUtf8("DAQ 리스트"));
    resize(1314, 445);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);
    BuildForm();
    BuildFilterTree();
    FModel->DragSource = vst;
    // An edit in a cell of the list and an edit in the property rows both end in OnTagChanged,
    // which may be unset.
    FModel->OnEdited = [this](TTagRow*) {
        if (OnTagChanged)
            OnTagChanged(this);
    };
    FProperties->IsConnected = [this] { return FConnected; };
    FProperties->ScriptNameTaken = [this](const std::string& name) { return FModel->HasScriptName(name); };
    FProperties->SetScriptName = [this](TTagRow* row, const std::string& name) {
        FModel->SetScriptName(row, name);
    };
    FProperties->TagEdited = [this](TTagRow* row, bool repaint) {
        if (repaint)
            FModel->RowChanged(row);
        if (OnTagChanged)
            OnTagChanged(this);
    };
    FProperties->EditExpressions = [this](TIOList& io) { return EditExpressions(io); };
    // A hidden column keeps its index, so the column numbers of the model stay valid;
    // CopySelection() leaves hidden columns out.
    vst->hideColumn(TTagListModel::colTrigger);
    vst->hideColumn(TTagListModel::colGroup);
    BuildLog();
    BindAddOns();
}

TfrmDAQList::~TfrmDAQList() {
    FLogger.reset(); // a running log work ends before the rows and the log-data window go
    FProperties->SetGrid(nullptr, nullptr, nullptr);
    // The members, and the model with them, are destroyed before QWidget deletes its child
    // widgets. Without this the tree would still point at a model that is gone.
    vst->setModel(nullptr);
    // The add-ons were given vst, so they are released while it still exists.
    FAdvancedTag.reset();
    FMbEditor.reset();
    FDbEditor.reset();
    // The rows go with the model; the I/O records stay their plug-ins'.
    for (int g = 0; g < TTagListModel::GroupCount; ++g)
        for (const auto& row : FModel->Rows(g))
            if (row->IO && row->IO->TagRow == row.get())
                row->IO->TagRow = nullptr;
}

void TfrmDAQList::BuildForm() {
    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    Panel1 = new QToolButton(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFixedWidth(12);
    Panel1->setArrowType(Qt::LeftArrow);
    Panel1->setAutoRaise(true);
    Panel1->hide();
    outer->addWidget(Panel1);
    connect(Panel1, &QToolButton::clicked, this, [this] {
        // The arrow is set from the state after the change: left while the filter tree is shown,
        // right while it is folded away.
        vst2->setVisible(!vst2->isVisible());
        Panel1->setArrowType(vst2->isVisible() ? Qt::LeftArrow : Qt::RightArrow);
    });

    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    outer->addWidget(Splitter1, 1);
    vst2 = new QTreeWidget(Splitter1);
    vst2->setObjectName("vst2");
    auto* right = new QWidget(Splitter1);
    auto* column = new QVBoxLayout(right);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* top = new TGradientPanel(0xC0C0C0, 0xFFFFFF, right);
    top->setObjectName("pnlTop");
    top->setFixedHeight(26);
    auto* bar = new QHBoxLayout(top);
    bar->setContentsMargins(2, 1, 2, 1);
    bar->setSpacing(2);
    btnAllSelect = BarButton(top, "btnAllSelect", QStyle::SP_DialogApplyButton);
    btnDelete = BarButton(top, "btnDelete", QStyle::SP_TrashIcon);
    btnClear = BarButton(top, "btnClear", QStyle::SP_DialogResetButton);
    btnAddTag = BarButton(top, "btnAddTag", QStyle::SP_FileDialogNewFolder);
    btnDDEServer = BarButton(top, "btnDDEServer", QStyle::SP_DriveNetIcon);
    btnDAQTools = BarButton(top, "btnDAQTools", QStyle::SP_ToolBarHorizontalExtensionButton);
    btnAddTag->setText(QString::fromUtf8("사용자 태그"));
    btnDDEServer->setText(QStringLiteral("DDE Server"));
    btnDAQTools->setText(QStringLiteral("DAQ Tools"));
    for (QToolButton* b : {btnAllSelect, btnDelete, btnClear, btnAddTag, btnDDEServer, btnDAQTools})
        bar->addWidget(b);
    // These three start hidden, but ApplyTexts() and EnableEditing() keep handling the group they
    // belong to.
    for (QToolButton* b : {btnAddTag, btnDDEServer, btnDAQTools})
        b->hide();
    bar->addStretch(1);
    Panel2 = new TSearchBar(top);
    Panel2->setFixedWidth(220);
    edtSearch = Panel2->Edit();
    edtSearch->setToolTip(QString::fromUtf8("검색"));
    Panel2->SetPlaceholder(QString::fromUtf8("태그 이름"));
    Panel2->Reset();
    bar->addWidget(Panel2);
    btnSearchIcon = BarButton(top, "btnSearchIcon", QStyle::SP_FileDialogContentsView);
    bar->addWidget(btnSearchIcon);
    column->addWidget(top);

    vst = new QTreeView(right);
    vst->setObjectName("vst");
    vst->setProperty(TagProperty, TagTreeTag); // the views know the host's tag list by it
    // setModel() also creates the selection model, so it has to come before the connection to
    // currentChanged further down.
    vst->setModel(FModel.get());
    vst->setItemDelegate(new TRowDelegate(vst));
    // Lets the tree take the height of one row for all of them, which holds because TRowDelegate
    // gives each row the same height.
    vst->setUniformRowHeights(true);
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    vst->setAllColumnsShowFocus(true);
    vst->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed |
                         QAbstractItemView::DoubleClicked);
    // Tags can be dragged out of the list but nothing can be dropped into it, and the copy action
    // leaves the dragged row where it is.
    vst->setDragEnabled(true);
    vst->setDragDropMode(QAbstractItemView::DragOnly);
    vst->setDefaultDropAction(Qt::CopyAction);
    vst->setContextMenuPolicy(Qt::CustomContextMenu);
    vst->setStyleSheet(QStringLiteral("QTreeView { gridline-color: #d8d8d8; }"));
    QHeaderView* header = vst->header();
    header->setSectionsClickable(true);
    // The tree's own sorting is not used: vstHeaderClick() sorts the model and shows the arrow
    // itself.
    header->setSortIndicatorShown(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(20);
    header->setStyleSheet(QStringLiteral("QHeaderView::section { background-color: black; color: white; "
                                         "border: 1px solid #404040; padding: 2px; }"));
    // One width for each column in the order of the model, the hidden ones included. A new column
    // needs a width here and a caption in ColumnDesign.
    const int widths[TTagListModel::ColumnCount] = {60, 110, 70,  110, 160, 60, 40,
                                                    79, 60,  126, 100, 200, 100};
    for (int c = 0; c < TTagListModel::ColumnCount; ++c)
        vst->setColumnWidth(c, widths[c]);
    column->addWidget(vst, 1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({194, 1120});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    Delete1 = PopupMenu1->addAction(QString::fromUtf8("삭제"));
    Delete1->setObjectName("Delete1");
    Clear1 = PopupMenu1->addAction(QString::fromUtf8("모두 삭제"));
    Clear1->setObjectName("Clear1");
    PopupMenu1->addSeparator();
    miAllSelect = PopupMenu1->addAction(QString::fromUtf8("모두 선택"));
    miAllSelect->setObjectName("miAllSelect");
    PopupMenuTools = new QMenu(this);
    PopupMenuTools->setObjectName("PopupMenuTools");
    miUserTag = PopupMenuTools->addAction(QString::fromUtf8("사용자 태그"));
    miUserTag->setObjectName("miUserTag");
    miUserTag->setData(0);
    btnDAQTools->setMenu(PopupMenuTools);
    btnDAQTools->setPopupMode(QToolButton::InstantPopup);

    connect(Delete1, &QAction::triggered, this, [this] { Delete1Click(); });
    connect(Clear1, &QAction::triggered, this, [this] { Clear1Click(); });
    connect(miAllSelect, &QAction::triggered, this, [this] { miAllSelectClick(); });
    connect(miUserTag, &QAction::triggered, this, [this] { miUserTagClick(); });
    connect(btnAddTag, &QToolButton::clicked, this, [this] { miUserTagClick(); });
    connect(btnAllSelect, &QToolButton::clicked, this, [this] { miAllSelectClick(); });
    connect(btnDelete, &QToolButton::clicked, this, [this] { Delete1Click(); });
    connect(btnClear, &QToolButton::clicked, this, [this] { Clear1Click(); });
    // For a scroll area such as the tree, the point is in viewport coordinates, so the viewport
    // has to map it; mapping by vst would shift the menu by the height of the header.
    connect(vst, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        activateWindow();
        vst->setFocus();
        PopupMenu1->popup(vst->viewport()->mapToGlobal(at));
    });
    connect(header, &QHeaderView::sectionClicked, this, [this](int c) { vstHeaderClick(c); });
    connect(vst->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowTagProperties(current); });
    // A click on the row that is already current does not send currentChanged, so this is what
    // shows its properties again.
    connect(vst, &QTreeView::clicked, this, [this] { ShowTagProperties(vst->currentIndex()); });
    Panel2->OnSearch = [this](const QString& text) { edtSearchChange(text); };
    // Erasing the text moves the focus to the list, while Escape, handled below, drops the
    // selection; both remove the filter.
    Panel2->OnErased = [this] {
        ShowEverything();
        vst->setFocus();
    };
    Panel2->OnEscape = [this] {
        vst->clearSelection();
        ShowEverything();
    };
    // Up and Down are passed to the list, so the user can step through the matches without leaving
    // the search box. The copy goes through eventFilter() as a real key would.
    Panel2->OnKey = [this](int key) {
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            QKeyEvent copy(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(vst, &copy);
        }
    };
    // Two filters are needed: keys arrive at the tree itself, the wheel and the mouse buttons at
    // its viewport.
    vst->installEventFilter(this);
    QWidget::setTabOrder(vst, edtSearch); // the list, not the search box, takes the first focus
    vst->viewport()->installEventFilter(this);
    for (int g = 0; g < TTagListModel::GroupCount; ++g) {
        vst->setFirstColumnSpanned(g, {}, true);
        vst->expand(FModel->GroupIndex(g));
    }
    // The tree forgets its spanned rows on a model reset. This was connected after setModel(), so
    // it runs after the tree's own handling. Expanded rows are forgotten as well; the methods that
    // change the filter expand the groups again themselves.
    connect(FModel.get(), &QAbstractItemModel::modelReset, this, [this] {
        for (int g = 0; g < TTagListModel::GroupCount; ++g)
            vst->setFirstColumnSpanned(g, {}, true);
    });
}

void TfrmDAQList::BuildFilterTree() {
    vst2->setColumnCount(2);
    vst2->setHeaderLabels({QString::fromUtf8("타입"), QString::fromUtf8("갯수")});
    vst2->setColumnWidth(0, 102);
    vst2->setItemDelegate(new TRowDelegate(vst2));
    vst2->setUniformRowHeights(true);
    vst2->setRootIsDecorated(true);
    vst2->setSelectionMode(QAbstractItemView::SingleSelection);
    // The kind is kept in the user data of column 0, where vst2Change() reads it, so translating
    // the captions does not affect the filter.
    const auto item = [](const QString& caption, int kind) {
        auto* row = new QTreeWidgetItem({caption, QStringLiteral("0")});
        row->setData(0, Qt::UserRole, kind);
        return row;
    };
    FilterRows[0] = item(QString::fromUtf8("모두"), fkAll);
    vst2->addTopLevelItem(FilterRows[0]);
    auto* header = item(QString::fromUtf8("신호종류"), fkHeader);
    // The heading has no count of its own, so the "0" that each new row gets is removed.
    header->setText(1, {});
    vst2->addTopLevelItem(header);
    const char* const names[] = {"Analog", "Digital", "String", "Video"};
    const int kinds[] = {fkAnalog, fkDigital, fkString, fkVideo};
    // FilterRows holds "all" at 0 and the signal types 0 to 3 at 1 to 4, the order in which
    // PublishCounts() stores the counts. The heading is not in it; ApplyTexts() reaches it as the
    // parent of row 1.
    for (int i = 0; i < 4; ++i) {
        FilterRows[i + 1] = item(QString::fromLatin1(names[i]), kinds[i]);
        header->addChild(FilterRows[i + 1]);
    }
    header->setExpanded(true);
    PublishCounts();
    // PublishCounts() only plans the drawing, so this fills in the counts before the window is
    // first shown. When the timer fires, it finds the rows up to date.
    ShowCounts();
    vst2->setCurrentItem(FilterRows[0]);
    // Connected after the first row was selected, so building the tree does not run vst2Change().
    connect(vst2, &QTreeWidget::currentItemChanged, this, [this] { vst2Change(); });
}

QString TfrmDAQList::Text(int entry, const char* designed) const {
    return SectionText(&FTexts, entry, designed);
}

// ---- add-ons

void TfrmDAQList::BindAddOns() {
    FAdvancedTag = std::make_unique<TPinUtil>(AdvancedTagLibrary, "");
    FDbEditor = std::make_unique<TPinUtil>(DbEditorLibrary, "");
    FMbEditor = std::make_unique<TPinUtil>(MbEditorLibrary, "");
    for (TPinUtil* addOn : {FAdvancedTag.get(), FDbEditor.get(), FMbEditor.get()}) {
        // Each add-on is tried on its own: a failure is traced and the loop goes on, so an add-on
        // that throws stops neither the others nor the window.
        try {
            if (addOn->Load(this, false))
                addOn->Connect();
        } catch (...) {
            QV_TRACE(2, "TfrmDAQList::FormCreate", "add-on error : %s, %s", addOn->Path.c_str(),
                     CurrentExceptionText().c_str());
        }
    }
    // The database editor is left out here: of the three add-ons, only the other two are given the
    // tag list.
    for (TPinUtil* addOn : {FAdvancedTag.get(), FMbEditor.get()})
        if (addOn->Loaded)
            addOn->init(vst, 0, nullptr, 0, false);
    // The tests are in this order because Connected can be read only through an existing Object.
    miUserTag->setEnabled(FAdvancedTag->Loaded && FAdvancedTag->Object && FAdvancedTag->Object->Connected);
}

void TfrmDAQList::SendToAddOn(TPinUtil* addOn, int code, void* param1, void* param2, void* param3) {
    // An add-on that did not load is passed over here, so the callers send without checking.
    if (!addOn || !addOn->Loaded || !addOn->Object)
        return;
    TPinDevice command(code, param1, param2, {}, 0, param3);
    PinzSendCommand(addOn->Object, command);
}

void TfrmDAQList::miUserTagClick() {
    // btnAddTag calls this method directly and is not tied to the enabled state of the menu item,
    // so the state is checked again.
    if (!miUserTag->isEnabled())
        return;
    // The add-on gets the address of OnTagChanged, not a copy, so a handler that is set later is
    // the one it finds there.
    SendToAddOn(FAdvancedTag.get(), pcmAddTagClosure, vst, nullptr, &OnTagChanged);
    // The add-on was handed the tree itself, so index, counts and filter are brought up to date
    // afterwards, whether or not a tag was added.
    RecountTags();
}

void TfrmDAQList::SetMessages(TqzTrace* messageLog) {
    FMessages = messageLog;
    _TPinLibCommon common;
    common.MessageLog = messageLog;
    common.TagTree = vst;
    // The row at index 9 needs at least ten rows; with fewer, or with no project rows at all, the
    // add-on gets null.
    TPropValue* tenth = FProjectRows && FProjectRows->count > 9 ? (*FProjectRows)[9] : nullptr;
    SendToAddOn(FMbEditor.get(), pcmHostObjects, nullptr, tenth, &common);
}

void TfrmDAQList::SetLanguageNodes(pugi::xml_node first, pugi::xml_node second) {
    // A pugixml node is only a handle, so the document it belongs to has to live as long as the
    // nodes are used.
    FLanguageNodes[0] = first;
    FLanguageNodes[1] = second;
    // The two add-ons get different nodes under the same command: the second goes to the advanced
    // tags, the first to the other editor.
    SendToAddOn(FAdvancedTag.get(), pcmSecondXmlNode, nullptr, nullptr, second.internal_object());
    SendToAddOn(FMbEditor.get(), pcmSecondXmlNode, nullptr, nullptr, first.internal_object());
}

// ---- language

void TfrmDAQList::SetLocals(const TTList<std::string>& texts) {
    // The texts are copied because they are needed after this call, by Text() and by each
    // expression dialog that is opened.
    FTexts.Clear();
    for (const std::string& t : texts)
        FTexts.Add(t);
    ApplyTexts();
    // Sends the node kept by SetLanguageNodes(). Called before that method, this hands over a null
    // pointer.
    SendToAddOn(FAdvancedTag.get(), pcmFirstXmlNode, nullptr, nullptr, FLanguageNodes[1].internal_object());
    if (FProperties->Shown() == nullptr)
        vst->viewport()->update();
    vst2->viewport()->update();
}

void TfrmDAQList::ApplyTexts() {
    using namespace TDAQText;
    setWindowTitle(Text(Caption, "DAQ 리스트"));
    vst2->setHeaderLabels({Text(FilterType, "타입"), Text(TDAQText::FilterCount, "갯수")});
    FilterRows[0]->setText(0, Text(FilterAll, "모두"));
    FilterRows[1]->parent()->setText(0, Text(FilterSignal, "신호종류"));
    QStringList columns;
    // Starting from the designed captions means that columns without a text below, such as Trigger
    // and Group, keep theirs.
    for (int c = 0; c < TTagListModel::ColumnCount; ++c)
        columns << QString::fromUtf8(ColumnDesign[c]);
    // From colNumber to colSignal the texts stand in the order of the columns, so the column
    // number is added to the first entry. The other columns are set one by one.
    for (int c = TTagListModel::colNumber; c <= TTagListModel::colSignal; ++c)
        columns[c] = Text(ColumnNumber + c, ColumnDesign[c]);
    columns[TTagListModel::colUnit] = Text(ColumnUnit, ColumnDesign[TTagListModel::colUnit]);
    columns[TTagListModel::colDescription] =
        Text(ColumnDescription, ColumnDesign[TTagListModel::colDescription]);
    columns[TTagListModel::colReadMode] = Text(ColumnReadMode, ColumnDesign[TTagListModel::colReadMode]);
    columns[TTagListModel::colExpression] =
        Text(ColumnExpression, ColumnDesign[TTagListModel::colExpression]);
    FModel->SetHeaderTexts(columns);
    FModel->SetGroupCaption(TTagListModel::StandardGroup, Text(StandardTags, "Standard Tags").toStdString());
    FModel->SetGroupCaption(TTagListModel::AdvancedGroup, Text(AdvancedTags, "Advanced Tags").toStdString());
    Delete1->setText(Text(Delete, "삭제"));
    btnDelete->setToolTip(Delete1->text());
    Clear1->setText(Text(ClearTags, "모두 삭제"));
    btnClear->setToolTip(Clear1->text());
    miAllSelect->setText(Text(AllSelect, "모두 선택"));
    btnAllSelect->setToolTip(miAllSelect->text());
    std::string names[TTagProperties::RowCount];
    // Property rows 0 to 6 have the same numbers as their texts, so row 3 takes entry 3. The later
    // rows have entries of their own.
    for (int i = 0; i <= 6; ++i)
        names[i] = Text(i, "").toStdString();
    names[TTagProperties::rowScriptName] = Text(RowScriptName, "").toStdString();
    names[TTagProperties::rowDescription] = Text(RowDescription, "").toStdString();
    names[TTagProperties::rowCalculation] = Text(RowCalculation, "").toStdString();
    names[TTagProperties::rowExpression] = Text(RowExpression, "").toStdString();
    names[TTagProperties::rowWrite] = Text(RowWrite, "").toStdString();
    names[TTagProperties::rowValue] = Text(RowValue, "").toStdString();
    FProperties->SetRowNames(names);
    FProperties->SetRangeCaption(Text(Range, "Range").toStdString());
    FProperties->SetRefusalTexts(Text(WriteNotNumber, "The value is not a number:").toStdString(),
                                 Text(WriteOutOfRange, "The value lies outside the range of the tag:").toStdString(),
                                 Text(WriteNotInList, "The value is none of the tag's choices:").toStdString());
    miUserTag->setText(Text(AdvancedTags, "사용자 태그"));
    btnDAQTools->setText(Text(DAQTools, "DAQ Tools"));
    // Entry 4 is also the name of property row 4, set in the loop above.
    Panel2->SetPlaceholder(Text(4, "태그 이름"));
}

// ---- state

void TfrmDAQList::EnableEditing() {
    // Editing depends on running alone: while connected but not running, tags can still be deleted
    // and dragged. btnAllSelect is not in the list because selecting changes no tag.
    const bool on = !FRunning;
    for (QToolButton* b : {btnDelete, btnClear, btnAddTag, btnDDEServer, btnDAQTools})
        b->setEnabled(on);
    Delete1->setEnabled(on);
    Clear1->setEnabled(on);
    vst->setDragEnabled(on);
    FModel->SetRunning(FRunning);
}

void TfrmDAQList::SetConnect(bool connected) {
    FConnected = connected;
    // Connecting and disconnecting both put the list into the stopped state, and this has to
    // happen before EnableEditing() reads the flag.
    FRunning = false;
    EnableEditing();
    vst->viewport()->update();
}

void TfrmDAQList::SetDAQRun(bool running) {
    FRunning = running;
    if (FAdvancedTag->Loaded) {
        // An error in the add-on is only traced. EnableEditing() stands after the block, so the
        // list is locked or released even when the add-on fails.
        try {
            if (running)
                FAdvancedTag->DAQRun();
            else
                FAdvancedTag->DAQStop();
        } catch (...) {
            QV_TRACE(2, "TfrmDAQList::SetDAQRun", "adv error : %s", CurrentExceptionText().c_str());
        }
    }
    EnableEditing();
}

void TfrmDAQList::SetRunModePtr(int32_t* runMode) {
    FRunMode = runMode;
    FProperties->SetRunMode(runMode);
}

void TfrmDAQList::SetPropertyGrid(TClsValueList* grid, QLineEdit* caption, QWidget* statusPanel) {
    FProperties->SetGrid(grid, caption, statusPanel);
}

void TfrmDAQList::RepaintTags(void*) {
    vst->viewport()->update();
}

// ---- selection and properties

void TfrmDAQList::ShowTagProperties(const QModelIndex& index) {
    // While not connected, Delete follows the current row: on with a row, off without one or while
    // running. While connected, it stays as EnableEditing() set it.
    if (!FConnected)
        Delete1->setEnabled(index.isValid() && !FRunning);
    // Without a current row, the properties shown last stay in the grid.
    if (!index.isValid())
        return;
    TTagRow* row = FModel->RowOf(index);
    // GroupOf() gives a number of 0 or more for a group row, so the caption is filled for groups
    // and stays empty for tags. The index may lie in another column, hence the step to column 0.
    const int group = FModel->GroupOf(index.siblingAtColumn(0));
    const std::string caption =
        group >= 0 ? FModel->data(FModel->GroupIndex(group).siblingAtColumn(1)).toString().toStdString()
                   : std::string();
    FProperties->Show(row, caption);
}

bool TfrmDAQList::EditExpressions(TIOList& io) {
    TfrmCalcExpression dialog(this);
    dialog.SetLocals(FTexts);
    dialog.mmExpressR->setPlainText(QString::fromStdString(io.ReadExpression));
    dialog.mmExpressW->setPlainText(QString::fromStdString(io.WriteExpression));
    // The index is the number of decimals plus one, so -1 gives entry 0 and 2 gives entry 3.
    // Values outside are moved to the nearest end: with eight choices, 9 decimals would give 10
    // and end at entry 7, which is 6 decimals.
    dialog.cbxReadDecimal->setCurrentIndex(
        std::clamp(io.ReadDecimals + 1, 0, dialog.cbxReadDecimal->count() - 1));
    dialog.cbxWriteDecimal->setCurrentIndex(
        std::clamp(io.WriteDecimals + 1, 0, dialog.cbxWriteDecimal->count() - 1));
    dialog.SetAccess(io.Access);
    // Leaving the dialog by anything but OK returns before the first write, so the record stays as
    // it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Spaces and line breaks at both ends are dropped, so an expression made of blanks is stored
    // as empty.
    io.ReadExpression = dialog.mmExpressR->toPlainText().trimmed().toStdString();
    io.WriteExpression = dialog.mmExpressW->toPlainText().trimmed().toStdString();
    io.ReadDecimals = dialog.cbxReadDecimal->currentIndex() - 1;
    io.WriteDecimals = dialog.cbxWriteDecimal->currentIndex() - 1;
    return true;
}

// ---- filter tree, search, sorting

void TfrmDAQList::PublishCounts() {
    int total = 0;
    for (int t = 0; t < TTagListModel::SignalTypes; ++t)
        total += FModel->SignalCount(t);
    const int counts[5] = {total, FModel->SignalCount(0), FModel->SignalCount(1), FModel->SignalCount(2),
                           FModel->SignalCount(3)};
    std::copy(std::begin(counts), std::end(counts), FFilterCounts);
    // The filter tree shows them when the adding is over: one repaint for a run of adds.
    if (!FCountsPending) {
        // The flag stays set until ShowCounts() runs. If 500 tags are added before the event loop
        // gets its turn, one timer is started and the last counts are drawn.
        FCountsPending = true;
        // With this window as the context object, Qt drops the call if the window is destroyed
        // first.
        QTimer::singleShot(0, this, [this] { ShowCounts(); });
    }
}

void TfrmDAQList::ShowCounts() {
    FCountsPending = false;
    for (int i = 0; i < 5; ++i) {
        QTreeWidgetItem* row = FilterRows[i];
        const int count = FFilterCounts[i];
        const QString text = QString::number(count);
        // A row with the right number is skipped to save a repaint. New rows already say "0" but
        // are not bold yet, so the second test lets them through once to get their font and
        // colours.
        if (row->text(1) == text && row->font(1).bold())
            continue;
        row->setText(1, text);
        QFont bold = vst2->font();
        bold.setBold(true);
        row->setFont(1, bold);
        row->setForeground(1, count > 0 ? QColor(Qt::red) : Grey);
        row->setForeground(0, count > 0 ? QColor(Qt::black) : Grey);
    }
}

void TfrmDAQList::SelectAllFilter() {
    // Selecting the first row runs vst2Change(), which removes the filter. If that row is already
    // current, no signal comes, and a filter left by the search box has to be removed here.
    if (vst2->currentItem() != FilterRows[0])
        vst2->setCurrentItem(FilterRows[0]);
    else if (FModel->Filtered())
        ShowEverything();
}

void TfrmDAQList::RecountTags() {
    // The counts are taken from the model, so it has to be indexed anew before they are published.
    FModel->Reindex();
    PublishCounts();
    ShowCounts();
    SelectAllFilter();
    vst2->viewport()->update();
}

void TfrmDAQList::ShowEverything() {
    if (FModel->Filtered())
        FModel->SetFilter({});
    for (int g = 0; g < TTagListModel::GroupCount; ++g) {
        // The groups are shown even when no filter was set, because edtSearchChange() hides the
        // groups without a match.
        vst->setRowHidden(g, {}, false);
        vst->expand(FModel->GroupIndex(g));
    }
}

void TfrmDAQList::vst2Change() {
    QTreeWidgetItem* current = vst2->currentItem();
    const int kind = current ? current->data(0, Qt::UserRole).toInt() : fkAll;
    // With updates off, the new filter and the expanding of the groups are drawn in one step.
    vst->setUpdatesEnabled(false);
    if (kind == fkAll || kind == fkHeader) {
        ShowEverything();
    } else {
        // The kinds from fkAnalog on must follow the order of the signal types: fkAnalog gives
        // type 0 and the next kind type 1.
        const int type = kind - fkAnalog;
        // The type is captured by value because the model keeps the filter after this method
        // returns. Rows without an I/O record do not pass.
        FModel->SetFilter([type](const TTagRow& row) { return row.IO && row.IO->SignalType == type; });
        // Both groups stay visible here even when they are empty, unlike in the search.
        for (int g = 0; g < TTagListModel::GroupCount; ++g) {
            vst->setRowHidden(g, {}, false);
            vst->expand(FModel->GroupIndex(g));
        }
    }
    vst->setUpdatesEnabled(true);
}

void TfrmDAQList::edtSearchChange(const QString& text) {
    vst->setUpdatesEnabled(false);
    vst->clearSelection();
    // Both sides are put in upper case, so "pump" finds "Main_PUMP2", and the text may stand
    // anywhere in the name. An empty text matches every row that has an I/O record.
    const QString key = text.toUpper();
    // This replaces the filter chosen in the filter tree; the search does not narrow that choice
    // but goes through all tags.
    FModel->SetFilter([key](const TTagRow& row) {
        return row.IO && QString::fromStdString(row.IO->TagName).toUpper().contains(key);
    });
    QModelIndex first;
    for (int g = 0; g < TTagListModel::GroupCount; ++g) {
        const bool any = FModel->ShownCount(g) > 0;
        vst->setRowHidden(g, {}, !any);
        if (!any)
            continue;
        vst->expand(FModel->GroupIndex(g));
        // Taken after the filter is set, so row 0 is the first match of the group, and the first
        // group with a match wins.
        if (!first.isValid())
            first = FModel->index(0, 0, FModel->GroupIndex(g));
    }
    // Making the first match current sends currentChanged, so its properties are shown while the
    // user is still typing. Without a match nothing becomes current here.
    if (first.isValid()) {
        vst->selectionModel()->setCurrentIndex(first, QItemSelectionModel::ClearAndSelect |
                                                          QItemSelectionModel::Rows);
        vst->scrollTo(first);
    }
    vst->setUpdatesEnabled(true);
}

void TfrmDAQList::vstHeaderClick(int column) {
    FSort.Click(column);
    // A negative column means that no sorting is chosen: the arrow goes away, and the model is
    // still called so that it learns of it.
    vst->header()->setSortIndicatorShown(FSort.Column >= 0);
    if (FSort.Column >= 0)
        vst->header()->setSortIndicator(FSort.Column, FSort.Order);
    FModel->Sort(FSort.Column, FSort.Order);
}

// ---- keys and the clipboard

void TfrmDAQList::CopySelection() {
    QStringList lines;
    // Gives one index for each selected row, not necessarily in the order of the list, which is
    // why they are sorted below.
    const QModelIndexList rows = vst->selectionModel()->selectedRows(0);
    // In the order the rows stand.
    std::vector<QModelIndex> ordered(rows.begin(), rows.end());
    // Sorts by group and then by row, with -1 for the group row itself: (0, -1), (0, 0), (0, 1),
    // then (1, -1). A selected group row thus comes before its tags.
    std::sort(ordered.begin(), ordered.end(), [this](const QModelIndex& a, const QModelIndex& b) {
        const int ga = FModel->GroupOf(a) >= 0 ? FModel->GroupOf(a) : FModel->GroupOf(a.parent());
        const int gb = FModel->GroupOf(b) >= 0 ? FModel->GroupOf(b) : FModel->GroupOf(b.parent());
        const int ra = a.parent().isValid() ? a.row() : -1;
        const int rb = b.parent().isValid() ? b.row() : -1;
        return std::pair(ga, ra) < std::pair(gb, rb);
    });
    for (const QModelIndex& row : ordered) {
        // Cells are parted by tabs, and a group row gets empty cells beside its caption, so all
        // lines have the same number of columns when pasted into a table.
        QStringList cells;
        const bool group = FModel->GroupOf(row) >= 0; // a group row's text is its caption in column 1
        for (int c = 0; c < TTagListModel::ColumnCount; ++c)
            if (!vst->isColumnHidden(c))
                cells << (group && c != TTagListModel::colDevice
                              ? QString()
                              : FModel->data(row.siblingAtColumn(c)).toString());
        lines << cells.join('\t');
    }
    // Each line, the last one too, ends with a line break; with nothing selected, the clipboard
    // gets an empty text.
    QApplication::clipboard()->setText(lines.join("\r\n") + (lines.isEmpty() ? "" : "\r\n"));
}

bool TfrmDAQList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The first test wants the platform's copy keys exactly; the second also takes C with Ctrl
        // and further modifiers, such as Ctrl+Shift+C.
        if (key->matches(QKeySequence::Copy) ||
            (key->key() == Qt::Key_C && (key->modifiers() & Qt::ControlModifier))) {
            CopySelection();
            return true;
        }
        // The key is used up even when deleting is switched off, so it does not travel on to
        // keyPressEvent() of the window.
        if (key->key() == Qt::Key_Delete) {
            if (Delete1->isEnabled())
                Delete1Click();
            return true;
        }
    } else if (watched == vst->viewport() && event->type() == QEvent::Wheel && !vst->hasFocus()) {
        return true; // the wheel scrolls the list only while it has the focus
    } else if (watched == vst->viewport() && event->type() == QEvent::MouseButtonPress) {
        // The focus is set before the press goes on to the tree, so the wheel works on the list
        // from the first click.
        vst->setFocus();
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmDAQList::keyPressEvent(QKeyEvent* event) {
    // Serves Delete pressed in a child widget that leaves the key unused; for vst, eventFilter()
    // has already dealt with it.
    if (event->key() == Qt::Key_Delete) {
        if (Delete1->isEnabled())
            Delete1Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TfrmDAQList::ScrollToLater(const TTagRow* row) {
    // A persistent index follows its row when others are inserted or removed before the timer
    // fires, and turns invalid if the row itself goes. A later call only changes the target, so a
    // run of calls scrolls once, to the last row.
    FScrollTarget = QPersistentModelIndex(FModel->IndexOf(row));
    if (FScrollPending)
        return;
    FScrollPending = true;
    QTimer::singleShot(0, this, [this] {
        FScrollPending = false;
        if (FScrollTarget.isValid())
            vst->scrollTo(FScrollTarget, QAbstractItemView::PositionAtCenter);
        // Released at once, because the model has to update each persistent index whenever its
        // rows change.
        FScrollTarget = QPersistentModelIndex();
    });
}

// ---- closures

TAddTagEvent TfrmDAQList::AddTagEntry() {
    // The closure carries the address of this window, so whoever holds one must not call it after
    // the window is gone. The same goes for the other entries below.
    return MakeClosure<TAddTagEvent, &TfrmDAQList::AddTag>(this);
}

TAddTagEvent TfrmDAQList::RemoveTagEntry() {
    return MakeClosure<TAddTagEvent, &TfrmDAQList::RemoveTagOfIO>(this);
}

QWidget* TfrmDAQList::TreeWidget() const {
    return vst;
}

TClosure<void(void*)> TfrmDAQList::PortRenamedEntry() {
    return MakeClosure<TClosure<void(void*)>, &TfrmDAQList::OnPortRenamed>(this);
}

TClosure<void(TLinkData*)> TfrmDAQList::AddressChangedEntry() {
    return MakeClosure<TClosure<void(TLinkData*)>, &TfrmDAQList::OnNodeAddressChanged>(this);
}

TClosure<void(void*)> TfrmDAQList::RepaintEntry() {
    // RepaintTags() ignores its argument; it takes one so that its signature fits this closure.
    return MakeClosure<TClosure<void(void*)>, &TfrmDAQList::RepaintTags>(this);
}
