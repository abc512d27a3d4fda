// Banded colour gradients on a painter.
#pragma once
#include <cstdint>

class QColor;
class QPainter;
class QRect;

// a * b / c rounded half away from zero, in 64 bits; -1 when c is 0.
int MulDiv(int a, int b, int c);

// The colour of a 0x00BBGGRR value (system colours resolved).
QColor QvColor(int32_t color);
// The 0x00BBGGRR value of a colour.
int32_t QvColorValue(const QColor& color);

// Fills rect (right and bottom exclusive, as QRect's width and height say) with a gradient from
// startColor to endColor (0x00BBGGRR). Styles: 0 horizontal, 1 vertical, 2 elliptic,
// 3 vertical mirrored, 5 horizontal mirrored; any other paints nothing.
void DrawGradientRect(QPainter& canvas, int32_t startColor, int32_t endColor, int style, const QRect& rect);
