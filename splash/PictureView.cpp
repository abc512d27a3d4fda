/*
 * Paints one picture unscaled in the middle of a black ground and passes mouse events to whichever
 * handlers the owner has set.
 */
#include "PictureView.h"

#include <QMouseEvent>
#include <QPainter>

TPictureView::TPictureView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TPictureView::SetPicture(const QImage& picture) {
    FPicture = picture;
    update();
}

void TPictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // With WA_OpaquePaintEvent Qt erases nothing beforehand, so the whole area must be filled even
    // without a picture.
    painter.fillRect(rect(), Qt::black);
    if (FPicture.isNull())
        return;
    const QPoint at((width() - FPicture.width()) / 2, (height() - FPicture.height()) / 2);
    painter.drawImage(at, FPicture);
}

// QWidget's own version would call mousePressEvent and so reach OnMouseDown as well.
void TPictureView::mouseDoubleClickEvent(QMouseEvent* e) {
    if (OnDblClick)
        OnDblClick();
    e->accept();
}

void TPictureView::mousePressEvent(QMouseEvent* e) {
    if (OnMouseDown)
        OnMouseDown(e);
    e->accept();
}

void TPictureView::mouseMoveEvent(QMouseEvent* e) {
    if (OnMouseMove)
        OnMouseMove(e);
}

void TPictureView::mouseReleaseEvent(QMouseEvent* e) {
    if (OnMouseUp)
        OnMouseUp(e);
}
