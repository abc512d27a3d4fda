/*
 * Gives a child widget of a scroll box the behaviour of a framed window. A mouse press stores the
 * global mouse position and the starting rectangle, each move derives a proposed rectangle from
 * these two, and ProposeGeometry enforces the minimum size, snaps and applies it. Caption drags
 * arrive through the event filter, edge drags through the window's own mouse handlers. Rectangles
 * are kept in the viewport's coordinates and converted only when the widget's geometry is read or
 * set.
 */
#include "FormRUI.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPicture>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ClsLensImages.h"

namespace lens {

namespace {

constexpr int FrameWidth = 4;
const QColor CaptionColor(45, 45, 48);
const QColor FrameColor(63, 63, 70);

QToolButton* CaptionButton(QWidget* parent, const char* name, TCaptionGlyph glyph) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(CaptionImage(glyph));
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFixedSize(TFormRUI::CaptionHeight() - 4, TFormRUI::CaptionHeight() - 4);
    return button;
}

} // namespace

int TFormRUI::CaptionHeight() {
    // The floor of 20 leaves caption buttons of at least 16 pixels, whatever the style reports.
    return std::max(QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight), 20);
}

// The parent is the scroll box's contents widget, which therefore has to be set before a window is
// made. A null owner gives a window without parent or work space.
TFormRUI::TFormRUI(QScrollArea* owner) : QWidget(owner ? owner->widget() : nullptr), FBox(owner) {
    setObjectName(QStringLiteral("TFormRui"));
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    // Without tracking, moves would arrive only while a button is held, and the resize cursors
    // would not appear on hovering.
    setMouseTracking(true);
    QPalette frame = palette();
    frame.setColor(QPalette::Window, FrameColor);
    setPalette(frame);
    setMinimumSize(120, CaptionHeight() + 2 * FrameWidth + 20);

    auto* layout = new QVBoxLayout(this);
    // The margins keep the children off the outer 4 pixels, so presses there reach this widget's
    // own mouse handlers and start a resize.
    layout->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    layout->setSpacing(0);
    FCaption = new QWidget(this);
    FCaption->setObjectName(QStringLiteral("CaptionBar"));
    FCaption->setFixedHeight(CaptionHeight());
    FCaption->setAutoFillBackground(true);
    QPalette caption = FCaption->palette();
    caption.setColor(QPalette::Window, CaptionColor);
    caption.setColor(QPalette::WindowText, QColor(241, 241, 241));
    FCaption->setPalette(caption);
    auto* bar = new QHBoxLayout(FCaption);
    bar->setContentsMargins(6, 0, 2, 0);
    bar->setSpacing(2);
    FTitle = new QLabel(FCaption);
    FTitle->setObjectName(QStringLiteral("lblCaption"));
    // Lets a drag or double click on the caption text reach the caption bar, whose events the
    // filter handles.
    FTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    bar->addWidget(FTitle, 1);
    FMaximiseButton = CaptionButton(FCaption, "btnMaximise", TCaptionGlyph::Maximise);
    FCloseButton = CaptionButton(FCaption, "btnClose", TCaptionGlyph::Close);
    bar->addWidget(FMaximiseButton);
    bar->addWidget(FCloseButton);
    layout->addWidget(FCaption);
    FClient = new QWidget(this);
    FClient->setObjectName(QStringLiteral("Client"));
    FClient->setAutoFillBackground(true);
    // Undoes the dark frame colour, which the client area would otherwise inherit.
    FClient->setPalette(QApplication::palette());
    layout->addWidget(FClient, 1);

    FCaption->installEventFilter(this);
    FClient->installEventFilter(this);
    connect(FMaximiseButton, &QToolButton::clicked, this, &TFormRUI::MaximiseToggle);
    connect(FCloseButton, &QToolButton::clicked, this, &QWidget::close);
    // A window whose control takes the focus comes to the front.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && isAncestorOf(now))
            raise();
    });
    resize(480, 320);
    WatchBox();
    RefreshParentRect();
    raise();
}

TFormRUI::~TFormRUI() {
    NotifyClosed(); // a window freed without closing leaves no entry behind
}

// Reports the end of the window once, although a close with WA_DeleteOnClose leads here twice,
// from closeEvent and from the destructor. From the destructor the derived part is already
// destroyed, so the receiver may rely on the base class only.
void TFormRUI::NotifyClosed() {
    if (FClosedNotified)
        return;
    FClosedNotified = true;
    OnPosChanged = nullptr;
    // Moving the closure into a local keeps it alive while it runs, even if the receiver changes
    // OnWindowClose.
    if (std::function<void(TFormRUI*)> closed = std::move(OnWindowClose))
        closed(this);
}

void TFormRUI::WatchBox() {
    if (FBox)
        FBox->viewport()->installEventFilter(this);
}

void TFormRUI::SetWorkSpace(QScrollArea* box) {
    if (!box || box == FBox)
        return;
    // Taken before the parent changes, since the conversion uses the scroll offset of the current
    // work space.
    const QRect place = ClientGeometry();
    // setParent hides the widget, so its state is noted first. A window in a hidden work space is
    // not visible but also not hidden itself, and counts as shown.
    const bool shown = isVisible() || !isHidden();
    if (FBox)
        FBox->viewport()->removeEventFilter(this);
    FBox = box;
    setParent(box->widget());
    WatchBox();
    RefreshParentRect();
    SetClientGeometry(place);
    if (shown)
        show();
    raise();
}

QRect TFormRUI::ClientGeometry() const {
    // Scrolling moves the contents widget to negative positions: scrolled down by 100, a window at
    // y 150 in the contents lies at y 50 in the client area.
    const QWidget* contents = parentWidget();
    return contents ? geometry().translated(contents->pos()) : geometry();
}

void TFormRUI::SetClientGeometry(const QRect& rect) {
    const QWidget* contents = parentWidget();
    setGeometry(contents ? rect.translated(-contents->pos()) : rect);
}

void TFormRUI::ProposeGeometry(const QRect& proposed) {
    QRect rect = proposed;
    // The size is raised to the minimum before snapping, so that snapping works with a size the
    // widget can take. setWidth and setHeight keep the left and top edges.
    rect.setWidth(std::max(rect.width(), minimumWidth()));
    rect.setHeight(std::max(rect.height(), minimumHeight()));
    if (parentWidget()) {
        std::vector<QRect> siblings;
        for (QObject* child : parentWidget()->children())
            if (auto* other = qobject_cast<TFormRUI*>(child); other && other != this)
                siblings.push_back(other->ClientGeometry());
        rect = SnapWindowRect(rect, siblings, ParentRect, SnapDistance);
    }
    SetClientGeometry(rect);
}

void TFormRUI::MaximiseToggle() {
    // Uses the size of the whole scroll box, not of its viewport. The box pointer clears itself
    // when the box is destroyed; then the parent's size, or the window's own, stands in.
    const QSize parent = FBox ? FBox->size() : (parentWidget() ? parentWidget()->size() : size());
    SetClientGeometry(ToggleMaximise(FMaximise, ClientGeometry(), parent));
    FMaximiseButton->setIcon(
        CaptionImage(FMaximise.Maximised ? TCaptionGlyph::Restore : TCaptionGlyph::Maximise));
}

void TFormRUI::RefreshParentRect() {
    if (FBox)
        ParentRect = FBox->viewport()->rect();
    else if (parentWidget())
        ParentRect = parentWidget()->rect();
}

std::unique_ptr<QPicture> TFormRUI::GetPicture() {
    return nullptr;
}

void TFormRUI::SaveLayout(pugi::xml_node) {}

void TFormRUI::LoadLayout(pugi::xml_node, TLensTreeView*, bool) {}

void TFormRUI::setLocals(const TTList<std::string>&) {}

void TFormRUI::setSecondLocals(const TTList<std::string>&) {}

void TFormRUI::TakeServices(const TWindowServices&) {}

void TFormRUI::closeEvent(QCloseEvent* event) {
    event->accept();
    NotifyClosed();
}

void TFormRUI::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (OnPosChanged)
        OnPosChanged(this);
}

void TFormRUI::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (OnPosChanged)
        OnPosChanged(this);
}

int TFormRUI::EdgesAt(const QPoint& pos) const {
    // At a width of 480, x from 0 to 3 is the left edge and x from 476 to 479 the right one. A
    // corner combines two bits, such as eRight with eBottom giving 12.
    int edges = eNone;
    if (pos.x() < FrameWidth)
        edges |= eLeft;
    else if (pos.x() >= width() - FrameWidth)
        edges |= eRight;
    if (pos.y() < FrameWidth)
        edges |= eTop;
    else if (pos.y() >= height() - FrameWidth)
        edges |= eBottom;
    return edges;
}

void TFormRUI::mousePressEvent(QMouseEvent* event) {
    raise();
    if (event->button() != Qt::LeftButton)
        return;
    FEdges = EdgesAt(event->position().toPoint());
    // Global coordinates are needed because the widget itself moves under the mouse during the
    // drag.
    FPressGlobal = event->globalPosition().toPoint();
    FPressRect = ClientGeometry();
}

void TFormRUI::mouseMoveEvent(QMouseEvent* event) {
    // With no edge held, a move only picks the cursor for the edge under the mouse.
    if (FEdges == eNone || !(event->buttons() & Qt::LeftButton)) {
        const int edges = EdgesAt(event->position().toPoint());
        const bool diagonal = (edges & (eLeft | eRight)) && (edges & (eTop | eBottom));
        const bool falling = (edges == (eLeft | eTop)) || (edges == (eRight | eBottom));
        setCursor(diagonal                     ? (falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor)
                  : (edges & (eLeft | eRight)) ? Qt::SizeHorCursor
                  : edges                      ? Qt::SizeVerCursor
                                               : Qt::ArrowCursor);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - FPressGlobal;
    QRect rect = FPressRect;
    if (FEdges & eLeft)
        rect.setLeft(std::min(rect.left() + delta.x(), rect.right() - minimumWidth() + 1));
    if (FEdges & eRight)
        rect.setRight(rect.right() + delta.x());
    if (FEdges & eTop)
        rect.setTop(std::min(rect.top() + delta.y(), rect.bottom() - minimumHeight() + 1));
    if (FEdges & eBottom)
        rect.setBottom(rect.bottom() + delta.y());
    ProposeGeometry(rect);
}

void TFormRUI::mouseReleaseEvent(QMouseEvent*) {
    FEdges = eNone;
}

void TFormRUI::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        FTitle->setText(windowTitle());
    else if (event->type() == QEvent::ParentChange)
        RefreshParentRect();
}

bool TFormRUI::eventFilter(QObject* watched, QEvent* event) {
    if (FBox && watched == FBox->viewport()) {
        if (event->type() == QEvent::Resize)
            RefreshParentRect();
        // The viewport is only observed; it still has to handle its own events.
        return false;
    }
    if (watched == FClient && event->type() == QEvent::MouseButtonPress) {
        raise();
        return false;
    }
    if (watched != FCaption)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        raise();
        if (mouse->button() == Qt::LeftButton) {
            FMoving = true;
            FPressGlobal = mouse->globalPosition().toPoint();
            FPressRect = ClientGeometry();
        }
        // Consumed, or the press would go on to mousePressEvent as well.
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (FMoving && (mouse->buttons() & Qt::LeftButton))
            ProposeGeometry(FPressRect.translated(mouse->globalPosition().toPoint() - FPressGlobal));
        return true;
    }
    case QEvent::MouseButtonRelease:
        FMoving = false;
        return true;
    // The second press of a double click arrives as this event and not as a press, so no move
    // starts and the toggled place holds while the button is still down.
    case QEvent::MouseButtonDblClick:
        FMoving = false;
        MaximiseToggle();
        return true;
    default:
        return false;
    }
}

} // namespace lens
