#include "FormDelLayoutList.h"

#include "ClsEnterKey.h"

#include <QListWidget>
#include <QPushButton>

TfrmDelLayoutList::TfrmDelLayoutList(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmDelLayoutList"));
    setFixedSize(220, 190);
    lstLayout = new QListWidget(this);
    lstLayout->setObjectName(QStringLiteral("lstLayout"));
    lstLayout->setGeometry(8, 8, 203, 137);
    lstLayout->setSelectionMode(QAbstractItemView::ExtendedSelection);
    OnEnterKey(lstLayout, [this] { accept(); });
    btnOk = new QPushButton(QStringLiteral("Ok"), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(40, 153, 80, 29);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(131, 153, 80, 29);
    for (QPushButton* b : {btnOk, btnCancel})
        b->setAutoDefault(false);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

std::vector<std::string> TfrmDelLayoutList::SelectedNames() const {
    std::vector<std::string> names;
    for (int i = 0; i < lstLayout->count(); ++i)
        if (lstLayout->item(i)->isSelected())
            names.push_back(lstLayout->item(i)->text().toStdString());
    return names;
}

