/*
 * Builds a fixed-size dialog with a list and two buttons and runs it modally. ShowUseUnit makes it
 * on the stack, replaces the button captions where texts exist, fills the list and waits in exec.
 * The OK button follows the list's selection and starts disabled.
 */
#include "FormUseUnit.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "CardLinkConst.h"

TfrmUseUnit::TfrmUseUnit(QWidget* owner) : QDialog(owner) {
    setObjectName("frmUseUnit");
    setWindowTitle(QString::fromUtf8(CardLink::FormCaption));
    lbxDevice = new QListWidget(this);
    lbxDevice->setObjectName("lbxDevice");
    btnOk = new QPushButton(QString::fromUtf8("확인"), this);
    btnOk->setObjectName("btnOk");
    btnOk->setEnabled(false);
    btnOk->setDefault(true);
    btnCancel = new QPushButton(QString::fromUtf8("취소"), this);
    btnCancel->setObjectName("btnCancel");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbxDevice);
    layout->addLayout(buttons);
    setFixedSize(289, 257);

    // Two signals are needed: a click can change the selection without changing the current row,
    // and the arrow keys change the row without a click.
    connect(lbxDevice, &QListWidget::itemClicked, this, [this] { lbxDeviceClick(); });
    connect(lbxDevice, &QListWidget::currentRowChanged, this, [this] { lbxDeviceClick(); });
    // Fires only on an entry, so accepting without looking at the OK button still means that one
    // was picked.
    connect(lbxDevice, &QListWidget::itemDoubleClicked, this, [this] { accept(); });
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmUseUnit::SetEntries(const std::vector<std::string>& entries) {
    lbxDevice->clear();
    for (const std::string& entry : entries)
        lbxDevice->addItem(QString::fromStdString(entry));
    lbxDeviceClick();
}

void TfrmUseUnit::lbxDeviceClick() {
    // A row can be current without being selected, and an empty list has no current item, so both
    // are tested, the pointer first.
    btnOk->setEnabled(lbxDevice->currentItem() && lbxDevice->currentItem()->isSelected());
}

void ShowUseUnit(const std::vector<std::string>& entries, const std::vector<std::string>& texts) {
    // Centred over the main window, which is the active window while the host shows its grid.
    TfrmUseUnit form(QApplication::activeWindow());
    // An absent or empty text keeps the caption set by the constructor.
    const std::pair<QPushButton*, int> buttons[] = {{form.btnOk, CardLink::txPickOk},
                                                    {form.btnCancel, CardLink::txPickCancel}};
    for (const auto& [button, index] : buttons)
        if (index < int(texts.size()) && !texts[std::size_t(index)].empty())
            button->setText(QString::fromStdString(texts[std::size_t(index)]));
    form.SetEntries(entries);
    form.exec();
}
