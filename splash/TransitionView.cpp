/*
 * Plays a transition as a run of timed frames. Execute draws the first frame at once and then
 * starts the timer; each tick goes through NextFrame, which renders FFrame, asks for a repaint and
 * calls the owner's callbacks. RenderFrame composes the background and the clipped picture off
 * screen, and paintEvent copies the result, so FFrame is the link between the two. Both pictures
 * are read anew for each frame, so a change during a run shows from the next one on.
 */
#include "TransitionView.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace {

// The part of a w x h frame that shows the picture at fraction f (0 to 1) of pattern p.
QPainterPath Revealed(int pattern, double f, int w, int h) {
    QPainterPath path;
    switch (pattern) {
    case 0: // wipe to the right
        path.addRect(0, 0, w * f, h);
        break;
    case 1: // wipe downwards
        path.addRect(0, 0, w, h * f);
        break;
    case 2: { // circle from the centre
        // The full radius is half the diagonal, so that the last circle reaches the corners: 400 x
        // 300 gives 250, and 125 at f = 0.5.
        const double r = f * std::hypot(w / 2.0, h / 2.0);
        path.addEllipse(QPointF(w / 2.0, h / 2.0), r, r);
        break;
    }
    case 3: { // horizontal blinds
        const double band = h / 8.0;
        for (int i = 0; i < 8; ++i)
            path.addRect(0, i * band, w, band * f);
        break;
    }
    case 4: { // vertical blinds
        const double band = w / 10.0;
        for (int i = 0; i < 10; ++i)
            path.addRect(i * band, 0, band * f, h);
        break;
    }
    case 5: { // diagonal from the top-left corner
        // The slanted edge is the line x + y = d, which at f = 1 passes through the bottom-right
        // corner.
        const double d = f * (w + h);
        path.moveTo(0, 0);
        path.lineTo(d, 0);
        path.lineTo(0, d);
        path.closeSubpath();
        break;
    }
    default: { // box out from the centre
        const double bw = w * f, bh = h * f;
        path.addRect((w - bw) / 2, (h - bh) / 2, bw, bh);
        break;
    }
    }
    return path;
}

// img scaled to the size, or img itself when it has that size already.
QImage Fitted(const QImage& img, const QSize& size) {
    if (img.isNull() || img.size() == size)
        return img;
    return img.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TTransitionView::TTransitionView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(FrameMs);
    QObject::connect(&FTimer, &QTimer::timeout, this, [this] { NextFrame(); });
}

void TTransitionView::SetPicture(const QImage& picture) {
    FPicture = picture;
}

void TTransitionView::SetBackground(const QImage& background) {
    FBackground = background;
}

void TTransitionView::Execute() {
    if (OnStart)
        OnStart();
    FStep = 0;
    NextFrame();
    FTimer.start();
}

void TTransitionView::NextFrame() {
    ++FStep;
    RenderFrame(double(FStep) / Steps);
    update();
    if (OnAfterNewFrame)
        OnAfterNewFrame(FFrame);
    // The timer stops before OnProgress reports 100, so Running() is already false in that last
    // call.
    if (FStep >= Steps)
        FTimer.stop();
    if (OnProgress)
        OnProgress(FStep * 100 / Steps);
}

void TTransitionView::RenderFrame(double fraction) {
    const QSize size = this->size().isEmpty() ? FPicture.size() : this->size();
    FFrame = QImage(size, QImage::Format_RGB32);
    FFrame.fill(Qt::black);
    QPainter painter(&FFrame);
    const QImage background = Fitted(FBackground, size);
    if (!background.isNull())
        painter.drawImage(0, 0, background);
    if (fraction >= 1.0) {
        painter.drawImage(0, 0, Fitted(FPicture, size));
        return;
    }
    // Adding 7 * 64 = 448 keeps the remainder from going negative for styles down to -447: style 1
    // gives pattern 0, style 8 gives 0 again, style 0 gives 6.
    painter.setClipPath(
        Revealed((FStyle - 1 + PatternCount * 64) % PatternCount, fraction, size.width(), size.height()));
    painter.drawImage(0, 0, Fitted(FPicture, size));
}

void TTransitionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (FFrame.isNull())
        painter.fillRect(rect(), Qt::black);
    else
        painter.drawImage(0, 0, FFrame);
}
