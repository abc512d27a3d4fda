#include "FormSaveLayoutList.h"

#include "ClsEnterKey.h"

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
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(40, 52, 80, 29);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(131, 52, 80, 29);
    for (QPushButton* b : {btnOk, btnCancel})
        b->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

