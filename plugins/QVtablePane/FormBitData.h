// The bit value editor of the grid: a 16-bit value for a bit-word tag, entered in decimal, in
// hexadecimal, or as a low and a high byte in hexadecimal; each field follows the others while one
// is typed in. OK takes only a value of 0 to 65535.
#pragma once
#include <QDialog>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TfrmBitData : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBitData(QWidget* owner);

    // The captions of the decimal and hexadecimal rows and of the title panel.
    void SetLabels(const QString& decimal, const QString& hex, const QString& title);
    // The captions of the two byte fields and of their box.
    void SetByteLabels(const QString& bytes, const QString& low, const QString& high);
    // OK: closes the dialog when the decimal field holds 0 to 65535, else says RangeMessage.
    void accept() override;

    // Shown when OK is pressed with a value outside 0 to 65535, with the box's OK caption.
    std::string RangeMessage = "The value must lie within 0 to 65535.";
    std::string OkCaption = "OK";

    QLabel* lbTitle = nullptr;
    QLabel* lbHexCaption = nullptr;
    QLabel* lbDecCaption = nullptr;
    QLineEdit* edtHex = nullptr;
    QLabel* lbDec = nullptr; // the value in decimal
    QLineEdit* edtValue = nullptr;
    QLabel* lbHex = nullptr;    // the value in hexadecimal, 4 digits
    QLineEdit* Edit1 = nullptr; // low byte
    QLineEdit* Edit2 = nullptr; // high byte
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void edtValueChange();
    void edtHexChange();
    void BytesChange();
    // Sets the fields other than the edited one, without their change handlers.
    void Show(int32_t value, QLineEdit* edited);
    // Enter in a field: OK when the field is not empty.
    void EnterIn(const QLineEdit* field);
};
