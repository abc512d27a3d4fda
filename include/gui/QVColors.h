// Named colours the windows paint with (the classic sixteen-colour names).
#pragma once
#include <QColor>

inline const QColor Navy(0x00, 0x00, 0x80);
inline const QColor Grey(0x80, 0x80, 0x80);
inline const QColor Maroon(0x80, 0x00, 0x00);
inline const QColor Green(0x00, 0x80, 0x00);
