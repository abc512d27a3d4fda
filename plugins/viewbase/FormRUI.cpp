/*
 * Implements a child window that draws its own caption bar and frame and handles dragging,
 * snapping, edge resizing, maximising and minimising itself. The caption bar passes its mouse
 * events to CaptionPressed, CaptionMoved and SysCommand, while the frame strip is handled by the
 * form's own mouse events. An event filter on the parent lets an aligned window follow the
 * parent's size. PosChanged goes out with each move or resize event, whereas BoundsChangedByUser
 * is called when a drag or resize ends and after maximise or restore.
 */
#include "FormRUI.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "ClsTrace.h"

namespace {

constexpr int CaptionHeight = 20;
constexpr int FrameWidth = 3;
// Bits, so that the bottom right corner is both edges at once, 3.
enum : int { edgeRight = 1, edgeBottom = 2 };

} // namespace

// The caption bar: drags move the window, a double click maximises it.
class TRuiCaptionBar : public QWidget {
public:
    explicit TRuiCaptionBar(TFormRUI* form) : QWidget(form), form(form) {
        setObjectName("pnlCaption");
        setFixedHeight(CaptionHeight);
        // Without this Qt would not paint the palette's Window colour behind a plain child widget.
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(0x2E, 0x2E, 0x2E));
        p.setColor(QPalette::WindowText, Qt::white);
        setPalette(p);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            form->CaptionPressed(event->globalPosition().toPoint());
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        if (event->buttons() & Qt::LeftButton)
            form->CaptionMoved(event->globalPosition().toPoint());
    }
    void mouseReleaseEvent(QMouseEvent*) override {
        // A click that moved nothing is not reported as a change of bounds.
        if (form->dragging && form->dragMoved)
            form->BoundsChangedByUser();
        form->dragging = false;
    }
    // Qt sends this in place of the second press, so CaptionPressed does not run again and no drag
    // starts along with the maximise.
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton)
            form->SysCommand(TFormRUI::scMaximizeCaption);
    }

private:
    TFormRUI* form;
};

TFormRUI::TFormRUI(QWidget* owner) : QWidget(owner) {
    // The window class is named once, at the first creation.
    setProperty("WindowClass", WindowClassName);
    ClassNameSet = true;

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    caption = new TRuiCaptionBar(this);
    auto* bar = new QHBoxLayout(caption);
    bar->setContentsMargins(6, 0, 2, 0);
    bar->setSpacing(2);
    captionText = new QLabel(caption);
    captionText->setObjectName("lblCaption");
    bar->addWidget(captionText, 1);
    btnMaximize = new QToolButton(caption);
    btnMaximize->setObjectName("btnMaximize");
    btnMaximize->setText(QString::fromUtf8("\u25A1"));
    btnMaximize->setAutoRaise(true);
    btnMaximize->setFixedSize(18, 16);
    connect(btnMaximize, &QToolButton::clicked, this, [this] { SysCommand(scMaximize); });
    bar->addWidget(btnMaximize);
    btnClose = new QToolButton(caption);
    btnClose->setObjectName("btnClose");
    btnClose->setText(QString::fromUtf8("\u00D7"));
    btnClose->setAutoRaise(true);
    btnClose->setFixedSize(18, 16);
    connect(btnClose, &QToolButton::clicked, this, [this] { close(); });
    bar->addWidget(btnClose);
    layout->addWidget(caption);
    client = new QWidget(this);
    client->setObjectName("pnlClient");
    layout->addWidget(client, 1);
    UpdateFrame();
    // Delivers mouse moves with no button held, which mouseMoveEvent needs to show the resize
    // cursor over the frame.
    setMouseTracking(true);
    // Closing hides the window and keeps the object, so pointers to it stay valid after the close
    // button.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The parent was set inside the QWidget constructor, before this class's event override could
    // take effect, so the first watch has to be started by hand.
    WatchParent();
    if (owner)
        show();
}

TFormRUI::~TFormRUI() {
    if (watchedParent)
        watchedParent->removeEventFilter(this);
}

// For controls created after the window was shown, as happens in a derived constructor when an
// owner is given: Qt leaves such late children hidden until they are shown explicitly.
void TFormRUI::ShowBuiltControls() {
    if (!isVisible())
        return;
    // Skips separate windows, and controls that code has already shown or hidden on purpose, so a
    // deliberately hidden one stays hidden.
    for (QWidget* w : findChildren<QWidget*>())
        if (!w->isWindow() && !w->testAttribute(Qt::WA_WState_ExplicitShowHide))
            w->show();
}

// The first title is kept as the default, and a later one is taken only while the caption still
// equals that default. If "View" came first and the caption was then changed to "Boiler", another
// call leaves "Boiler".
void TFormRUI::SetRuiCaption(const std::string& title) {
    if (!CaptionSet) {
        DefaultCaption = title;
        SetCaption(title);
    } else if (Caption() == DefaultCaption) {
        SetCaption(title);
    }
    CaptionSet = true;
}

std::string TFormRUI::Caption() const {
    return windowTitle().toStdString();
}

void TFormRUI::SetCaption(const std::string& text) {
    setWindowTitle(QString::fromStdString(text));
}

void TFormRUI::changeEvent(QEvent* event) {
    // The window title is the one place the caption is stored. Updating the label here keeps it
    // right even when setWindowTitle is called directly.
    if (event->type() == QEvent::WindowTitleChange)
        captionText->setText(windowTitle());
    QWidget::changeEvent(event);
}

bool TFormRUI::event(QEvent* event) {
    if (event->type() == QEvent::ParentChange)
        WatchParent();
    return QWidget::event(event);
}

// Keeps the event filter on the current parent only. Called from the constructor and after each
// change of parent; a null parent leaves nothing watched.
void TFormRUI::WatchParent() {
    QWidget* parent = parentWidget();
    if (parent == watchedParent)
        return;
    if (watchedParent)
        watchedParent->removeEventFilter(this);
    watchedParent = parent;
    if (parent)
        parent->installEventFilter(this);
}

bool TFormRUI::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watchedParent && event->type() == QEvent::Resize) {
        // The parent's client rectangle changes only with its size.
        CaptureParentRect();
        if (clientAlign)
            setGeometry(watchedParent->rect());
    }
    return QWidget::eventFilter(watched, event);
}

void TFormRUI::CaptureParentRect() {
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    ParentRect = parent->rect();
    ParentRectCaptured = true;
}

// Switching off brings back the frame and caption but not the earlier bounds, which the caller has
// to set.
void TFormRUI::SetClientAlign(bool on) {
    clientAlign = on;
    SetBorderless(on);
    if (on && parentWidget())
        setGeometry(parentWidget()->rect());
}

void TFormRUI::SetBorderless(bool on) {
    borderless = on;
    UpdateFrame();
}

void TFormRUI::UpdateFrame() {
    caption->setVisible(!borderless);
    // The margins leave a strip, 3 pixels wide, with no child widget on it. There the form itself
    // receives the mouse, which makes resizing by the edges possible.
    const int frame = borderless ? 0 : FrameWidth;
    layout()->setContentsMargins(frame, frame, frame, frame);
    update();
}

// Siblings are tried in child order, each starting from the position the previous one left, and
// the parent's edges come last and can override them. Nothing snaps until CaptureParentRect has
// stored a rectangle.
QPoint TFormRUI::SnapPosition(QPoint proposed, QSize size) const {
    QWidget* parent = parentWidget();
    if (!ParentRectCaptured || !parent)
        return proposed;
    int x = proposed.x();
    int y = proposed.y();
    const int cx = size.width();
    const int cy = size.height();
    const int d = SnapDistance;
    for (QObject* child : parent->children()) {
        auto* sibling = qobject_cast<QWidget*>(child);
        // The sibling view windows, whichever library built them.
        if (!sibling || sibling == this || !sibling->inherits("TFormRUI"))
            continue;
        const int L = sibling->x(), T = sibling->y();
        const int R = L + sibling->width(), B = T + sibling->height();
        // The left edge snaps to the sibling's right edge if the window's top lies strictly
        // between the sibling's top and bottom. With a distance of 10 and R at 200, a proposed x
        // of 205 becomes 200.
        if (R - d <= x && x <= R + d) {
            if (T < y && y < B)
                x = R;
        } else if (L - d <= x + cx && x + cx <= L + d && T < y && y < B) {
            x = L - cx;
        }
        // Uses x as the step above left it. A window just snapped sideways has x at R or at L -
        // cx, outside the open range from L to R, so its y is not snapped to the same sibling too.
        if (B - d <= y && y <= B + d) {
            if (L < x && x < R)
                y = B;
        } else if (T - d <= y + cy && y + cy <= T + d && L < x && x < R) {
            y = T - cy;
        }
    }
    QV_TRACE(0, "TFormRUI::WMWindowPosChanging", "rui pos changing");
    const int PL = ParentRect.left(), PT = ParentRect.top();
    // Left plus width, because QRect::right() is one pixel less.
    const int PR = ParentRect.left() + ParentRect.width(), PB = ParentRect.top() + ParentRect.height();
    if (std::abs(x) <= PL + d)
        x = PL;
    else if (PR - 100 - d <= x + cx && x + cx <= PR - 100 + d)
        x = PR - 100 - cx;
    if (std::abs(y) <= PT + d)
        y = PT;
    else if (PB - 100 - d <= y + cy && y + cy <= PB - 100 + d)
        y = PB - 100 - cy;
    return {x, y};
}

void TFormRUI::SetBoundsSnapped(const QRect& bounds) {
    setGeometry(QRect(SnapPosition(bounds.topLeft(), bounds.size()), bounds.size()));
}

void TFormRUI::SysCommand(int command) {
    QV_TRACE(0, "TFormRUI::WMSysCommand", "Msg.WParam : %x", command);
    const QRect saved = RestoreRect;
    switch (command) {
    case scMaximize:
    case scMaximizeCaption:
        // Maximising a minimised window would overwrite RestoreRect with the caption-sized bounds
        // and lose the real ones.
        if (Minimized)
            return;
        if (!FillParent) {
            RestoreRect = geometry();
            QV_TRACE(0, "TFormRUI::WMSysCommand", "maximize 1 : (%d, %d), (%d, %d)", RestoreRect.left(),
                     RestoreRect.top(), RestoreRect.width(), RestoreRect.height());
            const QWidget* parent = parentWidget();
            // Stays 5 pixels short of the parent: 800 x 600 gives 795 x 595. Without a parent the
            // size is kept and the window only moves to 0, 0.
            const QSize filled = parent ? parent->size() - QSize(5, 5) : size();
            setGeometry(0, 0, filled.width(), filled.height());
            FillParent = true;
            BoundsChangedByUser();
        } else {
            // The same command toggles: a second maximise returns to the bounds saved by the
            // first.
            setGeometry(saved);
            FillParent = false;
            BoundsChangedByUser();
            QV_TRACE(0, "TFormRUI::WMSysCommand", "maximize 2 : (%d, %d), (%d, %d)", saved.left(),
                     saved.top(), saved.width(), saved.height());
        }
        return;
    case scMinimize:
        RestoreRect = geometry();
        Minimized = true;
        QV_TRACE(0, "TFormRUI::WMSysCommand", "minimize : (%d, %d), (%d, %d)", RestoreRect.left(),
                 RestoreRect.top(), RestoreRect.width(), RestoreRect.height());
        // A child window minimises to its caption bar.
        client->hide();
        // With the frame this is 20 + 2 * 3 = 26 pixels, without it 20.
        resize(width(), caption->height() + 2 * (borderless ? 0 : FrameWidth));
        return;
    case scRestore:
        client->show();
        setGeometry(RestoreRect);
        FillParent = false;
        Minimized = false;
        BoundsChangedByUser();
        QV_TRACE(0, "TFormRUI::WMSysCommand", "restore : (%d, %d), (%d, %d)", RestoreRect.left(),
                 RestoreRect.top(), RestoreRect.width(), RestoreRect.height());
        return;
    default:
        return;
    }
}

// Runs for moves made by code as well as by the user. The callback comes before the signal, and a
// handler that moves the window again causes a nested call.
void TFormRUI::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (OnPosChanged)
        OnPosChanged(this);
    emit PosChanged(this);
}

void TFormRUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnPosChanged)
        OnPosChanged(this);
    emit PosChanged(this);
}

void TFormRUI::CaptionPressed(QPoint globalPos) {
    raise();
    // A window aligned to its parent cannot be dragged, but the press still raises it and reaches
    // FramePressed.
    dragging = !clientAlign;
    dragMoved = false;
    // Global minus parent coordinates, so subtracting it from a later mouse position gives the new
    // position in the parent directly. Pressed at global x 500 with the window at 100, the offset
    // is 400; a move to 520 puts the window at 120.
    dragOffset = globalPos - pos();
    FramePressed();
}

void TFormRUI::CaptionMoved(QPoint globalPos) {
    // A maximised window stays put, and as dragMoved remains false the release reports nothing.
    if (dragging && !FillParent) {
        SetBoundsSnapped(QRect(globalPos - dragOffset, size()));
        dragMoved = true;
    }
}

int TFormRUI::ResizeEdges(QPoint pos) const {
    if (borderless || Minimized || FillParent)
        return 0;
    int edges = 0;
    // In a window 300 wide, x from 297 on is the right edge. The left and top edges do not resize.
    if (pos.x() >= width() - FrameWidth)
        edges |= edgeRight;
    if (pos.y() >= height() - FrameWidth)
        edges |= edgeBottom;
    return edges;
}

void TFormRUI::mousePressEvent(QMouseEvent* event) {
    resizing = event->button() == Qt::LeftButton ? ResizeEdges(event->position().toPoint()) : 0;
    resizeStart = event->globalPosition().toPoint();
    resizeBounds = geometry();
    if (resizing)
        FramePressed();
    QWidget::mousePressEvent(event);
}

void TFormRUI::mouseMoveEvent(QMouseEvent* event) {
    const int edges = resizing ? resizing : ResizeEdges(event->position().toPoint());
    setCursor(edges == (edgeRight | edgeBottom) ? Qt::SizeFDiagCursor
              : edges == edgeRight              ? Qt::SizeHorCursor
              : edges == edgeBottom             ? Qt::SizeVerCursor
                                                : Qt::ArrowCursor);
    if (resizing) {
        // Measured from the press and applied to the bounds of that moment, so the limits leave no
        // lasting error: from a width of 100, a delta of -50 stops at 80, and going back to -10
        // gives 90.
        const QPoint delta = event->globalPosition().toPoint() - resizeStart;
        QRect r = resizeBounds;
        if (resizing & edgeRight)
            r.setWidth(std::max(80, r.width() + delta.x()));
        if (resizing & edgeBottom)
            r.setHeight(std::max(CaptionHeight + 20, r.height() + delta.y()));
        setGeometry(r);
    }
    QWidget::mouseMoveEvent(event);
}

void TFormRUI::mouseReleaseEvent(QMouseEvent* event) {
    // Compares with the bounds at the press, so a click on the frame, or a drag back to the
    // starting size, is not reported.
    if (resizing && geometry() != resizeBounds)
        BoundsChangedByUser();
    resizing = 0;
    QWidget::mouseReleaseEvent(event);
}

void TFormRUI::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (borderless)
        return;
    QPainter painter(this);
    // Fills the whole area and not just the strip, so child widgets that paint no background of
    // their own show this colour as well.
    painter.fillRect(rect(), QColor(0x53, 0x53, 0x53));
}
