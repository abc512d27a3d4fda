// The region builder on pictures of every depth it knows and one it does not: one rectangle a run
// of opaque pixels a row, with the transparent value each depth takes.
#include <QImage>
#include <QRegion>
#include <gtest/gtest.h>
#include <vector>

#include "QVsplash.h"

namespace {

// A picture from rows of letters: 'k' the key colour, 'o' another colour, 'x' a third one.
QImage Picture(QImage::Format format, const std::vector<std::string>& rows, QRgb key, QRgb other,
               QRgb third) {
    QImage image(int(rows[0].size()), int(rows.size()), format);
    if (format == QImage::Format_Indexed8)
        image.setColorTable({key, other, third});
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const char c = rows[std::size_t(y)][std::size_t(x)];
            const QRgb colour = c == 'k' ? key : c == 'o' ? other : third;
            if (format == QImage::Format_Indexed8)
                image.setPixel(x, y, c == 'k' ? 0 : c == 'o' ? 1 : 2);
            else
                image.setPixelColor(x, y, QColor::fromRgba(colour));
        }
    return image;
}

std::vector<QRect> Rects(const QRegion& region) {
    return {region.begin(), region.end()};
}

struct TRgnCase {
    const char* Name;
    QImage::Format Format;
    std::vector<std::string> Rows;
    QRgb Colour; // the colour argument
    std::vector<QRect> Expected;
};

class CreateBitmapRgn : public ::testing::TestWithParam<TRgnCase> {};

TEST_P(CreateBitmapRgn, GivesOneRectangleARunARow) {
    const TRgnCase& c = GetParam();
    // Key: red and blue differ, so a comparison of the stored word with the colour number fails.
    const QImage image = Picture(c.Format, c.Rows, qRgb(200, 30, 10), qRgb(10, 30, 200), qRgb(0, 0, 0));
    EXPECT_EQ(Rects(Bitmaprgn::CreateBitmapRgn(image, c.Colour)), c.Expected);
}

const std::vector<std::string> Shape = {"kkook", "okkoo", "kkkkk"};
// The top-left pixel is the key: 'o' and 'x' runs are opaque.
const std::vector<QRect> ShapeRuns = {QRect(2, 0, 2, 1), QRect(0, 1, 1, 1), QRect(3, 1, 2, 1)};

INSTANTIATE_TEST_SUITE_P(
    Depths, CreateBitmapRgn,
    ::testing::Values(
        TRgnCase{"Indexed8", QImage::Format_Indexed8, Shape, 0, ShapeRuns},
        TRgnCase{"Rgb16", QImage::Format_RGB16, Shape, 0, ShapeRuns},
        TRgnCase{"Rgb888", QImage::Format_RGB888, Shape, 0, ShapeRuns},
        // 32 bits: the colour argument decides, not the top-left pixel; the alpha byte is ignored.
        TRgnCase{"Rgb32KeyColour", QImage::Format_RGB32, Shape, qRgb(200, 30, 10), ShapeRuns},
        TRgnCase{"Argb32AlphaIgnored", QImage::Format_ARGB32, Shape, qRgba(200, 30, 10, 0), ShapeRuns},
        TRgnCase{"Rgba8888", QImage::Format_RGBA8888, Shape, qRgb(200, 30, 10), ShapeRuns},
        TRgnCase{"Rgb32OtherColour",
                 QImage::Format_RGB32,
                 {"kkook"},
                 qRgb(10, 30, 200),
                 {QRect(0, 0, 2, 1), QRect(4, 0, 1, 1)}},
        TRgnCase{"Rgb32NoColourMatches", QImage::Format_RGB32, {"kox"}, qRgb(1, 2, 3), {QRect(0, 0, 3, 1)}},
        // Runs that reach the right edge end at the width.
        TRgnCase{"RunToTheEdge",
                 QImage::Format_RGB888,
                 {"kooo", "kkko"},
                 0,
                 {QRect(1, 0, 3, 1), QRect(3, 1, 1, 1)}},
        TRgnCase{"OneColourIsEmpty", QImage::Format_RGB888, {"kkk", "kkk"}, 0, {}},
        TRgnCase{"OneColour32IsEmpty", QImage::Format_RGB32, {"kkk"}, qRgb(200, 30, 10), {}},
        // Another depth: no pixel is transparent, the full width a row.
        TRgnCase{"Mono", QImage::Format_Mono, {"kko", "okk"}, 0, {QRect(0, 0, 3, 1), QRect(0, 1, 3, 1)}},
        TRgnCase{"Rgba64",
                 QImage::Format_RGBA64,
                 {"kk", "ko"},
                 qRgb(200, 30, 10),
                 {QRect(0, 0, 2, 1), QRect(0, 1, 2, 1)}}),
    [](const ::testing::TestParamInfo<TRgnCase>& info) { return std::string(info.param.Name); });

TEST(CreateBitmapRgnNull, ANullPictureGivesAnEmptyRegion) {
    EXPECT_TRUE(Bitmaprgn::CreateBitmapRgn(QImage(), 0).isEmpty());
}

} // namespace
