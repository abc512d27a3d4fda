// The launchers of the main window's Tools and Help tabs: the outside programs of the program
// folder, the tool libraries that dock into the window (Modbus editor, time, message and HMI
// tools), the manual, the about box, the options dialog and the login action. Outside programs
// start from the program folder only, with an argument list and never through a shell. A part of
// the main window: the actions, tools and records it works on are the window's. Main thread only.
#pragma once
#include <QObject>
#include <QStringList>
#include <string>

class QAction;
class TToolBase;
class TfrmMain;

class TMainLaunchers : public QObject {
public:
    explicit TMainLaunchers(TfrmMain& window);

    // The launcher of one of the Tools, Help and Run menus' actions.
    void OnToolAction(QAction* action);
    void btnScriptEditorClick();
    // Starts a program of the program folder with an argument list and runs the event loop until
    // it has ended; false (after a message line and a notice) when it is missing or does not start.
    bool RunAndWait(const std::string& program, const QStringList& arguments);
    // A message box for the user: the text and, below it in bold, what it is about.
    void ShowNotice(const std::string& text, const std::string& what);
    void actTimeUtilExecute();
    void actConfigExecute();
    // The Tools menu's entries of the libraries and programs that are there.
    void SetToolMenuItems();
    // Shown and enabled only when the accounts file holds an account.
    void SetLoginAction();
    // The device tree's copy of the run-mode tool's device-link closure, dropped before the tool's
    // library goes.
    void ForgetHMILink();

private:
    // Starts a program of the program folder, not waiting; false after a message line naming it.
    bool StartProgram(const std::string& program, const QStringList& arguments);
    void ProgramMissing(const std::string& program);
    void actLogViewExecute();
    void OnLogViewReady(int command, int status);
    void actToolMbEdtiorExecute();
    // Shows the tool when the click checked its action, else hides it.
    void ToggleTool(TToolBase& tool, QAction* action);
    void actMessageUtilExecute();
    void actHMIExecute();
    void actHelpExecute();
    void actAboutExecute();
    void actLoginExecute();

    TfrmMain& FMain;
};
