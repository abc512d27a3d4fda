/*
 * Shows the four choices for an opened project file and keeps the chosen one in config.ini. Each
 * showing loads the box from the stored value, so a choice left with Cancel is forgotten. accept()
 * writes the index to the file and then to the options record, if one was set. The combo box index
 * is the stored number, so the entries must keep their order.
 */
#include "FormConfig.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "ClsDialogKit.h"
#include "ClsIniFile.h"
#include "ClsTagTexts.h"
#include "QVPaths.h"

namespace {
enum : int {
    txFirstAction = 23,
    txConfigOk = 67,
    txConfigCancel = 68,
    txLabel = 71,
    txNothing = 72,
    txConfigCaption = 83
};
const char* const ChoiceDesign[TfrmConfig::ProjectOpenChoices] = {"없음", "연결하기", "실행하기", "로그"};
} // namespace

TfrmConfig::TfrmConfig(QWidget* owner) : QDialog(owner) {
    setObjectName("frmConfig");
    setWindowTitle(QString::fromUtf8("환경설정"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(12, 12, 12, 12);
    lblProjectOpen = new QLabel(QString::fromUtf8("프로젝트 파일 열때"), this);
    cbxProjectOpen = new QComboBox(this);
    cbxProjectOpen->setObjectName("cbxProjectOpen");
    for (const char* t : ChoiceDesign)
        cbxProjectOpen->addItem(QString::fromUtf8(t));
    grid->addWidget(lblProjectOpen, 0, 0);
    grid->addWidget(cbxProjectOpen, 0, 1);
    grid->addLayout(OkCancelRow(this, btnOk, btnCancel), 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    resize(320, 90);
}

void TfrmConfig::SetLocals(const TTList<std::string>& texts) {
    const auto text = [&texts](int entry, const char* designed) {
        return SectionText(&texts, entry, designed);
    };
    setWindowTitle(text(txConfigCaption, "환경설정"));
    btnOk->setText(text(txConfigOk, "OK"));
    btnCancel->setText(text(txConfigCancel, "Cancel"));
    lblProjectOpen->setText(text(txLabel, "프로젝트 파일 열때"));
    cbxProjectOpen->setItemText(0, text(txNothing, ChoiceDesign[0]));
    // Choices 1 to 3 take the texts 23, 24 and 25; choice 0 has an entry of its own, 72.
    for (int i = 1; i < ProjectOpenChoices; ++i)
        cbxProjectOpen->setItemText(i, text(txFirstAction + i - 1, ChoiceDesign[i]));
}

int TfrmConfig::StoredProjectOpen() {
    const TIniFile ini(DataFile("config.ini"));
    const int stored = ini.ReadInteger("Config", ProjectOpenKey, 0);
    // A stored 7 or -1 counts as 0, so showEvent() gets an index that the combo box has.
    return stored >= 0 && stored < ProjectOpenChoices ? stored : 0;
}

void TfrmConfig::showEvent(QShowEvent* event) {
    cbxProjectOpen->setCurrentIndex(StoredProjectOpen());
    QDialog::showEvent(event);
}

void TfrmConfig::accept() {
    const int chosen = cbxProjectOpen->currentIndex();
    TIniFile ini(DataFile("config.ini"));
    ini.WriteInteger("Config", ProjectOpenKey, chosen);
    ini.UpdateFile();
    if (FOptions)
        FOptions->ProjectOpen = chosen;
    QDialog::accept();
}
