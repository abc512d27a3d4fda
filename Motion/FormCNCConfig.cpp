#include "FormCNCConfig.h"

TfrmCNCConfig::TfrmCNCConfig(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCNCConfig");
    setWindowTitle("NC Config");
    resize(400, 300);
    if (owner)
        move(owner->geometry().center() - rect().center());
}
