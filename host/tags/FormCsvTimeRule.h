// "CSV Time Rule": how dates and times are written into CSV data files, one of a fixed list or the
// user's own pattern each, for the current project or as the default for all projects. The dialog
// keeps its own copy of the rule; the caller sets it before showing and reads it after OK.
#pragma once
#include <QDialog>
#include <string>

#include "ClsCSVRule.h"
#include "TTList.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TfrmCsvTimeRule : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCsvTimeRule(QWidget* owner = nullptr);

    // Texts by entry of the caller's section.
    void SetLocals(const TTList<std::string>& texts);
    void SetRule(const TQVCSVRule& rule) { Rule = rule; }

    // The rule shown, and after OK the rule chosen; ProjectAll: the all-projects box.
    TQVCSVRule Rule;
    bool ProjectAll = true;

    void cbxDateRuleChange();
    void cbxTimeRuleChange();

    QLabel* lblDate = nullptr;
    QLabel* lblTime = nullptr;
    QLabel* lblDateFormat = nullptr;
    QLabel* lblTimeFormat = nullptr;
    QComboBox* cbxDateRule = nullptr;
    QComboBox* cbxTimeRule = nullptr;
    QLineEdit* edtDateRule = nullptr;
    QLineEdit* edtTimeRule = nullptr;
    QCheckBox* cbxProjectAll = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetPatternBox(QLineEdit* box, bool editable, const std::string& text);
};
