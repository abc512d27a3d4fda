/*
 * Grabs a widget's present look as an image; a null form gives a null image, and clientOnly
 * matters only for a TFormRUI.
 */
#include "ClsFormImage.h"

#include <QPixmap>

#include "FormRUI.h"

namespace lens {

QImage GetFormImage(QWidget* form, bool clientOnly) {
    if (!form)
        return {};
    QWidget* shown = form;
    if (auto* window = qobject_cast<TFormRUI*>(form); window && clientOnly)
        shown = window->Client();
    return shown->grab().toImage();
}

} // namespace lens
