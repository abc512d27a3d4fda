// The launchers of the Tools and Help tabs: the outside programs of the program folder, the tool
// libraries that dock into the window (Modbus editor, time, message and HMI tools), the manual, the
// about box, the options dialog and the login action. Outside programs start from the program
// folder only, with an argument list and never through a shell.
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

bool LibraryPresent(const char* rel) {
    return IsFile(ProgramFile(PINZ_LibraryName(rel)));
}

} // namespace

// ---- dispatch of the launcher actions

void TfrmMain::OnToolAction(QAction* action) {
    struct TLauncher {
        QAction* Action;
        void (TfrmMain::*Run)();
    };
    const TLauncher launchers[] = {
        {actLogView, &TfrmMain::actLogViewExecute},   {actToolMbEdtior, &TfrmMain::actToolMbEdtiorExecute},
        {actTimeUtil, &TfrmMain::actTimeUtilExecute}, {actMessageUtil, &TfrmMain::actMessageUtilExecute},
        {actHMI, &TfrmMain::actHMIExecute},           {actHelp, &TfrmMain::actHelpExecute},
        {actAbout, &TfrmMain::actAboutExecute},       {actLogin, &TfrmMain::actLoginExecute},
        {actConfig, &TfrmMain::actConfigExecute}};
    for (const TLauncher& launcher : launchers)
        if (launcher.Action == action) {
            (this->*launcher.Run)();
            return;
        }
    struct TProgram {
        QAction* Action;
        const char* Program;
    };
    for (const TProgram& program :
         {TProgram{actLang, LanguageMaker}, {Action9, UnitCalculator}, {Action10, Analyser}})
        if (program.Action == action) {
            StartProgram(program.Program, {});
            return;
        }
    if (action == actUpdate)
        RunAndWait(TCommandParam::UpdaterProgram, {});
}

void TfrmMain::btnScriptEditorClick() {
    StartProgram(ScriptEditor, {});
}

// ---- outside programs

bool TfrmMain::StartProgram(const std::string& program, const QStringList& arguments) {
    if (TCommandParam::RunShell(program, arguments, false))
        return true;
    ProgramMissing(program);
    return false;
}

bool TfrmMain::RunAndWait(const std::string& program, const QStringList& arguments) {
    if (TCommandParam::RunShell(program, arguments, true))
        return true;
    ProgramMissing(program);
    return false;
}

void TfrmMain::ProgramMissing(const std::string& program) {
    const std::string path = TCommandParam::ProgramPath(program);
    QV_TRACE(2, "TfrmMain::StartProgram", "program not started : %s", path.c_str());
    MessageLine("Program missing, not executable or not started : " + path);
    if (!IsFile(path))
        ShowNotice(MainText(mtMissingFile, "This command needs a file that is not on this machine:"), path);
    else
        ShowNotice(MainText(mtNotStarted, "The program could not be started:"), path);
}

void TfrmMain::ShowNotice(const std::string& text, const std::string& what) {
    const QString escaped = QString::fromStdString(what).toHtmlEscaped();
    ShowMsgBox("<p>" + QString::fromStdString(text).toHtmlEscaped().toStdString() + "</p><p><b>" +
                   escaped.toStdString() + "</b></p>",
               MainText(mtOk, "OK"));
}

void TfrmMain::actLogViewExecute() {
    if (!frmDAQList)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    frmDAQList->StartLogThread(lmView, "", MakeClosure<TLogStateEvent, &TfrmMain::OnLogViewReady>(this));
}

void TfrmMain::OnLogViewReady(int, int status) {
    // A snapshot that could not be written has been reported by the log; there is nothing to open.
    if (status == SnapshotSaved && frmDAQList)
        StartProgram(Analyser, {QString::fromStdString(frmDAQList->Logger().CurrentFileName)});
    QApplication::restoreOverrideCursor();
}

// ---- tool libraries

void TfrmMain::actToolMbEdtiorExecute() {
    if (modbusEditor) {
        DockPluginWindow(modbusEditor->ToolPanel, 1);
        return;
    }
    auto tool = std::make_unique<TToolBase>();
    tool->SetFileName(ModbusEditorLibrary);
    if (!tool->FileExists) {
        MessageLine("Modbus editor library missing : " + tool->LibraryPath);
        ShowNotice(MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
                   tool->LibraryPath);
        return;
    }
    QDockWidget* panel = CreateToolPanel(ModbusEditorCaption, 0, 1, 0);
    connect(panel->toggleViewAction(), &QAction::toggled, this, [this](bool shown) {
        if (!shown) {
            actToolMbEdtior->setChecked(false);
            btnModBusEditor->setDown(false);
        }
    });
    tool->ToolPanel = panel;
    tool->RunMode = &runMode;
    tool->Locals = locals.get();
    if (!tool->Connect()) {
        delete panel;
        MessageLine("Modbus editor library not loaded : " + tool->LibraryPath);
        ShowNotice(MainText(mtNotStarted, "The program could not be started:"), tool->LibraryPath);
        return;
    }
    modbusEditor = tool.get();
    toolList.push_back(std::move(tool));
    panel->show();
    panel->raise();
}

void TfrmMain::ToggleTool(TToolBase& tool, QAction* action) {
    // The click has turned the check already.
    if (!action->isChecked()) {
        tool.HideTool();
        action->setChecked(false);
        return;
    }
    tool.CheckAction = action; // hiding forgot it
    if (!tool.ShowTool(nullptr)) {
        action->setChecked(false);
        MessageLine("Tool library missing or not loaded : " + tool.LibraryPath);
        ShowNotice(IsFile(tool.LibraryPath)
                       ? MainText(mtNotStarted, "The program could not be started:")
                       : MainText(mtMissingFile, "This command needs a file that is not on this machine:"),
                   tool.LibraryPath);
    }
}

void TfrmMain::actTimeUtilExecute() {
    ToggleTool(*timeTool, actTimeUtil);
}

void TfrmMain::actMessageUtilExecute() {
    // The state the action had before the click turned it.
    QV_TRACE(0, "TfrmMain::actMessageUtilExecute", " actMessageUtilExecute Checked : %d",
             actMessageUtil->isChecked() ? 0 : 1);
    ToggleTool(*messageTool, actMessageUtil);
}

void TfrmMain::actHMIExecute() {
    ShowToolScreen(actHMI->isChecked()); // the click has turned the check already
}

void TfrmMain::ForgetHMILink() {
    if (frmMySystem)
        frmMySystem->HMILink = {};
}

void TfrmMain::SetToolMenuItems() {
    // Entry 1 stands for the device editor program; the ribbon button keeps the action itself (a
    // hidden action would be a disabled one).
    if (!miToolMbEdtior) {
        miToolMbEdtior = new QAction(actToolMbEdtior->icon(), actToolMbEdtior->text(), miTools);
        miToolMbEdtior->setObjectName("miToolMbEdtior");
        const auto mirror = [this] {
            miToolMbEdtior->setText(actToolMbEdtior->text());
            miToolMbEdtior->setIcon(actToolMbEdtior->icon());
            miToolMbEdtior->setToolTip(actToolMbEdtior->toolTip());
        };
        connect(actToolMbEdtior, &QAction::changed, miToolMbEdtior, mirror);
        connect(miToolMbEdtior, &QAction::triggered, actToolMbEdtior, &QAction::trigger);
        miTools->insertAction(actToolMbEdtior, miToolMbEdtior);
        miTools->removeAction(actToolMbEdtior);
    }
    miToolMbEdtior->setVisible(IsFile(TCommandParam::ProgramPath(DeviceEditor)));
    actTimeUtil->setVisible(LibraryPresent(TimeToolLibrary));
    actMessageUtil->setVisible(LibraryPresent(MessageMenuLibrary));
}

// ---- help, about, options

void TfrmMain::actHelpExecute() {
    // The manual of the language when it is there, else the user guide of the program folder.
    const bool korean = locals && locals->Language() == "Korean";
    std::string manual = ProgramFile(korean ? KoreanManual : EnglishManual);
    if (!IsFile(manual))
        manual = ProgramFile(UserGuide);
    if (!IsFile(manual)) {
        ShowNotice(MainText(mtMissingFile, "This command needs a file that is not on this machine:"), manual);
        return;
    }
    bool opened = false;
    try {
        opened = QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(manual)));
    } catch (...) {
        QV_TRACE(2, "TfrmMain::actHelpExecute", "manual not opened : %s", CurrentExceptionText().c_str());
    }
    if (!opened)
        ShowNotice(MainText(mtNoViewer, "No program of this desktop opens the file:"), manual);
}

void TfrmMain::actAboutExecute() {
    if (!FSplash.Show)
        return;
    if (DefinitionLoaded()) {
        const TXprMgr& definition = *frmMySystem->PinzMgr().XprMgr;
        FSplash.Show(qApp, 0, versionText.c_str(), buildText.c_str(), definition.Logo.get(), 0xFFFFFF, 0);
        return;
    }
    FSplash.Show(qApp, 0, VersionText, buildText.c_str(), nullptr, 0xFFFFFF, 0);
}

void TfrmMain::actConfigExecute() {
    if (!configOptions)
        configOptions = std::make_shared<TConfigOptions>(TConfigOptions{TfrmConfig::StoredProjectOpen()});
    TfrmConfig dialog(this);
    if (locals)
        dialog.SetLocals(locals->Texts(lsMain));
    dialog.SetOptions(configOptions.get());
    dialog.exec();
}

// ---- login

void TfrmMain::SetLoginAction() {
    const TUserAccounts accounts(TUserAccounts::FilePath());
    for (const std::string& problem : accounts.Problems()) {
        std::string line = TUserAccounts::FileName;
        line += ": account skipped, ";
        MessageLine(line + problem);
    }
    actLogin->setEnabled(!accounts.Empty());
    actLogin->setVisible(!accounts.Empty());
}

void TfrmMain::actLoginExecute() {
    const auto caption = [this](int entry, bool loggedIn) {
        const QString text = QString::fromStdString(MainText(entry));
        actLogin->setText("   " + text);
        actLogin->setToolTip(text);
        actLogin->setStatusTip(text);
        actSetUser->setEnabled(loggedIn);
    };
    if (loginState == 2)
        return; // the dialog or the question is open
    if (loginState == 1) {
        loginState = 2;
        if (MsgBoxOkCancel(MainText(mtLogoutQuestion), MainText(mtOk), MainText(mtNo), 0, 0)) {
            loginState = 0;
            caption(mtLogin, false);
            MessageLine("Logout");
        } else {
            loginState = 1;
        }
        return;
    }
    loginState = 2;
    TfrmLogin dialog(this);
    dialog.SetTexts(locals.get());
    const bool ok = dialog.exec() == QDialog::Accepted;
    const QString id = dialog.UserId();
    QString password = dialog.TakePassword();
    std::string role;
    const bool match = ok && TUserAccounts(TUserAccounts::FilePath()).Verify(id, password, &role);
    password.fill(QChar(0)); // when it was not checked
    password.clear();
    if (match) {
        loginState = 1;
        caption(mtLogout, true);
        MessageLine("Login : " + id.toStdString() + " (" + role + ")");
    } else {
        loginState = 0;
        MessageLine(ok ? "Login failed : " + id.toStdString() : std::string("Login cancelled"));
    }
}
