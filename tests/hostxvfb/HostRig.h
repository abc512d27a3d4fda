// What the end-to-end tests run the host on: a program folder of their own made from the build's
// (its plug-ins linked, config.ini, Device/ and the sample project copied, HOME inside it), the Modbus
// TCP simulator on a free port of 127.0.0.1 with the sample's copy pointed at it, the host's main
// window in this process, the test's own libmodbus client and bin/qvmapdump for the tags' data maps.
#pragma once
#include <QProcess>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../common/BinDirScope.h"
#include "../common/TempFolder.h"

class QAbstractItemView;
class QImage;
class QModelIndex;
class QTreeView;
class QWidget;
class TClsValueList;
class TCommandParam;
class TPropValue;
class TMapDump;
class TfrmMain;
struct TTagRow;
struct _modbus;

// Waits with the events running until the condition holds; false after ms.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000);

// The program folder of one test; QV_BIN_DIR and HOME name it while it lives.
class THostFolder {
public:
    THostFolder();
    ~THostFolder();
    THostFolder(const THostFolder&) = delete;
    THostFolder& operator=(const THostFolder&) = delete;

    std::string Path() const { return Folder.path.string(); }
    std::string File(const std::string& name) const { return Path() + "/" + name; }
    std::string Read(const std::string& name) const;
    void Write(const std::string& name, const std::string& text) const;

private:
    TTempFolder Folder{"qv-xvfb-"};
    std::unique_ptr<TBinDirScope> BinDir;
    std::vector<std::pair<std::string, std::string>> SavedHome;
};

class TControlClient;

// bin/qvmodbussim on a free port (or the one given), up and ready; stopped by its process id.
class TSimulator {
public:
    explicit TSimulator(int port = 0);
    // With its control socket and the manual clock: its values change only by Clock.
    struct TManualClock {};
    explicit TSimulator(TManualClock);
    TSimulator(const std::string& device, TManualClock);
    // bin/qvmodbussim answering Modbus RTU on the serial line device; Ready once the line is open.
    explicit TSimulator(const std::string& device);
    ~TSimulator();
    int Port = -1;
    bool Ready = false;
    std::string Output() const;
    // Sends the simulator a signal by its process id (SIGSTOP and SIGCONT freeze it and let it go on).
    bool Signal(int signal);
    qint64 Pid() const { return Process.processId(); }
    // The control socket of a simulator on the manual clock (null otherwise).
    TControlClient* Control() const { return FControl.get(); }

private:
    void Start(const QStringList& arguments);
    void OpenControl(QStringList arguments);
    QProcess Process;
    QByteArray Out;
    std::unique_ptr<TTempFolder> FControlFolder;
    std::unique_ptr<TControlClient> FControl;
};

// The test's own Modbus TCP client of the simulator (libmodbus, not the project's master).
class TMeterReader {
public:
    explicit TMeterReader(int port);
    ~TMeterReader();
    bool Connected() const { return FConnected; }
    // Input registers (function 4) and coils (function 1); -1 when the read fails.
    int InputRegister(int address);
    int HoldingRegister(int address); // function 3
    int Coil(int address);
    // Two input registers, high word first.
    int64_t InputLong(int address);
    // Function 5 and function 6; false when the write fails.
    bool WriteCoil(int address, bool on);
    bool WriteRegister(int address, int value);

private:
    _modbus* Ctx = nullptr;
    bool FConnected = false;
};

// The host's main window for a command line, started as the program starts it.
class THost {
public:
    explicit THost(const std::vector<std::string>& arguments);
    ~THost(); // closes the window (answer any question first) and frees everything
    THost(const THost&) = delete;
    THost& operator=(const THost&) = delete;

    bool Started() const { return FStarted; }
    TfrmMain& Main() const { return *FWindow; }
    TfrmMain* Window() const { return FWindow; }
    // The message window's text.
    std::string Messages() const;
    // The tag rows of the Standard group.
    std::vector<TTagRow*> Tags() const;
    // Requests the close as the window manager does; whether the window closed.
    bool Close();
    // Presses Connect when it is on, as a user disconnects before a close that is not what the test
    // checks (a close while connected waits a quiet second for the log).
    void Disconnect();

private:
    std::unique_ptr<TCommandParam> FParam;
    TfrmMain* FWindow = nullptr;
    bool FStarted = false;
};

// The sample project's copy in the folder (Sample/Sample.qvp, or the name given) pointed at port,
// with map GUIDs of its own, or the names in sharedNames that another copy has; its path.
std::string CopySampleProject(const THostFolder& folder, int port, const std::string& name = "Sample/Sample.qvp",
                              std::map<std::string, std::string>* sharedNames = nullptr);

// The Update Interval of the sample grid in the project's copy, as a user sets it (the sample's
// is a second); false when the copy has no such grid.
bool SetSampleGridInterval(const THostFolder& folder, int ms, const std::string& name = "Sample/Sample.qvp");

// Answers the next message box with its button: 1 OK, 2 Cancel, 5 the third, however late it opens
// within the test; the box's text and what check ran while it was up land in the strings. Another
// modal window that stays up past strayBoundMs is closed, so the test ends instead of hanging.
struct TAnswer {
    std::string Text;
    bool Asked = false;
    std::function<void()> WhileUp; // runs while the box is shown, before the answer
};
std::shared_ptr<TAnswer> AnswerNextBox(int button, std::function<void()> whileUp = {},
                                       int strayBoundMs = 10000);

// Coils read by pymodbus (/usr/bin/python3), a Modbus client apart from the project's and the
// test's own: count states from address, empty when the read fails.
std::vector<int> PymodbusCoils(int port, int address, int count);

// What a user does with the host's windows, by mouse and keys.
// The tab of the dock panel that holds widget comes to the front.
void ShowPanelOf(QWidget* widget);
// A click and a double-click on the row of index.
void Click(QAbstractItemView* view, const QModelIndex& index);
void DoubleClick(QAbstractItemView* view, const QModelIndex& index);
// A click on the value of the property panel's row with name, the text typed, Enter.
void TypeIntoRow(TClsValueList* grid, const std::string& name, const std::string& text);
// The row of the property panel's grid with name; null when it shows none.
TPropValue* PanelRow(TClsValueList* grid, const std::string& name);
// The grid view of the main window, its row of the tag whose name ends so (-1: none) and a cell's text.
QTreeView* GridOf(TfrmMain& main);
int RowOf(QTreeView* grid, const std::string& tagEnd);
std::string Cell(QTreeView* grid, int row, int column);
// A double-click on the grid view's cell, the text typed into its editor, Enter.
void TypeIntoCell(QTreeView* view, const QModelIndex& index, const std::string& text);

// A picture of the whole X screen, saved into the screenshot folder; null when none was grabbed or
// saved. A test looks at the picture it grabbed, never at the file, which another copy of the
// binary may be writing at the same moment.
QImage GrabScreen(const std::string& name);
