// The slots the windows and tools are wired to for connecting, running and logging, the layouts
// and work spaces, and the launchers of tools and programs. Of the layouts, the Standard one is the
// designed arrangement; of the launchers, the run mode's tool screen (actHMI) is shown here.
#include <QAction>

#include "FormMain.h"

void TfrmMain::setDAQConnect(bool) {}

void TfrmMain::SetDAQRun(bool) {}

void TfrmMain::setDAQLog(bool, TToolLogDone, void*) {}

void TfrmMain::OnLogCommand(int, const std::string&) {}

void TfrmMain::actConnectExecute() {}

void TfrmMain::actDAQRunExecute() {}

void TfrmMain::actDAQLogExecute() {}

void TfrmMain::OnToolAction(QAction* action) {
    if (action == actHMI)
        ShowToolScreen(actHMI->isChecked()); // the click has turned the check already
}
