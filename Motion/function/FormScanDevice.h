// The "Add Device" window: device tree entries with the port chosen two levels above them; a
// double click or "스캔" runs the fourth command of a Modbus device entry's popup menu.
#pragma once
#include <QDialog>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
struct TLinkData;

class TfrmScanDevice : public QDialog {
public:
    // The kind of the Modbus device plug-in, whose entries the scan command serves.
    static constexpr int ModbusDeviceKind = 8;
    static constexpr int PortRow = 6;

    explicit TfrmScanDevice(QWidget* owner = nullptr);

    void AddEntry(TLinkData* entry);
    // The scan command of the row's entry; false when the row's entry has none.
    bool Scan(QTreeWidgetItem* row);

    QTreeWidget* vstDevice;
    QPushButton *btnScan, *btnClose;
};
