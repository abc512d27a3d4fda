/*
 * Carries out the main window's tool, help, configuration and login commands. OnToolAction
 * receives the triggered action and passes it to a handler or a companion program; the handlers
 * then start a program, load a library into a dock panel or open a dialog. A program, library or
 * manual that can't be started, loaded or opened ends in a notice naming its path. The handlers
 * keep their state in the window: the loaded tools, the configuration options, the login state and
 * the checks of the actions. Log View is finished later, in OnLogViewReady, when the log thread
 * reports back.
 */
#include "ClsMainLaunchers.h"

#include "ClsMainStartup.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <QToolButton>
#include <QUrl>

#include "ClsCommandParam.h"
#include "ClsLocals.h"
#include "ClsMainTexts.h"
#include "ClsPinzMgr.h"
#include "ClsRunControl.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "ClsUserAccounts.h"
#include "FormConfig.h"
#include "FormDAQList.h"
#include "FormLogin.h"
#include "FormMain.h"
#include "FormMsg.h"
#include "FormMySystem.h"
#include "PinzLoader.h"
#include "QVErrors.h"
#include "QVPaths.h"

namespace {

constexpr const char* LanguageMaker = "Lingmaker.exe";
constexpr const char* UnitCalculator = "Measurix.exe";
constexpr const char* Analyser = "QuorLens.exe";
constexpr const char* ScriptEditor = "Scriptorel.exe";
constexpr const char* DeviceEditor = "Tools\\MbEditor\\NodeForge.exe";
constexpr const char* ModbusEditorLibrary = "tools\\QVmbEditor.dll";
constexpr const char* ModbusEditorCaption = "ModBus Editor";
constexpr const char* TimeToolLibrary = "Tools\\QV_TimeTool.dll";
constexpr const char* MessageMenuLibrary = "Tools\\QV_MSGTool.dll";
constexpr const char* KoreanManual = "document/Manual_Korean.pdf";
constexpr const char* EnglishManual = "document/Manual_English.pdf";
constexpr const char* UserGuide = "document/USER-GUIDE.html"; // made from docs/USER-GUIDE.md
constexpr int mtLogoutQuestion = 56;
constexpr int SnapshotSaved = lrCancelled; // what the log reports for a written snapshot

bool IsFile(const std::string& path) {
    return !path.empty() && QFileInfo(QString::fromStdString(path)).isFile();
}

// The name is put through PINZ_LibraryName before the program folder is added, so the test looks
// for the library under the name that function returns and not under the constant as written.
bool LibraryPresent(const char* rel) {
    return IsFile(ProgramFile(PINZ_LibraryName(rel)));
}

} // namespace

TMainLaunchers::TMainLaunchers(TfrmMain& window) : FMain(window) {}

// Actions are told apart by pointer, first among the handlers, then among the plain programs, and
// last against the updater. The first match ends the search, and an action that matches nothing is
// ignored.
void TMainLaunchers::OnToolAction(QAction* action) {
    struct TLauncher {
        QAction* Action;
        void (TMainLaunchers::*Run)();
    };
    // The table is built on each call because it holds the window's current action pointers. A new
    // tool with its own handler needs one more row here.
    const TLauncher launchers[] = {{FMain.actLogView, &TMainLaunchers::actLogViewExecute},
                                   {FMain.actToolMbEdtior, &TMainLaunchers::actToolMbEdtiorExecute},
                                   {FMain.actTimeUtil, &TMainLaunchers::actTimeUtilExecute},
                                   {FMain.actMessageUtil, &TMainLaunchers::actMessageUtilExecute},
                                   {FMain.actHMI, &TMainLaunchers::actHMIExecute},
                                   {FMain.actHelp, &TMainLaunchers::actHelpExecute},
                                   {FMain.actAbout, &TMainLaunchers::actAboutExecute},
                                   {FMain.actLogin, &TMainLaunchers::actLoginExecute},
                                   {FMain.actConfig, &TMainLaunchers::actConfigExecute}};
    for (const TLauncher& launcher : launchers)
        if (launcher.Action == action) {
            (this->*launcher.Run)();
            return;
        }
    struct TProgram {
        QAction* Action;
        const char* Program;
    };
    // These programs get no arguments and need no handler of their own. The result can be dropped
    // because StartProgram has already told the user about a failure.
    for (const TProgram& program : {TProgram{FMain.actLang, LanguageMaker},
                                    {FMain.Action9, UnitCalculator},
                                    {FMain.Action10, Analyser}})
        if (program.Action == action) {
            StartProgram(program.Program, {});
            return;
        }
    if (action == FMain.actUpdate)
        RunAndWait(TCommandParam::UpdaterProgram, {});
}

void TMainLaunchers::btnScriptEditorClick() {
    StartProgram(ScriptEditor, {});
}

// Differs from RunAndWait just in the last argument of RunShell. Both report a failure before they
// return false, so a caller must not show a second notice.
bool TMainLaunchers::StartProgram(const std::string& program, const QStringList& arguments) {
    if (TCommandParam::RunShell(program, arguments, false))
        return true;
    ProgramMissing(program);
    return false;
}

bool TMainLaunchers::RunAndWait(const std::string& program, const QStringList& arguments) {
    if (TCommandParam::RunShell(program, arguments, true))
        return true;
    ProgramMissing(program);
    return false;
}

void TMainLaunchers::ProgramMissing(const std::string& program) {
    const std::string path = TCommandParam::ProgramPath(program);
    QV_TRACE(2, "TMainLaunchers::StartProgram", "program not started : %s", path.c_str());
    FMain.MessageLine("Program missing, not executable or not started : " + path);
    // A failed start has two causes for the user: the file is absent, or it is there but did not
    // run. Testing the path after the failure picks the text that fits.
    if (!IsFile(path))
        ShowNotice(FMain.MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
                   path);
    else
        ShowNotice(FMain.MainText(mtNotStarted, "The program could not be started:"), path);
}

// Both parts are escaped because the message box is given HTML. A path such as "R&D<1>" would
// otherwise be read as markup and shown wrongly. The caller therefore passes plain text, never
// tags.
void TMainLaunchers::ShowNotice(const std::string& text, const std::string& what) {
    const QString escaped = QString::fromStdString(what).toHtmlEscaped();
    ShowMsgBox("<p>" + QString::fromStdString(text).toHtmlEscaped().toStdString() + "</p><p><b>" +
                   escaped.toStdString() + "</b></p>",
               FMain.MainText(mtOk, "OK"));
}

// With no log running, this opens the last saved file at once. With a log running, it asks the log
// thread for a snapshot and returns; the analyser is then started from OnLogViewReady.
void TMainLaunchers::actLogViewExecute() {
    if (!FMain.frmDAQList)
        return;
    if (!FMain.commands->Checked(hcLog)) {
        // No log runs: the last log this session saved, or why there is none.
        const std::string last = FMain.frmDAQList->Logger().LastSavedFile;
        // The name outlives the file: a log saved earlier in the session may have been moved or
        // deleted since, and then the explanation is shown instead.
        if (!last.empty() && IsFile(last)) {
            FMain.MessageLine("Log View : " + last);
            StartProgram(Analyser, {QString::fromStdString(last)});
        } else {
            ShowMsgBox("<p>" +
                           QString::fromStdString(FMain.MainText(
                                                      mtNoLogSaved, "No log has been saved since the program started: "
                                                                    "Log starts one, Log again saves it, and Log View "
                                                                    "then opens it (while a log runs, what it holds so far)."))
                               .toHtmlEscaped()
                               .toStdString() +
                           "</p>",
                       FMain.MainText(mtOk, "OK"));
        }
        return;
    }
    // Qt stacks override cursors, so this call needs exactly one restore, which OnLogViewReady
    // makes. A new early return between the two would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FMain.frmDAQList->StartLogThread(lmView, "",
                                     MakeClosure<TLogStateEvent, &TMainLaunchers::OnLogViewReady>(this));
}

void TMainLaunchers::OnLogViewReady(int, int status) {
    // A snapshot that could not be written has been reported by the log; there is nothing to open.
    if (status == SnapshotSaved && FMain.frmDAQList)
        StartProgram(Analyser, {QString::fromStdString(FMain.frmDAQList->Logger().CurrentFileName)});
    // Runs for every status, also when the snapshot failed, because the cursor was set before the
    // outcome was known.
    QApplication::restoreOverrideCursor();
}

// Builds the editor on the first successful call and afterwards just docks the existing panel
// again. Library check, panel, connection and registration follow in that order, so a missing
// library leaves no empty panel behind.
void TMainLaunchers::actToolMbEdtiorExecute() {
    if (FMain.modbusEditor) {
        FMain.DockPluginWindow(FMain.modbusEditor->ToolPanel, 1);
        return;
    }
    auto tool = std::make_unique<TToolBase>();
    tool->SetFileName(ModbusEditorLibrary);
    if (!tool->FileExists) {
        FMain.MessageLine("Modbus editor library missing : " + tool->LibraryPath);
        ShowNotice(FMain.MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
                   tool->LibraryPath);
        return;
    }
    QDockWidget* panel = FMain.CreateToolPanel(ModbusEditorCaption, 0, 1, 0);
    // The panel can also be hidden without the action, for example with its own close button. The
    // action and the ribbon button are then released here, so they don't go on showing the editor
    // as open.
    connect(panel->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
        if (!shown) {
            FMain.actToolMbEdtior->setChecked(false);
            FMain.btnModBusEditor->setDown(false);
        }
    });
    // The tool gets its panel, the run mode and the texts before Connect is called. The run mode
    // is passed by address, so the tool refers to the window's own variable and not to a copy.
    tool->ToolPanel = panel;
    tool->RunMode = &FMain.runMode;
    tool->Locals = FMain.locals.get();
    if (!tool->Connect()) {
        // The panel was made for this attempt and goes with it. modbusEditor is still null at this
        // point, so the next click starts again from the beginning.
        delete panel;
        FMain.MessageLine("Modbus editor library not loaded : " + tool->LibraryPath);
        ShowNotice(FMain.MainText(mtNotStarted, "The program could not be started:"), tool->LibraryPath);
        return;
    }
    // The raw pointer must be taken before the move, which empties tool. From then on toolList
    // owns the object and modbusEditor merely refers to it, so removing the entry from the list
    // would leave modbusEditor dangling.
    FMain.modbusEditor = tool.get();
    FMain.toolList.push_back(std::move(tool));
    panel->show();
    panel->raise();
}

// Shared by the time and message tools. It acts on the check as the click left it: unchecked hides
// the tool, checked shows it.
void TMainLaunchers::ToggleTool(TToolBase& tool, QAction* action) {
    // The click has turned the check already.
    if (!action->isChecked()) {
        tool.HideTool();
        action->setChecked(false);
        return;
    }
    tool.CheckAction = action; // hiding forgot it
    if (!tool.ShowTool(nullptr)) {
        // Without this the action would stay checked although nothing is shown, and the next click
        // would try to hide the tool instead of showing it again.
        action->setChecked(false);
        FMain.MessageLine("Tool library missing or not loaded : " + tool.LibraryPath);
        ShowNotice(
            IsFile(tool.LibraryPath)
                ? FMain.MainText(mtNotStarted, "The program could not be started:")
                : FMain.MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
            tool.LibraryPath);
    }
}

void TMainLaunchers::actTimeUtilExecute() {
    ToggleTool(*FMain.timeTool, FMain.actTimeUtil);
}

void TMainLaunchers::actMessageUtilExecute() {
    // The state the action had before the click turned it.
    QV_TRACE(0, "TMainLaunchers::actMessageUtilExecute", " actMessageUtilExecute Checked : %d",
             FMain.actMessageUtil->isChecked() ? 0 : 1);
    ToggleTool(*FMain.messageTool, FMain.actMessageUtil);
}

void TMainLaunchers::actHMIExecute() {
    FMain.FStartup->ShowToolScreen(FMain.actHMI->isChecked()); // the click has turned the check already
}

void TMainLaunchers::ForgetHMILink() {
    if (FMain.frmMySystem)
        FMain.frmMySystem->HMILink = {};
}

// Can be called repeatedly: the replacement entry is made once, while the visibility of the three
// entries is tested against the disk on each call.
void TMainLaunchers::SetToolMenuItems() {
    // Entry 1 stands for the device editor program; the ribbon button keeps the action itself (a
    // hidden action would be a disabled one).
    if (!FMain.miToolMbEdtior) {
        FMain.miToolMbEdtior =
            new QAction(FMain.actToolMbEdtior->icon(), FMain.actToolMbEdtior->text(), FMain.miTools);
        FMain.miToolMbEdtior->setObjectName("miToolMbEdtior");
        // Copies text, icon and tool tip whenever the original action changes, so a new language
        // reaches the menu entry as well. Visibility is left out on purpose, being the one thing
        // that must differ between the two.
        const auto mirror = [this] {
            FMain.miToolMbEdtior->setText(FMain.actToolMbEdtior->text());
            FMain.miToolMbEdtior->setIcon(FMain.actToolMbEdtior->icon());
            FMain.miToolMbEdtior->setToolTip(FMain.actToolMbEdtior->toolTip());
        };
        connect(FMain.actToolMbEdtior, &QAction::changed, FMain.miToolMbEdtior, mirror);
        connect(FMain.miToolMbEdtior, &QAction::triggered, FMain.actToolMbEdtior, &QAction::trigger);
        // Insert first, then remove: the original marks the position. Once it was removed, Qt
        // would no longer find it in the menu and would append the new entry at the end.
        FMain.miTools->insertAction(FMain.actToolMbEdtior, FMain.miToolMbEdtior);
        FMain.miTools->removeAction(FMain.actToolMbEdtior);
    }
    FMain.miToolMbEdtior->setVisible(IsFile(TCommandParam::ProgramPath(DeviceEditor)));
    FMain.actTimeUtil->setVisible(LibraryPresent(TimeToolLibrary));
    FMain.actMessageUtil->setVisible(LibraryPresent(MessageMenuLibrary));
}

void TMainLaunchers::actHelpExecute() {
    // The manual of the language when it is there, else the user guide of the program folder.
    const bool korean = FMain.locals && FMain.locals->Language() == "Korean";
    std::string manual = ProgramFile(korean ? KoreanManual : EnglishManual);
    if (!IsFile(manual))
        manual = ProgramFile(UserGuide);
    if (!IsFile(manual)) {
        ShowNotice(FMain.MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
                   manual);
        return;
    }
    bool opened = false;
    try {
        // An exception leaves opened false, so it leads to the same notice as a plain refusal by
        // the desktop, with the cause written to the trace.
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual)));
    } catch (...) {
        QV_TRACE(2, "TMainLaunchers::actHelpExecute", "manual not opened : %s",
                 CurrentExceptionText().c_str());
    }
    if (!opened)
        ShowNotice(FMain.MainText(mtNoViewer, "No program of this desktop opens the file:"), manual);
}

void TMainLaunchers::actAboutExecute() {
    // Show is a callable that may be unset; the command then does nothing.
    if (!FMain.FSplash.Show)
        return;
    if (FMain.runControl->DefinitionLoaded()) {
        // DefinitionLoaded guards this access, so it must stay inside the branch. A loaded
        // definition supplies its logo and goes with the window's version text; otherwise the
        // built-in version text is shown with no logo.
        const TXprMgr& definition = *FMain.frmMySystem->PinzMgr().XprMgr;
        FMain.FSplash.Show(qApp, 0, FMain.versionText.c_str(), FMain.buildText.c_str(), definition.Logo.get(),
                           0xFFFFFF, 0);
        return;
    }
    FMain.FSplash.Show(qApp, 0, TfrmMain::VersionText, FMain.buildText.c_str(), nullptr, 0xFFFFFF, 0);
}

void TMainLaunchers::actConfigExecute() {
    // The options are created at the first opening, from the stored setting, and kept by the
    // window. Later openings hand the same object to the dialog, so it must not be created anew
    // each time.
    if (!FMain.configOptions)
        FMain.configOptions =
            std::make_shared<TConfigOptions>(TConfigOptions{TfrmConfig::StoredProjectOpen()});
    TfrmConfig dialog(&FMain);
    if (FMain.locals)
        dialog.SetLocals(FMain.locals->Texts(lsMain));
    dialog.SetOptions(FMain.configOptions.get());
    dialog.exec();
}

// Reads the account file and offers the login only when at least one usable account is in it. Each
// skipped account gives one message line, the file name followed by the problem.
void TMainLaunchers::SetLoginAction() {
    const TUserAccounts accounts(TUserAccounts::FilePath());
    for (const std::string& problem : accounts.Problems()) {
        std::string line = TUserAccounts::FileName;
        line += ": account skipped, ";
        FMain.MessageLine(line + problem);
    }
    FMain.actLogin->setEnabled(!accounts.Empty());
    FMain.actLogin->setVisible(!accounts.Empty());
}

// loginState is 0 when logged out, 1 when logged in and 2 while a dialog or question is open. Each
// path that sets 2 must set 0 or 1 before it returns, or the command would be ignored from then
// on.
void TMainLaunchers::actLoginExecute() {
    const auto caption = [this](int entry, bool loggedIn) {
        const QString text = QString::fromStdString(FMain.MainText(entry));
        FMain.actLogin->setText("   " + text);
        FMain.actLogin->setToolTip(text);
        FMain.actLogin->setStatusTip(text);
        FMain.actSetUser->setEnabled(loggedIn);
    };
    if (FMain.loginState == 2)
        return; // the dialog or the question is open
    if (FMain.loginState == 1) {
        // Set before the question because a modal box runs its own event loop, in which the action
        // could be triggered a second time.
        FMain.loginState = 2;
        if (MsgBoxOkCancel(FMain.MainText(mtLogoutQuestion), FMain.MainText(mtOk), FMain.MainText(mtNo), 0,
                           0)) {
            FMain.loginState = 0;
            caption(mtLogin, false);
            FMain.MessageLine("Logout");
        } else {
            // The logout was declined: captions and actSetUser were not touched yet, so putting
            // the state back is enough.
            FMain.loginState = 1;
        }
        return;
    }
    FMain.loginState = 2;
    TfrmLogin dialog(&FMain);
    dialog.SetTexts(FMain.locals.get());
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QString id = dialog.UserId();
    QString password = dialog.TakePassword();
    std::string role;
    // A cancelled dialog stops at ok, and the account file isn't read. Otherwise the file is read
    // afresh for each attempt, so accounts changed while the program runs count at the next login.
    const bool match = ok && TUserAccounts(TUserAccounts::FilePath()).Verify(id, password, &role);
    password.fill(QChar(0)); // when it was not checked
    password.clear();
    if (match) {
        FMain.loginState = 1;
        caption(mtLogout, true);
        FMain.MessageLine("Login : " + id.toStdString() + " (" + role + ")");
    } else {
        // No caption call is needed, since the action still carries its logged-out text. The
        // message tells a wrong entry from a cancelled dialog.
        FMain.loginState = 0;
        FMain.MessageLine(ok ? "Login failed : " + id.toStdString() : std::string("Login cancelled"));
    }
}
