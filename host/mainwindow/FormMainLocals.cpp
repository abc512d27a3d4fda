// Small details of the main window (focus, the user display, deleted data sources, Connect coming
// back) and the text export the tests call (the languages are TMainLanguages', ClsMainLanguages.h).
#include <QAction>
#include <QLabel>
#include <QToolButton>

#include "ClsHostCommands.h"
#include "ClsMainLanguages.h"
#include "ClsMainTexts.h"
#include "ClsTrace.h"
#include "FormMain.h"
#include "FormMySystem.h"
#include "FormProject.h"
#include "QVLinkIOData.h"

bool TfrmMain::ExportLanguageCsv(const std::string& path) {
    return FLanguages->ExportLanguageCsv(path);
}

// ---- window details

void TfrmMain::SafeSetFocus(QWidget* edit) {
    try {
        if (edit && edit->isEnabled() && edit->isVisible() &&
            (!edit->parentWidget() || edit->parentWidget()->isVisible()))
            edit->setFocus();
    } catch (...) {
        QV_TRACE(2, "TfrmMain::SafeSetFocus", "Focus Error");
    }
}

void TfrmMain::OnLoginState(bool loggedIn, const std::string& user, const std::string& role) {
    pnlUserInfo->setVisible(loggedIn);
    lblUserInfo->setText(QString::fromStdString(user + " (" + role + ")"));
    if (const std::string text = MainText(loggedIn ? mtLogoutButton : mtLoginButton); !text.empty())
        btnLogin->setText(QString::fromStdString(text));
}

void TfrmMain::OnDelDAQSource(TLinkIOData* source) {
    // The project tools first, then the device plug-ins.
    if (frmProject)
        frmProject->SendDelDAQSource(reinterpret_cast<intptr_t>(source));
    if (frmMySystem)
        frmMySystem->SendDelDAQSource(reinterpret_cast<intptr_t>(source));
}

void TfrmMain::OnConnectReenable(bool) {
    commands->SetEnabled(hcConnect, true);
    btnConnect->setIcon(Image(10));
}
