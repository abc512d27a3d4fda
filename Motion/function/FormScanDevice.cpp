/*
 * Lists device tree entries with the port text found above them and runs a command from the chosen
 * entry's own popup menu. Each row keeps a bare pointer to its entry, stored by AddEntry and read
 * back by Scan, so an entry must outlive its row. The double click and the button both go through
 * Scan, which does all the checking.
 */
#include "FormScanDevice.h"

#include <QAction>
#include <QBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "ClsPropValue.h"
#include "QVDeviceTree.h"
#include "_HPinDevice.h"

TfrmScanDevice::TfrmScanDevice(QWidget* owner) : QDialog(owner) {
    setObjectName("frmScanDevice");
    setWindowTitle("Add Device");
    auto* layout = new QVBoxLayout(this);
    vstDevice = new QTreeWidget;
    vstDevice->setObjectName("vstDevice");
    vstDevice->setHeaderLabels({"Device", "ComPort"});
    vstDevice->setRootIsDecorated(false);
    layout->addWidget(vstDevice, 1);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    btnScan = new QPushButton("스캔");
    btnScan->setObjectName("btnScan");
    btnClose = new QPushButton("닫기");
    btnClose->setObjectName("btnClose");
    bar->addWidget(btnScan);
    bar->addWidget(btnClose);
    layout->addLayout(bar);
    connect(vstDevice, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* row) { Scan(row); });
    connect(btnScan, &QPushButton::clicked, this, [this] { Scan(vstDevice->currentItem()); });
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

void TfrmScanDevice::AddEntry(TLinkData* entry) {
    if (!entry)
        return;
    std::string port;
    // An entry with no grandparent, or whose grandparent has too few property rows, is still
    // listed, with an empty port column.
    const TLinkData* above = entry->Parent ? entry->Parent->Parent : nullptr;
    if (above && above->Pinz && above->Pinz->PropList && PortRow < above->Pinz->PropList->count)
        port = (*above->Pinz->PropList)[PortRow]->ShownText();
    auto* row =
        new QTreeWidgetItem(vstDevice, {QString::fromStdString(entry->Name), QString::fromStdString(port)});
    row->setData(0, Qt::UserRole, QVariant::fromValue(static_cast<void*>(entry)));
}

bool TfrmScanDevice::Scan(QTreeWidgetItem* row) {
    auto* entry = row ? static_cast<TLinkData*>(row->data(0, Qt::UserRole).value<void*>()) : nullptr;
    // Without a current row the entry is null, so a click on the button in an empty list ends
    // here.
    if (!entry || !entry->Pinz || entry->Pinz->KindID != ModbusDeviceKind || !entry->PopupMenu)
        return false;
    const QList<QAction*> commands = entry->PopupMenu->actions();
    // The command is picked by position, index 3, so the order of the popup menu matters to this
    // window.
    if (commands.size() < 4)
        return false;
    commands[3]->trigger();
    return true;
}
