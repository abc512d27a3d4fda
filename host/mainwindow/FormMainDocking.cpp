// The tool windows of the main window in the panels of its dock site (TMainDocking's): their
// creation, showing a closed panel again and freeing them.
#include "ClsMainDocking.h"
#include "FormMain.h"

void TfrmMain::InitDocking() {
    FDocking->InitDocking();
}

void TfrmMain::OnDockPanelShow(QAction* action) {
    FDocking->ShowPanel(action);
}

void TfrmMain::FreeObject(QWidget* object, QWidget*) {
    delete object;
}

void TfrmMain::FreeDockedForms() {
    FDocking->FreeDockedForms();
}
