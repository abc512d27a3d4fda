/*
 * Cuts button icons out of horizontal picture strips and paints the round and square status
 * pictures itself. Loaded strips and painted pictures stay in static hashes, so later calls reuse
 * them. These hold QPixmaps without a lock, so calls belong on the GUI thread once the application
 * object exists.
 */
#include "ClsMotionImages.h"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>

namespace {
struct TList {
    const char* Path;
    int Size;
};
TList ListOf(TImageList list) {
    switch (list) {
    case TImageList::Large46:
        return {":/motion/images46.png", 46};
    case TImageList::Small32:
        return {":/motion/images32.png", 32};
    case TImageList::Program24:
        return {":/motion/program24.png", 24};
    default:
        return {":/motion/ribbon32.png", 32};
    }
}
} // namespace

QIcon MotionImage(TImageList list, int index) {
    static QHash<int, QPixmap> strips;
    const TList l = ListOf(list);
    QPixmap& strip = strips[int(list)];
    // A strip that failed to load stays null in the hash and is tried again at the next call.
    if (strip.isNull())
        strip.load(l.Path);
    // The picture must lie wholly inside the strip: with size 32 and width 320, index 9 ends at
    // 320 and passes, while 10 gives a null icon.
    if (strip.isNull() || index < 0 || (index + 1) * l.Size > strip.width())
        return {};
    return QIcon(strip.copy(index * l.Size, 0, l.Size, l.Size));
}

void SetButtonImage(QToolButton* button, TImageList list, int index) {
    if (!button)
        return;
    button->setIcon(MotionImage(list, index));
    const int size = ListOf(list).Size;
    button->setIconSize(QSize(size, size));
    // Holds the requested index even when no picture was found for it.
    button->setProperty("ImageIndex", index);
}

QPixmap StatusImage(int index) {
    static QHash<int, QPixmap> made;
    if (auto it = made.constFind(index); it != made.constEnd())
        return *it;
    struct TLook {
        QColor Fill;
        bool Square; // outputs are square, inputs round
    };
    TLook look;
    switch (index) {
    case 0:
        look = {QColor(0x20, 0x50, 0x20), false};
        break;
    case 1:
        look = {QColor(0x30, 0xE0, 0x30), false};
        break;
    case 2:
        look = {QColor(0x90, 0x90, 0x90), false};
        break;
    case 4:
        look = {QColor(0x60, 0x18, 0x18), true};
        break;
    case 5:
    case 7:
        look = {QColor(0x90, 0x90, 0x90), true};
        break;
    case 6:
        look = {QColor(0xFF, 0x40, 0x30), true};
        break;
    default:
        return {};
    }
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
    QRadialGradient shine(QPointF(6, 6), 9);
    shine.setColorAt(0, look.Fill.lighter(160));
    shine.setColorAt(1, look.Fill);
    g.setBrush(shine);
    if (look.Square)
        g.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
    else
        g.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    // Painting ends before the pixmap is copied into the hash, since a pixmap should not be shared
    // while a painter is active on it.
    g.end();
    made.insert(index, p);
    return p;
}
