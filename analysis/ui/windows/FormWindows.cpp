/*
 * Shows the work spaces and their analysis windows as a tree and acts on the windows through it.
 * FTree holds the records and the order, vst displays them, and the closures set in the
 * constructor supply names, looks and drop handling. Tiling and double clicks also need the work
 * space manager and do nothing until SetWorkSpaceManager has supplied one.
 */
#include "FormWindows.h"

#include <QDockWidget>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "ClsLensImages.h"
#include "ClsLensLocals.h"
#include "ClsLensTreeView.h"
#include "ClsWindowGeometry.h"
#include "ClsWorkSpaceManager.h"
#include "FormRUI.h"

namespace lens {

namespace {

const QColor TextColor(0, 0, 128); // navy

QString WorkSpaceName(const QScrollArea* box) {
    // the caption of the dock panel that holds the fill panel that holds the scroll box
    const QWidget* fill = box ? box->parentWidget() : nullptr;
    const auto* panel = fill ? qobject_cast<const QDockWidget*>(fill->parentWidget()) : nullptr;
    // A null box or any other nesting of parents gives an empty name.
    return panel ? panel->windowTitle() : QString();
}

} // namespace

TfrmWindows::TfrmWindows(QWidget* owner) : QWidget(owner), FTree(std::make_unique<TWindowTree>()) {
    setObjectName(QStringLiteral("frmWindows"));
    setWindowTitle(QStringLiteral("분석 윈도우"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(2, 2, 2, 2);
    LMDSpeedButton2 = new QToolButton(Panel1);
    LMDSpeedButton2->setObjectName(QStringLiteral("LMDSpeedButton2"));
    LMDSpeedButton2->setText(QStringLiteral("삭제"));
    row->addWidget(LMDSpeedButton2);
    row->addStretch();
    Panel1->hide(); // nothing in the program shows it
    layout->addWidget(Panel1);

    FTree->CaptionOf = [](const TFormRUI* window) { return window->windowTitle(); };
    FTree->NameOf = WorkSpaceName;
    FTree->Look = [this](const TWindowNodeData& record, int role) { return Look(record, role); };
    FTree->SetHeader(0, QStringLiteral("윈도우"));

    vst = new TLensTreeView(this);
    vst->setObjectName(QStringLiteral("vst"));
    vst->SetNodeModel(FTree.get());
    vst->setIconSize(QSize(24, 24));
    // A double click activates a work space or window here, so it must not fold the node as well.
    vst->setExpandsOnDoubleClick(false);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    vst->setFont(font);
    QFont headerFont(QStringLiteral("Verdana"));
    headerFont.setPixelSize(11);
    headerFont.setBold(true);
    vst->header()->setFont(headerFont);
    vst->header()->resizeSection(0, 230);
    vst->header()->setStretchLastSection(true);
    // Only nodes dragged from this same tree are accepted.
    vst->OnDragOver = [this](TLensTreeView* source) { return source == vst; };
    vst->OnDragDrop = [this](TLensTreeView* source, TTreeNode* target, TDropPlace place) {
        vstDragDrop(source, target, place);
    };
    // The filter sees key presses before the tree does, which lets Ctrl+Up and Ctrl+Down move a
    // node instead of the selection.
    vst->installEventFilter(this);
    layout->addWidget(vst, 1);

    connect(vst, &QTreeView::doubleClicked, this, &TfrmWindows::vstDblClick);
    connect(LMDSpeedButton2, &QToolButton::clicked, this, &TfrmWindows::LMDSpeedButton2Click);
}

TfrmWindows::~TfrmWindows() {
    // vst is a child widget and is destroyed only after the members, FTree among them, so it has
    // to let go of the model first.
    vst->setModel(nullptr);
}

QVariant TfrmWindows::Look(const TWindowNodeData& record, int role) const {
    switch (role) {
    case Qt::ForegroundRole:
        return TextColor;
    case Qt::FontRole: {
        QFont font = vst ? vst->font() : QFont();
        // A record without a window stands for a work space, which is shown in bold.
        font.setBold(!record.Window);
        return font;
    }
    case Qt::SizeHintRole:
        return QSize(-1, record.Window ? WindowNodeHeight : WorkSpaceNodeHeight);
    case Qt::DecorationRole:
        return record.Window ? QVariant(ListImage(record.ImageIndex)) : QVariant();
    default:
        return {};
    }
}

void TfrmWindows::SetLocals(const TTList<std::string>& main) {
    // If the list has no text 31, the present header stays.
    if (const std::string* caption = TextAt(main, 31))
        FTree->SetHeader(0, QString::fromStdString(*caption));
}

void TfrmWindows::SetWorkSpaceManager(TWorkSpaceManager* manager) {
    FWorkSpaces = manager;
    if (manager)
        AddWorkSpace(manager->GetActiveBox());
}

void TfrmWindows::AddWorkSpace(QScrollArea* box) {
    FTree->AddWorkSpace(box);
}

void TfrmWindows::AddWindow(QScrollArea* box, TFormRUI* window, int imageIndex) {
    // Expanding the node makes the new window's entry visible at once.
    vst->expand(FTree->IndexOf(FTree->AddWindow(box, window, imageIndex)));
}

void TfrmWindows::RemoveWindow(TFormRUI* window) {
    FTree->RemoveWindow(window);
}

void TfrmWindows::RemoveWorkSpace(QScrollArea* box) {
    // Windows end through close() rather than delete, so closeEvent runs and OnWindowClose is
    // told.
    FTree->RemoveWorkSpace(box, [](TFormRUI* window) { window->close(); });
}

void TfrmWindows::ClearList() {
    vst->setUpdatesEnabled(false);
    FTree->Clear();
    vst->setUpdatesEnabled(true);
}

// Places the windows of the showing work space. arrange gets their count and the scroll box's size
// and returns one rectangle per window, in the order WindowsOf lists them; with no showing work
// space or no windows it is not called.
template <typename Arrange> void TfrmWindows::ArrangeShowing(Arrange arrange) {
    QScrollArea* box = FWorkSpaces ? FWorkSpaces->FindShowingWorkSpace() : nullptr;
    if (!box)
        return;
    const std::vector<TFormRUI*> windows = FTree->WindowsOf(FTree->FindWorkSpaceNode(box));
    if (windows.empty())
        return;
    box->setUpdatesEnabled(false);
    const std::vector<QRect> rects = arrange(int(windows.size()), box->size());
    // Stops at the shorter of the two lists, so a window without a rectangle keeps its place. The
    // rectangles are client coordinates, which puts the windows into the visible part of a
    // scrolled work space.
    for (size_t i = 0; i < windows.size() && i < rects.size(); ++i)
        windows[i]->SetClientGeometry(rects[i]);
    box->setUpdatesEnabled(true);
}

void TfrmWindows::TileVertical() {
    ArrangeShowing(TileSideBySide);
}

void TfrmWindows::TileHorizontal() {
    ArrangeShowing(TileOneAboveOther);
}

void TfrmWindows::Cascade() {
    // CascadeRects also needs the caption height, so the lambda adapts it to the two arguments
    // that ArrangeShowing passes.
    ArrangeShowing([](int count, const QSize& parent) {
        return CascadeRects(count, parent, TFormRUI::CaptionHeight());
    });
}

void TfrmWindows::SaveUIList(pugi::xml_node uiList) {
    for (const auto& [window, box] : FTree->ListedWindows()) {
        pugi::xml_node ui = uiList.append_child("UI");
        window->SaveLayout(ui);
        // SaveLayout may already have written this attribute. It is reused because
        // append_attribute would add a second one of the same name, and set last so that the
        // window's present work space counts.
        pugi::xml_attribute tab = ui.attribute("TabIndex");
        if (!tab)
            tab = ui.append_attribute("TabIndex");
        tab.set_value(FWorkSpaces ? FWorkSpaces->IndexOfBox(box) : 0);
    }
}

void TfrmWindows::RepaintList() {
    FTree->Refresh();
}

void TfrmWindows::vstDblClick() {
    const TTreeNode* node = vst->FirstSelected();
    const TWindowNodeData* record = TWindowTree::Data(node);
    if (!record || !FWorkSpaces)
        return;
    const int index = FWorkSpaces->IndexOfBox(record->WorkSpace);
    if (!record->Window) {
        FWorkSpaces->SetActiveIndex(index);
        return;
    }
    // The work space is switched first, since a window raised in a hidden one would stay out of
    // sight.
    if (index != FWorkSpaces->GetActiveIndex())
        FWorkSpaces->SetActiveIndex(index);
    record->Window->show();
    record->Window->raise();
}

bool TfrmWindows::vstKeyDown(int key, Qt::KeyboardModifiers modifiers) {
    if (!(modifiers & Qt::ControlModifier) || (key != Qt::Key_Up && key != Qt::Key_Down))
        return false;
    TTreeNode* node = vst->FirstSelected();
    // The index is asked for after the move, because the node's row has changed by then.
    if (node && (key == Qt::Key_Up ? FTree->MoveUp(node) : FTree->MoveDown(node)))
        vst->scrollTo(FTree->IndexOf(node), QAbstractItemView::PositionAtCenter);
    // The key counts as handled even when nothing could move, which keeps the tree from changing
    // its selection instead.
    return true;
}

void TfrmWindows::vstDragDrop(TLensTreeView* source, TTreeNode* target, TDropPlace place) {
    if (source != vst)
        return;
    // Drop gets a closure for moving a window to another work space; SetWorkSpace keeps its place
    // in the client area.
    TTreeNode* expand = FTree->Drop(vst->SelectedNodes(), target, place,
                                    [](TFormRUI* window, QScrollArea* box) { window->SetWorkSpace(box); });
    if (expand)
        vst->expand(FTree->IndexOf(expand));
}

void TfrmWindows::LMDSpeedButton2Click() {
    TTreeNode* node = vst->FirstSelected();
    const TWindowNodeData* record = TWindowTree::Data(node);
    if (!record)
        return;
    // On a window's node only that window closes, on a work space's node the closing covers its
    // windows.
    if (record->Window)
        record->Window->close();
    else
        FTree->CloseWorkSpaceWindows(node, [](TFormRUI* window) { window->close(); });
}

bool TfrmWindows::eventFilter(QObject* watched, QEvent* event) {
    if (watched == vst && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        return vstKeyDown(key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace lens
