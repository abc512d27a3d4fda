// The splash library's exports: the about box (mode 0), the start-up splash with a picture
// transition (mode 1) and the start-up splash with a loading line (mode 2). Texts are UTF-8. All
// calls come on the caller's main thread; one window is open at a time.
#pragma once
#include <QRegion>
#include <QRgb>
#include <cstdint>

#include "QVExport.h"

class QApplication;
class QImage;
class QIODevice;

// Opens the window in mode 0, 1 or 2; any other mode, or a window already open, does nothing.
// firstText is written on the picture; secondText and colour are accepted and not used. picture,
// when given, is read from position 0 in any format Qt reads and replaces the built-in picture;
// the low byte of secondPicture, when not 0, takes the second alternative picture instead. Mode 0
// is modal and returns when the box is closed (Escape, Enter or a double-click).
QV_EXTERN_C void QV_ShowSplash(QApplication* application, int32_t mode, const char* firstText,
                               const char* secondText, QIODevice* picture, int32_t colour,
                               int32_t secondPicture);
// Fades out (500 ms) and frees an open window of mode 1 or 2.
QV_EXTERN_C void QV_HideSplash();
// Shows text as the loading line of an open mode-2 window, at once.
QV_EXTERN_C void QV_LoadingMsg(const char* text);

namespace Bitmaprgn {
// The region of the pixels of image that are not transparent, one rectangle a run of them a row.
// The transparent value: the top-left pixel's bytes for 8-, 16- and 24-bit images; colour's red,
// green and blue for 32-bit images (the fourth byte is ignored); none for other depths.
QV_EXPORT QRegion CreateBitmapRgn(const QImage& image, QRgb colour);
} // namespace Bitmaprgn
