// The arrangements of the dock site: Standard, Runtime and the project's own, the user layouts of
// daqlayout.xml, the work-space commands of the header menu, the panels of tools and plug-ins, the
// scroll ranges behind the view windows, the dual-monitor toggle and the ribbon.
#include <QAction>
#include <QBuffer>
#include <QComboBox>
#include <QCursor>
#include <QDialog>
#include <QDockWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTabWidget>
#include <algorithm>

#include "ClsDockState.h"
#include "ClsLayoutFiles.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsRunUI.h"
#include "ClsTrace.h"
#include "ClsWorkSpaceManager.h"
#include "FormDelLayoutList.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormProject.h"
#include "FormSaveLayoutList.h"
#include "FormSetName.h"
#include "QVProject.h"
#include "QVQString.h"
#include "QVViewContract.h"

namespace {
constexpr int RibbonHeight = 120;
constexpr int RibbonCollapsed = 25;
// The texts of the work-space name dialog in the ProjectList section.
constexpr int ProjectListOk = 10;
constexpr int ProjectListCancel = 11;
constexpr int ProjectListName = 12;

// The entry of a language section, or the fallback when the section lacks it.
std::string SectionText(const TClsLocals* locals, TLocalSection section, int entry, const char* fallback) {
    if (locals && entry < locals->Texts(section).count && !locals->Text(section, entry).empty())
        return locals->Text(section, entry);
    return fallback;
}

// Caption, OK and Cancel of a layout dialog from the Main texts.
void SetLayoutDialogTexts(QDialog& dialog, QPushButton* ok, QPushButton* cancel, const TClsLocals* locals,
                          int caption, const char* fallback) {
    dialog.setWindowTitle(QString::fromStdString(SectionText(locals, lsMain, caption, fallback)));
    ok->setText(QString::fromStdString(SectionText(locals, lsMain, mtOk, "OK")));
    cancel->setText(QString::fromStdString(SectionText(locals, lsMain, mtNo, "Cancel")));
}

QAction* MenuAction(const QMenu* menu, const char* name) {
    for (QAction* a : menu->actions())
        if (a->objectName() == QLatin1String(name))
            return a;
    return nullptr;
}

QScrollArea* ScrollBoxOf(QWidget* window) {
    for (QWidget* w = window ? window->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* box = qobject_cast<QScrollArea*>(w))
            return box;
    return nullptr;
}
} // namespace

void TfrmMain::ConnectLayoutCommands() {
    monitorList = CurrentMonitors;
    // The free space of the dock site: it takes the width the side zones leave and no height, so
    // the side zones keep their widths and the work space above it its height.
    auto* freeSpace = new QWidget(LMDDockSite1);
    freeSpace->setObjectName("pnlFreeSpace");
    freeSpace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    freeSpace->setFixedHeight(0);
    LMDDockSite1->setCentralWidget(freeSpace);
    FPanels[pDAQSpace]->setProperty(TagProperty, 1);
    // Choosing a built-in arrangement leaves no user layout selected.
    for (QAction* a : {Action12, Action14})
        connect(a, &QAction::triggered, this, [this] {
            const QSignalBlocker quiet(cbbLayout);
            cbbLayout->setCurrentIndex(-1);
        });
    connect(actLayout, &QAction::triggered, this, [this] {
        if (menuLayout)
            menuLayout->popup(QCursor::pos());
    });
    connect(miSave, &QAction::triggered, this, &TfrmMain::miSaveClick);
    connect(miDel, &QAction::triggered, this, &TfrmMain::miDelClick);
    connect(cbbLayout, &QComboBox::currentIndexChanged, this, [this] { ApplyUserLayout(); });

    // The header menu of the DAQ work space; the added work spaces get it from the manager.
    QDockWidget* space = FPanels[pDAQSpace];
    space->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(space, &QWidget::customContextMenuRequested, this, [this, space](const QPoint& at) {
        if (space->widget() && at.y() >= space->widget()->y())
            return; // only the header
        pnlDAQSpaceHeaderPopup(space);
        pm1->popup(space->mapToGlobal(at));
    });
    workSpaces->OnHeaderPopup = [this](QDockWidget* panel) { pnlDAQSpaceHeaderPopup(panel); };
    connect(MenuAction(pm1, "AddWorkSpace1"), &QAction::triggered, this, &TfrmMain::AddWorkSpace1Click);
    connect(MenuAction(pm1, "DelWorkSpace1"), &QAction::triggered, this, &TfrmMain::DelWorkSpace1Click);
    connect(MenuAction(pm1, "ReName1"), &QAction::triggered, this, &TfrmMain::ReName1Click);
    connect(LMDDockSite1, &QMainWindow::tabifiedDockWidgetActivated, this, [this] { LMDDockSite1Change(); });

    connect(actStepAlign, &QAction::triggered, this, [this] {
        if (frmProject)
            frmProject->AlignStep();
    });
    connect(actHorizAlign, &QAction::triggered, this, [this] {
        if (frmProject)
            frmProject->AlignHorizontal();
    });
    connect(actVertAlign, &QAction::triggered, this, [this] {
        if (frmProject)
            frmProject->AlignVertical();
    });
    connect(actDualMonitor, &QAction::triggered, this, &TfrmMain::actDualMonitorExecute);
    connect(LMDButton1, &QPushButton::clicked, this, &TfrmMain::LMDButton1Click);
}

// ---- built-in arrangements

void TfrmMain::ApplyBuiltInLayout(int choice) {
    if (choice == 0) {
        Action12->setChecked(true);
        ShowLayoutCaption();
        ArrangeDesignedLayout();
    } else if (choice == 1) {
        Action14->setChecked(true);
        ShowLayoutCaption();
        for (QDockWidget* panel :
             LMDDockSite1->findChildren<QDockWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (panel->property(TagProperty).toInt() != 1)
                panel->hide();
    } else if (frmProject) {
        QBuffer& stream = frmProject->LayoutStream();
        stream.seek(0);
        std::string why;
        if (!stream.data().isEmpty() &&
            (!TDockState::Readable(stream.data(), &why) || !LMDDockSite1->restoreState(stream.data())))
            QV_TRACE(2, "TfrmMain::ApplyBuiltInLayout", "project layout not applied : %d bytes %s",
                     static_cast<int>(stream.data().size()), why.c_str());
    }
}

void TfrmMain::ShowLayoutCaption() {
    if (!MainText(mtLayout).empty())
        actLayout->setText(Q("   " + MainText(mtLayout) + " - " +
                             MainText(Action14->isChecked() ? mtLayoutRuntime : mtLayoutStandard)));
}

void TfrmMain::StoreProjectLayout() {
    const TProjectInfo* info = frmProject ? frmProject->GetProjectInfo() : nullptr;
    if (!info || info->Layout != 2)
        return;
    QBuffer& stream = frmProject->LayoutStream();
    stream.buffer().clear();
    stream.seek(0);
    stream.write(LMDDockSite1->saveState());
    stream.seek(0);
}

// ---- user layouts

void TfrmMain::ShowLayoutFileError(const std::string& error) {
    QV_TRACE(2, "TfrmMain", "layout file error : %s", error.c_str());
    MessageLine("layout file not read : " + error, 4);
    ShowMsgBox(Q("layout file not read : " + error).toHtmlEscaped().toStdString(),
               MainText(mtOk).empty() ? "OK" : MainText(mtOk));
}

void TfrmMain::miSaveClick() {
    TfrmSaveLayoutList dialog(this);
    SetLayoutDialogTexts(dialog, dialog.btnOk, dialog.btnCancel, locals.get(), 91, "Save Layout");
    for (int i = 0; i < cbbLayout->count(); ++i)
        dialog.cbbLayoutList->addItem(cbbLayout->itemText(i));
    dialog.cbbLayoutList->setCurrentIndex(-1);
    dialog.cbbLayoutList->setEditText(QString());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The entered text names the layout; one picked from the list is that list entry.
    const QString name = dialog.cbbLayoutList->currentText();
    TLayoutSite site;
    site.ActiveIndex = workSpaces->GetActiveIndex();
    site.ActiveName = workSpaces->GetActiveName();
    for (int i = 0; i < workSpaces->GetCount(); ++i)
        site.Names.push_back(workSpaces->GetName(i));
    std::string error;
    if (!TLayoutFile::SaveLayout(layoutFile, name.toStdString(), LMDDockSite1->saveState(), site, &error)) {
        ShowLayoutFileError(error);
        return;
    }
    const QSignalBlocker quiet(cbbLayout);
    int index = cbbLayout->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index < 0) {
        cbbLayout->addItem(name);
        index = cbbLayout->count() - 1;
    }
    cbbLayout->setCurrentIndex(index);
}

void TfrmMain::miDelClick() {
    TfrmDelLayoutList dialog(this);
    SetLayoutDialogTexts(dialog, dialog.btnOk, dialog.btnCancel, locals.get(), 92, "Delete Layout");
    for (int i = 0; i < cbbLayout->count(); ++i)
        dialog.lstLayout->addItem(cbbLayout->itemText(i));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // By name: the file may have changed since the list was read.
    const std::vector<std::string> names = dialog.SelectedNames();
    if (names.empty())
        return;
    std::string error;
    if (!TLayoutFile::DeleteLayouts(layoutFile, names, &error)) {
        ShowLayoutFileError(error);
        return;
    }
    const QSignalBlocker quiet(cbbLayout);
    for (int i = cbbLayout->count() - 1; i >= 0; --i)
        if (std::find(names.begin(), names.end(), cbbLayout->itemText(i).toStdString()) != names.end())
            cbbLayout->removeItem(i);
}

void TfrmMain::ApplyUserLayout() {
    if (cbbLayout->currentIndex() < 0)
        return;
    QByteArray arrangement;
    std::string error;
    if (!TLayoutFile::ReadLayout(layoutFile, cbbLayout->currentText().toStdString(), arrangement, &error)) {
        if (!error.empty())
            MessageLine("layout file not read : " + error, 4);
        return;
    }
    if (!TDockState::Readable(arrangement, &error) || !LMDDockSite1->restoreState(arrangement))
        QV_TRACE(2, "TfrmMain::ApplyUserLayout", "layout not applied : %s %s",
                 cbbLayout->currentText().toStdString().c_str(), error.c_str());
}

// ---- work spaces

void TfrmMain::pnlDAQSpaceHeaderPopup(QDockWidget* panel) {
    FHeaderPanel = panel;
    const int index = workSpaces->IndexOfPanel(panel);
    workSpaces->SetActiveIndex(index);
    if (QAction* del = MenuAction(pm1, "DelWorkSpace1"))
        del->setEnabled(panel != FPanels[pDAQSpace] && index != 0);
}

bool TfrmMain::AskWorkSpaceName(const std::string& proposed, std::string& name) {
    TfrmSetName dialog(this);
    dialog.setWindowTitle(Q(SectionText(locals.get(), lsMain, mtWorkSpace, "WorkSpace")));
    dialog.btnOk->setText(Q(SectionText(locals.get(), lsProjectList, ProjectListOk, "OK")));
    dialog.btnCancel->setText(Q(SectionText(locals.get(), lsProjectList, ProjectListCancel, "Cancel")));
    dialog.lblName->setText(Q(SectionText(locals.get(), lsProjectList, ProjectListName, "Name")));
    dialog.edtName->setText(Q(proposed));
    dialog.edtName->selectAll();
    if (dialog.exec() != QDialog::Accepted)
        return false;
    name = dialog.edtName->text().toStdString();
    return true;
}

void TfrmMain::AddWorkSpace1Click() {
    std::string name;
    if (!AskWorkSpaceName(SectionText(locals.get(), lsMain, mtWorkSpace, "WorkSpace"), name))
        return;
    QScrollArea* box = workSpaces->AddWorkSpace(name, true);
    if (runUI)
        runUI->RuiBox = box;
    if (frmProject)
        frmProject->AddWorkSpaceNode(box, name);
    OnProjectChanged(this);
}

void TfrmMain::DelWorkSpace1Click() {
    if (frmProject && workSpaces->GetActiveIndex() != 0)
        frmProject->DelWorkSpace(workSpaces->GetActiveBox());
}

void TfrmMain::ReName1Click() {
    std::string name;
    if (!AskWorkSpaceName(workSpaces->GetActiveName(), name))
        return;
    if (frmProject)
        frmProject->RenameWorkSpace(name);
    OnProjectChanged(this);
}

void TfrmMain::LMDDockSite1Change() {
    if (!workSpaces)
        return;
    const int before = workSpaces->GetActiveIndex();
    QScrollArea* box = workSpaces->FindShowingWorkSpace();
    if (!box)
        return;
    if (frmProject)
        frmProject->SetCurrentBox(box);
    if (runUI)
        runUI->RuiBox = box;
    // The project keeps the active work space; showing the same one again changes nothing.
    if (workSpaces->GetActiveIndex() != before)
        OnProjectChanged(this);
}

// ---- view windows, tool panels and plug-in windows

void TfrmMain::OnViewWindowMoved(QWidget* window) {
    QScrollArea* box = ScrollBoxOf(window);
    QWidget* surface = window ? window->parentWidget() : nullptr;
    if (!box || !surface || !frmProject)
        return;
    // A window off the top or wholly off the left edge comes back to where it can be grabbed.
    if (window->y() < 0)
        window->move(window->x(), 0);
    if (window->x() <= -window->width())
        window->move(1 - window->width(), window->y());
    // The range reaches the furthest window of this work space; the view stays where it was.
    const int tag = 1 + workSpaces->IndexOfBox(box);
    surface->setProperty(TagProperty, tag);
    int right = 0;
    int bottom = 0;
    frmProject->GetRuiExtent(tag, right, bottom);
    const int across = box->horizontalScrollBar()->value();
    const int down = box->verticalScrollBar()->value();
    surface->setMinimumSize(right, bottom);
    surface->resize(surface->size().expandedTo(QSize(right, bottom)));
    box->horizontalScrollBar()->setValue(across);
    box->verticalScrollBar()->setValue(down);
    OnProjectChanged(this);
}

QDockWidget* TfrmMain::CreateToolPanel(const std::string& caption, int, int dock, int imageIndex) {
    auto* panel = new QDockWidget(Q(caption), LMDDockSite1);
    panel->setObjectName(QString("pnlTool_") + Q(caption).simplified().replace(' ', '_'));
    panel->setProperty(TagProperty, 1);
    panel->setWindowIcon(Image(imageIndex));
    if (dock)
        LMDDockSite1->tabifyDockWidget(FPanels[pDAQSpace], panel); // the tab goes last
    else
        LMDDockSite1->addDockWidget(Qt::TopDockWidgetArea, panel);
    QAction* entry = new QAction("   " + Q(caption), miWindow);
    entry->setProperty(PanelProperty, QVariant::fromValue<QObject*>(panel));
    miWindow->insertAction(miDAQSpace, entry);
    connect(panel, &QObject::destroyed, entry, &QObject::deleteLater);
    OnProjectChanged(this);
    return panel;
}

void TfrmMain::DockPluginWindow(QWidget* control, int show) {
    auto* panel = qobject_cast<QDockWidget*>(control);
    if (!panel)
        return;
    if (!panel->isFloating() && LMDDockSite1->dockWidgetArea(panel) == Qt::NoDockWidgetArea)
        LMDDockSite1->tabifyDockWidget(FPanels[pDAQSpace], panel);
    if (show) {
        panel->show();
        panel->raise();
    }
}

// ---- window

void TfrmMain::actDualMonitorExecute() {
    if (dualMonitor) {
        setGeometry(normalBounds);
    } else {
        normalBounds = geometry();
        const std::vector<TMonitorArea> monitors = monitorList ? monitorList() : std::vector<TMonitorArea>{};
        if (monitors.size() == 2) {
            const int count = static_cast<int>(monitors.size());
            int width = 0;
            for (int i = 0; i < count; ++i) {
                const int left = monitors[i].Bounds.left();
                if (i == 0)
                    QV_TRACE(0, "TfrmMain::actDualMonitorExecute", "primary monitor : %d/%d, left=%d", i,
                             count, left);
                else
                    QV_TRACE(0, "TfrmMain::actDualMonitorExecute", "monitor : %d/%d, left=%d", i, count,
                             left);
                width += monitors[i].Bounds.width();
            }
            // The primary monitor comes first; the span starts at the other one when it lies left of it.
            const int left = std::min(monitors[0].Bounds.left(), monitors[1].Bounds.left());
            const int top = std::min(monitors[0].Bounds.top(), monitors[1].Bounds.top());
            setGeometry(left, top, width, normalBounds.height());
        }
    }
    dualMonitor = !dualMonitor;
}

void TfrmMain::LMDButton1Click() {
    pgMainMenu->setFixedHeight(pgMainMenu->height() > RibbonCollapsed ? RibbonCollapsed : RibbonHeight);
    if (frmProject)
        frmProject->RepaintRuiPanels();
}
