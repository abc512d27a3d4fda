// Constants of the pass-through plug-in (the node below every device node).
#pragma once
#include <cstdint>

namespace TapNode {
inline constexpr int32_t KindID = 200;
inline constexpr const char* Name = "DAQ Pin";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "DAQ Interface Plugin Library";
inline constexpr const char* Date = "2008.03.31";
inline constexpr int32_t Category = 1;
inline constexpr int32_t TreeRole = 1;

inline constexpr const char* FormCaption = "DAQ Interface";
inline constexpr const char* FormHeader = " DAQ Pin";
inline constexpr const char* IconResource = ":/QVtapNode/icon.png";
inline constexpr const char* PictureResource = ":/QVtapNode/picture.png";

// Rows of the property page.
enum Row { rowGeneral = 0, rowName = 1, rowAbout = 2, rowID = 3, rowConfig = 4, rowBufferSize = 5 };
// Default and limits are text because the property row takes them in that form. The default has to
// stay within the limits, as 8192000 does between 1 and 20000000.
inline constexpr const char* BufferSizeDefault = "8192000";
inline constexpr const char* BufferSizeMin = "1";
inline constexpr const char* BufferSizeMax = "20000000";
// Reading and writing the settings share this element name; changing it would leave the buffer
// size in projects already saved unread.
inline constexpr const char* BufferSizeElement = "BufferSize";
} // namespace TapNode
