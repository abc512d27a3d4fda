/*
 * Runs a scan over a range of device addresses and lists the units it meets, in one dialog that
 * serves both scan kinds. Pressing the checkable start button clears the display and starts the
 * TScanWalk, whose OnChanged callback then adds new rows and moves the progress until the walk is
 * done. A stop by the user, a finished walk, a failed start and closing during a scan all end in
 * StopPath. SetDevice builds the walk from the engine and log held at that moment, so those two
 * are to be set first.
 */
#include "FormUnitScan.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "NodeHubConst.h"
#include "QVNumText.h"

namespace {

QTreeWidget* MakeList(bool baudColumn) {
    auto* list = new QTreeWidget;
    QStringList headers{"No", "Address", "Model Name", "Version"};
    if (baudColumn)
        headers << "Baudrate";
    list->setHeaderLabels(headers);
    list->setRootIsDecorated(false);
    list->setAlternatingRowColors(true);
    return list;
}

// Being editable, the box accepts text that is not among its items, which is why the numbers are
// read through ComboNumber with a default.
QComboBox* MakeCombo(const QStringList& items, const QString& text) {
    auto* box = new QComboBox;
    box->setEditable(true);
    box->addItems(items);
    box->setCurrentText(text);
    return box;
}

int ComboNumber(const QComboBox* box, int def) {
    return TextToIntDef(box->currentText().toStdString(), def);
}

} // namespace

// The widgets are created without a parent; adding them to the grid, which is installed on this
// dialog, makes the dialog their owner.
TfrmScanBase::TfrmScanBase(TScanWalk::TKind kind, QWidget* owner) : QDialog(owner), FKind(kind) {
    setWindowTitle(kind == TScanWalk::skUnitScan ? QString::fromUtf8("유닛 스캔") : QString::fromUtf8("자동 유닛 스캔"));
    cbxStart = MakeCombo({}, "1");
    cbxEnd = MakeCombo({}, "31");
    cbxReTryNum = MakeCombo({"0", "1", "2"}, "0");
    btnScanStart = new QPushButton("Start");
    btnScanStart->setCheckable(true);
    btnOk = new QPushButton("OK");
    btnOk->setEnabled(false);
    LMDButton2 = new QPushButton("Cancel");
    prgScan = new QProgressBar;
    lbAddress = new QLabel(" ");
    lbRetry = new QLabel;
    lbRetry->hide();
    lbFound = new QLabel("0");
    lbOther = new QLabel("0");
    vst = MakeList(kind == TScanWalk::skAutoScan);
    vst2 = MakeList(kind == TScanWalk::skAutoScan);
    TimerBtnEnabled = new QTimer(this);
    TimerBtnEnabled->setInterval(10);

    auto* grid = new QGridLayout(this);
    grid->addWidget(cbxStart, 0, 0);
    grid->addWidget(cbxEnd, 0, 1);
    grid->addWidget(cbxReTryNum, 0, 2);
    grid->addWidget(btnScanStart, 0, 3);
    grid->addWidget(prgScan, 1, 0, 1, 3);
    grid->addWidget(lbAddress, 1, 3);
    grid->addWidget(lbRetry, 2, 0);
    grid->addWidget(lbFound, 2, 1);
    grid->addWidget(lbOther, 2, 2);
    grid->addWidget(vst, 3, 0, 1, 4);
    grid->addWidget(vst2, 4, 0, 1, 4);
    grid->addWidget(btnOk, 5, 2);
    grid->addWidget(LMDButton2, 5, 3);

    // The toggled signal also fires when code calls setChecked, so the places that release the
    // button themselves block its signals first.
    connect(btnScanStart, &QPushButton::toggled, this, [this](bool pressed) { btnScanStartClick(pressed); });
    connect(btnOk, &QPushButton::clicked, this, [this] { accept(); });
    connect(LMDButton2, &QPushButton::clicked, this, [this] { reject(); });
    // Stops itself to act once per start. A walk still winding down leaves the button disabled,
    // and OnWalkChanged enables it when the walk is done.
    connect(TimerBtnEnabled, &QTimer::timeout, this, [this] {
        TimerBtnEnabled->stop();
        btnScanStart->setEnabled(!FWalk || FWalk->Done());
    });
    // The row number serves as the index into the walk's found units, which holds because
    // FillLists adds rows in that same order.
    connect(vst, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        if (FWalk && FKind == TScanWalk::skUnitScan)
            FWalk->SetChecked(vst->indexOfTopLevelItem(item), item->checkState(0) == Qt::Checked);
    });
}

TfrmScanBase::~TfrmScanBase() {
    FWalk.reset(); // stops and joins the worker
}

void TfrmScanBase::SetLanguage(TTList<std::string>* texts) {
    FTexts = texts;
    // A missing list, an index past its end or an empty text keeps the caption already shown.
    const auto text = [this](int index, const QString& design) {
        return FTexts && index < FTexts->count && !(*FTexts)[index].empty()
                   ? QString::fromStdString((*FTexts)[index])
                   : design;
    };
    using namespace NodeHub;
    setWindowTitle(text(FKind == TScanWalk::skUnitScan ? txUnitScan : txAutoScan, windowTitle()));
    btnScanStart->setText(text(txScanStart, btnScanStart->text()));
    btnOk->setText(text(txScanOk, btnOk->text()));
    LMDButton2->setText(text(txScanCancel, LMDButton2->text()));
    // The unit scan's lists have four columns, so the last entry is used by the automatic scan
    // alone.
    const int headers[] = {txScanNo, txScanAddress, txScanModel, txScanVersion, txScanBaud};
    for (QTreeWidget* list : {vst, vst2})
        for (int column = 0; column < list->columnCount() && column < 5; ++column)
            list->headerItem()->setText(column, text(headers[column], list->headerItem()->text(column)));
}

std::string TfrmScanBase::Text(int index, const char* fallback) const {
    return FTexts && index < FTexts->count && !(*FTexts)[index].empty() ? (*FTexts)[index] : fallback;
}

void TfrmScanBase::SetDevice(TDeviceXML* device) {
    FDevice = device;
    FWalk = std::make_unique<TScanWalk>(FKind, device, FEngine, FLog);
    FWalk->OnChanged = [this] { OnWalkChanged(); };
    // Only the first model decides: without scan entries there, the start button and the range
    // boxes stay disabled.
    const bool entries = device && device->Models.count > 0 && !TScanWalk::EntriesOf(*device->Models[0]).empty();
    for (QWidget* w : {static_cast<QWidget*>(btnScanStart), static_cast<QWidget*>(cbxStart),
                       static_cast<QWidget*>(cbxEnd), static_cast<QWidget*>(cbxReTryNum)})
        w->setEnabled(entries);
}

void TfrmScanBase::showEvent(QShowEvent* event) {
    if (FDevice && FDevice->Models.count > 0) {
        const TDeviceBase& first = *FDevice->Models[0];
        setWindowTitle(windowTitle() + " - " +
                       QString::fromStdString(first.DevInfo ? first.DevInfo->ProductName : std::string()));
        const int count = first.DevInfo ? first.DevInfo->MaxAddress : 1;
        // Clearing the boxes would lose the chosen range, so it is kept and put back after the
        // refill. With a MaxAddress of 10 the lists offer 1 to 10, yet a text of 31 stays as it
        // was.
        const QString start = cbxStart->currentText();
        const QString end = cbxEnd->currentText();
        cbxStart->clear();
        cbxEnd->clear();
        for (int i = 1; i <= count; ++i) {
            cbxStart->addItem(QString::number(i));
            cbxEnd->addItem(QString::number(i));
        }
        cbxStart->setCurrentText(start);
        cbxEnd->setCurrentText(end);
    }
    QDialog::showEvent(event);
}

void TfrmScanBase::btnScanStartClick(bool pressed) {
    if (!pressed) {
        if (FWalk)
            FWalk->Stop();
        StopPath();
        return;
    }
    lbRetry->hide();
    btnOk->setEnabled(false);
    const int start = ComboNumber(cbxStart, 1);
    const int end = ComboNumber(cbxEnd, 1);
    prgScan->setMinimum(start);
    // Keeps the bar's range from being empty when one address is scanned: start 5 and end 5 give 5
    // to 6.
    prgScan->setMaximum(end == start ? start + 1 : end);
    prgScan->setValue(start);
    vst->clear();
    vst2->clear();
    lbAddress->setText(" " + QString::number(start));
    lbFound->setText("0");
    lbOther->setText("0");
    btnScanStart->setText(QString::fromStdString(Text(NodeHub::txScanStop, "Stop")));
    // With no walk, or one that refuses to start, the button is released under a blocker;
    // otherwise the release would run this method again through its stop branch.
    if (!FWalk || !FWalk->Start(start, end, ComboNumber(cbxReTryNum, 2))) {
        const QSignalBlocker block(btnScanStart);
        btnScanStart->setChecked(false);
        StopPath();
    }
}

// OK depends on the found list alone; rows in the other list do not enable it. The start button's
// enabled state is left to the timer, which asks the walk again.
void TfrmScanBase::StopPath() {
    TimerBtnEnabled->start();
    btnOk->setEnabled(vst->topLevelItemCount() > 0);
    lbRetry->hide();
    btnScanStart->setText(QString::fromStdString(Text(NodeHub::txScanStart, "Start")));
}

void TfrmScanBase::FillLists() {
    const auto fill = [this](QTreeWidget* list, const std::vector<TScanRow>& rows, QLabel* count, bool checks) {
        const QSignalBlocker block(list);
        // Adds only the rows not yet listed: with 3 items and 5 rows, indexes 3 and 4 are added as
        // numbers 4 and 5. This needs both lists cleared before a new scan, as btnScanStartClick
        // does.
        for (int i = list->topLevelItemCount(); i < static_cast<int>(rows.size()); ++i) {
            const TScanRow& r = rows[i];
            auto* item = new QTreeWidgetItem(QStringList{
                QString::number(i + 1), QString::number(r.Address), QString::fromStdString(r.ModelName),
                QString("SW:%1, HW:%2").arg(r.SWVer).arg(r.HWVer)});
            if (FKind == TScanWalk::skAutoScan)
                item->setText(4, "0");
            if (checks)
                item->setCheckState(0, r.Checked ? Qt::Checked : Qt::Unchecked);
            list->addTopLevelItem(item);
            list->scrollToItem(item);
        }
        count->setText(" " + QString::number(list->topLevelItemCount()));
    };
    fill(vst, FWalk->Found(), lbFound, FKind == TScanWalk::skUnitScan);
    fill(vst2, FWalk->Others(), lbOther, false);
}

void TfrmScanBase::OnWalkChanged() {
    if (!FWalk)
        return;
    // Comes before the Done test because StopPath enables OK by the number of rows, and the last
    // units must be counted.
    FillLists();
    const int failures = FWalk->Failures();
    lbRetry->setVisible(failures > 0);
    lbRetry->setText(QString::number(failures));
    if (FWalk->Done()) {
        const QSignalBlocker block(btnScanStart);
        btnScanStart->setChecked(false);
        StopPath();
        btnScanStart->setEnabled(true);
        return;
    }
    // QProgressBar ignores a value outside its range, so an address past the end is cut to the
    // maximum; the label shows it uncut.
    prgScan->setValue(std::min(FWalk->CurrentAddress(), prgScan->maximum()));
    lbAddress->setText(" " + QString::number(FWalk->CurrentAddress()));
}

// Stops a running scan before the dialog closes, on Cancel as well as Escape. The button is
// released with signals blocked so that the stop is not run a second time.
void TfrmScanBase::reject() {
    if (FWalk && FWalk->Scanning()) {
        const QSignalBlocker block(btnScanStart);
        btnScanStart->setChecked(false);
        FWalk->Stop();
        StopPath();
    }
    QDialog::reject();
}
