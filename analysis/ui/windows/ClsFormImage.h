// A window's picture as it shows: the whole window, or its client area only (without the caption
// bar and the frame).
#pragma once
#include <QImage>

class QWidget;

namespace lens {

QImage GetFormImage(QWidget* form, bool clientOnly);

} // namespace lens
