// How far two pictures differ, for screenshots compared with a reference at a tolerance.
#pragma once
#include <QImage>
#include <cstdint>
#include <cstdlib>

// Share of pixels that differ by more than tol in some channel (1 for pictures of other sizes).
inline double DifferentShare(const QImage& a, const QImage& b, int tol) {
    if (a.size() != b.size())
        return 1.0;
    int64_t differ = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > tol || std::abs(qGreen(p) - qGreen(q)) > tol ||
                std::abs(qBlue(p) - qBlue(q)) > tol)
                ++differ;
        }
    return double(differ) / (double(a.width()) * a.height());
}
