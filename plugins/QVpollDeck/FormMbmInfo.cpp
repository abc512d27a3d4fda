#include "FormMbmInfo.h"

#include <QComboBox>
#include <algorithm>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <memory>

#include "ClsInterface.h"
#include "ClsMbm.h"
#include "MbmFormText.h"
#include "QVNumText.h"

namespace {
const char* const Functions[] = {"01 READ COIL STATUS",       "02 READ INPUT STATUS",
                                 "03 READ HOLDING REGISTERS", "04 READ INPUT REGISTERS",
                                 "05 WRITE SINGLE COIL",      "06 WRITE SINGLE REGISTER",
                                 "15 WRITE MULTIPLE COILS",   "16 WRITE MULTIPLE REGISTERS"};

// What the test sends: the request block with the data it points to.
struct TTestRequest {
    TMbmRequest Request;
    std::vector<uint8_t> Data;
};

TTestRequest ReadEdits(const TfrmMbmInfo& form) {
    TTestRequest test;
    const std::string entry = form.lbxLib->currentText().toStdString();
    test.Request.Function = static_cast<uint8_t>(TextToIntDef(entry.substr(0, 2), 3));
    test.Request.SlaveAddr = static_cast<uint8_t>(TextToIntDef(form.edtSlaveId->text().toStdString(), 1));
    test.Request.RegAddr = static_cast<uint16_t>(form.edtAddress->text().toUInt(nullptr, 16));
    test.Request.Quantity = static_cast<uint16_t>(TextToIntDef(form.edtQuantity->text().toStdString(), 1));
    test.Data = MbmParseHexBytes(form.Edit1->text().toStdString()).value_or(std::vector<uint8_t>{});
    test.Request.DataCount = static_cast<uint8_t>(std::min<size_t>(test.Data.size(), 255));
    test.Request.WaitAnswer = 1;
    return test;
}
} // namespace

TfrmInfo* MakeMbmInfoForm(const TPinzLibrary& library) {
    return new TfrmMbmInfo(library);
}

TfrmMbmInfo::TfrmMbmInfo(const TPinzLibrary& library) : TfrmInfo(library) {
    TabSet1->insertTab(1, "Communication Test");
    nbTab->insertWidget(1, MakeTestPage());
    TabSet1->insertTab(2, "CRC16 Calculate");
    nbTab->insertWidget(2, MakeCrcPage());
    UpdatePreview();
}

TfrmMbmInfo::~TfrmMbmInfo() {
    if (Worker.joinable())
        Worker.join();
}

QWidget* TfrmMbmInfo::MakeTestPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    lbxLib = new QComboBox;
    for (const char* entry : Functions)
        lbxLib->addItem(entry);
    lbxLib->setCurrentIndex(2);
    edtSlaveId = new QLineEdit("1");
    edtAddress = new QLineEdit("0");
    edtQuantity = new QLineEdit("1");
    Edit2 = new QLineEdit("1");
    Edit1 = new QLineEdit;
    btnTest = new QPushButton("Test");
    Memo2 = new QLineEdit;
    Memo2->setReadOnly(true);
    pnlResult = new QLineEdit;
    pnlResult->setReadOnly(true);
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    form->addRow("  Supported Function", lbxLib);
    form->addRow(" Slave ID(Dec)", edtSlaveId);
    form->addRow(" Starting Address", edtAddress);
    form->addRow(" Quantity of Outputs", edtQuantity);
    form->addRow(" Byte Count(Dec)", Edit2);
    form->addRow(" Write Data(Hex)", Edit1);
    form->addRow(btnTest);
    form->addRow(Memo2);
    form->addRow(pnlResult);
    form->addRow(Memo1);
    for (QLineEdit* edit : {edtSlaveId, edtAddress, edtQuantity, Edit2, Edit1})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(lbxLib, &QComboBox::currentIndexChanged, this, [this] { UpdatePreview(); });
    connect(btnTest, &QPushButton::clicked, this, [this] { btnTestClick(); });
    return page;
}

QWidget* TfrmMbmInfo::MakeCrcPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    edtCSData = new QLineEdit;
    SpeedButton1 = new QPushButton("CRC16 Calculate");
    edtCalCSResult = new QLineEdit;
    edtCalCSResult->setReadOnly(true);
    form->addRow("Data(HEX Data. Ex - 01 00 01 0A AB CD EF)", edtCSData);
    form->addRow(SpeedButton1);
    form->addRow(edtCalCSResult);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    return page;
}

ClsInterface* TfrmMbmInfo::Master() const {
    return static_cast<ClsInterface*>(Interface);
}

void TfrmMbmInfo::UpdatePreview() {
    const TTestRequest test = ReadEdits(*this);
    TMbmRequest request = test.Request;
    request.Data = test.Data.data();
    ClsInterface* master = Master();
    const int mode = master && master->Prop(ClsInterface::rowProtocol)
                         ? master->Prop(ClsInterface::rowProtocol)->ItemIndex + 1
                         : 1;
    Memo2->setText(QString::fromStdString(MbmFramePreview(request, mode, 0, 1)));
}

void TfrmMbmInfo::SpeedButton1Click() {
    edtCalCSResult->setText(QString::fromStdString(MbmCrcText(edtCSData->text().toStdString())));
}

void TfrmMbmInfo::ShowResult(const std::string& line, bool failed) {
    pnlResult->setStyleSheet(failed ? "color: red" : "color: black");
    pnlResult->setText(QString::fromStdString(line));
}

void TfrmMbmInfo::btnTestClick() {
    ClsInterface* master = Master();
    TPinzQV* port = master && master->Owner ? master->Owner->Parent : nullptr;
    if (!port || Worker.joinable())
        return;
    // A master (and port) connected before the test stays connected after it.
    const bool wasConnected = master->IsConnected();
    if (!wasConnected && master->Connect(nullptr) != 1) {
        ShowResult(" Connection failed", true);
        return;
    }
    ShowResult(" Test start", false);
    auto test = std::make_shared<TTestRequest>(ReadEdits(*this));
    btnTest->setEnabled(false);
    Worker = std::thread([this, master, port, test, wasConnected] {
        std::string result;
        {
            std::lock_guard lock(port->Lock);
            test->Request.Data = test->Data.data();
            TMbmSendRecord record;
            record.Request = &test->Request;
            master->SendData(&record, sizeof record);
            ClsModbusM& engine = master->Engine();
            result = engine.LastError() ? engine.ErrorText() : " Answer received";
        }
        const std::string tx = master->Engine().TxDump(), rx = master->Engine().RxDump();
        const bool failed = master->Engine().LastError() != 0;
        QMetaObject::invokeMethod(this, [this, master, result, tx, rx, failed, wasConnected] {
            Worker.join();
            Memo1->appendPlainText(QString::fromStdString("Tx : " + tx));
            Memo1->appendPlainText(QString::fromStdString("Rx : " + rx));
            ShowResult(result, failed);
            if (!wasConnected)
                master->Disconnect();
            btnTest->setEnabled(true);
        }, Qt::QueuedConnection);
    });
}
