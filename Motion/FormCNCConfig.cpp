/*
 * Sets up a bare dialog; without an owner, its position is not set.
 */
#include "FormCNCConfig.h"

TfrmCNCConfig::TfrmCNCConfig(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCNCConfig");
    setWindowTitle("NC Config");
    resize(1277, 769);
    if (owner)
        move(owner->geometry().center() - rect().center());
}
