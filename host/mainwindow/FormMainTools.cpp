// The launchers the tests and other parts call (the launchers themselves are TMainLaunchers',
// ClsMainLaunchers.h).
#include "ClsMainLaunchers.h"
#include "FormMain.h"

bool TfrmMain::RunAndWait(const std::string& program, const QStringList& arguments) {
    return FLaunchers->RunAndWait(program, arguments);
}

void TfrmMain::actConfigExecute() {
    FLaunchers->actConfigExecute();
}
