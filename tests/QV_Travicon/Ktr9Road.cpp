/*
 * Brings up a simulated KTR-9 controller below a serial or TCP host and drives the real device
 * class against it. Construction starts the simulator from the host's callback, adds the unit and
 * lets the motion manager create the device; a failed step returns early and leaves a null or
 * unready member that Ready() shows. After that Connect opens the port, and Run adds the cyclic
 * read. Log drains the simulator's record into Heard, which WaitHeard and Commands read, while
 * Program and LoadProgram use the control channel.
 */
#include "Ktr9Road.h"

#include "DAQData.h"
#include "MotionTexts.h"
#include "QVDeviceTree.h"

std::string CommandOf(const std::string& logLine) {
    const size_t blank = logLine.find(' ');
    return blank == std::string::npos ? std::string() : logLine.substr(blank + 1);
}

// Without a blank the whole line is parsed; text that does not start with a number makes stoll
// throw.
long long MicrosOf(const std::string& logLine) {
    return std::stoll(logLine.substr(0, logLine.find(' ')));
}

TKtr9Road::TKtr9Road(const std::string& model, TPortKind kind)
    : Host(kind, [this, model](const std::string& device) {
          // Sim is declared before Host, so it is already a null pointer while Host is
          // constructed, and it outlives Host at teardown.
          Sim = std::make_unique<TKtr9Sim>(device, model, true);
          if (!Sim->Ready())
              return -1;
          return device.empty() ? Sim->TcpPort() : 0;
      }) {
    MotionTexts(Texts);
    Manager.m_TextList = &Texts;
    if (!Host.Ready())
        return;
    DeviceNode = Host.AddDevice("KTR9.pas");
    Unit = Host.AddUnit(DeviceNode, "KTR");
    if (!Unit)
        return;
    Link = Host.Link(Unit);
    TDeviceXMLData* record = Host.RecordOf(DeviceNode);
    record->ProductName = "KTR-9A/9B";
    Link->DeviceData = record;
    Link->Node = Unit;
    Link->Pinz = Host.Plugin;
    Host.Send(pcmSelectObject, Unit);
    Device = dynamic_cast<TVX_DeviceKTR_9*>(Manager.AddDevice(Link));
    if (!Device)
        return;
    Device->SetProgramAxisCombo(&PgmAxis);
    Device->SetModelCombo(&Model);
    Model.setCurrentIndex(model == "KTR-9B" ? 0 : 1);
    Device->ModelChange();
    Device->m_ModelName = model;
}

TKtr9Road::~TKtr9Road() {
    StopCycle();
}

bool TKtr9Road::Connect() {
    if (!Host.Ready())
        return false;
    // Connected is a plain int32_t, read atomically here; a port already at 1 is not connected
    // again, so Connect can be repeated.
    if (std::atomic_ref<int32_t>(Host.Port->Connected).load() != 1 && Host.Connect() != 1)
        return false;
    return Device && Device->LinkState() == 1;
}

bool TKtr9Road::Run(int intervalMs) {
    std::vector<int> all;
    for (int i = 0; i < 68; ++i)
        all.push_back(i);
    Host.UseTags(Unit, all);
    Host.Send(70, Unit, nullptr, std::to_string(intervalMs));
    return Connect() && Host.Plugin->DAQRun(drFirst);
}

void TKtr9Road::StopCycle() {
    if (Host.Plugin)
        Host.Plugin->DAQStop(drFirst);
}

std::vector<std::string> TKtr9Road::Log() {
    std::vector<std::string> lines = Sim->Control().Log();
    Heard.insert(Heard.end(), lines.begin(), lines.end());
    return lines;
}

bool TKtr9Road::WaitHeard(const std::string& line) {
    // Lives across the polls, so each pass scans only new entries; it starts at 0, so a command
    // already in Heard ends the wait at once.
    size_t from = 0;
    return WaitFor([&] {
        Log();
        for (; from < Heard.size(); ++from)
            if (CommandOf(Heard[from]) == line)
                return true;
        return false;
    });
}

std::vector<std::string> TKtr9Road::Commands() const {
    std::vector<std::string> out;
    for (const std::string& l : Heard)
        out.push_back(CommandOf(l));
    return out;
}

std::vector<std::string> TKtr9Road::Program(const char* axis) {
    const std::string answer = Sim->Control().Command(std::string("prog ") + axis);
    std::vector<std::string> steps;
    size_t at = 0;
    // Splits at single blanks: "A B" gives two steps, two blanks in a row give an empty step
    // between them, and an empty answer gives no steps.
    while (at < answer.size()) {
        const size_t blank = answer.find(' ', at);
        steps.push_back(answer.substr(at, blank == std::string::npos ? std::string::npos : blank - at));
        if (blank == std::string::npos)
            break;
        at = blank + 1;
    }
    return steps;
}

bool TKtr9Road::LoadProgram(const char* axis, const std::vector<std::string>& steps) {
    std::string command = std::string("prog ") + axis;
    for (const std::string& step : steps)
        command += " " + step;
    return Sim->Control().Command(command) == "ok";
}

void TKtr9Road::SetPortBaud(int baud) {
    if (!Host.Line() || !Host.Port)
        return;
    // Each call appends another Port0; the node handed on is the new one.
    pugi::xml_node node = PortSettings.append_child("Port0");
    node.append_child("Port").text().set(Host.Line()->B.c_str());
    node.append_child("Baudrate").text().set(std::to_string(baud).c_str());
    node.append_child("StopBits").text().set("0");
    Host.Port->ReadConfig(node, prDevice);
}

void TKtr9Road::SetRow(int row, const std::string& value) {
    Host.Send(pcmSelectObject, Unit);
    (*Host.Plugin->PropList)[row]->SetValue(value);
}
