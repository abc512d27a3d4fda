// "Templete": the expression templates, listed, edited and handed back to the expression dialog.
// The list is read from "CalcTemplet.xml" when the dialog is made and written back whenever it
// closes; a file that could not be read is reported in the dialog and never overwritten.
#pragma once
#include <QDialog>
#include <memory>
#include <string>

#include "TTList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TCalcTempleteFile;

class TfrmCalcTemplates : public QDialog {
    Q_OBJECT
public:
    // path: the templates file; empty takes the one beside the program.
    explicit TfrmCalcTemplates(QWidget* owner = nullptr, const std::string& path = {});
    ~TfrmCalcTemplates() override;

    void SetLocals(const TTList<std::string>& texts);
    TCalcTempleteFile& File() { return *FFile; }

    void lstTempleteClick();
    void btnAddClick();
    void btnDelClick();
    void btnClearClick();
    void btnSaveClick();

    QListWidget* lstTemplete = nullptr;
    QPushButton* btnAdd = nullptr;
    QPushButton* btnDel = nullptr;
    QPushButton* btnClear = nullptr;
    QLabel* lblName = nullptr;
    QLabel* lblDescription = nullptr;
    QLabel* lblRead = nullptr;
    QLabel* lblWrite = nullptr;
    QLabel* lblReadDecimal = nullptr;
    QLabel* lblWriteDecimal = nullptr;
    QLineEdit* edtTempleteName = nullptr;
    QLineEdit* edtTempleteDescription = nullptr;
    QPlainTextEdit* edtTempleteExpression = nullptr;
    QPlainTextEdit* edtTempleteWExpression = nullptr;
    QComboBox* cbxReadDecimal = nullptr;
    QComboBox* cbxWriteDecimal = nullptr;
    QCheckBox* chkRead = nullptr;
    QCheckBox* chkWrite = nullptr;
    QPushButton* btnSave = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnClose = nullptr;
    QPlainTextEdit* mmHelp = nullptr;
    QLabel* lblFileError = nullptr; // shown when the file could not be read

    static const char* const DecimalChoices[6];

public slots:
    // Every way out writes the file first.
    void done(int result) override;

private:
    void ClearEdits();
    void ShowTemplate(int index);

    std::unique_ptr<TCalcTempleteFile> FFile;
};
