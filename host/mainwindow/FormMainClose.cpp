// The end of the host: the close query every way of closing goes through, and the wait for the
// devices to let go.
#include <QFileInfo>
#include <QTimer>

#include "ClsMainTexts.h"
#include "ClsToolBase.h"
#include "FormMain.h"
#include "FormMsg.h"

bool TfrmMain::AskSaveOnClose() {
    if (!(PlainHost() || runMode == 9) || !projectModified)
        return true;
    // Asked only when something the file holds changed.
    if (projectSession && projectSession->FileHoldsTheProject())
        return true;
    const std::string file = ProjectFileName();
    const std::string text =
        file.empty() ? MainText(mtNeverSavedQuestion)
                     : "<p><b><font size=\"2\"  color=\"#008000\">" +
                           QFileInfo(QString::fromStdString(file)).fileName().toHtmlEscaped().toStdString() +
                           "</font></b></p><p>&nbsp;</p>" + MainText(mtSaveQuestion);
    switch (MsgBoxChoice(text, MainText(mtOk), MainText(mtNo), 3, 0, MainText(mtCloseWithoutSaving))) {
    case TfrmMsg::mrOk:
        return SaveCurrentProject();
    case TfrmMsg::mrIgnore:
        return true; // closes without saving
    default:
        return false;
    }
}

bool TfrmMain::FormCloseQuery() {
    if (destroying || closeAccepted)
        return true;
    if (FStarting || TimerInit->isActive()) {
        // The start-up uses every window: the window closes once it is through.
        FCloseRequested = true;
        return false;
    }
    if (closeBlocked)
        return false;
    // The tool may refuse; then the question: a refusal before the disconnect leaves the plant
    // running as it was.
    if (ModeIn(runMode, {1, 2, 10, 12, 13, 14, 15}) && hmiTool && hmiTool->MayClose && !hmiTool->MayClose())
        return false;
    if (!AskSaveOnClose())
        return false;
    runControl->DisconnectWait();
    initDone = false;
    if (ModeIn(runMode, {1, 2, 10, 12, 13}) && hmiTool && !FToolScreenMissing)
        hmiTool->UnloadLibrary();
    else
        ClearProject(true);
    FreeDockedForms();
    if (hmiTool)
        hmiTool->CheckAction = nullptr;
    closeAccepted = true;
    return true;
}
