/*
 * Builds a small modal form of three text fields and a level list, with OK and Cancel wired to the
 * dialog result. It stores nothing itself: the caller runs exec and then reads the public fields
 * while the dialog object still exists.
 */
#include "FormFilterSet.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmFilterSet::TfrmFilterSet(QWidget* owner) : QDialog(owner) {
    setObjectName("frmFilterSet");
    setWindowTitle(QStringLiteral("Filter Settings"));
    auto* form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtTag = new QLineEdit(this);
    edtTag->setObjectName("edtTag");
    edtMessage = new QLineEdit(this);
    edtMessage->setObjectName("edtMessage");
    cbxLevel = new QComboBox(this);
    cbxLevel->setObjectName("cbxLevel");
    // Position 0 stands for no restriction by level; the named levels follow from position 1.
    cbxLevel->addItems({"all", "debug", "info", "warm", "error"});
    form->addRow(QStringLiteral("Filter Name"), edtName);
    form->addRow(QStringLiteral("by Log Tag"), edtTag);
    form->addRow(QStringLiteral("by Log Message"), edtMessage);
    form->addRow(QStringLiteral("by Level"), cbxLevel);
    btnOk = new QPushButton(QStringLiteral("OK"), this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    // Given the dialog as parent, this layout becomes its main layout and takes over the two
    // nested ones.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}
