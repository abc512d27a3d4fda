#include "FormSaveLayoutList.h"

#include "ClsDialogKit.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

TfrmSaveLayoutList::TfrmSaveLayoutList(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmSaveLayoutList"));
    setFixedSize(220, 91);
    cbbLayoutList = new QComboBox(this);
    cbbLayoutList->setObjectName(QStringLiteral("cbbLayoutList"));
    cbbLayoutList->setGeometry(8, 12, 203, 24);
    cbbLayoutList->setEditable(true);
    cbbLayoutList->setInsertPolicy(QComboBox::NoInsert);
    OnEnterKey(cbbLayoutList->lineEdit(), [this] { accept(); });
    AddOkCancel(this, btnOk, btnCancel, QStringLiteral("Ok"), QRect(40, 52, 80, 29), QRect(131, 52, 80, 29));
}

