// What the tools' tests share: the tool slave (units 1 to 3 over Modbus TCP), the device plug-in
// on a TCP master with the units of the tools' device, the tools' modal forms driven while they
// run, the message boxes answered, and the folders for screenshots and kept files.
#pragma once
#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "HubHost.h"

// The Korean language file of the source tree, which the tool windows' tests load.
inline const std::string KoreanTexts = QV_SOURCE_DIR "/data/lang/Korean.lang";

// The slave's arguments a followed by b.
inline std::vector<std::string> With(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class QAction;
class QWidget;
class TPeerProcess;
class THubUnit;

inline const std::string ToolDeviceFile = QV_TEST_DATA_DIR "/ToolCopy.dev";

// Folders for pictures and for files kept for outside readers (tests/kept/tools, emptied before a
// CTest run).
std::string ScreenshotPath(const std::string& name);
std::string KeptPath(const std::string& name);
// What a Python script run on a file prints (/usr/bin/python3 -c script path), bounded.
std::string RunPython(const QString& script, const std::string& path);
std::string FileText(const std::string& path);

class TToolSlave {
public:
    // The access register 900 (code 1234, end 0) guards 910-916 and 950-952; extra arguments follow.
    explicit TToolSlave(const std::vector<std::string>& extra = {});
    ~TToolSlave();
    bool Ready() const;
    int Port() const { return FPort; } // 0 on a serial line
    // The requests served so far, one line each.
    std::vector<std::string> Log() const;
    // Reads with libmodbus's own client; empty when the read fails.
    std::vector<uint16_t> Registers(int unit, int address, int count) const;
    std::vector<uint8_t> Coils(int unit, int address, int count) const;

private:
    std::string FLogPath;
    std::unique_ptr<TPeerProcess> FPeer;
    int FPort = 0;
};

// The device plug-in on a Modbus TCP master at the slave, with the tools' device and units.
class TToolHub {
public:
    ~TToolHub();
    // Loads the chain, adds the device and one unit per address and connects; false when a step
    // fails. texts: a language file whose device texts the plug-in takes (empty: none).
    bool Start(int port, const std::vector<int>& addresses, const std::string& deviceFile = ToolDeviceFile,
               const std::string& languageFile = {});
    // The other lines: a TCP/IP server port on 127.0.0.1 at the port number (the slave connects to
    // it) or a serial port on a device, each with its Modbus master (TCP, RTU) below it. Attach
    // then loads the device plug-in as Start does; portConnected runs once the port is connected.
    bool LoadServer(int port);
    bool LoadSerial(const std::string& device);
    bool Attach(const std::vector<int>& addresses, const std::string& deviceFile,
                const std::string& languageFile, const std::function<bool()>& portConnected);
    THubUnit* Unit(size_t i) const;
    // Selects the node and triggers the menu item of the tag (device or unit menu).
    void DeviceMenu(int tag);
    void UnitMenu(size_t unit, int tag);
    // A read-all pass of a unit through its menu, waited for; false when it does not complete.
    bool ReadAll(size_t unit);

    THubHost Host;
    TPinzQV* Port = nullptr;
    TPinzQV* Master = nullptr;
    void* Dev = nullptr;
    std::vector<void*> UnitNodes;

private:
    QAction* Item(void* node, int tag);
    bool LoadMaster(int protocol);
    pugi::xml_document FSerialSettings;
};

// Runs open(), which shows a modal window; once the window of that object name is up, drive
// runs inside its loop; the window is closed afterwards whatever drive did.
void DriveModal(const char* name, const std::function<void()>& open,
                const std::function<void(QWidget*)>& drive);
// The visible top-level window of that object name, waited for; null when none comes.
QWidget* WaitForWindow(const char* name, int ms = 10000);
// Answers the next modal window of a name from inside its own loop (a modal window blocks the
// code that opened it): act runs once the window is the active modal one. Made before the action
// that opens the window; Wait then waits until it was answered.
class TModalAnswer {
public:
    TModalAnswer(const char* name, std::function<void(QWidget*)> act);
    ~TModalAnswer();
    bool Wait(int ms = 15000);
    bool Answered() const { return FAnswered; }

private:
    std::unique_ptr<QObject> FPoll;
    bool FAnswered = false;
};

// A modal common message box: its text and the captions of its visible buttons; then the button
// of that caption is pressed (the first visible one when none is named).
struct TMsgBoxSeen {
    QString Text;
    std::vector<QString> Buttons;
};
class TMsgBoxAnswer {
public:
    explicit TMsgBoxAnswer(const QString& press = {});
    bool Wait(int ms = 15000) { return FAnswer.Wait(ms); }
    bool Answered() const { return FAnswer.Answered(); }
    TMsgBoxSeen Seen;

private:
    TModalAnswer FAnswer;
};
// A form's file dialog (save or open): the name filter and the file chosen.
class TFileDialogAnswer {
public:
    TFileDialogAnswer(bool save, const QString& filter, const QString& path);
    bool Wait(int ms = 15000) { return FAnswer.Wait(ms); }

private:
    TModalAnswer FAnswer;
};
