/*
 * Lays out a list above an OK and a Cancel button and ends the dialog with result 1 or 2. A
 * double-click copies the line's text into ChosenText before it ends with 1; the OK button ends
 * with 1 and leaves ChosenText as it is.
 */
#include "FormSelDownload.h"

#include <QBoxLayout>
#include <QListWidget>
#include <QPushButton>

TfrmSelDownload::TfrmSelDownload(QWidget* owner) : QDialog(owner) {
    setObjectName("frmSelDownload");
    setWindowTitle("Saved System");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(315, 358);
    auto* box = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setObjectName("ListBox1");
    box->addWidget(ListBox1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    LMDButton2 = new QPushButton("OK", this);
    LMDButton2->setObjectName("LMDButton2");
    LMDButton1 = new QPushButton("Cancel", this);
    LMDButton1->setObjectName("LMDButton1");
    buttons->addWidget(LMDButton2);
    buttons->addWidget(LMDButton1);
    box->addLayout(buttons);
    connect(LMDButton2, &QPushButton::clicked, this, [this] { done(1); });
    connect(LMDButton1, &QPushButton::clicked, this, [this] { done(2); });
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { ListBox1DblClick(); });
}

void TfrmSelDownload::AddEntry(const std::string& text) {
    ListBox1->addItem(QString::fromStdString(text));
}

void TfrmSelDownload::ListBox1DblClick() {
    const QListWidgetItem* line = ListBox1->currentItem();
    // Qt keeps the current line and the selected line apart, so a current line that is not
    // selected leaves the dialog open and ChosenText unchanged.
    if (!line || !line->isSelected())
        return;
    ChosenText = line->text().toStdString();
    done(1);
}
