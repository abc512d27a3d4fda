// Entering a name: one labelled edit with OK and Cancel. The caller sets the texts.
#pragma once
#include <QDialog>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmSetName : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSetName(QWidget* owner = nullptr);

    QGroupBox* GroupBox1 = nullptr;
    QLabel* lblName = nullptr;
    QLineEdit* edtName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void paintEvent(QPaintEvent* e) override;
};
