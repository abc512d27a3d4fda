// The start-up's handler (the start-up itself is TMainStartup's, ClsMainStartup.h).
#include <QTimer>

#include "ClsMainStartup.h"
#include "ClsTrace.h"
#include "FormMain.h"
#include "QVErrors.h"

bool TfrmMain::ModeIn(int32_t mode, std::initializer_list<int32_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

void TfrmMain::TimerInitTimer() {
    TimerInit->stop();
    FStarting = true;
    try {
        FStartup->StartSequence();
    } catch (...) {
        // Whatever failed, the window is left to work with.
        const std::string error = CurrentExceptionText();
        QV_TRACE(2, "TfrmMain::TimerInitTimer", "start-up error : %s", error.c_str());
        MessageLine("start-up error : " + error, 4);
        setEnabled(true);
        if (FSplash.Hide)
            FSplash.Hide();
    }
    FStarting = false;
    if (FCloseRequested) // a close that came before or while the start-up ran
        QTimer::singleShot(0, this, &QWidget::close);
    else if (!closeAccepted)
        emit StartupFinished();
}
