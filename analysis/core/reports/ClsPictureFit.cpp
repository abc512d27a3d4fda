/*
 * Scales a picture into a box by the side that limits it, and formats the report's date line.
 */
#include "ClsPictureFit.h"

namespace lens {

TPictureFit FitPicture(int w, int h, int pw, int ph) {
    TPictureFit fit;
    if (w <= 0 || h <= 0 || pw <= 0 || ph <= 0)
        return fit;
    const float box = float(w) / float(h);
    const float picture = float(pw) / float(ph);
    // Box 300 x 200, picture 400 x 200: 1.5 is not above 2, so the scale is 0.75 and the result
    // 300 x 150.
    fit.Scale = box > picture ? float(h) / float(ph) : float(w) / float(pw);
    fit.Width = int(static_cast<long double>(pw) * fit.Scale);
    fit.Height = int(static_cast<long double>(ph) * fit.Scale);
    return fit;
}

QString ReportDateLine(const QDateTime& time) {
    return QStringLiteral("Date : ") + time.toString(QStringLiteral("yyyy.MM.dd HH:mm:ss"));
}

} // namespace lens
