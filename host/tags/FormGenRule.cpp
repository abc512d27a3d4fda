/*
 * Builds a file name rule as a list of item numbers and shows it as text and as a sample name. The
 * header passed to SetRule holds pointers, so double-clicks and the reset button change the
 * caller's list directly, and ShowRule and ShowSample then redraw from it. NameRule is never null:
 * it points to FOwnRule from the constructor on and whenever a header brings none, and the other
 * methods dereference it unchecked.
 */
#include "FormGenRule.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <filesystem>

#include "ClsDialogKit.h"
#include "FormDataDir.h"

// The position of a text is its item number: the row double-clicked in lbxRule is the number
// stored in the rule. The order must therefore agree with the nr constants.
const char* const TfrmGenRule::RuleItemDesign[NameRuleItemCount] = {"저장 다이알로그에서 실행",
                                                                    "자동 순차번호",
                                                                    "날짜(월일시분초밀리)",
                                                                    "프로젝트명",
                                                                    "_",
                                                                    "스페이스",
                                                                    "날짜(년월일)"};

TfrmGenRule::TfrmGenRule(QWidget* owner) : QDialog(owner) {
    setObjectName("frmGenRule");
    setWindowTitle(QString::fromUtf8("데이터 파일 생성 규칙"));
    FHeader.NameRule = &FOwnRule;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    lbxRule = new QListWidget(this);
    lbxRule->setObjectName("lbxRule");
    for (const char* t : RuleItemDesign)
        lbxRule->addItem(QString::fromUtf8(t));
    lbxShow = new QListWidget(this);
    lbxShow->setObjectName("lbxShow");
    grid->addWidget(lbxRule, 0, 0);
    grid->addWidget(lbxShow, 0, 1, 1, 2);
    lblRule = new QLabel(QString::fromUtf8("규칙"), this);
    edtRule = new QLineEdit(this);
    edtRule->setObjectName("edtRule");
    edtRule->setReadOnly(true);
    lblSample = new QLabel(QString::fromUtf8("예"), this);
    edtSample = new QLineEdit(this);
    edtSample->setObjectName("edtSample");
    edtSample->setReadOnly(true);
    lblFileType = new QLabel(QString::fromUtf8("파일 형식"), this);
    cbxFileType = new QComboBox(this);
    cbxFileType->setObjectName("cbxFileType");
    cbxFileType->addItems({QStringLiteral("QDF File"), QStringLiteral("CSV File")});
    lblFolder = new QLabel(QString::fromUtf8("데이터 폴더"), this);
    edtFolder = new QLineEdit(this);
    edtFolder->setObjectName("edtFolder");
    btnFolder = new QPushButton(QStringLiteral("..."), this);
    btnFolder->setObjectName("btnFolder");
    btnFolder->setFixedWidth(30);
    grid->addWidget(lblRule, 1, 0);
    grid->addWidget(edtRule, 1, 1, 1, 2);
    grid->addWidget(lblSample, 2, 0);
    grid->addWidget(edtSample, 2, 1, 1, 2);
    grid->addWidget(lblFileType, 3, 0);
    grid->addWidget(cbxFileType, 3, 1, 1, 2);
    grid->addWidget(lblFolder, 4, 0);
    grid->addWidget(edtFolder, 4, 1);
    grid->addWidget(btnFolder, 4, 2);
    QHBoxLayout* buttons = OkCancelRow(this, btnOk, btnCancel);
    btnReset = new QPushButton(QString::fromUtf8("초기화"), this);
    btnReset->setObjectName("btnReset");
    buttons->insertWidget(0, btnReset);
    grid->addLayout(buttons, 5, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    // Buttons in a dialog are auto-default unless told otherwise, so Enter in a field could open
    // the folder dialog or empty the rule.
    for (QPushButton* b : {btnFolder, btnReset})
        b->setAutoDefault(false);
    connect(lbxRule, &QListWidget::itemDoubleClicked, this, [this] { lbxRuleDblClick(); });
    connect(lbxShow, &QListWidget::itemDoubleClicked, this, [this] { lbxShowDblClick(); });
    connect(btnReset, &QPushButton::clicked, this, [this] { btnResetClick(); });
    connect(btnFolder, &QPushButton::clicked, this, [this] { btnFolderClick(); });
    resize(480, 330);
}

// The array must have NameRuleItemCount entries. The items are renamed in place, which keeps row
// and item number equal, and the rule is redrawn because it shows the same texts.
void TfrmGenRule::SetRuleItemTexts(const std::string texts[NameRuleItemCount]) {
    for (int i = 0; i < NameRuleItemCount; ++i)
        lbxRule->item(i)->setText(texts[i].empty() ? QString::fromUtf8(RuleItemDesign[i])
                                                   : QString::fromStdString(texts[i]));
    ShowRule();
}

QString TfrmGenRule::ItemText(int item) const {
    // A rule may come with a number that has no text here; it is shown as the bare number, and
    // item() is not called with a row that does not exist.
    return item >= 0 && item < NameRuleItemCount ? lbxRule->item(item)->text() : QString::number(item);
}

bool TfrmGenRule::Holds(int item) const {
    return FHeader.NameRule->IndexOf(item) >= 0;
}

void TfrmGenRule::ShowRule() {
    lbxShow->clear();
    QStringList parts;
    // Items 3 and 4 give two lines in lbxShow and "[프로젝트명] + [_]" in edtRule with the designed
    // texts. Line n of lbxShow is entry n of the rule, which lbxShowDblClick relies on.
    for (const int item : *FHeader.NameRule) {
        lbxShow->addItem(ItemText(item));
        parts << "[" + ItemText(item) + "]";
    }
    edtRule->setText(parts.join(" + "));
    // Shows a long rule from its beginning instead of its end.
    edtRule->setCursorPosition(0);
}

void TfrmGenRule::ShowSample(int fileType) {
    // With no folder the sample searches none: its sequence number is 0000.
    const std::string name = FHeader.Name ? *FHeader.Name : std::string();
    edtSample->setText(QString::fromStdString(MakeDataFileName(fileType, *FHeader.NameRule, {}, {}, name)));
}

void TfrmGenRule::SetRule(const TNameRuleHeader& header) {
    // Copies the pointers only, so the strings and the list behind them must outlive the dialog's
    // use of them.
    FHeader = header;
    if (!FHeader.NameRule)
        FHeader.NameRule = &FOwnRule;
    const int fileType = FHeader.FileType ? *FHeader.FileType : 0;
    ShowRule();
    ShowSample(fileType);
    // The box has two entries, so each file type other than 0 selects the second one.
    cbxFileType->setCurrentIndex(fileType == 0 ? 0 : 1);
    if (FHeader.DataFolder)
        edtFolder->setText(QString::fromStdString(*FHeader.DataFolder));
}

void TfrmGenRule::lbxRuleDblClick() {
    const int item = lbxRule->currentRow();
    if (item < 0)
        return;
    TTList<int>& rule = *FHeader.NameRule;
    // On an empty rule the ask item is accepted, and the sequence item is refused after it. With
    // the project name already in, count is 1 and the ask item is refused, while the sequence item
    // may still be added. Other items, such as "_", may be repeated.
    if (item == nrAskUser || item == nrSequence) {
        // At most one of the two, once; asking the user only as the whole rule's start.
        if (Holds(nrAskUser) || Holds(nrSequence))
            return;
        if (item == nrAskUser && rule.count > 0)
            return;
    }
    rule.Add(item);
    ShowRule();
    ShowSample(cbxFileType->currentIndex());
}

void TfrmGenRule::lbxShowDblClick() {
    const int at = lbxShow->currentRow();
    TTList<int>& rule = *FHeader.NameRule;
    // Deletes by position, so of a repeated item only the double-clicked one goes.
    if (at < 0 || at >= rule.count)
        return;
    rule.Delete(at);
    ShowRule();
    ShowSample(cbxFileType->currentIndex());
}

void TfrmGenRule::btnResetClick() {
    // Empties the list the header points to, not a copy.
    FHeader.NameRule->Clear();
    ShowRule();
    ShowSample(FHeader.FileType ? *FHeader.FileType : 0);
}

void TfrmGenRule::btnFolderClick() {
    TfrmDataDir folders(this);
    if (!FolderCaption.isEmpty())
        folders.setWindowTitle(FolderCaption);
    if (!FolderOk.isEmpty())
        folders.btnOk->setText(FolderOk);
    if (!FolderCancel.isEmpty())
        folders.btnCancel->setText(FolderCancel);
    // The start folder comes from the header and not from what stands in edtFolder. SetFolder
    // ignores a folder that does not exist, and the dialog then stays on its first drive.
    if (FHeader.DataFolder)
        folders.SetFolder(*FHeader.DataFolder);
    if (folders.exec() != QDialog::Accepted)
        return;
    // Reached only after OK, so Cancel leaves both the field and the header's folder as they were.
    const std::string chosen = folders.Folder();
    edtFolder->setText(QString::fromStdString(chosen));
    if (FHeader.DataFolder)
        *FHeader.DataFolder = chosen;
}
