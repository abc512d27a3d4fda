// The picture lists of the motion windows: pairs of pictures (enabled at n, disabled at n + 1)
// in two sizes, read from the module's resources.
#pragma once
#include <QIcon>

class QToolButton;

enum class TImageList { Ribbon, Large46, Small32, Program24 };

QIcon MotionImage(TImageList list, int index);
// The 16-pixel signal pictures of the I/O status grid: 0 input off, 1 input on, 2 input inactive,
// 4 output off, 5 output inactive, 6 output on, 7 output disabled; null for other indexes.
QPixmap StatusImage(int index);
// Shows picture index of the list on the button (kept in its "ImageIndex" property).
void SetButtonImage(QToolButton* button, TImageList list, int index);
