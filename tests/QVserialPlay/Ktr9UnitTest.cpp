// The KTR-9A/9B unit definition (KTR9.pas) on QVserialPlay.so below the real port plug-ins, with the
// simulated controller at the far end of a socat pty pair or of loopback TCP: the unit's rows and
// their numbering for the format closure, the 68 tags in data maps read by qvmapdump as the
// simulator's signals and axes change, texts of the raw-write closure and the replies they get, and
// a controller that falls silent and comes back.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include "ClsValueList.h"
#include "DAQData.h"
#include "Ktr9SimPeers.h"
#include "QVScriptDevice.h"
#include "SerialPlayHost.h"

// The file's names stay its own in the unity build.
namespace ktr9unit {
namespace {

using TPortKind = TSerialPlayRig::TPortKind;

std::string PortName(const testing::TestParamInfo<TPortKind>& info) {
    return info.param == TSerialPlayRig::pkSerial ? "pty" : "tcp";
}

// The host with a KTR9.pas unit below its port and the simulator on the manual clock at the far end.
struct TKtr9Host {
    TKtr9Host(TPortKind kind, const std::string& model)
        : Host(kind, [this, model](const std::string& device) {
              Sim = std::make_unique<TKtr9Sim>(device, model, true);
              if (!Sim->Ready())
                  return -1;
              return device.empty() ? Sim->TcpPort() : 0;
          }) {
        if (!Host.Ready())
            return;
        Device = Host.AddDevice("KTR9.pas");
        Unit = Host.AddUnit(Device, "KTR");
    }
    bool Ready() const { return Host.Ready() && Unit; }
    TPropList& Page() {
        Host.Send(pcmSelectObject, Unit);
        return *Host.Plugin->PropList;
    }
    bool Connect() {
        if (!Connected)
            Connected = Host.Connect() == 1;
        return Connected;
    }
    // Every tag switched on, the pass every intervalMs; connected and running.
    std::vector<std::string> Run(int intervalMs = 100) {
        std::vector<int> all;
        for (int i = 0; i < 68; ++i)
            all.push_back(i);
        std::vector<std::string> guids = Host.UseTags(Unit, all);
        Host.Send(70, Unit, nullptr, std::to_string(intervalMs));
        if (!Connect() || !Host.Plugin->DAQRun(drFirst))
            return {};
        return guids;
    }
    TScriptRawWriteEvent Raw() { return *static_cast<TScriptRawWriteEvent*>(Host.Send(68, Unit).Param3); }

    std::unique_ptr<TKtr9Sim> Sim; // before the host: the host's start step makes it
    TSerialPlayHost Host;
    void* Device = nullptr;
    void* Unit = nullptr;
    bool Connected = false;
};

// What a raw text's completion heard.
class TRawReply {
public:
    TIOWriteResult Closure() { return MakeClosure<TIOWriteResult, &TRawReply::Heard>(this); }
    void Heard(int status, int, const QVariant& value) {
        std::lock_guard lock(Guard);
        ++Calls;
        Status = status;
        Value = value;
    }
    int CallCount() {
        std::lock_guard lock(Guard);
        return Calls;
    }
    int LastStatus() {
        std::lock_guard lock(Guard);
        return Status;
    }
    // The reply array as a line: element 0 the count, then the bytes; "(count n of m)" when they
    // disagree.
    std::string Line() {
        std::lock_guard lock(Guard);
        const QVariantList items = Value.toList();
        if (items.isEmpty())
            return {};
        std::string line;
        for (int i = 1; i < items.size(); ++i)
            line += char(items[i].toInt());
        if (items[0].toInt() != int(line.size()))
            return "(count " + std::to_string(items[0].toInt()) + " of " + std::to_string(line.size()) + ")";
        return line;
    }

private:
    std::mutex Guard;
    int Calls = 0;
    int Status = -9;
    QVariant Value;
};

int Send(const TScriptRawWriteEvent& raw, const std::string& text, int timeoutMs, TRawReply* reply) {
    return raw(reinterpret_cast<const uint8_t*>(text.data()), int(text.size()), 10, timeoutMs,
               reply ? reply->Closure() : TIOWriteResult{});
}

// The newest record of a map, read anew.
std::optional<TMapRecord> Newest(TMapReader& maps, int i) {
    const std::vector<TMapRecord>& records = maps.Read(i);
    if (records.empty())
        return std::nullopt;
    return records.back();
}

// Waits until each tag's newest record is valid and holds its value.
bool WaitTags(TMapReader& maps, const std::vector<std::pair<int, double>>& expected) {
    return WaitFor([&] {
        for (const auto& [tag, value] : expected) {
            const std::optional<TMapRecord> r = Newest(maps, tag);
            if (!r || r->State != dsValid || r->Value != value)
                return false;
        }
        return true;
    });
}

std::string Describe(TMapReader& maps, const std::vector<std::pair<int, double>>& expected) {
    std::string text;
    for (const auto& [tag, value] : expected) {
        const std::optional<TMapRecord> r = Newest(maps, tag);
        text +=
            "tag " + std::to_string(tag) + " wants " + std::to_string(value) + ", has " +
            (r ? std::to_string(r->Value) + " state " + std::to_string(r->State) : std::string("nothing")) +
            "; ";
    }
    return text;
}

// The simulator's log of the commands it heard, gathered as it comes.
struct THeard {
    TControlClient& Control;
    std::vector<std::string> Lines;

    // Waits until a command of the log ends with the text; the lines up to it are taken.
    bool Wait(const std::string& text) {
        return WaitFor([&] {
            for (const std::string& line : Control.Log())
                Lines.push_back(line);
            for (size_t i = 0; i < Lines.size(); ++i) {
                const std::string& line = Lines[i];
                if (line.size() >= text.size() &&
                    line.compare(line.size() - text.size(), text.size(), text) == 0) {
                    Lines.erase(Lines.begin(), Lines.begin() + std::ptrdiff_t(i) + 1);
                    return true;
                }
            }
            return false;
        });
    }
};

class Ktr9Unit : public testing::TestWithParam<TPortKind> {};

} // namespace

TEST_P(Ktr9Unit, TheRowsLandWhereTheMotionModuleReadsThemAndTheFormatClosureNumbersThem) {
    TKtr9Host k(GetParam(), "KTR-9B");
    ASSERT_TRUE(k.Ready());
    TPropList& page = k.Page();
    ASSERT_EQ(page.count, 104);
    struct TRow {
        int Row;
        const char* Caption;
        TPropType Kind;
        int Choices;
    };
    const TRow rows[] = {
        {5, "FirmwareVersion", ptEdit, 0},
        {6, "X", ptCategory, 0},
        {7, "LimitStopMode", ptCombobox, 2},
        {17, "PowerOnProgramStart", ptCombobox, 2},
        {18, "SpeedMultiplier", ptEdit, 0},
        {31, "HomeSearchOffset", ptEdit, 0},
        {32, "SoftwareLimitPlus", ptEdit, 0},
        {33, "SoftwareLimitMinus", ptEdit, 0},
        {34, "EndPulseWith", ptEdit, 0},
        {36, "PulseScaleDenominator", ptEdit, 0},
        {37, "ZSignalLevel", ptCombobox, 2},
        {52, "DCCWidth", ptCombobox, 8},
        {53, "Y", ptCategory, 0},
        {54, "LimitStopMode", ptCombobox, 2},
        {65, "SpeedMultiplier", ptEdit, 0},
        {78, "HomeSearchOffset", ptEdit, 0},
        {99, "DCCWidth", ptCombobox, 8},
        {100, "CommunicationSetting", ptCategory, 0},
        {101, "Baudrate", ptCombobox, 5},
        {102, "Motor", ptCategory, 0},
        {103, "StepAngle", ptEdit, 0},
    };
    for (const TRow& r : rows) {
        const TPropValue& row = *page[r.Row];
        EXPECT_STREQ(row.Name, r.Caption) << "row " << r.Row;
        EXPECT_EQ(row.Kind, r.Kind) << "row " << r.Row;
        if (r.Kind == ptCombobox) {
            EXPECT_EQ(int(const_cast<TPropValue&>(row).Choices().size()), r.Choices) << "row " << r.Row;
        }
    }
    // The Y row of every key is its X row plus 47; the choice entries are the values.
    for (int x = 7; x <= 52; ++x) {
        EXPECT_STREQ(page[x + 47]->Name, page[x]->Name) << "row " << x;
        EXPECT_EQ(page[x + 47]->Kind, page[x]->Kind) << "row " << x;
    }
    EXPECT_EQ(page[52]->Choices(), (TPropChoices{"0", "1", "2", "3", "4", "5", "6", "7"}));
    EXPECT_EQ(page[101]->Choices(), (TPropChoices{"9600", "19200", "38400", "57600", "115200"}));
    EXPECT_STREQ(page[103]->Value, "0.72");
    EXPECT_TRUE(page[5]->Greyed) << "the firmware version is read, not written";

    // Code 81 counts property IOs, not rows: 25-27 and 71-73 are the offsets and soft limits.
    const auto* format = static_cast<const TScriptPropRangeEvent*>(k.Host.Send(81, k.Unit).Param3);
    ASSERT_NE(format, nullptr);
    struct TFormat {
        int Index, Row, Decimals;
        const char* Unit;
        double Max, Min;
        const char *ShownMin, *ShownMax;
    };
    const TFormat formats[] = {
        {25, 31, 0, "pulse", 8388607, -8388608, "-8388608", "8388607"},
        {26, 32, 3, "mm", 100.25, -1.5, "-1.500", "100.250"},
        {27, 33, 1, "deg", 360, -360, "-360.0", "360.0"},
        {71, 78, 2, "mm", 12.5, -12.5, "-12.50", "12.50"},
        {72, 79, 0, "pulse", 5000, 0, "0", "5000"},
        {73, 80, 4, "um", 1, -1, "-1.0000", "1.0000"},
        {0, 5, 0, "", 0, 0, "0", "0"},
        {93, 101, 0, "bps", 115200, 9600, "9600", "115200"},
        {94, 103, 2, "deg", 360, 0, "0.00", "360.00"},
    };
    for (const TFormat& f : formats) {
        EXPECT_TRUE((*format)(f.Index, f.Decimals, f.Unit, f.Max, f.Min)) << "index " << f.Index;
        const TPropValue& row = *k.Page()[f.Row];
        EXPECT_STREQ(row.Min, f.ShownMin) << "index " << f.Index << ", row " << f.Row;
        EXPECT_STREQ(row.Max, f.ShownMax) << "index " << f.Index << ", row " << f.Row;
        EXPECT_STREQ(row.Unit, f.Unit) << "index " << f.Index << ", row " << f.Row;
    }
    EXPECT_FALSE((*format)(95, 0, "", 1, 0)) << "95 property IOs: 0 to 94";

    std::vector<std::string> kept;
    for (int i = 0; i < page.count; ++i)
        kept.push_back(std::to_string(i) + "  " + page[i]->Name + "  " + page[i]->ShownText() + "  " +
                       page[i]->Min + " .. " + page[i]->Max + " " + page[i]->Unit);
    KeepKtr9File(
        std::string("unit_rows_") + (GetParam() == TSerialPlayRig::pkSerial ? "pty" : "tcp") + ".txt", kept);
}

TEST_P(Ktr9Unit, TheSixtyEightTagsFollowTheSimulatorInTheirMaps) {
    TKtr9Host k(GetParam(), "KTR-9B");
    ASSERT_TRUE(k.Ready());
    TTList<TIOList*>* tags = k.Host.Tags(k.Unit);
    ASSERT_EQ(tags->count, 68);
    const std::pair<int, const char*> names[] = {
        {0, "Home"},
        {13, "Power On Program"},
        {14, "X Stop0"},
        {21, "X EMG"},
        {24, "X HOM"},
        {25, "X RUN"},
        {26, "X PRE"},
        {27, "X Out0"},
        {29, "X ERROR"},
        {30, "Y Stop0"},
        {40, "Y HOM"},
        {45, "Y ERROR"},
        {46, "X SoftwareLimit+"},
        {53, "X HomeSearch"},
        {54, "Y SoftwareLimit+"},
        {61, "Y HomeSearch"},
        {62, "X Position"},
        {63, "Y Position"},
        {64, "X Speed"},
        {65, "Y Speed"},
        {66, "X Step"},
        {67, "Y Step"},
    };
    for (const auto& [i, name] : names)
        EXPECT_EQ((*tags)[i]->SourceName, name) << "tag " << i;

    // A pass every 20 ms (the unit's interval): each phase below waits for the next status reply.
    const std::vector<std::string> guids = k.Run(20);
    ASSERT_EQ(guids.size(), 68u);
    TMapReader maps(guids);
    TControlClient& control = k.Sim->Control();
    const TScriptRawWriteEvent raw = k.Raw();
    THeard heard{control, {}};
    std::vector<std::string> kept;
    const auto phase = [&](const std::string& what, const std::vector<std::pair<int, double>>& expected) {
        const bool reached = WaitTags(maps, expected);
        EXPECT_TRUE(reached) << what << ": " << Describe(maps, expected);
        kept.push_back(what + ": " + Describe(maps, expected));
    };

    struct TPhase {
        const char* What;
        std::vector<std::string> Control; // control socket lines
        std::vector<std::string> Wire;    // raw texts sent without a time-out
        int ClockMs;
        std::vector<std::pair<int, double>> Tags;
    };
    const TPhase phases[] = {
        {"at power-on",
         {},
         {},
         0,
         {{62, 0}, {63, 0}, {64, 0}, {65, 0}, {66, -1}, {67, -1}, {18, 0}, {48, 0}}},
        {"Limit+ of X on", {"set X.Limit+ 1"}, {}, 0, {{18, 1}, {34, 0}}},
        {"inputs and parallel signals",
         {"set Y.Stop1 1", "set P.Strobe 1", "set P.STEPSL5 1"},
         {},
         0,
         {{31, 1}, {1, 1}, {11, 1}, {0, 0}}},
        {"a drive into Limit+ stops with HardwareLimit+ and the ERROR output",
         {},
         {"SPD 1000,\r", "JOG X\r"},
         10,
         {{48, 1}, {29, 1}, {62, 0}, {64, 0}}},
        {"Y jogs up to 1000 pulses/s with DRIVE on",
         {},
         {"SPD ,1000\r", "JOG Y\r"},
         900,
         {{65, 1000}, {44, 1}, {63, 495}}},
        {"STO Y brings it to rest", {}, {"STO Y\r"}, 900, {{65, 0}, {44, 0}, {63, 990}}},
        {"the limit off, RST and PAB move X",
         {"set X.Limit+ 0"},
         {"RST\r", "PAB 700,\r"},
         5000,
         {{18, 0}, {48, 0}, {29, 0}, {62, 700}}},
        {"a negative position", {}, {"PAB -1234,\r"}, 10000, {{62, -1234}}},
        {"a program's running step and RUN",
         {},
         {"IXS X0,C80003E8\r", "IXS X1,DF000000\r", "PRG X00\r"},
         10,
         {{66, 0}, {25, 1}, {67, -1}}},
        {"the program's end", {}, {}, 1000, {{66, -1}, {25, 0}}},
        {"a home search shows HOM", {}, {"HOM Y\r"}, 10, {{40, 1}}},
        {"EMG stops both and sets their EMG errors",
         {"set X.EMG 1"},
         {},
         0,
         {{21, 1}, {51, 1}, {59, 1}, {40, 0}}},
    };
    for (const TPhase& p : phases) {
        for (const std::string& c : p.Control)
            EXPECT_EQ(control.Command(c), "ok") << p.What << ": " << c;
        for (const std::string& w : p.Wire)
            EXPECT_EQ(Send(raw, w, 0, nullptr), 1) << p.What << ": " << w;
        if (!p.Wire.empty()) {
            // The texts are queued behind the status queries: they have arrived once the log shows
            // the last of them.
            const std::string& last = p.Wire.back();
            EXPECT_TRUE(heard.Wait(last.substr(0, last.size() - 1))) << p.What;
        }
        if (p.ClockMs > 0) {
            ASSERT_TRUE(control.Clock(p.ClockMs)) << p.What;
        }
        phase(p.What, p.Tags);
    }
    KeepKtr9File(
        std::string("unit_tags_") + (GetParam() == TSerialPlayRig::pkSerial ? "pty" : "tcp") + ".txt", kept);
    k.Host.Plugin->DAQStop(drFirst);
}

TEST_P(Ktr9Unit, ARawTextThatWaitsGetsItsOwnReplyAsTheArray) {
    TKtr9Host k(GetParam(), "KTR-9B");
    ASSERT_TRUE(k.Ready());
    const bool tty = GetParam() == TSerialPlayRig::pkSerial;
    struct TCase {
        std::vector<std::string> Before; // sent without a time-out first
        std::string Text;
        std::string Reply; // empty: none comes within the time-out
    };
    const TCase cases[] = {
        {{}, "VER\r", "VER KTR9-V0103-2-000020"},
        {{}, "SCI\r", tty ? "SCI 115200,8,N,1" : "SCI 38400,8,N,1"},
        {{}, "IXS X5,4D0003E8\r", "IXS OK"},
        {{}, "IXR X05\r", "IXR X05, 4D0003E8"},
        {{"SPD 500,\r", "STO X\r"}, "IXR X73\r", "IXR X73, 00000001"},
        {{}, "IHS XE4,8001\r", "IHS OK"},
        {{"SET X\r"}, "IXR X72\r", "IXR X72, 00008001"},
        {{"JOG Y\r", "STO Y\r", "CLL Y\r"}, "OUT 0605\r", "OUT OK"},
        {{}, "SSM Y2\r", "SSM OK"}, // sent with a time-out: its reply is its own
        {{}, "STO X\r", ""},        // a reply that is always dropped
        {{}, "PAB 10,10\r", ""},
        {{}, "IXR Q72\r", "IXR ERR wants the axis X or Y"},
    };
    std::vector<std::string> kept;
    const auto run = [&](const char* mode) {
        const TScriptRawWriteEvent raw = k.Raw();
        for (const TCase& c : cases) {
            for (const std::string& b : c.Before)
                EXPECT_EQ(Send(raw, b, 0, nullptr), 1) << mode << ": " << b;
            TRawReply reply;
            // A reply the unit drops comes within a few milliseconds of its text on either line:
            // the time-out only has to outlast it.
            const int timeout = c.Reply.empty() ? 100 : 5000;
            EXPECT_EQ(Send(raw, c.Text, timeout, &reply), 1) << mode << ": " << c.Text;
            EXPECT_TRUE(WaitFor([&] { return reply.CallCount() > 0; })) << mode << ": " << c.Text;
            EXPECT_EQ(reply.CallCount(), 1) << mode << ": " << c.Text;
            EXPECT_EQ(reply.LastStatus() > 0, !c.Reply.empty()) << mode << ": " << c.Text;
            EXPECT_EQ(reply.Line(), c.Reply) << mode << ": " << c.Text;
            kept.push_back(std::string(mode) + ": " + c.Text.substr(0, c.Text.size() - 1) + "  ->  " +
                           (reply.Line().empty() ? "(time-out)" : reply.Line()));
        }
    };
    // Sent at once while the cycle is stopped, then queued behind the status queries of a run.
    ASSERT_TRUE(k.Connect());
    run("stopped");
    ASSERT_FALSE(k.Run().empty());
    run("running");
    k.Host.Plugin->DAQStop(drFirst);
    KeepKtr9File(std::string("unit_raw_") + (tty ? "pty" : "tcp") + ".txt", kept);
}

TEST_P(Ktr9Unit, ASilentControllerLeavesItsTagsWithoutASampleUntilItAnswersAgain) {
    TKtr9Host k(GetParam(), "KTR-9B");
    ASSERT_TRUE(k.Ready());
    const std::vector<std::string> guids = k.Run();
    ASSERT_EQ(guids.size(), 68u);
    TMapReader maps(guids);
    TControlClient& control = k.Sim->Control();
    ASSERT_TRUE(WaitTags(maps, {{62, 0}, {67, -1}}));
    control.Log();
    EXPECT_EQ(control.Command("fault silent"), "ok");
    const auto noSample = [&](int tag) {
        const std::optional<TMapRecord> r = Newest(maps, tag);
        return r && r->State == dsNoSample;
    };
    ASSERT_TRUE(WaitFor([&] { return noSample(62); }));
    int queries = 0;
    for (const std::string& line : control.Log())
        queries += line.find("STA") != std::string::npos ? 1 : 0;
    EXPECT_GE(queries, 3) << "three queries without a reply";
    for (int tag = 0; tag < 68; ++tag)
        EXPECT_TRUE(WaitFor([&] { return noSample(tag); }, 2000)) << "tag " << tag;
    // Once: further misses add no records.
    const size_t records = maps.Read(62).size();
    EXPECT_TRUE(WaitFor(
        [&] {
            int sta = 0;
            for (const std::string& line : control.Log())
                sta += line.find("STA") != std::string::npos ? 1 : 0;
            queries += sta;
            return queries >= 6;
        },
        20000));
    EXPECT_EQ(maps.Read(62).size(), records);

    EXPECT_EQ(control.Command("set X.Inpos 1"), "ok");
    EXPECT_EQ(control.Command("fault off"), "ok");
    EXPECT_TRUE(WaitTags(maps, {{62, 0}, {17, 1}, {67, -1}})) << Describe(maps, {{62, 0}, {17, 1}});
    k.Host.Plugin->DAQStop(drFirst);
    std::vector<std::string> kept;
    for (const TMapRecord& r : maps.Read(62))
        kept.push_back("X Position " + std::to_string(r.Value) + " state " + std::to_string(r.State));
    KeepKtr9File(std::string("unit_silent_") + (GetParam() == TSerialPlayRig::pkSerial ? "pty" : "tcp") +
                     ".txt",
                 kept);
}

INSTANTIATE_TEST_SUITE_P(Ports, Ktr9Unit, testing::Values(TSerialPlayRig::pkSerial, TSerialPlayRig::pkTcp),
                         PortName);

TEST(Ktr9UnitOneAxis, AKtr9aFillsTheXTagsOnly) {
    TKtr9Host k(TSerialPlayRig::pkTcp, "KTR-9A");
    ASSERT_TRUE(k.Ready());
    const std::vector<std::string> guids = k.Run();
    ASSERT_EQ(guids.size(), 68u);
    TMapReader maps(guids);
    EXPECT_EQ(k.Sim->Control().Command("set X.Limit- 1"), "ok");
    ASSERT_TRUE(WaitTags(maps, {{19, 1}, {62, 0}, {64, 0}, {66, -1}}));
    ASSERT_TRUE(maps.WaitRecords(62, 3));
    for (const int y : {30, 40, 43, 54, 63, 65, 67})
        EXPECT_TRUE(maps.Read(y).empty()) << "Y tag " << y;
    k.Host.Plugin->DAQStop(drFirst);
}

TEST(Ktr9UnitNoise, ALineLongerThanTheBoundIsDroppedUpToItsEnd) {
    TKtr9Host k(TSerialPlayRig::pkSerial, "KTR-9B");
    ASSERT_TRUE(k.Ready());
    ASSERT_TRUE(k.Connect());
    const TScriptRawWriteEvent raw = k.Raw();
    TRawReply first; // the unit's receive step is set up by its first exchange
    EXPECT_EQ(Send(raw, "VER\r", 5000, &first), 1);
    EXPECT_EQ(first.Line(), "VER KTR9-V0103-2-000020");
    // A second writer on the simulator's end of the pair puts noise without an end before the reply.
    const int noise = open(k.Host.Line()->A.c_str(), O_WRONLY | O_NOCTTY);
    ASSERT_GE(noise, 0);
    struct TCase {
        size_t NoiseBytes;
        std::string Reply;
    };
    const TCase cases[] = {
        {200, ""},                // noise and reply are one line of 218 bytes: dropped
        {0, "IXR X7A, 007FFFFF"}, // the CR ended the long line: the next reply is whole
        {60, std::string(60, 'q') + "IXR X7A, 007FFFFF"}, // within the bound: one line, as it came
    };
    for (const TCase& c : cases) {
        const std::string bytes(c.NoiseBytes, 'q');
        ASSERT_EQ(write(noise, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        TRawReply reply;
        EXPECT_EQ(Send(raw, "IXR X7A\r", c.Reply.empty() ? 500 : 5000, &reply), 1);
        EXPECT_EQ(reply.CallCount(), 1) << c.NoiseBytes;
        EXPECT_EQ(reply.Line(), c.Reply) << c.NoiseBytes;
    }
    close(noise);
}

TEST(Ktr9UnitScreens, TheUnitPageInThePropertyGrid) {
    SerialPlayApp();
    TScriptDevice device("KTR9.pas", false);
    ASSERT_TRUE(device.ScriptRun(true, true, true));
    TScriptUnit unit(&device);
    unit.SetName("KTR");
    unit.SetConnect(true);
    QWidget window;
    window.resize(420, 760);
    auto* grid = new TClsValueList(&window);
    grid->setGeometry(0, 0, 420, 720);
    auto* panel = new QLabel(&window);
    panel->setGeometry(0, 720, 420, 40);
    device.SetValueList(grid);
    device.SetStatusPanel(panel);
    TPropList page;
    device.SetPropList(&page);
    unit.BuildPropList(page);
    unit.SetPropValues(page);
    unit.HookValueList();
    page[5]->SetValue("VER KTR9-V0103-2-000020");
    grid->SetItem(&page, true);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(grid->Count(), 104);
    grid->SetItemIndex(31);
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    const QString file = QStringLiteral(QV_SCREENSHOT_DIR "/ktr9_unit_page.png");
    ASSERT_TRUE(window.grab().save(file));
    EXPECT_FALSE(QImage(file).isNull());
    grid->Clear();
}

} // namespace ktr9unit
