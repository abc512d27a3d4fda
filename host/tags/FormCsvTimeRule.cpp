/*
 * Offers a date rule and a time rule, each from a list whose last entry stands for a pattern of
 * the user's own. showEvent() loads the controls from Rule, the change handlers keep each pattern
 * box in step with its combo box, and accept() copies the controls back into Rule and ProjectAll;
 * Cancel leaves both as they were. Rule has to be set before the dialog is shown. The combo box
 * indexes are the rule numbers, so the order of the entries matters.
 */
#include "FormCsvTimeRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ClsDialogKit.h"
#include "ClsTagTexts.h"

namespace {
// Entries of the caller's section.
enum : int {
    txOk = 21,
    txCancel = 22,
    txCaption = 52,
    txDate = 53,
    txTime = 54,
    txDateFormat = 55,
    txTimeFormat = 56,
    txProjectAll = 57,
    txDateFixed = 58,
    txTimeFixed = 59, // to 63
    txUser = 64,
};
const char* const DateDesign[] = {"년월일(yyyy/mm/dd)", "사용자 지정"};
const char* const TimeDesign[] = {"시분(hh.nn)",         "시분초(hh.nn.ss)",         "분초(nn.ss)",
                                  "분초밀리(nn.ss.zzz)", "시분초밀리(hh.nn.ss.zzz)", "사용자 지정"};
} // namespace

TfrmCsvTimeRule::TfrmCsvTimeRule(QWidget* owner) : QDialog(owner) {
    setObjectName("frmCsvTimeRule");
    setWindowTitle(QStringLiteral("CSV Time Rule"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    grid->setVerticalSpacing(6);
    lblDate = new QLabel(QString::fromUtf8("날짜"), this);
    lblTime = new QLabel(QString::fromUtf8("시간"), this);
    lblDateFormat = new QLabel(QString::fromUtf8("날짜 형식"), this);
    lblTimeFormat = new QLabel(QString::fromUtf8("시간 형식"), this);
    cbxDateRule = new QComboBox(this);
    cbxDateRule->setObjectName("cbxDateRule");
    for (const char* t : DateDesign)
        cbxDateRule->addItem(QString::fromUtf8(t));
    cbxTimeRule = new QComboBox(this);
    cbxTimeRule->setObjectName("cbxTimeRule");
    for (const char* t : TimeDesign)
        cbxTimeRule->addItem(QString::fromUtf8(t));
    edtDateRule = new QLineEdit(this);
    edtDateRule->setObjectName("edtDateRule");
    edtTimeRule = new QLineEdit(this);
    edtTimeRule->setObjectName("edtTimeRule");
    cbxProjectAll = new QCheckBox(QString::fromUtf8("모든 프로젝트에 적용"), this);
    cbxProjectAll->setObjectName("cbxProjectAll");
    grid->addWidget(lblDate, 0, 0);
    grid->addWidget(cbxDateRule, 0, 1);
    grid->addWidget(lblDateFormat, 1, 0);
    grid->addWidget(edtDateRule, 1, 1);
    grid->addWidget(lblTime, 2, 0);
    grid->addWidget(cbxTimeRule, 2, 1);
    grid->addWidget(lblTimeFormat, 3, 0);
    grid->addWidget(edtTimeRule, 3, 1);
    grid->addWidget(cbxProjectAll, 4, 0, 1, 2);
    grid->addLayout(OkCancelRow(this, btnOk, btnCancel), 5, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    // activated is sent for the user's choices only. setCurrentIndex() in showEvent() does not
    // send it, so loading a rule does not run the handlers, which would put the fixed pattern over
    // the user's own.
    connect(cbxDateRule, &QComboBox::activated, this, [this] { cbxDateRuleChange(); });
    connect(cbxTimeRule, &QComboBox::activated, this, [this] { cbxTimeRuleChange(); });
    resize(360, 200);
}

void TfrmCsvTimeRule::SetLocals(const TTList<std::string>& texts) {
    const auto text = [&texts](int entry, const char* designed) {
        return SectionText(&texts, entry, designed);
    };
    setWindowTitle(text(txCaption, "CSV Time Rule"));
    lblDate->setText(text(txDate, "날짜"));
    lblTime->setText(text(txTime, "시간"));
    lblDateFormat->setText(text(txDateFormat, "날짜 형식"));
    lblTimeFormat->setText(text(txTimeFormat, "시간 형식"));
    cbxProjectAll->setText(text(txProjectAll, "모든 프로젝트에 적용"));
    cbxDateRule->setItemText(0, text(txDateFixed, DateDesign[0]));
    cbxDateRule->setItemText(1, text(txUser, DateDesign[1]));
    // Time rule i takes entry 59 + i, so rule 2, "nn.ss", takes entry 61. The user entry of both
    // lists shares text 64.
    for (int i = 0; i < TQVCSVRule::UserTimeRule; ++i)
        cbxTimeRule->setItemText(i, text(txTimeFixed + i, TimeDesign[i]));
    cbxTimeRule->setItemText(TQVCSVRule::UserTimeRule, text(txUser, TimeDesign[TQVCSVRule::UserTimeRule]));
    btnOk->setText(text(txOk, "OK"));
    btnCancel->setText(text(txCancel, "Cancel"));
}

void TfrmCsvTimeRule::SetPatternBox(QLineEdit* box, bool editable, const std::string& text) {
    // Read-only instead of disabled: a fixed pattern is shown in grey but can still be selected
    // and copied.
    box->setReadOnly(!editable);
    QPalette look = box->palette();
    look.setColor(QPalette::Base, editable ? QColor(Qt::white) : QColor(0xC0, 0xC0, 0xC0));
    box->setPalette(look);
    box->setText(QString::fromStdString(text));
}

void TfrmCsvTimeRule::showEvent(QShowEvent* event) {
    // The box starts ticked at each showing, whatever ProjectAll held before.
    cbxProjectAll->setChecked(true);
    // A date rule below 1, a negative one included, is the fixed pattern; 1 and above is the
    // user's.
    const int date = Rule.DateRule < 1 ? 0 : 1;
    cbxDateRule->setCurrentIndex(date);
    SetPatternBox(edtDateRule, date == 1, date == 1 ? Rule.DateUserRule : TQVCSVRule::FixedDatePattern);
    const bool user = Rule.TimeRule == TQVCSVRule::UserTimeRule;
    // A time rule outside the list is shown as 4, "hh.nn.ss.zzz", with its fixed pattern in a
    // read-only box, and OK then stores 4.
    const int time = Rule.TimeRule >= 0 && Rule.TimeRule <= TQVCSVRule::UserTimeRule ? Rule.TimeRule : 4;
    cbxTimeRule->setCurrentIndex(time);
    SetPatternBox(edtTimeRule, user, user ? Rule.TimeUserRule : TQVCSVRule::FixedTimePattern(time));
    QDialog::showEvent(event);
}

void TfrmCsvTimeRule::cbxDateRuleChange() {
    // The box gets the fixed pattern for both entries; under the user entry it is the text from
    // which editing starts.
    SetPatternBox(edtDateRule, cbxDateRule->currentIndex() == 1, TQVCSVRule::FixedDatePattern);
}

void TfrmCsvTimeRule::cbxTimeRuleChange() {
    const int time = cbxTimeRule->currentIndex();
    // The text in the box is kept, so the user's own pattern starts from the fixed one shown last.
    if (time == TQVCSVRule::UserTimeRule)
        SetPatternBox(edtTimeRule, true, edtTimeRule->text().toStdString());
    else
        SetPatternBox(edtTimeRule, false, TQVCSVRule::FixedTimePattern(time));
}

void TfrmCsvTimeRule::accept() {
    Rule.DateRule = cbxDateRule->currentIndex();
    Rule.TimeRule = cbxTimeRule->currentIndex();
    // The pattern boxes are stored under a fixed rule too; the user patterns then hold the fixed
    // pattern that was shown.
    Rule.DateUserRule = edtDateRule->text().toStdString();
    Rule.TimeUserRule = edtTimeRule->text().toStdString();
    ProjectAll = cbxProjectAll->isChecked();
    QDialog::accept();
}
