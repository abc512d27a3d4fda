// The main window's layout commands that other parts and the project session call (the layouts
// themselves are TMainLayouts', ClsMainLayouts.h).
#include "ClsMainLayouts.h"
#include "FormMain.h"

void TfrmMain::LoadLayoutNames() {
    FLayouts->LoadLayoutNames();
}

void TfrmMain::ApplyBuiltInLayout(int choice) {
    FLayouts->ApplyBuiltInLayout(choice);
}

void TfrmMain::StoreProjectLayout() {
    FLayouts->StoreProjectLayout();
}

void TfrmMain::miSaveClick() {
    FLayouts->miSaveClick();
}

void TfrmMain::miDelClick() {
    FLayouts->miDelClick();
}

void TfrmMain::OnViewWindowMoved(QWidget* window) {
    FLayouts->OnViewWindowMoved(window);
}

QDockWidget* TfrmMain::CreateToolPanel(const std::string& caption, int kind, int dock, int imageIndex) {
    return FLayouts->CreateToolPanel(caption, kind, dock, imageIndex);
}

void TfrmMain::DockPluginWindow(QWidget* control, int show) {
    FLayouts->DockPluginWindow(control, show);
}
