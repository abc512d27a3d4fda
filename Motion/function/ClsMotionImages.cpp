#include "ClsMotionImages.h"

#include <QHash>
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
    default:
        return {":/motion/ribbon32.png", 32};
    }
}
} // namespace

QIcon MotionImage(TImageList list, int index) {
    static QHash<int, QPixmap> strips;
    const TList l = ListOf(list);
    QPixmap& strip = strips[int(list)];
    if (strip.isNull())
        strip.load(l.Path);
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
}
