// The library's exports and its one piece of state: the window that is open.
#include <QApplication>
#include <QMainWindow>
#include <QPointer>

#include "Formsplash.h"
#include "QVsplash.h"

namespace {

// The open window; cleared when it goes, also when its owner takes it along.
QPointer<TfrmSplash> frmSplash;

// The caller's main window, the owner of the splash; none when the caller has none.
QWidget* MainWindowOf(QApplication* application) {
    if (auto* active = qobject_cast<QMainWindow*>(QApplication::activeWindow()))
        return active;
    for (QWidget* widget : application->topLevelWidgets())
        if (auto* main = qobject_cast<QMainWindow*>(widget))
            return main;
    return nullptr;
}

QString Utf8(const char* text) {
    return text ? QString::fromUtf8(text) : QString();
}

} // namespace

QV_EXTERN_C void QV_ShowSplash(QApplication* application, int32_t mode, const char* firstText, const char*,
                               QIODevice* picture, int32_t, int32_t secondPicture) {
    if (frmSplash || mode < 0 || mode > 2)
        return;
    if (!application)
        application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    auto* form = new TfrmSplash(MainWindowOf(application), mode, picture);
    frmSplash = form;
    form->DrawSplashTexts(Utf8(firstText), (secondPicture & 0xFF) != 0);
    switch (mode) {
    case 1:
        form->CreateTransition();
        form->show();
        form->StartTransition();
        break;
    case 2:
        form->show();
        break;
    default: {
        form->exec();
        delete frmSplash.data(); // none when its owner went meanwhile
        frmSplash = nullptr;
        break;
    }
    }
}

QV_EXTERN_C void QV_HideSplash() {
    TfrmSplash* form = frmSplash;
    if (!form || form->Mode() == 0)
        return;
    frmSplash = nullptr;
    form->FadeOutAndFree();
}

QV_EXTERN_C void QV_LoadingMsg(const char* text) {
    if (frmSplash && frmSplash->Mode() == 2)
        frmSplash->DrawLoadingText(Utf8(text));
}
