// What the picture page computes without painting: the size of a picture fitted into its box with
// its aspect ratio kept, and the date line filled when the report starts.
#pragma once
#include <QDateTime>
#include <QString>

namespace lens {

struct TPictureFit {
    float Scale = 0;
    int Width = 0; // truncated toward zero
    int Height = 0;
};

// The box w x h takes a picture of pw x ph: when w / h > pw / ph the height limits (scale h / ph),
// otherwise the width (w / pw). Ratios and scale in single precision, the products wider, each
// size truncated. A picture without area gets none.
TPictureFit FitPicture(int w, int h, int pw, int ph);

// "Date : 2016.07.10 08:00:00" of a local time.
QString ReportDateLine(const QDateTime& time);

} // namespace lens
