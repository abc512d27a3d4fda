/*
 * Turns Base64 icon text into a pixmap and paints the stock pictures by hand. LibraryImage and
 * MenuMark both begin with a transparent square from Blank and draw on it, the larger pictures
 * through the shared Folder and Box helpers. Nothing is cached, so a caller that needs a picture
 * often should keep the result.
 */
#include "ClsDeviceIcons.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <cctype>
#include <vector>

#include "ClsBase64.h"

QPixmap TDeviceIcons::Decode(const std::string& base64) {
    std::string text;
    text.reserve(base64.size());
    // Line breaks inside the text would upset the length and padding counts below. The cast is
    // needed because isspace is undefined for negative char values.
    for (const char c : base64)
        if (!std::isspace(static_cast<unsigned char>(c)))
            text += c;
    if (text.empty())
        return {};
    const int size =
        Base64DecodeGetRequiredLength(static_cast<int>(text.size()), Base64PadCount(text.c_str()));
    // Must come before the vector: a negative size cast to size_t would ask for a huge buffer.
    if (size <= 0)
        return {};
    std::vector<unsigned char> bytes(static_cast<size_t>(size));
    if (!Base64Decode(text.c_str(), bytes.data(), size))
        return {};
    QImage image;
    if (!image.loadFromData(bytes.data(), size) || image.isNull())
        return {};
    QPixmap picture = QPixmap::fromImage(image);
    // Every pixel that has exactly the corner's colour becomes transparent, also those inside the
    // drawing.
    picture.setMask(picture.createMaskFromColor(image.pixelColor(0, 0), Qt::MaskInColor));
    return picture;
}

namespace {
// A new QPixmap has undefined content, so the fill is required.
QPixmap Blank(int size) {
    QPixmap p(size, size);
    p.fill(Qt::transparent);
    return p;
}

// Leaves its pen set; the open group's extra flap is outlined with it.
void Folder(QPainter& g) {
    g.setPen(QColor(120, 90, 20));
    g.setBrush(QColor(240, 200, 90));
    g.drawRoundedRect(3, 7, 12, 6, 2, 2);
    g.setBrush(QColor(250, 215, 110));
    g.drawRoundedRect(3, 10, 26, 17, 2, 2);
}

void Box(QPainter& g, const QColor& face, const QColor& panel) {
    g.setPen(QColor(40, 40, 60));
    g.setBrush(face);
    g.drawRoundedRect(4, 5, 24, 22, 3, 3);
    g.setBrush(panel);
    g.drawRect(8, 9, 16, 7);
    g.setBrush(QColor(60, 180, 75));
    g.drawEllipse(9, 20, 4, 4);
    g.setBrush(QColor(220, 60, 50));
    g.drawEllipse(19, 20, 4, 4);
}
} // namespace

QPixmap TDeviceIcons::LibraryImage(int index) {
    QPixmap p = Blank(32);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case 0: // vendor group
        Folder(g);
        break;
    case 1: // open group
        Folder(g);
        g.setBrush(QColor(255, 235, 160));
        g.drawRoundedRect(6, 14, 24, 13, 2, 2);
        break;
    case 2: // port
        g.setPen(QColor(40, 40, 60));
        g.setBrush(QColor(190, 200, 215));
        g.drawRoundedRect(4, 10, 24, 12, 3, 3);
        // The dots start at x = 7, 11, 15, 19 and 23, inside the body that spans 4 to 28.
        for (int i = 0; i < 5; ++i)
            g.drawEllipse(7 + i * 4, 14, 2, 2);
        break;
    case 3: // master
        Box(g, QColor(200, 215, 235), QColor(30, 60, 120));
        break;
    case 4: // device without icon
        Box(g, QColor(225, 225, 225), QColor(40, 110, 160));
        break;
    // Also takes any index outside 0 to 4, negative ones included.
    default: // user definition
        Box(g, QColor(235, 225, 200), QColor(120, 80, 30));
        break;
    }
    return p;
}

QPixmap TDeviceIcons::MenuMark(int index) {
    QPixmap p = Blank(16);
    QPainter g(&p);
    g.setRenderHint(QPainter::Antialiasing);
    g.setPen(Qt::NoPen);
    g.setBrush(index == 1 ? QColor(0, 0, 128) : QColor(190, 190, 190));
    QPainterPath arrow;
    arrow.moveTo(5, 4);
    arrow.lineTo(11, 8);
    arrow.lineTo(5, 12);
    arrow.closeSubpath();
    g.drawPath(arrow);
    return p;
}
