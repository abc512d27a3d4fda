/*
 * Runs a slave process, builds the port, master and hub plug-ins above it, and operates the
 * windows they open, so that tests can use the tools as a user would. A test starts TToolSlave,
 * gives its port to TToolHub::Start, or loads another kind of port and calls Attach, and then
 * triggers menu actions on the device or a unit. The slave's log and separate libmodbus reads show
 * what really reached the device. Menu actions run in the calling thread and a modal window blocks
 * them, so whatever answers the window must be set up before the action is triggered.
 */
#include "ToolRig.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <modbus.h>
#include <pugixml.hpp>

#include "../../plugins/QVwireLink/QVwireLinkConst.h"
#include "../QVportLink/PortLinkPty.h"
#include "../common/FileDialogChoice.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "MbmPeers.h"
#include "NodeHubConst.h"
#include "QVPaths.h"

namespace fs = std::filesystem;

// Only the folder is created here; the caller writes the file.
std::string ScreenshotPath(const std::string& name) {
    fs::create_directories(QV_SCREENSHOT_DIR);
    return std::string(QV_SCREENSHOT_DIR) + "/" + name;
}

// The folder is emptied before a CTest run (the fixture nodehub_kept_tools), not by the tests, which
// run in processes side by side.
std::string KeptPath(const std::string& name) {
    const fs::path folder = QV_KEPT_DIR;
    fs::create_directories(folder);
    return (folder / name).string();
}

// The script finds the path in sys.argv[1]. Error output is appended to the trimmed standard
// output, so a traceback shows up in the text a test compares.
std::string RunPython(const QString& script, const std::string& path) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), script, QString::fromStdString(path)});
    if (!python.waitForFinished(10000)) {
        // The second wait lets the killed process end before the QProcess object is destroyed.
        python.kill();
        python.waitForFinished(1000);
        return "python did not finish";
    }
    return python.readAllStandardOutput().trimmed().toStdString() +
           python.readAllStandardError().toStdString();
}

// Binary mode keeps line ends and zero bytes as they are. A file that cannot be opened gives an
// empty string.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- slave ----

TToolSlave::TToolSlave(const std::vector<std::string>& extra) {
    static std::atomic<int> serial{0};
    // The process id keeps test processes running side by side apart, and the serial number keeps
    // several slaves of one process apart.
    FLogPath = (fs::temp_directory_path() /
                ("qv_tool_slave_" + std::to_string(getpid()) + "_" + std::to_string(serial++) + ".log"))
                   .string();
    std::vector<std::string> argv{QV_TOOL_SLAVE, "--log",   FLogPath,    "--access", "900:1234:0",
                                  "--protect",   "910-916", "--protect", "950-952"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    FPeer = std::make_unique<TPeerProcess>(argv, "ready");
    // The port is the number after the first space, so a line such as "ready 50123" gives 50123.
    // Without a space, npos + 1 wraps to 0 and the whole line is converted.
    if (FPeer->Ready())
        FPort = std::stoi(FPeer->ReadyLine().substr(FPeer->ReadyLine().find(' ') + 1));
}

TToolSlave::~TToolSlave() {
    // The peer is released before its log file is deleted.
    FPeer.reset();
    fs::remove(FLogPath);
}

bool TToolSlave::Ready() const {
    return FPeer && FPeer->Ready();
}

// Each call reads the file from the start, so the result is a snapshot of what the slave has
// written so far, and a caller can compare two of them.
std::vector<std::string> TToolSlave::Log() const {
    std::vector<std::string> lines;
    std::ifstream in(FLogPath);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

namespace {
// A libmodbus client of its own per read; the slave serves it beside the master.
template <typename F> bool WithClient(int port, int unit, F&& read) {
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
    if (!ctx)
        return false;
    // The time-out is two seconds, given as seconds and microseconds.
    modbus_set_response_timeout(ctx, 2, 0);
    // The chain stops at the first step that fails, and the context is closed and freed either
    // way. The unit is set before the read because it goes into the header of every request.
    const bool ok = modbus_connect(ctx) == 0 && modbus_set_slave(ctx, unit) == 0 && read(ctx);
    modbus_close(ctx);
    modbus_free(ctx);
    return ok;
}
} // namespace

// Reads holding registers. The result has exactly count values or none: an exception, a time-out
// or a failed connection empties it, so callers should check the size before indexing.
std::vector<uint16_t> TToolSlave::Registers(int unit, int address, int count) const {
    std::vector<uint16_t> values(static_cast<size_t>(count));
    if (!WithClient(FPort, unit, [&](modbus_t* ctx) {
            return modbus_read_registers(ctx, address, count, values.data()) == count;
        }))
        values.clear();
    return values;
}

// Works as Registers does, with one byte of 0 or 1 for each coil rather than packed bits.
std::vector<uint8_t> TToolSlave::Coils(int unit, int address, int count) const {
    std::vector<uint8_t> values(static_cast<size_t>(count));
    if (!WithClient(FPort, unit, [&](modbus_t* ctx) {
            return modbus_read_bits(ctx, address, count, values.data()) == count;
        }))
        values.clear();
    return values;
}

// ---- hub ----

TToolHub::~TToolHub() {
    // The hub is disconnected while Host, a member, still exists; members are destroyed only after
    // this body.
    if (Host.Hub)
        Host.Hub->Disconnect();
}

bool TToolHub::Start(int port, const std::vector<int>& addresses, const std::string& deviceFile,
                     const std::string& languageFile) {
    if (!Host.LoadTcpMaster(std::to_string(port), &Port, &Master))
        return false;
    return Attach(addresses, deviceFile, languageFile, {});
}

// Makes the port the listening side. The socket type is set first, then the local address and port
// number, and the master is loaded last, below the finished port. Attach must follow to add the
// hub.
bool TToolHub::LoadServer(int port) {
    Port = Host.Load("QVwireLink.so", nullptr);
    if (!Port)
        return false;
    // Chooses a list entry by its text, so the test does not depend on its position. ItemIndex is
    // set before PropertyChange, which tells the plug-in of a choice already made. A text that is
    // not in the list gives false.
    const auto pick = [this](int index, const std::string& text) {
        TPropValue* row = (*Port->PropList)[index];
        const auto& list = *row->List;
        const auto found = std::find(list.begin(), list.end(), text);
        if (found == list.end())
            return false;
        row->ItemIndex = int(found - list.begin());
        const TPropChangeResult result = Port->PropertyChange(row, index, pcChoicePicked, nullptr);
        return result == crSuccess || result == crSuccessUpdate;
    };
    TPropValue* kind = (*Port->PropList)[WireLink::rowSocketType];
    kind->ItemIndex = WireLink::stServer;
    Port->PropertyChange(kind, WireLink::rowSocketType, pcChoicePicked, nullptr);
    if (!pick(WireLink::rowAddress, "127.0.0.1"))
        return false;
    TPropValue* number = (*Port->PropList)[WireLink::rowPort];
    number->SetValue(std::to_string(port));
    if (Port->PropertyChange(number, WireLink::rowPort, pcTextCommitted, nullptr) != crSuccess)
        return false;
    return LoadMaster(2); // "ModBus TCP"
}

bool TToolHub::LoadSerial(const std::string& device) {
    Port = Host.Load("QVportLink.so", nullptr);
    return Port && UsePtyLine(Port, device, FSerialSettings) && LoadMaster(0); // RTU
}

// Row 5 holds the protocol. If it already has the wanted value, no change is reported; otherwise
// only crSuccessUpdate counts as success, not plain crSuccess.
bool TToolHub::LoadMaster(int protocol) {
    Master = Host.Load("QVpollDeck.so", Port);
    if (!Master)
        return false;
    TPropValue* row = (*Master->PropList)[5];
    if (row->ItemIndex == protocol)
        return true;
    row->ItemIndex = protocol;
    return Master->PropertyChange(row, 5, pcChoicePicked, nullptr) == crSuccessUpdate;
}

// Builds the tree from the hub down and then connects it from the port down. The first step that
// fails ends it with false and leaves what was loaded in place for the destructor.
bool TToolHub::Attach(const std::vector<int>& addresses, const std::string& deviceFile,
                      const std::string& languageFile, const std::function<bool()>& portConnected) {
    Host.Hub = Host.Load("QVnodeHub.so", Master);
    if (!Host.Hub)
        return false;
    Host.Send(NodeHub::cdOwner37, &Host.Tree);
    if (!languageFile.empty()) {
        static pugi::xml_document language; // the plug-in keeps the node
        if (!language.load_file(languageFile.c_str()))
            return false;
        Host.Send(NodeHub::cdLanguage15, nullptr, nullptr, {},
                  language.child("Language").child("DevicePin").internal_object());
    }
    if (Host.AddDevice(deviceFile, &Dev) != 0)
        return false;
    // Nodes are kept in the order of the addresses, so with {3, 5} index 1 in UnitMenu means the
    // unit at address 5.
    for (int a : addresses) {
        void* node = nullptr;
        if (Host.AddUnit(Dev, deviceFile, a, &node) != 0)
            return false;
        UnitNodes.push_back(node);
    }
    // The result is not used, because a TCP client port connects in the background. The wait below
    // decides, and the master can connect only once the port has.
    Port->Connect(nullptr);
    if (!WaitForEvents([&] { return std::atomic_ref<int32_t>(Port->Connected).load() == 1; }, 10000))
        return false;
    // The hook runs when the port is up and nothing below it is connected yet. An empty function
    // skips it.
    if (portConnected && !portConnected())
        return false;
    if (Host.Hub->Connect(nullptr) != 1)
        return false;
    // The hub's own success is not enough: each unit gets its state later, while events are being
    // handled. One unit that does not reach csConnectedOk in ten seconds fails the whole start.
    return WaitForEvents(
        [&] {
            for (size_t i = 0; i < UnitNodes.size(); ++i)
                if (!Unit(i) || Unit(i)->Unit().FConnectStatus.load() != TDeviceUnit::csConnectedOk)
                    return false;
            return true;
        },
        10000);
}

THubUnit* TToolHub::Unit(size_t i) const {
    return i < UnitNodes.size() ? static_cast<THubUnit*>(const_cast<THubHost&>(Host).UnitObject(Dev, int(i)))
                                : nullptr;
}

QAction* TToolHub::Item(void* node, int tag) {
    Host.Send(NodeHub::cdSelectNode, node);
    auto* menu = static_cast<QMenu*>(Host.Send(NodeHub::cdPopupMenu, node).Param3);
    if (!menu)
        return nullptr;
    // Separators are left out because an action without data reads as 0 and would match tag 0.
    for (QAction* a : menu->actions())
        if (a->data().toInt() == tag && !a->isSeparator())
            return a;
    return nullptr;
}

void TToolHub::DeviceMenu(int tag) {
    if (QAction* a = Item(Dev, tag)) {
        // QAction::trigger does nothing on a disabled action, so the item is enabled first. The
        // handler runs inside trigger, which therefore returns only after a modal window it opens
        // has closed.
        a->setEnabled(true);
        a->trigger();
    }
}

void TToolHub::UnitMenu(size_t unit, int tag) {
    if (unit >= UnitNodes.size())
        return;
    if (QAction* a = Item(UnitNodes[unit], tag)) {
        a->setEnabled(true);
        a->trigger();
    }
}

bool TToolHub::ReadAll(size_t unit) {
    THubUnit* u = Unit(unit);
    if (!u)
        return false;
    UnitMenu(unit, NodeHub::utReadAll);
    // Both conditions are needed: no read may be in progress and the values must be marked as
    // read. After 15 seconds the result is false.
    return WaitForEvents([u] { return u->Unit().FReading == 0 && u->Unit().FValuesRead == 1; }, 15000);
}

// ---- windows ----

QWidget* WaitForWindow(const char* name, int ms) {
    QWidget* found = nullptr;
    WaitForEvents(
        [&] {
            // Hidden windows of the same name are passed over, since a closed window may still
            // exist.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = w;
            return found != nullptr;
        },
        ms);
    return found;
}

void DriveModal(const char* name, const std::function<void()>& open,
                const std::function<void(QWidget*)>& drive) {
    bool driven = false;
    // A timer event, not a posted one: the waits inside drive must see the events posted meanwhile
    // (Qt holds back events posted while a posted event is being delivered).
    QTimer::singleShot(1, [&] {
        QWidget* window = WaitForWindow(name);
        if (window)
            drive(window);
        else
            ADD_FAILURE() << "no window " << name;
        driven = true;
        // A dialog that drive left open is rejected here; otherwise its event loop would go on and
        // open would not return.
        if (auto* dialog = qobject_cast<QDialog*>(window); dialog && dialog->isVisible())
            dialog->done(QDialog::Rejected);
    });
    open();
    // Fails when open came back before the timer fired, which means that nothing blocked in it.
    EXPECT_TRUE(driven) << name << " was not shown modally";
}

TModalAnswer::TModalAnswer(const char* name, std::function<void(QWidget*)> act)
    : FPoll(std::make_unique<QTimer>()) {
    auto* timer = static_cast<QTimer*>(FPoll.get());
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [this, timer, name = QString::fromLatin1(name), act] {
        QWidget* w = QApplication::activeModalWidget();
        if (FAnswered || !w || w->objectName() != name)
            return;
        // The timer is stopped and the flag set before act runs, because act may handle events
        // itself and a further tick would answer the same window twice.
        timer->stop();
        FAnswered = true;
        act(w);
    });
    timer->start();
}

// Deleting the timer ends the polling, so the lambda that holds this cannot run on a destroyed
// object.
TModalAnswer::~TModalAnswer() = default;

bool TModalAnswer::Wait(int ms) {
    return WaitForEvents([this] { return FAnswered; }, ms);
}

// An empty press takes the first visible button in the order Ok, Ignore, Cancel. The texts of all
// visible buttons are recorded, also those after the chosen one. If no button matches, the dialog
// is rejected so that the code waiting for it goes on.
TMsgBoxAnswer::TMsgBoxAnswer(const QString& press)
    : FAnswer("frmMsg", [this, press](QWidget* box) {
          if (auto* text = box->findChild<QLabel*>(QStringLiteral("lbMsg")))
              Seen.Text = text->text();
          QPushButton* chosen = nullptr;
          for (const char* name : {"btnOk", "btnIgnore", "btnCancel"})
              if (auto* b = box->findChild<QPushButton*>(QLatin1String(name)); b && b->isVisible()) {
                  Seen.Buttons.push_back(b->text());
                  if (!chosen && (press.isEmpty() || b->text() == press))
                      chosen = b;
              }
          if (chosen)
              chosen->click();
          else if (auto* dialog = qobject_cast<QDialog*>(box))
              dialog->reject();
      }) {}

// The filter is selected before the name is entered, since changing it in a save dialog may alter
// the suffix of a name already there. The accept slot is protected in QFileDialog, so it is called
// by name through the meta-object.
TFileDialogAnswer::TFileDialogAnswer(bool save, const QString& filter, const QString& path)
    : FAnswer(save ? "SaveDialog1" : "OpenDialog1", [filter, path](QWidget* w) {
          auto* dialog = qobject_cast<QFileDialog*>(w);
          if (!dialog)
              return;
          if (!filter.isEmpty())
              dialog->selectNameFilter(filter);
          ChooseFileName(dialog, path);
          QMetaObject::invokeMethod(dialog, "accept", Qt::DirectConnection);
      }) {}
