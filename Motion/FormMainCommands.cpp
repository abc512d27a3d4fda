// The Help button, the NC tab's buttons and the application-wide shortcut keys of the main motion
// window.
#include <QApplication>
#include <QDockWidget>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "ClsLocals.h"
#include "ClsQzTrace.h"
#include "FormCNCConfig.h"
#include "FormMainTravicon.h"
#include "FormMsg.h"
#include "QVPaths.h"

namespace {

// X11 key symbols of the two Ctrl keys, as the platform reports them as native virtual keys.
constexpr quint32 XK_Control_L = 0xffe3;
constexpr quint32 XK_Control_R = 0xffe4;

} // namespace

std::string TfrmMainVX::ManualName() const {
    const bool korean = FLocals && FLocals->Language() == "Korean";
    return korean ? "document/ZRX-opKinaraU1-V1.6-KR_W.pdf" : "document/ZRX-opKinaraU1-V1.6-US_W.pdf";
}

std::string TfrmMainVX::ManualPath() const {
    const std::string path = FindPathNoCase(ProgramFolder(), ManualName());
    return QFileInfo(QString::fromStdString(path)).isFile() ? path : std::string();
}

void TfrmMainVX::btnHelpClick() {
    try {
        const std::string path = ManualPath();
        if (path.empty()) {
            // Nothing to open: the user learns that the manual is missing and where it belongs.
            const std::string where = (QDir(QString::fromStdString(ProgramFolder()))
                                           .absoluteFilePath(QString::fromStdString(ManualName())))
                                          .toStdString();
            const QString text = Text(TextNoManual).empty()
                                     ? QStringLiteral("The manual is not installed: it is looked for at %1")
                                     : QString::fromStdString(Text(TextNoManual));
            ShowMsgBox(text.arg(QString::fromStdString(where)).toHtmlEscaped().toStdString(),
                       Text(66).empty() ? "OK" : Text(66));
            return;
        }
        if (OpenDocument)
            OpenDocument(path);
        else
            QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
    } catch (...) {
    }
}

// No NC controller exists in this module: it is never initialised and never runs.
void TfrmMainVX::btnNCConfigClick() {
    TfrmCNCConfig config(this);
    config.exec();
}

void TfrmMainVX::btnNCStartClick() {
    if (FMsgLog)
        FMsgLog->Send(4, "", "초기화가 필요합니다.");
}

void TfrmMainVX::btnNCStopClick() {
    if (FMsgLog)
        FMsgLog->Send(2, "", "no NC controller exists");
}

void TfrmMainVX::btnNCInitClick() {
    if (!FMsgLog)
        return;
    FMsgLog->Send(2, "", "초기화를 시작합니다.");
    FMsgLog->Send(2, "", "no NC controller exists");
}

void TfrmMainVX::ApplicationEvents1ShortCut(const QKeyEvent& key) {
    const auto run = [](QToolButton* button, bool (TfrmMainVX::*command)(), TfrmMainVX* self) {
        if (button && button->isEnabled())
            (self->*command)();
    };
    switch (key.key()) {
    case Qt::Key_N:
        if (FLeftCtrl)
            run(btnProjectNew, &TfrmMainVX::btnProjectNewClick, this);
        break;
    case Qt::Key_O:
        if (FLeftCtrl)
            run(btnProjectOpen, &TfrmMainVX::btnProjectOpenClick, this);
        break;
    case Qt::Key_S:
        if (FLeftCtrl)
            run(btnProjectSave, &TfrmMainVX::btnProjectSaveClick, this);
        break;
    case Qt::Key_F1:
        if (!FLeftCtrl)
            btnHelpClick();
        break;
    case Qt::Key_F12:
        if (!FLeftCtrl)
            run(btnSaveasPrj, &TfrmMainVX::btnSaveasPrjClick, this);
        break;
    default:
        break;
    }
}

bool TfrmMainVX::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The arrangement follows the site's size until the user takes a separator or a panel's title.
    if (FArrangeFresh && FDockSite && !FDestroying) {
        if (watched == FDockSite && type == QEvent::Resize)
            QTimer::singleShot(0, this, [this] { FollowSiteSize(); });
        else if (type == QEvent::MouseButtonPress &&
                 (watched == FDockSite || (qobject_cast<QDockWidget*>(watched) && watched->parent() == FDockSite)))
            FArrangeFresh = false;
    }
    if (FDestroying ||
        (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride))
        return false;
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() == Qt::Key_Control) {
        if (type == QEvent::ShortcutOverride) // the offer made of a key press carries no native key
            return false;
        // Where the platform does not tell the two keys apart (no native key), either one counts.
        const quint32 native = key.nativeVirtualKey();
        if (native != XK_Control_R && (native == XK_Control_L || native == 0))
            FLeftCtrl = type != QEvent::KeyRelease;
        return false;
    }
    // A shortcut key is offered to the focus widget first and then to its parents: it counts once,
    // at the first widget, before the application's own shortcuts take it.
    if (type != QEvent::ShortcutOverride || key.isAutoRepeat() || !watched->isWidgetType())
        return false;
    QWidget* focus = QApplication::focusWidget();
    auto* widget = static_cast<QWidget*>(watched);
    if (focus ? widget != focus : !widget->isWindow())
        return false;
    ApplicationEvents1ShortCut(key);
    return false;
}
