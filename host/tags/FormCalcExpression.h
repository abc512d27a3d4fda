// "Calculation Expression": the modal dialog in which a tag's read expression (applied to every
// value read) and write expression (applied to every value written) are edited and tried, each with
// the decimals of its result. Expressions have one variable, x, the tag value.
#pragma once
#include <QDialog>
#include <string>

#include "TTList.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class TfrmCalcExpression : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCalcExpression(QWidget* owner = nullptr);
    ~TfrmCalcExpression() override;

    // Texts by entry of the caller's section; kept for the template dialog.
    void SetLocals(const TTList<std::string>& texts);
    // Which sides can be edited, by the tag's access: 3 both, 2 (and 4) read, 1 write, other none.
    void SetAccess(int access);
    // Tries one expression with its test value: true when it is empty or valid.
    bool CheckRead();
    bool CheckWrite();
    // The template dialog; its expressions replace the memos whose boxes it ticked.
    void btnTemplateClick();
    // Where the templates are kept; empty: beside the program.
    std::string TemplatePath;

    QLabel* lblTitle = nullptr;
    QLabel* lblRead = nullptr;
    QLabel* lblWrite = nullptr;
    QLabel* lblReadDecimal = nullptr;
    QLabel* lblWriteDecimal = nullptr;
    QLabel* lblExample = nullptr;
    QLabel* lblExampleText = nullptr;
    QPlainTextEdit* mmExpressR = nullptr;
    QPlainTextEdit* mmExpressW = nullptr;
    QLineEdit* edtRV = nullptr;
    QLineEdit* edtWV = nullptr;
    QLineEdit* edtResult = nullptr;
    QLineEdit* edtResultW = nullptr;
    QComboBox* cbxReadDecimal = nullptr;
    QComboBox* cbxWriteDecimal = nullptr;
    QPlainTextEdit* mmHelp = nullptr;
    QPushButton* btnTest = nullptr;
    QPushButton* btnTestW = nullptr;
    QPushButton* btnClear = nullptr;
    QPushButton* btnClearW = nullptr;
    QPushButton* btnTemplate = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

    // The help text and the example, as the dialog shows them.
    static const char* const HelpLines[5];
    static const char* const ExampleText;
    // The decimal choices: index 0 none, index n + 1 n decimals.
    static const char* const DecimalChoices[8];

public slots:
    void accept() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool Check(QPlainTextEdit* memo, QLineEdit* value, QLineEdit* result);
    void EnableSide(bool read, bool on);
    QString Text(int entry, const char* designed) const;

    TTList<std::string> FTexts;
};
