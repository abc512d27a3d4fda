/*
 * Builds a small fixed-size dialog around an editable combo box, in one of two shapes. The Motion
 * shape is taller, stays on top and adds a check box that locks the name list and sets the flag
 * DefaultFlag returns. SetLocals then replaces the texts, passing the current ones as fallbacks.
 */
#include "FormSaveLayoutList.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include "FormMsg.h"

TfrmSaveLayoutList::TfrmSaveLayoutList(QWidget* owner, TDialogBuild build)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint |
                         (build == TDialogBuild::Motion ? Qt::WindowStaysOnTopHint : Qt::Widget)) {
    setObjectName(QStringLiteral("frmSaveLayoutList"));
    const bool motion = build == TDialogBuild::Motion;
    // Motion needs room for the check box at 44 to 66, which makes the window 76 + 39 = 115 high
    // instead of 91.
    const int buttonsTop = motion ? 76 : 52;
    setFixedSize(220, buttonsTop + 39);
    cbbLayoutList = new QComboBox(this);
    cbbLayoutList->setObjectName(QStringLiteral("cbbLayoutList"));
    cbbLayoutList->setGeometry(8, 12, 203, 24);
    cbbLayoutList->setEditable(true);
    // Enter leaves typed text in the edit without adding it to the list.
    cbbLayoutList->setInsertPolicy(QComboBox::NoInsert);
    OnEnterKey(cbbLayoutList->lineEdit(), [this] { accept(); });
    AddOkCancel(this, btnOk, btnCancel, QStringLiteral("Ok"), QRect(40, buttonsTop, 80, 29),
                QRect(131, buttonsTop, 80, 29));
    // Past this point chkDefault exists; otherwise it stays null, which SetLocals tests for.
    if (!motion)
        return;
    setWindowTitle(QStringLiteral("Save Layout"));
    chkDefault = new QCheckBox(QStringLiteral("Save for Default"), this);
    chkDefault->setObjectName(QStringLiteral("chkDefault"));
    chkDefault->setGeometry(8, 44, 203, 22);
    connect(chkDefault, &QCheckBox::toggled, this, [this](bool ticked) {
        cbbLayoutList->setEnabled(!ticked);
        FDefault = ticked ? 1 : 0;
    });
}

void TfrmSaveLayoutList::SetLocals(TClsLocals* locals, const QString& fontName,
                                   const TTList<std::string>* texts) {
    FLocals = locals;
    SetFormFontName(this, fontName);
    setWindowTitle(ListText(texts, 237, windowTitle()));
    btnOk->setText(ListText(texts, 66, btnOk->text()));
    btnCancel->setText(ListText(texts, 67, btnCancel->text()));
    if (chkDefault)
        chkDefault->setText(ListText(texts, 239, chkDefault->text()));
}
