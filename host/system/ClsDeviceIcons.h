// Pictures of the device tree and the device library: a definition's ICON (Base64 of a bitmap file
// whose pixel (0,0) is the transparent colour), the library's designed images and the menu marks.
#pragma once
#include <string>

class QPixmap;

class TDeviceIcons {
public:
    // The decoded icon; a null pixmap when the text is empty, not Base64 or not a picture.
    static QPixmap Decode(const std::string& base64);
    // The library's designed images 0 to 5 (32 x 32): 0 a vendor group, 4 a device without icon.
    static QPixmap LibraryImage(int index);
    static constexpr int LibraryImageCount = 6;
    static constexpr int GroupImage = 0;
    static constexpr int DeviceImage = 4;
    // The device tree's menu marks (16 x 16): 0 a menu without usable item, 1 one with.
    static QPixmap MenuMark(int index);
};
