// The start-up's handler (the start-up itself is TMainStartup's, ClsMainStartup.h).
#include <QPointer>
#include <QTimer>
#include <vector>

#include "ClsMainStartup.h"
#include "ClsTrace.h"
#include "FormMain.h"
#include "QVErrors.h"

bool TfrmMain::ModeIn(int32_t mode, std::initializer_list<int32_t> modes) {
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

// Updates of the window and of what it holds on again, also of a part its layout floated out of it
// while they were off (which kept their state). Each is drawn whole on the next turn of the event
// loop: an update asked for while they were off would otherwise keep the window from asking for
// the next ones.
void TfrmMain::UpdatesAgain() {
    std::vector<QPointer<QWidget>> windows{this};
    setUpdatesEnabled(true);
    for (QWidget* part : findChildren<QWidget*>())
        if (part->isWindow() && part->testAttribute(Qt::WA_UpdatesDisabled) &&
            !part->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
            part->setUpdatesEnabled(true);
            windows.emplace_back(part);
        }
    QTimer::singleShot(0, this, [windows] {
        for (const QPointer<QWidget>& window : windows)
            if (window && window->isVisible())
                window->repaint();
    });
}

void TfrmMain::TimerInitTimer() {
    TimerInit->stop();
    FStarting = true;
    // The window is drawn once it is built: the start-up's pending events draw nothing half made.
    setUpdatesEnabled(false);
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
    UpdatesAgain();
    FStarting = false;
    if (FCloseRequested) // a close that came before or while the start-up ran
        QTimer::singleShot(0, this, &QWidget::close);
    else if (!closeAccepted)
        emit StartupFinished();
}
