/*
 * Gives the Qt end-to-end tests their surroundings: a temporary program folder, a Modbus simulator
 * run as a child process, clients that check the device independently, and helpers that work the
 * host's widgets with synthetic mouse and key events. The host's window lives in the test process,
 * so waits go through WaitFor, which keeps Qt's events running; a plain blocking wait would stall
 * the window and the simulator's output signals. The folder has to exist before the host starts,
 * because it redirects HOME and the program directory. An answer to a message box has to be armed
 * before the action that opens the box.
 */
#include "HostRig.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <modbus.h>
#include <sstream>

#include "../common/MainWindowStart.h"
#include "../sim/SimPeers.h"
#include "../common/ModalDriver.h"
#include "../common/SampleProjectCopy.h"
#include "../common/WaitEvents.h"
#include "../common/ProgramFolderCopy.h"
#include "ClsTagListModel.h"
#include "ClsValueList.h"
#include "FormDAQList.h"
#include "FormMain.h"
#include "FormMessages.h"
#include "FormMsg.h"

namespace fs = std::filesystem;

bool WaitFor(const std::function<bool()>& condition, int ms) {
    return WaitWithEvents(condition, ms, 10);
}

// ---- program folder

THostFolder::THostFolder() {
    MakeProgramFolderCopy(QV_BIN_DIR, Folder.path, true);
    // This overload throws when the source is missing or the target already exists, so a half-made
    // folder never reaches a test.
    fs::copy_file(QV_BIN_DIR "/Projects.xml", Folder.path / "Projects.xml");
    const fs::path home = Folder.path / "home";
    fs::create_directories(home / "Documents");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        const char* value = std::getenv(name);
        // An unset variable is stored as an empty string, which the destructor takes as the signal
        // to unset it again.
        SavedHome.emplace_back(name, value ? value : "");
    }
    // These change the environment of the whole process, so child processes started later inherit
    // them too. The old values must already be saved at this point.
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
    BinDir = std::make_unique<TBinDirScope>(Path());
}

// The body restores the environment while the members are still alive; BinDir is then destroyed
// before Folder, in reverse order of declaration.
THostFolder::~THostFolder() {
    for (const auto& [name, value] : SavedHome)
        value.empty() ? unsetenv(name.c_str()) : setenv(name.c_str(), value.c_str(), 1);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string THostFolder::Read(const std::string& name) const {
    std::ifstream in(File(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void THostFolder::Write(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(File(name)).parent_path());
    // The temporary stream is closed at the end of this statement, so the text is written out
    // before a caller hands the path to the host. An existing file is replaced.
    std::ofstream(File(name), std::ios::binary) << text;
}

std::string CopySampleProject(const THostFolder& folder, int port, const std::string& name,
                              std::map<std::string, std::string>* sharedNames) {
    const std::string project = SampleProjectText(QV_BIN_DIR "/Sample/Sample.qvp", port, sharedNames);
    // A failed expectation is recorded but does not stop the function: the file is still written
    // and its path returned.
    EXPECT_FALSE(project.empty()) << "the sample's port";
    folder.Write(name, project);
    return folder.File(name);
}

// Works on the text of the copy, so it must run after CopySampleProject and before the host opens
// the project. Only the first interval of exactly 1000 is changed; with ms = 100 that element then
// holds 100 and no longer matches a second call.
bool SetSampleGridInterval(const THostFolder& folder, int ms, const std::string& name) {
    std::string text = folder.Read(name);
    const std::string sample = "<Interval>1000</Interval>";
    const std::size_t at = text.find(sample);
    if (at == std::string::npos)
        return false;
    text.replace(at, sample.size(), "<Interval>" + std::to_string(ms) + "</Interval>");
    folder.Write(name, text);
    return true;
}

// ---- simulator

TSimulator::TSimulator(int port) {
    Start({"--port", QString::number(port)});
}

TSimulator::TSimulator(TManualClock) {
    OpenControl({"--port", "0"});
}

TSimulator::TSimulator(const std::string& device, TManualClock) {
    OpenControl({"--tty", QString::fromStdString(device)});
}

// Takes the arguments by value because it extends them. The client is created only after the
// simulator has reported ready, so Control() stays null when the start failed, and tests can check
// that pointer.
void TSimulator::OpenControl(QStringList arguments) {
    FControlFolder = std::make_unique<TTempFolder>("qv-sim-");
    const std::string socket = (FControlFolder->path / "control").string();
    arguments << "--control" << QString::fromStdString(socket) << "--clock" << "manual";
    Start(arguments);
    if (Ready)
        FControl = std::make_unique<TControlClient>(socket);
}

void TSimulator::Start(const QStringList& arguments) {
    // Connected before the process starts; the output piles up in Out because the ready line may
    // arrive in pieces.
    QObject::connect(&Process, &QProcess::readyReadStandardOutput, [this] { Out += Process.readAllStandardOutput(); });
    // Standard error goes straight to the test's own, which keeps it out of the text searched for
    // the ready line.
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QV_MODBUSSIM_PROGRAM, arguments);
    // An early exit also ends the wait, so a simulator that fails at once does not cost the full
    // 20 seconds. That is why the ready prefix is still checked afterwards.
    const bool ready = WaitFor([this] { return Out.contains('\n') || Process.state() == QProcess::NotRunning; },
                               20000);
    const std::string line = Out.toStdString();
    Ready = ready && line.rfind("ready ", 0) == 0;
    // Index 6 is the character right after "ready ". For "ready 40213" Port becomes 40213; when no
    // digit follows, Port stays -1. The cast is needed because isdigit is undefined for negative
    // char values.
    if (Ready && std::isdigit(static_cast<unsigned char>(line[6])))
        Port = std::stoi(line.substr(6));
}

// Serial variant without a control socket: it waits as Start does but reads no port, so Port stays
// -1.
TSimulator::TSimulator(const std::string& device) {
    QObject::connect(&Process, &QProcess::readyReadStandardOutput,
                     [this] { Out += Process.readAllStandardOutput(); });
    Process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    Process.start(QV_MODBUSSIM_PROGRAM, {"--tty", QString::fromStdString(device)});
    Ready =
        WaitFor([this] { return Out.contains('\n') || Process.state() == QProcess::NotRunning; }, 20000) &&
        Out.startsWith("ready ");
}

TSimulator::~TSimulator() {
    // The control client goes first, while the process it talks to is still there.
    FControl.reset();
    if (Process.state() == QProcess::NotRunning)
        return;
    Process.terminate(); // SIGTERM to its process id
    // A simulator still frozen by SIGSTOP does not act on SIGTERM, so it uses up this wait and is
    // then killed.
    if (!Process.waitForFinished(20000))
        Process.kill();
}

bool TSimulator::Signal(int signal) {
    const qint64 pid = Process.processId();
    // The process id is 0 when nothing runs, and kill with 0 would signal the test's own process
    // group, hence the check.
    return pid > 0 && kill(pid_t(pid), signal) == 0;
}

std::string TSimulator::Output() const {
    return Out.toStdString();
}

// ---- the test's own client

TMeterReader::TMeterReader(int port) : Ctx(modbus_new_tcp("127.0.0.1", port)) {
    FConnected = Ctx && modbus_connect(Ctx) == 0;
    // Raises the wait for a reply from libmodbus's default of half a second to five seconds.
    if (Ctx)
        modbus_set_response_timeout(Ctx, 5, 0);
}

TMeterReader::~TMeterReader() {
    if (Ctx) {
        modbus_close(Ctx);
        modbus_free(Ctx);
    }
}

// A register is 0 to 65535, so -1 cannot be mistaken for a value. The address is sent as given,
// counted from zero. The call blocks without running Qt events.
int TMeterReader::InputRegister(int address) {
    uint16_t value = 0;
    return modbus_read_input_registers(Ctx, address, 1, &value) == 1 ? value : -1;
}

int TMeterReader::HoldingRegister(int address) {
    uint16_t value = 0;
    return modbus_read_registers(Ctx, address, 1, &value) == 1 ? value : -1;
}

int TMeterReader::Coil(int address) {
    // libmodbus stores one coil per byte, so the result is 0 or 1.
    uint8_t value = 0;
    return modbus_read_bits(Ctx, address, 1, &value) == 1 ? value : -1;
}

bool TMeterReader::WriteCoil(int address, bool on) {
    return modbus_write_bit(Ctx, address, on ? 1 : 0) == 1;
}

bool TMeterReader::WriteRegister(int address, int value) {
    // The cast keeps the low 16 bits: -1 would be sent as 65535.
    return modbus_write_register(Ctx, address, uint16_t(value)) == 1;
}

std::vector<int> PymodbusCoils(int port, int address, int count) {
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "from pymodbus.client import ModbusTcpClient\n"
                                 "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
                                 "if not c.connect(): sys.exit(1)\n"
                                 "r = c.read_coils(int(sys.argv[2]), int(sys.argv[3]), slave=1)\n"
                                 "if r.isError(): sys.exit(2)\n"
                                 "print(' '.join(str(int(b)) for b in r.bits[:int(sys.argv[3])]))\n"),
                  QString::number(port), QString::number(address), QString::number(count)});
    // Blocks without running Qt events, so the host's window stands still meanwhile. The script
    // exits with 1 when it cannot connect and 2 on an error reply; both give an empty list.
    if (!python.waitForFinished(20000) || python.exitCode() != 0)
        return {};
    std::vector<int> states;
    // For three coils the output "1 0 1" becomes {1, 0, 1}. The script cuts the bits to count
    // because pymodbus pads them to whole bytes.
    for (const QByteArray& word : python.readAllStandardOutput().trimmed().split(' '))
        states.push_back(word.toInt());
    return states;
}

int64_t TMeterReader::InputLong(int address) {
    uint16_t words[2] = {};
    // Words 0x0001 and 0x86A0 give 65536 + 34464 = 100000. Widening before the shift keeps the
    // full unsigned 32-bit range positive and so distinct from -1.
    return modbus_read_input_registers(Ctx, address, 2, words) == 2 ? (int64_t(words[0]) << 16) | words[1] : -1;
}

// ---- host

THost::THost(const std::vector<std::string>& arguments) {
    FParam = StartMainWindow(arguments, FWindow, FStarted);
}

THost::~THost() {
    // The box is modal and would hold up the reset below, so its answer is armed first. After an
    // accepted close there is no question left to answer.
    if (FWindow && FWindow->projectModified && !FWindow->closeAccepted)
        AnswerNextBox(TfrmMsg::mrIgnore); // closes without saving
    FParam.reset();
}

std::string THost::Messages() const {
    if (!FWindow || !FWindow->frmMessages)
        return {};
    // Messages still pending are taken in first, so the exported text includes them.
    FWindow->frmMessages->ProcessPending();
    return FWindow->frmMessages->ExportText().toStdString();
}

// The pointers are borrowed from the model and hold only while it keeps those rows. Unlike
// Messages, this needs a window to exist.
std::vector<TTagRow*> THost::Tags() const {
    std::vector<TTagRow*> rows;
    for (const auto& row : FWindow->frmDAQList->Model().Rows(TTagListModel::StandardGroup))
        rows.push_back(row.get());
    return rows;
}

void THost::Disconnect() {
    // The click is sent only while Connect is checked, so a host that is not connected is left
    // alone.
    if (FWindow && FWindow->actConnect->isChecked())
        FWindow->btnConnect->click();
}

bool THost::Close() {
    if (!FWindow)
        return true;
    // A modified project may raise a question here, so arm its answer before calling. Having no
    // window counts as closed.
    FWindow->close();
    return FWindow->closeAccepted;
}

// ---- a user's hands

void ShowPanelOf(QWidget* widget) {
    // Starts at the widget itself and goes on past the first dock, so nested docks are shown from
    // the inside out.
    for (QWidget* w = widget; w; w = w->parentWidget())
        if (auto* dock = qobject_cast<QDockWidget*>(w)) {
            dock->show();
            dock->raise();
        }
    // Lets the layout settle, since callers compute click positions right afterwards.
    QCoreApplication::processEvents();
}

// Without a window manager nobody gives a window the keyboard back after a box over it closed: the
// display's focus events of the closed box may still be on their way, and a late one takes the
// activation from the window while an editor is open, which closes the editor. The window takes the
// keyboard itself, and the display's events up to then are taken first (a round trip), before typing.
static void TakeKeyboard(QWidget* window) {
    window->activateWindow();
    QGuiApplication::sync();
    QCoreApplication::processEvents();
    if (!window->isActiveWindow())
        (void)QTest::qWaitForWindowActive(window);
}

void Click(QAbstractItemView* view, const QModelIndex& index) {
    ShowPanelOf(view);
    // Scrolling comes before visualRect, whose coordinates are relative to the viewport and change
    // with the scroll position. The click goes to the viewport because that is the widget which
    // receives an item view's mouse events.
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    QCoreApplication::processEvents();
}

void DoubleClick(QAbstractItemView* view, const QModelIndex& index) {
    ShowPanelOf(view);
    view->scrollTo(index);
    // Computed once, so both clicks land on the same spot even if the first one changes the view.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

TPropValue* PanelRow(TClsValueList* grid, const std::string& name) {
    for (int i = 0; i < grid->Count(); ++i)
        if (std::string(grid->GetItem(i)->Name) == name)
            return grid->GetItem(i);
    return nullptr;
}

void TypeIntoRow(TClsValueList* grid, const std::string& name, const std::string& text) {
    int row = -1;
    for (int i = 0; i < grid->Count(); ++i)
        if (std::string(grid->GetItem(i)->Name) == name)
            row = i;
    // A fatal assertion leaves only this helper; the calling test goes on unless it checks for the
    // failure itself.
    ASSERT_GE(row, 0) << name;
    ShowPanelOf(grid);
    TakeKeyboard(grid->window());
    const QRect value = grid->ValueRect(row);
    ASSERT_FALSE(value.isEmpty()) << name << " is shown";
    // Where the user clicks: the widget on top there (the open editor of the selected row).
    QWidget* under = grid->childAt(value.center());
    QWidget* target = under ? under : grid;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(grid, value.center()));
    // The window's focus (the desktop gives it the keyboard while it is active).
    QWidget* window = grid->window();
    ASSERT_TRUE(WaitFor([&] {
        auto* focused = qobject_cast<QLineEdit*>(window->focusWidget());
        return focused && grid->isAncestorOf(focused);
    })) << name << ": the value's editor has the focus";
    QCoreApplication::processEvents();
    // Read again after the events have run, since they may have replaced the editor seen during
    // the wait.
    QWidget* editor = window->focusWidget();
    // Nothing here clears the old text: whether typing replaces it is up to the host's editor, and
    // that is what the write tests check.
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

QTreeView* GridOf(TfrmMain& main) {
    // The grid is recognised by its headers, "Value" in column 4 and "Max" in column 6, which
    // tells it from the window's other tree views.
    for (QTreeView* view : main.findChildren<QTreeView*>())
        if (view->model() && view->model()->headerData(4, Qt::Horizontal).toString() == "Value" &&
            view->model()->headerData(6, Qt::Horizontal).toString() == "Max")
            return view;
    return nullptr;
}

int RowOf(QTreeView* grid, const std::string& tagEnd) {
    // Matches the end of column 2's text, so a prefix before the tag's name does not matter; the
    // first matching top-level row wins.
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        if (grid->model()->index(r, 2).data().toString().endsWith(QString::fromStdString(tagEnd)))
            return r;
    return -1;
}

std::string Cell(QTreeView* grid, int row, int column) {
    return grid->model()->index(row, column).data().toString().toStdString();
}

void TypeIntoCell(QTreeView* view, const QModelIndex& index, const std::string& text) {
    ShowPanelOf(view);
    // The keyboard is taken before the editor opens, because a change of activation afterwards
    // would close it.
    TakeKeyboard(view->window());
    DoubleClick(view, index);
    QWidget* window = view->window();
    ASSERT_TRUE(WaitFor([&] {
        auto* focused = qobject_cast<QLineEdit*>(window->focusWidget());
        return focused && view->isAncestorOf(focused);
    })) << "the cell's editor has the focus";
    QCoreApplication::processEvents();
    QWidget* editor = window->focusWidget();
    QTest::keyClicks(editor, QString::fromStdString(text));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

// ---- message boxes

std::shared_ptr<TAnswer> AnswerNextBox(int button, std::function<void()> whileUp, int strayBoundMs) {
    // Shared with the handler, so a caller may drop its handle, as THost's destructor does, and
    // the handler still has a valid object to fill.
    auto answer = std::make_shared<TAnswer>();
    answer->WhileUp = std::move(whileUp);
    // However late the box opens within its test; another modal window left up is closed.
    // The box of any module (a plug-in has its own copy of the class): found by its parts' names.
    WhenModalNamed(QStringLiteral("frmMsg"), [answer, button](QWidget* modal) {
        auto* text = modal->findChild<QLabel*>(QStringLiteral("lbMsg"));
        auto* pressed = modal->findChild<QPushButton*>(button == TfrmMsg::mrOk       ? QStringLiteral("btnOk")
                                                       : button == TfrmMsg::mrCancel ? QStringLiteral("btnCancel")
                                                                                     : QStringLiteral("btnIgnore"));
        // Without these parts Asked stays false, so a test waiting on it fails instead of reading
        // an empty answer as real.
        if (!text || !pressed)
            return;
        // Everything is recorded before the click, because the click closes the box and its
        // widgets may go with it.
        answer->Asked = true;
        answer->Text = text->text().toStdString();
        if (answer->WhileUp)
            answer->WhileUp();
        pressed->click();
    }, strayBoundMs);
    return answer;
}

QImage GrabScreen(const std::string& name) {
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    // Handling one round of events can post further paint events, so several rounds run before the
    // picture is taken.
    for (int round = 0; round < 5; ++round)
        QCoreApplication::processEvents();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    const QImage picture = screen->grabWindow(0).toImage(); // the root window: what the X server shows
    const std::string path = std::string(QV_SCREENSHOT_DIR) + "/" + name;
    // A picture that could not be saved is returned as null too, so one check by the test covers
    // both failures.
    return !picture.isNull() && picture.save(QString::fromStdString(path)) ? picture : QImage();
}
