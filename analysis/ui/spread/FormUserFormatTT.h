// The user time-format dialog of the spreadsheet: a pattern field seeded by eight presets, OK and
// Cancel. The pattern is not checked: the time columns show whatever the formatter makes of it.
#pragma once
#include <QDialog>

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;

namespace lens {

class TClsLocals;

class TfrmUserFormatTT : public QDialog {
    Q_OBJECT
public:
    static constexpr int Presets = 8;
    static const char* const PresetFormats[Presets];

    explicit TfrmUserFormatTT(QWidget* owner = nullptr);

    // Caption Spread 18, the label Spread 1, the presets Spread 5, 11, 6, 7, 8, 9, 10, 17, OK and Cancel
    // Graph 28, 29.
    void setLocals(const TClsLocals* locals);
    // Writes the preset of the chosen index into the pattern field.
    void cbxTypeChange();

    QString FormatText() const;
    void SetFormatText(const QString& text);

    QLabel* lbTimeTypeLabel = nullptr;
    QLineEdit* lbTimeType = nullptr;
    QComboBox* cbxType = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    const TClsLocals* FLocals = nullptr;
};

} // namespace lens
