// The NC settings window: empty, captioned "NC Config", 1277 x 769, centred on its owner.
#pragma once
#include <QDialog>

class TfrmCNCConfig : public QDialog {
public:
    explicit TfrmCNCConfig(QWidget* owner = nullptr);
};
