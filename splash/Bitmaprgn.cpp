// Window regions from pictures: every run of non-transparent pixels of a row is one rectangle.
#include "Bitmaprgn.h"

#include <QImage>
#include <cstring>
#include <vector>

namespace {

constexpr int RoomStep = 50; // rectangles the list grows by

// Which pixels of an image are transparent.
class TTransparency {
public:
    TTransparency(const QImage& image, QRgb colour) : Image(image), Colour(colour & 0xFFFFFF) {
        Depth = image.depth();
        if (Depth == 8 || Depth == 16 || Depth == 24)
            std::memcpy(Key, image.constScanLine(0), std::size_t(Depth / 8));
        // Words that hold 0xAARRGGBB as stored; other 32-bit layouts go through QImage::pixel.
        Direct = image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32;
    }

    bool operator()(const uchar* row, int x, int y) const {
        switch (Depth) {
        case 8:
        case 16:
        case 24:
            return std::memcmp(row + x * (Depth / 8), Key, std::size_t(Depth / 8)) == 0;
        case 32: {
            QRgb pixel;
            if (Direct)
                std::memcpy(&pixel, row + x * 4, 4);
            else
                pixel = Image.pixel(x, y);
            return (pixel & 0xFFFFFF) == Colour; // the fourth byte is not looked at
        }
        default:
            return false;
        }
    }

private:
    const QImage& Image;
    QRgb Colour;
    int Depth = 0;
    bool Direct = false;
    uchar Key[4] = {};
};

} // namespace

QRegion Bitmaprgn::CreateBitmapRgn(const QImage& image, QRgb colour) {
    if (image.isNull())
        return {};
    const TTransparency transparent(image, colour);
    std::vector<QRect> rects;
    rects.reserve(RoomStep);
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        int x = 0;
        while (x < width) {
            while (x < width && transparent(row, x, y))
                ++x;
            const int start = x;
            while (x < width && !transparent(row, x, y))
                ++x;
            if (x > start) {
                if (rects.size() == rects.capacity())
                    rects.reserve(rects.size() + RoomStep);
                rects.emplace_back(start, y, x - start, 1);
            }
        }
    }
    QRegion region;
    if (!rects.empty())
        region.setRects(rects.data(), int(rects.size()));
    return region;
}
