// The picture lists of the motion windows: pairs of pictures (enabled at n, disabled at n + 1)
// in two sizes, read from the module's resources.
#pragma once
#include <QIcon>

class QToolButton;

enum class TImageList { Ribbon, Large46, Small32 };

QIcon MotionImage(TImageList list, int index);
// Shows picture index of the list on the button.
void SetButtonImage(QToolButton* button, TImageList list, int index);
