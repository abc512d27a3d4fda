// A plain picture control: the picture centred on the control's colour. Double-clicks and mouse
// presses go to handlers of the owner.
#pragma once
#include <QImage>
#include <QWidget>
#include <functional>

class TPictureView : public QWidget {
public:
    explicit TPictureView(QWidget* parent);

    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }

    std::function<void()> OnDblClick;
    std::function<void(QMouseEvent*)> OnMouseDown;
    std::function<void(QMouseEvent*)> OnMouseMove;
    std::function<void(QMouseEvent*)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QImage FPicture;
};
