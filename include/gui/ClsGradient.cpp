/*
 * Paints gradients as many solid pieces, and converts between packed colours and QColor.
 * DrawGradientRect splits both colours into components and picks a routine by style; each routine
 * asks Step for a piece's colour, and Step relies on MulDiv for rounding. The banded and mirrored
 * routines paint through Fill, whose right and bottom edges are exclusive, while the elliptic one
 * draws directly.
 */
#include "ClsGradient.h"

#include <QPainter>
#include <cmath>

#include "ClsColorText.h"

int MulDiv(int a, int b, int c) {
    if (c == 0)
        return -1;
    const int64_t p = static_cast<int64_t>(a) * b;
    // Adding half the divisor to the magnitude rounds halves away from zero: 5 / 2 gives (5 + 1) /
    // 2 = 3, and -5 / 2 gives -3.
    const int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (p < 0) != (c < 0);
    const int64_t q = ((p < 0 ? -p : p) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -q : q);
}

QColor QvColor(int32_t color) {
    const uint32_t rgb = ColorToRGB(color);
    return QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
}

int32_t QvColorValue(const QColor& color) {
    return static_cast<int32_t>(color.red() | (color.green() << 8) | (color.blue() << 16));
}

namespace {
struct TRgb {
    int R, G, B;
};

TRgb Components(int32_t color) {
    const uint32_t rgb = ColorToRGB(color);
    return {int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF)};
}

// Step i of n between two colours, each component cut to 8 bits.
QColor Step(const TRgb& s, const TRgb& e, int i, int n) {
    // A falling component has a negative difference: from 200 to 100, step 1 of 4 is 200 - 25 =
    // 175.
    return QColor((s.R + MulDiv(i, e.R - s.R, n)) & 0xFF, (s.G + MulDiv(i, e.G - s.G, n)) & 0xFF,
                  (s.B + MulDiv(i, e.B - s.B, n)) & 0xFF);
}

void Fill(QPainter& canvas, const QColor& c, int left, int top, int right, int bottom) {
    canvas.setBrush(c);
    if (right > left && bottom > top)
        canvas.fillRect(QRect(left, top, right - left, bottom - top), c);
}

void Banded(QPainter& canvas, const TRgb& s, const TRgb& e, const QRect& r, bool vertical) {
    const int extent = vertical ? r.height() : r.width();
    for (int i = 0; i < 256; ++i) {
        // Dividing by 255 gives the last band exactly the end colour.
        const QColor c = Step(s, e, i, 255);
        // Band i ends where band i + 1 starts, so rounding leaves no gap. At an extent of 100,
        // band 0 runs from 0 to 0 and Fill skips it, and band 1 runs from 0 to 1.
        const int a = MulDiv(i, extent, 256), b = MulDiv(i + 1, extent, 256);
        if (vertical)
            Fill(canvas, c, r.left(), r.top() + a, r.left() + r.width(), r.top() + b);
        else
            Fill(canvas, c, r.left() + a, r.top(), r.left() + b, r.top() + r.height());
    }
}

void Mirrored(QPainter& canvas, const TRgb& s, const TRgb& e, const QRect& r, bool vertical) {
    const int w = r.width(), h = r.height();
    const int half = (vertical ? h : w) / 2;
    // Works inward from both edges, which get the start colour. With half at 0 the loop does not
    // run, so Step is not given a zero divisor.
    for (int i = 0; i < half; ++i) {
        const QColor c = Step(s, e, i, half);
        if (vertical) {
            Fill(canvas, c, r.left(), r.top() + i, r.left() + w, r.top() + i + 1);
            Fill(canvas, c, r.left(), r.top() + h - 1 - i, r.left() + w, r.top() + h - i);
        } else {
            Fill(canvas, c, r.left() + i, r.top(), r.left() + i + 1, r.top() + h);
            Fill(canvas, c, r.left() + w - 1 - i, r.top(), r.left() + w - i, r.top() + h);
        }
    }
}

// Shrinking ellipses measured from the canvas origin, as the original drawing does.
void Elliptic(QPainter& canvas, const TRgb& s, const TRgb& e, const QRect& r) {
    const int w = r.width(), h = r.height();
    // For w = 400 the span starts as -100 to 500 and each side moves in by 1 per step, ending at
    // 55 to 345. The larger ellipses must come first, since each later one covers the middle of
    // the one before.
    double x1 = -(w / 4), x2 = w + w / 4, y1 = -(h / 4), y2 = h + h / 4;
    const int sx = (w / 4 + w / 2) / 155, sy = (h / 4 + h / 2) / 155;
    canvas.setPen(Qt::NoPen);
    canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
    for (int i = 0; i < 155; ++i) {
        x1 += sx;
        x2 -= sx;
        y1 += sy;
        y2 -= sy;
        canvas.setBrush(Step(s, e, i, 155));
        const int l = int(std::ceil(x1)), t = int(std::ceil(y1)), rr = int(std::ceil(x2)), b = int(std::ceil(y2));
        canvas.drawEllipse(QRect(l, t, rr - l, b - t));
    }
    canvas.setPen(Qt::SolidLine);
}
} // namespace

void DrawGradientRect(QPainter& canvas, int32_t startColor, int32_t endColor, int style, const QRect& rect) {
    const TRgb s = Components(startColor), e = Components(endColor);
    switch (style) {
    case 0:
        Banded(canvas, s, e, rect, false);
        break;
    case 1:
        Banded(canvas, s, e, rect, true);
        break;
    case 2:
        Elliptic(canvas, s, e, rect);
        break;
    case 3:
        Mirrored(canvas, s, e, rect, true);
        break;
    case 5:
        Mirrored(canvas, s, e, rect, false);
        break;
    default:
        break;
    }
}
