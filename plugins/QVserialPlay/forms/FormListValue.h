// The list value popup: one named value of a list-type tag, a name and a whole number typed as
// digits. The tag editors open it from their list-value Add and read both fields after OK.
#pragma once
#include <QDialog>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

class TfrmListValue : public QDialog {
    Q_OBJECT
public:
    explicit TfrmListValue(QWidget* owner = nullptr);
    // The caption, the two labels and the buttons from the unit's language texts (the tag editor's:
    // list value 25, name 18, value SerialPlay::txValue, OK 27, Cancel 28); none keeps the design.
    void SetLanguage(const std::vector<std::string>* texts);

    // OK: an empty Name, then an empty Value, keeps the dialog open with the focus on it.
    void btnOkClick();
    // The key filter of Value: a typed character passes only when it is a digit, Enter or Backspace.
    static bool ValueKeyPasses(const QString& typed);

    QLineEdit* edtName = nullptr;
    QLineEdit* edtValue = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};
