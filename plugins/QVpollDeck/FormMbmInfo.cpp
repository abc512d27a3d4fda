/*
 * Adds two pages to the master's information form: one sends a single Modbus request and shows the
 * answer, the other computes a CRC-16 over typed bytes. A click creates Run and connects the
 * master if needed, polling with TimerConnectStatus while the port is still connecting. StartTest
 * then starts Timer1, whose handler sends the request on Worker. The worker posts ShowOutcome to
 * the form's thread, which joins it, shows the result, restores the connections and drops Run. Run
 * marks a test in progress, and RestoreConnections reads it, so that call must come before
 * EndTest.
 */
#include "FormMbmInfo.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <atomic>
#include <mutex>

#include "ClsInterface.h"
#include "ClsMbm.h"
#include "ClsTrace.h"
#include "MbmCheck.h"
#include "MbmError.h"
#include "QVClosure.h"
#include "QVQString.h"

namespace {
// The table's order is the order of the combo box, and lbxLibSelect and SetLocals use the box's
// row as index here. Row i takes language text 29 + i, so the eight entries use 29 to 36. A ninth
// would take 37, which already belongs to the slave ID label.
struct TFunctionEntry {
    int Code;
    const char* Text;
    const char* Label1; // designed captions of lb1 and lb2
    const char* Label2;
    int Text1; // their language texts
    // -1 means that the function has no second caption; lbxLibSelect then blanks the label and
    // looks up no text.
    int Text2;
};
constexpr const char* Address = "Starting Address";
constexpr const char* Quantity = "Quantity of Outputs";
const TFunctionEntry Functions[] = {
    {1, "01 READ COIL STATUS", Address, Quantity, 38, 39},
    {2, "02 READ INPUT STATUS", Address, Quantity, 38, 40},
    {3, "03 READ HOLDING REGISTERS", Address, Quantity, 38, 41},
    {4, "04 READ INPUT REGISTERS", Address, Quantity, 38, 42},
    {5, "05 WRITE SINGLE COIL", Address, "", 54, -1},
    {6, "06 WRITE SINGLE REGISTER", Address, "", 43, -1},
    {15, "15 WRITE MULTIPLE COILS", Address, Quantity, 44, 45},
    {16, "16 WRITE MULTIPLE REGISTERS", Address, Quantity, 38, 41},
};

// The connected field of a port, which the port's own threads write too.
int ConnectedOf(const TPinzQV* object) {
    return std::atomic_ref<const int32_t>(object->Connected).load();
}
} // namespace

// One test exchange: the connection state before it, the request, and what the master answered.
struct TMbmTestRun {
    // Both states are taken before the test connects anything, and RestoreConnections decides by
    // them what to close.
    bool MasterWasConnected = false;
    bool PortWasConnected = false;
    // The worker sends a pointer into this object, so it has to live here until the exchange is
    // over.
    TMbmTestRequest Test;
    // The edits stay open during the exchange; these copies keep the result line true to what was
    // sent.
    std::string AddressText, QuantityText;

    // Written by the master's read handler on the sending thread.
    std::mutex Guard;
    bool Answered = false;
    // -1 means that no error has come. ShowOutcome takes any value from 0 up as an error code.
    int Error = -1;
    std::vector<uint8_t> Data;
    // A length of 0 or more is an answer, even an empty one. A negative length carries an error
    // code in the first byte, and the first code wins: if 11 comes and then 10, Error stays 11.
    void OnRead(void*, int, int length, const void* data) {
        std::lock_guard lock(Guard);
        const auto* bytes = static_cast<const uint8_t*>(data);
        if (length >= 0) {
            Answered = true;
            Data.assign(bytes, bytes + length);
        } else if (Error < 0 && bytes) {
            Error = bytes[0];
        }
    }
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &TMbmTestRun::OnRead>(this); }
};

TfrmInfo* MakeMbmInfoForm(const TPinzLibrary& library) {
    return new TfrmMbmInfo(library);
}

// Each page goes in at the same index in TabSet1 and nbTab, which keeps tab and page together. The
// pages and timers must exist before the name table is built, and lbxLibSelect comes last because
// it fills the test page's widgets.
TfrmMbmInfo::TfrmMbmInfo(const TPinzLibrary& library) : TfrmInfo(library) {
    TabSet1->insertTab(1, "Communication Test");
    nbTab->insertWidget(1, MakeTestPage());
    TabSet1->insertTab(2, "CRC16 Calculate");
    nbTab->insertWidget(2, MakeCrcPage());
    Timer1 = new QTimer(this);
    // Each StartTest gives one shot, so one click sends one request.
    Timer1->setSingleShot(true);
    Timer1->setInterval(200);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
    TimerConnectStatus = new QTimer(this);
    TimerConnectStatus->setInterval(10);
    connect(TimerConnectStatus, &QTimer::timeout, this, [this] { TimerConnectStatusTimer(); });
    const std::pair<QObject*, const char*> names[] = {
        {lbxLib, "lbxLib"}, {edtSlaveId, "edtSlaveId"}, {edtAddress, "edtAddress"}, {edtQuantity, "edtQuantity"},
        {Edit2, "Edit2"}, {Edit1, "Edit1"}, {btnTest, "btnTest"}, {Memo2, "Memo2"}, {lbxData, "lbxData"},
        {pnlResult, "pnlResult"}, {Memo1, "Memo1"}, {edtCSData, "edtCSData"}, {SpeedButton1, "SpeedButton1"},
        {edtCalCSResult, "edtCalCSResult"}, {Timer1, "Timer1"}, {TimerConnectStatus, "TimerConnectStatus"}};
    for (const auto& [object, name] : names)
        object->setObjectName(name);
    lbxLibSelect();
}

TfrmMbmInfo::~TfrmMbmInfo() {
    // The worker uses Run, the master and the port, so it must end before any of them is touched;
    // closing the form during a test therefore waits for the exchange. Qt drops a ShowOutcome call
    // still queued for a destroyed form.
    if (Worker.joinable())
        Worker.join();
    if (Run)
        RestoreConnections();
}

QWidget* TfrmMbmInfo::MakeTestPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    lbxLib = new QComboBox;
    // The function code travels as item data, and Edits reads it back from there: the row at index
    // 6 carries 15.
    for (const TFunctionEntry& entry : Functions)
        lbxLib->addItem(entry.Text, entry.Code);
    lbxLib->setCurrentIndex(0);
    edtSlaveId = new QLineEdit("1");
    edtAddress = new QLineEdit("0");
    edtQuantity = new QLineEdit("1");
    Edit2 = new QLineEdit("1");
    Edit1 = new QLineEdit;
    btnTest = new QPushButton("Test");
    Memo2 = new QLineEdit;
    Memo2->setReadOnly(true);
    lbxData = new QListWidget;
    pnlResult = new QLineEdit;
    pnlResult->setReadOnly(true);
    Memo1 = new QPlainTextEdit;
    Memo1->setReadOnly(true);
    Label6 = new QLabel(" Slave ID(Dec)");
    lb1 = new QLabel(" Starting Address");
    lb2 = new QLabel(" Quantity of Outputs");
    Label7 = new QLabel(" Byte Count(Dec)");
    Label8 = new QLabel(" Write Data(Hex)");
    LMDPanelFill1 = new QLabel("  Supported Function");
    LMDPanelFill1->setObjectName("LMDPanelFill1");
    form->addRow(LMDPanelFill1, lbxLib);
    form->addRow(Label6, edtSlaveId);
    form->addRow(lb1, edtAddress);
    form->addRow(lb2, edtQuantity);
    form->addRow(Label7, Edit2);
    form->addRow(Label8, Edit1);
    form->addRow(btnTest);
    form->addRow(Memo2);
    form->addRow(lbxData);
    lbxData->hide();
    form->addRow(pnlResult);
    form->addRow(Memo1);
    // Edit2 is left out because its handler must first rewrite the write data. The signals are
    // connected after the starting texts are set, so the first preview comes from the
    // constructor's lbxLibSelect.
    for (QLineEdit* edit : {edtSlaveId, edtAddress, edtQuantity, Edit1})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdatePreview(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { Edit2Change(); });
    connect(lbxLib, &QComboBox::currentIndexChanged, this, [this] { lbxLibSelect(); });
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
    Label5 = new QLabel("Data(HEX Data. Ex - 01 00 01 0A AB CD EF)");
    Label5->setObjectName("Label5");
    form->addRow(Label5, edtCSData);
    form->addRow(SpeedButton1);
    form->addRow(edtCalCSResult);
    connect(SpeedButton1, &QPushButton::clicked, this, [this] { SpeedButton1Click(); });
    return page;
}

ClsInterface* TfrmMbmInfo::Master() const {
    return static_cast<ClsInterface*>(Interface);
}

// A port that is not null implies a master that is not null, which lets btnTestClick use the
// master after testing the port alone.
TPinzQV* TfrmMbmInfo::Port() const {
    ClsInterface* master = Master();
    return master && master->Owner ? master->Owner->Parent : nullptr;
}

std::string TfrmMbmInfo::Text(size_t index, const std::string& fallback) const {
    const ClsInterface* master = Master();
    return master ? master->Text(index, fallback) : fallback;
}

TMbmTestEdits TfrmMbmInfo::Edits() const {
    TMbmTestEdits edits;
    edits.Function = lbxLib->currentData().toInt();
    edits.SlaveId = edtSlaveId->text().toStdString();
    edits.Address = edtAddress->text().toStdString();
    edits.Quantity = edtQuantity->text().toStdString();
    edits.ByteCount = Edit2->text().toStdString();
    edits.WriteData = Edit1->text().toStdString();
    return edits;
}

void TfrmMbmInfo::SetEdits(const TMbmTestEdits& edits) {
    // Without the blockers, setting Edit2 would call Edit2Change, which comes back here. Blocked
    // signals also mean no automatic preview, so the callers run UpdatePreview themselves.
    const QSignalBlocker quantity(edtQuantity), count(Edit2), data(Edit1);
    edtQuantity->setText(Q(edits.Quantity));
    Edit2->setText(Q(edits.ByteCount));
    Edit1->setText(Q(edits.WriteData));
}

void TfrmMbmInfo::lbxLibSelect() {
    // With nothing selected the box gives -1, which becomes the first entry.
    const int index = std::max(0, lbxLib->currentIndex());
    const TFunctionEntry& entry = Functions[index];
    lb1->setText(Q(" " + Text(size_t(entry.Text1), entry.Label1)));
    lb2->setText(entry.Text2 < 0 ? " " : Q(" " + Text(size_t(entry.Text2), entry.Label2)));
    const TMbmEditsEnabled enabled = MbmEditsEnabled(entry.Code);
    edtQuantity->setEnabled(enabled.Quantity);
    Edit2->setEnabled(enabled.ByteCount);
    Edit1->setEnabled(enabled.WriteData);
    // The edits are read, adapted to the function and written back as one record, so that the
    // preview shows the adapted values.
    TMbmTestEdits edits = Edits();
    MbmSelectFunction(edits);
    SetEdits(edits);
    UpdatePreview();
}

void TfrmMbmInfo::Edit2Change() {
    TMbmTestEdits edits = Edits();
    MbmByteCountChanged(edits);
    SetEdits(edits);
    UpdatePreview();
}

void TfrmMbmInfo::UpdatePreview() {
    Memo2->setText(Q(MbmFramePreview(Edits())));
}

void TfrmMbmInfo::SpeedButton1Click() {
    const std::string result = MbmCrcText(edtCSData->text().toStdString());
    QV_TRACE(0, "TfrmInfo::SpeedButton1Click", "crc : %s", result.c_str());
    edtCalCSResult->setText(Q(result));
}

// The current caption serves as the fallback in most lookups, so a text missing from the list
// leaves the caption as it is. That makes repeated calls harmless, and showEvent makes one at each
// show.
void TfrmMbmInfo::SetLocals() {
    btnTest->setText(Q(Text(24, btnTest->text().toStdString())));
    SpeedButton1->setText(Q(Text(21, SpeedButton1->text().toStdString())));
    setWindowTitle(Q(Text(7, windowTitle().toStdString())));
    const size_t tabs[] = {8, 10, 11, 12};
    for (int i = 0; i < TabSet1->count() && i < 4; ++i)
        TabSet1->setTabText(i, Q(Text(tabs[i], TabSet1->tabText(i).toStdString())));
    for (int i = 0; i < lbxLib->count(); ++i)
        lbxLib->setItemText(i, Q(Text(size_t(29 + i), Functions[i].Text)));
    const std::pair<QLabel*, size_t> labels[] = {{Label6, 37}, {Label7, 49}, {Label8, 50}};
    // These captions start with a blank. It is cut from the fallback and put back in front, so "
    // Slave ID(Dec)" stays the same however often this runs. The captions must not be empty, as
    // substr(1) would throw.
    for (const auto& [label, index] : labels)
        label->setText(Q(Text(index, label->text().toStdString().substr(1)).insert(0, " ")));
    // The shell's pages, the headings and the identity fields.
    const std::pair<QWidget*, size_t> texts[] = {{Label15, 9},
                                                 {findChild<QLabel*>("Label1"), 13},
                                                 {findChild<QLabel*>("Label2"), 14},
                                                 {findChild<QLabel*>("Label3"), 15},
                                                 {findChild<QLabel*>("Label4"), 16},
                                                 {edtInfo0, 17},
                                                 {edtInfo1, 18},
                                                 {edtInfo4, 19}};
    for (const auto& [widget, index] : texts) {
        // A label that findChild did not find is null here; both casts then give null and the
        // entry is skipped.
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(Q(Text(index, label->text().toStdString())));
        else if (auto* edit = qobject_cast<QLineEdit*>(widget))
            edit->setText(Q(Text(index, edit->text().toStdString())));
    }
    LMDPanelFill1->setText(Q("  " + Text(22, "Supported Function")));
    if (!Text(20, {}).empty())
        Label5->setText(Q(Text(20, {}) + Text(53, {})));
}

void TfrmMbmInfo::showEvent(QShowEvent* event) {
    SetLocals();
    // Runs after SetLocals so that lb1 and lb2, whose captions depend on the function, also follow
    // the current language.
    lbxLibSelect();
    TfrmInfo::showEvent(event);
}

void TfrmMbmInfo::ShowResult(const std::string& line, bool failed) {
    pnlResult->setStyleSheet(failed ? "color: red" : "color: black");
    pnlResult->setText(Q(line));
}

void TfrmMbmInfo::btnTestClick() {
    ClsInterface* master = Master();
    TPinzQV* port = Port();
    // A click during a running test is ignored, since Run is still set.
    if (!port || Run)
        return;
    Run = std::make_unique<TMbmTestRun>();
    Run->MasterWasConnected = master->IsConnected();
    // Has to be read before Connect, which would turn it to 1.
    Run->PortWasConnected = ConnectedOf(port) == 1;
    btnTest->setEnabled(false);
    lbxLib->setEnabled(false);
    if (Run->MasterWasConnected) {
        StartTest();
        return;
    }
    // 1 means ready to send, 2 that the port is still connecting, and anything else is a failure,
    // which undoes whatever was connected.
    const int result = master->Connect(nullptr);
    if (result == 1) {
        StartTest();
    } else if (result == 2) {
        TimerConnectStatus->start();
    } else {
        RestoreConnections();
        EndTest();
        ShowResult(" " + Text(46, "Connection failed"), true);
    }
}

// A pending port connection: the port's own connected field tells when it completed.
void TfrmMbmInfo::TimerConnectStatusTimer() {
    // 1 is connected, 0 and -1 end the wait, and any other value keeps the timer polling every 10
    // ms. A missing port counts as 0.
    const int state = Port() ? ConnectedOf(Port()) : 0;
    if (state == 1) {
        TimerConnectStatus->stop();
        // The first Connect returned before it set up the engine, so it is called again now that
        // the port is up. If it fails, the code below ends the test as for a lost port.
        if (Master()->Connect(nullptr) == 1) {
            StartTest();
            return;
        }
    } else if (state != 0 && state != -1) {
        return;
    }
    TimerConnectStatus->stop();
    RestoreConnections();
    EndTest();
    ShowResult("", false);
    lbxData->clear();
}

void TfrmMbmInfo::StartTest() {
    ShowResult(" " + Text(47, "Test start"), false);
    pnlResult->repaint();
    lbxData->clear();
    // The request goes out 200 ms later in Timer1Timer, and the repaint above shows the start
    // message before that.
    Timer1->start();
}

void TfrmMbmInfo::Timer1Timer() {
    TPinzQV* port = Port();
    if (!Run || !port)
        return;
    // The edits are read now and not at the click, and on this thread, since the worker may not
    // touch widgets.
    Run->Test = MbmReadTestEdits(Edits());
    Run->AddressText = edtAddress->text().toStdString();
    Run->QuantityText = edtQuantity->text().toStdString();
    Memo1->clear();
    // The request goes out as a child's does: its handler registered and the port held for the
    // whole exchange, so the test never cuts into another node's request.
    Worker = std::thread([this, master = Master(), port, run = Run.get()] {
        {
            std::lock_guard lock(port->Lock);
            TMbmSendRecord record;
            record.Request = &run->Test.Bound();
            // The handler is registered only while the port's lock is held, so replies to other
            // nodes that take the same lock do not reach it.
            master->SetAddReadEvent(nullptr, run->Handler());
            master->SendData(&record, sizeof record);
            master->SetDelReadEvent(nullptr, run->Handler());
        }
        // Widgets belong to the form's thread, so the result is shown through its event queue. The
        // lock is already released here, which leaves the port free when ShowOutcome closes it.
        QMetaObject::invokeMethod(this, [this] { ShowOutcome(); }, Qt::QueuedConnection);
    });
}

void TfrmMbmInfo::ShowOutcome() {
    // Posting the call was the worker's last step, so this wait is short. It must come before
    // EndTest deletes the Run that the worker used, and before the next test assigns Worker,
    // because assigning to a joinable thread ends the program.
    Worker.join();
    ClsModbusM& engine = Master()->Engine();
    const std::string sent = Text(51, "Tx") + " : " + engine.TxDump();
    bool answered;
    int error;
    std::vector<uint8_t> data;
    {
        // The values are copied out so that the lock is not held while widgets are updated.
        std::lock_guard lock(Run->Guard);
        answered = Run->Answered;
        error = Run->Error;
        data = Run->Data;
    }
    // An answer takes precedence over an error code. With address "0" and quantity "1" the list
    // line starts with "0~1;", followed by the bytes in hex.
    if (answered) {
        lbxData->addItem(Q(Run->AddressText + "~" + Run->QuantityText + ";" + MbmHexDump(data)));
        ShowResult(" " + Text(48, "Answer received"), false);
        Memo1->appendPlainText(Q(" " + sent));
        Memo1->appendPlainText(Q(" " + Text(52, "Rx") + " : " + engine.RxDump()));
    } else if (error >= 0) {
        Memo1->appendPlainText(Q(sent));
        const std::string text = engine.ErrorText();
        // Without a text from the engine the line is built from the code, so 11 gives " 11 " and
        // its suffix.
        ShowResult(text.empty() ? " " + std::to_string(error) + " " + MbmErrorSuffix(uint8_t(error)) : text, true);
    }
    RestoreConnections();
    EndTest();
}

// A master connected before the test is left alone. If only the port was connected, the master
// alone is disconnected; if neither was, Disconnect closes both.
void TfrmMbmInfo::RestoreConnections() {
    ClsInterface* master = Master();
    if (!Run || !master || Run->MasterWasConnected)
        return;
    if (Run->PortWasConnected)
        master->DisconnectMaster();
    else
        master->Disconnect();
}

void TfrmMbmInfo::EndTest() {
    // From here TestRunning is false and a new click is accepted, so the worker must be joined and
    // the connections restored by now.
    Run.reset();
    btnTest->setEnabled(true);
    lbxLib->setEnabled(true);
}
