/*
 * Copies a design host's tag tree into a list with seven columns and hands back the I/O records
 * the user selects. LoadTree stores each record's pointer in the item's TagRecordRole data, and
 * SelectedTags and OkClick read it from there. The records are shared with the host's tree and not
 * copied, so they have to outlive the dialog's use of them. Call LoadTree before showing the
 * dialog and SelectedTags after it was accepted.
 */
#include "FormDAQTags.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <functional>

#include "ClsDAQRowModel.h"
#include "ClsTagTree.h"
#include "FormGraphDesignEditor.h"
#include "QVIOList.h"
#include "QVLinkIOData.h"
#include "QVViewContract.h"

// Column 0 is filled for every record, so a node of another kind keeps its name; the other columns
// need Kind 1 and a linked I/O entry, and stay empty otherwise. A null record gives empty text in
// each column.
QString DesignCellText(const TDesignTagRecord* record, int column) {
    if (!record)
        return {};
    if (column == 0)
        return QString::fromStdString(record->Name);
    const TIOList* io = record->Link ? record->Link->IO : nullptr;
    if (record->Kind != 1 || !io)
        return {};
    switch (column) {
    case 1:
        return QString::fromStdString(DeviceText(record->Link));
    case 2:
        return QString::fromStdString(io->TagName);
    case 3:
        return SignalTypeText(io->SignalType);
    case 4:
        return AccessText(io->Access);
    case 5:
        return QString::fromStdString(io->Unit);
    case 6:
        return QString::fromStdString(io->Description);
    default:
        return {};
    }
}

TfrmDAQTags::TfrmDAQTags(QWidget* owner) : QDialog(owner) {
    setObjectName("frmDAQTags");
    setWindowTitle("DAQ Tags");
    setModal(true);
    resize(900, 420);
    auto* layout = new QVBoxLayout(this);
    vst = new QTreeWidget(this);
    vst->setObjectName("vst");
    vst->setHeaderLabels({QString::fromUtf8("\uC774\uB984"), QString::fromUtf8("\uB514\uBC14\uC774\uC2A4"),
                          QString::fromUtf8("\uD0DC\uADF8\uC774\uB984"), QString::fromUtf8("\uC885\uB958"),
                          "R/W", QString::fromUtf8("\uB2E8\uC704"), QString::fromUtf8("\uC124\uBA85")});
    const int widths[7] = {300, 150, 200, 60, 50, 60, 150};
    for (int i = 0; i < 7; ++i)
        vst->setColumnWidth(i, widths[i]);
    // Several rows can be picked at once, which is why SelectedTags returns a list.
    vst->setSelectionMode(QAbstractItemView::ExtendedSelection);
    vst->setSelectionBehavior(QAbstractItemView::SelectRows);
    layout->addWidget(vst);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOk = new QPushButton(QString::fromUtf8("\uD655  \uC778"), this);
    btnOk->setObjectName("btnOk");
    btnCancel = new QPushButton(QString::fromUtf8("\uCDE8    \uC18C"), this);
    btnCancel->setObjectName("btnCancel");
    buttons->addWidget(btnOk);
    buttons->addWidget(btnCancel);
    layout->addLayout(buttons);
    connect(btnOk, &QPushButton::clicked, this, [this] { OkClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click passes the same check as the OK button.
    connect(vst, &QTreeWidget::itemDoubleClicked, this, [this] { OkClick(); });
}

void TfrmDAQTags::SetTexts(const std::vector<std::string>& texts) {
    // A number past the end of the list keeps the design caption: with 40 texts, number 49 leaves
    // the device header as it is.
    const auto text = [&texts](int n, const QString& design) {
        return n < int(texts.size()) ? QString::fromStdString(texts[std::size_t(n)]) : design;
    };
    setWindowTitle(text(TfrmGraphDesignEditor::txPickerCaption, windowTitle()));
    // Name, device, tag name, type, R/W (kept), unit, description.
    const int columns[] = {51, 49, 3, 74, -1, 6, TfrmGraphDesignEditor::txDescription};
    for (int column = 0; column < vst->columnCount() && column < 7; ++column)
        if (columns[column] >= 0)
            vst->headerItem()->setText(column, text(columns[column], vst->headerItem()->text(column)));
    btnOk->setText(text(27, btnOk->text()));
    btnCancel->setText(text(28, btnCancel->text()));
}

void TfrmDAQTags::LoadTree(const QAbstractItemView* tree) {
    vst->clear();
    if (!tree || !tree->model())
        return;
    const QAbstractItemModel* model = tree->model();
    // A std::function is used because the lambda calls itself; a null parent item means top level,
    // so the first call passes an invalid index and no item.
    std::function<void(const QModelIndex&, QTreeWidgetItem*)> copy = [&](const QModelIndex& parent,
                                                                         QTreeWidgetItem* into) {
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            auto* record = static_cast<TDesignTagRecord*>(ItemRecord(index));
            auto* item = into ? new QTreeWidgetItem(into) : new QTreeWidgetItem(vst);
            item->setData(0, TagRecordRole, QVariant::fromValue(static_cast<void*>(record)));
            for (int column = 0; column < 7; ++column) {
                item->setText(column, DesignCellText(record, column));
                item->setForeground(column, QColor(0, 0, 128));
            }
            copy(index, item);
        }
    };
    copy(QModelIndex(), nullptr);
    vst->expandAll();
}

std::vector<TDesignTagRecord*> TfrmDAQTags::SelectedTags() const {
    std::vector<TDesignTagRecord*> tags;
    // The iterator walks the tree from top to bottom, so the order in which the user clicked does
    // not matter.
    for (QTreeWidgetItemIterator it(vst, QTreeWidgetItemIterator::Selected); *it; ++it) {
        auto* record = static_cast<TDesignTagRecord*>((*it)->data(0, TagRecordRole).value<void*>());
        if (record && record->Kind == 1)
            tags.push_back(record);
    }
    return tags;
}

void TfrmDAQTags::OkClick() {
    QTreeWidgetItemIterator first(vst, QTreeWidgetItemIterator::Selected);
    // With nothing selected the dialog stays open.
    if (!*first)
        return;
    // The first selected node alone decides. Selecting an I/O entry and a node of another kind
    // below it closes the dialog, and SelectedTags then drops the other node.
    auto* record = static_cast<TDesignTagRecord*>((*first)->data(0, TagRecordRole).value<void*>());
    if (record && record->Kind == 1)
        accept();
}
