// Download mode: the Download window fills the host's work area while the Download tab is the
// ribbon's, and the dock layout from before comes back when it ends.
#include <QCheckBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QMainWindow>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QToolButton>

#include "FormDownload.h"
#include "ClsSaveDialog.h"
#include "FormMainTravicon.h"

namespace {
constexpr const char* DownloadFilter = "opKinara Download File(*.vkd)";
}

// The Download window is docked on the left, apart from the tab zone of the other windows, and
// this does nothing if its panel exists or there is no site.
void TfrmMainVX::CreateDownloadPanel() {
    if (!FDockSite || FindDockPanel(frmDownload))
        return;
    auto* panel = new QDockWidget(frmDownload->windowTitle(), FDockSite);
    panel->setObjectName("dockFor" + frmDownload->objectName());
    panel->setProperty("Tag", 1);
    panel->setWidget(frmDownload);
    frmDownload->show();
    FDockSite->addDockWidget(Qt::LeftDockWidgetArea, panel);
    panel->hide();
    FDocks.push_back({panel, frmDownload});
}

// Returns the chosen path, or an empty string when the dialog is cancelled, which the callers take
// as nothing to do. A FileDialog callback, when set, replaces both built-in dialogs.
std::string TfrmMainVX::ChooseDownloadFile(bool save) {
    const std::string title = Text(23).empty() ? "Download" : Text(23);
    if (FileDialog)
        return FileDialog(title, FLastProjectFolder, DownloadFilter, {}, save);
    if (save)
        return RunSaveDialog(HostWindow(), title, FLastProjectFolder, DownloadFilter, "vkd", {}, &FTexts);
    QFileDialog dialog(HostWindow(), QString::fromStdString(title),
                       QString::fromStdString(FLastProjectFolder), DownloadFilter);
    dialog.setOptions(QFileDialog::DontResolveSymlinks);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
               ? dialog.selectedFiles().front().toStdString()
               : std::string();
}

// Works as a toggle: a checked button enters download mode and an unchecked one leaves it. The
// ribbon tabs are switched even when there is no dock site to rearrange.
void TfrmMainVX::btnDownloadClick() {
    const auto tab = [this](QWidget* page, bool visible) {
        pgMainMenu->setTabVisible(pgMainMenu->indexOf(page), visible);
    };
    QDockWidget* panel = FindDockPanel(frmDownload);
    if (btnDownload->isChecked()) {
        if (panel && FDockSite) {
            frmDownload->SetHostTree(FHostTree);
            frmDownload->Manager = FManager;
            pgMainMenu->setCurrentIndex(3);
            // Taken before any panel is hidden or moved, as this is the arrangement that
            // LeaveDownloadMode puts back.
            FLayoutStream = FDockSite->saveState();
            // Download mode is not the arrangement that was loaded, so it must stop following the
            // site's size.
            FArrangeFresh = false;
            // The panel covers the work area: every other panel and the free space step aside.
            for (QDockWidget* d : FDockSite->findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
                if (d != panel && d->isVisible())
                    d->hide();
            if (QWidget* space = FDockSite->centralWidget(); space && space->isVisible()) {
                space->hide();
                // Noted only when the widget was visible, so that leaving the mode does not reveal
                // one that was hidden beforehand.
                FWorkAreaHidden = true;
            }
            panel->setFloating(false);
            FDockSite->addDockWidget(Qt::LeftDockWidgetArea, panel);
            const QList<QCheckBox*> checks = cgChecks->findChildren<QCheckBox*>();
            if (checks.size() >= 2) {
                // Both take the window's flags before either reports back.
                const QSignalBlocker first(checks[0]), second(checks[1]);
                // cgChecksChange copies both boxes into the flags. If it ran after the first box
                // alone was set, it would overwrite ProgramFlag with the second box's old state
                // before that flag is read here.
                checks[0]->setChecked(frmDownload->ParameterFlag);
                checks[1]->setChecked(frmDownload->ProgramFlag);
            }
            // An empty widget takes the place of the normal title bar, so the panel looks like
            // part of the work area and offers no bar to drag or close it by.
            if (!panel->titleBarWidget())
                panel->setTitleBarWidget(new QWidget(panel));
            panel->show();
            // Asks for the full width of the site; with the other panels and the central widget
            // hidden, nothing competes for it.
            FDockSite->resizeDocks({panel}, {FDockSite->width()}, Qt::Horizontal);
            frmDownload->FormShow();
        }
        tab(tabHome, false);
        tab(tabFunction, false);
        tab(tabView, false);
        tab(tabHelp, false);
        tab(tabDownload, true);
        pgMainMenu->setCurrentWidget(tabDownload);
        pgMainMenu->update();
        return;
    }
    LeaveDownloadMode();
}

void TfrmMainVX::LeaveDownloadMode() {
    const auto tab = [this](QWidget* page, bool visible) {
        pgMainMenu->setTabVisible(pgMainMenu->indexOf(page), visible);
    };
    frmDownload->ClearSaved();
    frmDownload->ClearMySystem();
    if (QDockWidget* panel = FindDockPanel(frmDownload)) {
        panel->hide();
        // Giving up the replacement bar brings the normal one back. The dock widget no longer owns
        // the old bar after that, so it is deleted here.
        if (QWidget* bar = panel->titleBarWidget()) {
            panel->setTitleBarWidget(nullptr);
            delete bar;
        }
    }
    // The saved state covers which panels are visible as well as where they sit, so the panels
    // hidden on entry return with it. The central widget is not part of that state and is shown
    // separately below.
    if (FDockSite && !FLayoutStream.isEmpty())
        FDockSite->restoreState(FLayoutStream);
    if (FWorkAreaHidden && FDockSite && FDockSite->centralWidget())
        FDockSite->centralWidget()->show();
    FWorkAreaHidden = false;
    tab(tabHome, true);
    tab(tabFunction, true);
    tab(tabView, true);
    tab(tabHelp, true);
    tab(tabDownload, false);
    pgMainMenu->update();
}

void TfrmMainVX::btnCloseTabDownloadClick() {
    // Changing the check state from code emits no clicked signal, so the mode is left by the
    // direct call that follows.
    btnDownload->setChecked(false);
    LeaveDownloadMode();
    pgMainMenu->setCurrentIndex(0);
}

void TfrmMainVX::LMDSpeedButton2Click() {
    frmDownload->ClearSaved();
}

void TfrmMainVX::btnDownloadOpenClick() {
    const std::string path = ChooseDownloadFile(false);
    if (!path.empty())
        frmDownload->LoadDownloadFile(path);
}

void TfrmMainVX::btnDownloadSaveClick() {
    const std::string path = ChooseDownloadFile(true);
    if (!path.empty())
        frmDownload->SaveDownloadFile(path);
}

// Relies on the same order as btnDownloadClick: the first box is the parameter flag and the second
// the program flag. With fewer than two boxes the flags keep their values.
void TfrmMainVX::cgChecksChange() {
    const QList<QCheckBox*> checks = cgChecks->findChildren<QCheckBox*>();
    if (checks.size() < 2)
        return;
    frmDownload->ParameterFlag = checks[0]->isChecked();
    frmDownload->ProgramFlag = checks[1]->isChecked();
}

void TfrmMainVX::btnDownloadDownClick() {
    frmDownload->Download();
}
