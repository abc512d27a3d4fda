// "데이터 파일 생성 규칙": builds a project's data-file name rule from the rule items, with the data
// folder and the file type. The rule list of the header is changed in place as items are added and
// removed; the caller takes the folder, the file type and the rule text after OK.
#pragma once
#include <QDialog>
#include <cstdint>
#include <string>

#include "ClsDataFileName.h"
#include "TTList.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The fields of the project header the dialog works on.
struct TNameRuleHeader {
    const std::string* Name = nullptr; // the project name
    std::string* DataFolder = nullptr;
    TTList<int>* NameRule = nullptr;
    const int32_t* FileType = nullptr;
};

class TfrmGenRule : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGenRule(QWidget* owner = nullptr);

    // The texts of the seven rule items (designed texts where one is empty).
    void SetRuleItemTexts(const std::string texts[NameRuleItemCount]);
    void SetRule(const TNameRuleHeader& header);
    static const char* const RuleItemDesign[NameRuleItemCount];

    void lbxRuleDblClick();
    void lbxShowDblClick();
    void btnResetClick();
    void btnFolderClick();

    QListWidget* lbxRule = nullptr;
    QListWidget* lbxShow = nullptr;
    QLineEdit* edtRule = nullptr;
    QLineEdit* edtSample = nullptr;
    QComboBox* cbxFileType = nullptr;
    QLineEdit* edtFolder = nullptr;
    QPushButton* btnFolder = nullptr;
    QPushButton* btnReset = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    QLabel* lblRule = nullptr;
    QLabel* lblSample = nullptr;
    QLabel* lblFileType = nullptr;
    QLabel* lblFolder = nullptr;
    // Texts of the folder dialog (caption, OK, Cancel), set by the caller.
    QString FolderCaption;
    QString FolderOk;
    QString FolderCancel;

private:
    QString ItemText(int item) const;
    void ShowRule();
    void ShowSample(int fileType);
    bool Holds(int item) const;

    TNameRuleHeader FHeader;
    TTList<int> FOwnRule; // the rule when no header is given
};
