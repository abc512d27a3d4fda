/*
 * Builds the white frame that the unit dialogs share and a modal list for choosing one model. Fill
 * puts in the names, a current row enables OK, and OK or a double-click goes through Choose, which
 * stores the row index before accepting. Row order equals the order of the names given to Fill, so
 * the index can be used directly in the caller's list.
 */
#include "FormModel.h"

#include <QBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "ClsGradientPanel.h"

// Call it first in a constructor, before the dialog has a layout: it installs the QVBoxLayout that
// callers then fetch with layout() and cast.
TGradientPanel* BuildDialogFrame(QDialog* dialog, const char* name, const QString& caption, const QSize& size,
                                 int32_t topFrom, int32_t topTo, int topHeight) {
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    dialog->setFixedSize(size);
    QPalette palette = dialog->palette();
    palette.setColor(QPalette::Window, Qt::white);
    dialog->setPalette(palette);
    // Makes the dialog paint its background from the white Window colour set above.
    dialog->setAutoFillBackground(true);
    dialog->setFont(QFont(QStringLiteral("Tahoma"), 8));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* top = new TGradientPanel(topFrom, topTo, dialog);
    top->setFixedHeight(topHeight);
    layout->addWidget(top);
    return top;
}

TfrmModel::TfrmModel(QWidget* owner) : QDialog(owner) {
    auto* top =
        BuildDialogFrame(this, "frmModel", QStringLiteral("Model"), QSize(242, 428), 0xFFFFFF, 0xFFFFFF, 30);
    auto* layout = static_cast<QVBoxLayout*>(this->layout());
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(4, 4, 4, 4);
    edtModel = new QLineEdit(top);
    edtModel->setObjectName("edtModel");
    topLayout->addWidget(edtModel);

    vst = new QTreeWidget(this);
    vst->setObjectName("vst");
    vst->setColumnCount(1);
    vst->setHeaderLabels({QStringLiteral("모델 리스트")});
    vst->header()->resizeSection(0, 220);
    vst->setRootIsDecorated(false);
    layout->addWidget(vst, 1);

    auto* bottom = new QWidget(this);
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(6, 6, 6, 6);
    bottomLayout->addStretch(1);
    btnOk = new QPushButton(QStringLiteral("OK"), bottom);
    btnOk->setObjectName("btnOk");
    btnOk->setEnabled(false);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), bottom);
    btnCancel->setObjectName("btnCancel");
    bottomLayout->addWidget(btnOk);
    bottomLayout->addWidget(btnCancel);
    layout->addWidget(bottom);

    connect(btnOk, &QPushButton::clicked, this, [this] { Choose(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The first signal argument is the new current row, null when the list has none.
    connect(vst, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { btnOk->setEnabled(item != nullptr); });
    connect(vst, &QTreeWidget::itemDoubleClicked, this, [this] { Choose(); });
}

void TfrmModel::Fill(const TTList<std::string>& names) {
    vst->clear();
    for (int i = 0; i < names.count; ++i) {
        auto* item = new QTreeWidgetItem(vst, {QString::fromStdString(names[i])});
        item->setForeground(0, QColor(0, 0, 128));
        // Shades the second, fourth and further even rows, as i counts from 0.
        if (i % 2 == 1)
            item->setBackground(0, QColor(244, 243, 234));
    }
    btnOk->setEnabled(false);
}

void TfrmModel::Choose() {
    QTreeWidgetItem* item = vst->currentItem();
    // A row can stay current after Ctrl+click deselects it, so both conditions are tested before
    // it counts as an answer.
    if (!item || !item->isSelected())
        return;
    FAnswer = vst->indexOfTopLevelItem(item);
    accept();
}
