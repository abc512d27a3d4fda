// The "Nuv-CL Series", "Nuv-MT Series", "Nuv-EC Series" and "NuvA-EC Series" device models against
// the drive simulator's register table (its README) and against the simulator itself: every row and
// I/O item reads a register the table holds and the simulator answers; the texts the controller
// search looks for; the items and rows at the positions the drive classes address them by; the
// registers only these series have.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>
#include <sstream>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "SimPeers.h"

namespace clmtec {
namespace {

using TBytes = TRawModbus::TBytes;

// What the tests expect of one series. The tests are the same for all of them and branch only on
// these values, so a changed device file is matched by changing its entry in All. SpeedRows and
// SpeedSizes run in parallel: index i is the same speed value in both.
struct TSeries {
    const char* File;
    const char* Key; // of the simulator's command line and the README
    const char* Descript;
    const char* Product;
    const char* DefaultText; // the simulator's model text
    int IOCount;
    // An index into IOList. The command items end the list in each entry of All: for CL, 60 + 15 =
    // 75 is the last of 76 items.
    int CommandBase; // the item of command 0
    // Inclusive, and a command number, not a coil: command c sits on coil 10 + c, so 15 means
    // coils 10 to 25.
    int LastCommand;
    std::vector<int> Stops;          // the commands whose items go ahead of queued writes
    std::vector<int> SpeedRows;      // the rows of start, maximum speed, acceleration, deceleration
    std::vector<int> SpeedRegisters; // their registers
    // A count of 2 is a 32-bit value with the high word first. The first count also tells the
    // register layouts apart: 1 for the two EC series, 2 for CL and MT.
    std::vector<int> SpeedSizes;     // and register counts
    // Rows are RowIndex values, the keys of ByRow, not positions in Params. The simulator holds
    // the value of a row from holding register 3000 + 2 * row on.
    int ResolutionRow;
    int HomeRow; // 0: none
    int ReadOnlyRow;
    // Whether the series has program memory: it decides between two directly written ranges and
    // one, and whether a read of holding registers from 50 succeeds.
    bool Program;
};

// One run of the suite per entry. The text test also compares each series with all the others
// here, so a new entry must have a default text that no other series' model names occur in.
const TSeries All[] = {
    {"NuvCL.dev",
     "CL",
     "Nuv-CL",
     "Nuv-CL Series",
     "Nuv-CL-A",
     76,
     60,
     15,
     {1, 12, 13, 14, 15},
     {9, 10, 11, 12},
     {2, 4, 6, 7},
     {2, 2, 1, 1},
     64,
     37,
     78,
     true},
    {"NuvMT.dev",
     "MT",
     "Nuv-MT",
     "Nuv-MT Series",
     "Nuv-MT-A",
     178,
     160,
     17,
     {1, 12, 13, 14, 15},
     {10, 11, 12, 13},
     {2, 4, 6, 7},
     {2, 2, 1, 1},
     152,
     108,
     169,
     true},
    {"NuvEC.dev",
     "EC",
     "Nuv-EC",
     "Nuv-EC Series",
     "Nuv-EC-A",
     62,
     43,
     18,
     {1, 12},
     {9, 10, 11, 12},
     {2, 3, 5, 7},
     {1, 2, 2, 2},
     115,
     0,
     116,
     false},
    {"NuvAEC.dev",
     "NUVA_EC",
     "NuvA-EC",
     "NuvA-EC Series",
     "NuvA-EC-A",
     64,
     45,
     18,
     {1, 12},
     {9, 10, 11, 12},
     {2, 3, 5, 7},
     {1, 2, 2, 2},
     116,
     0,
     117,
     false},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TSeries. Without it a failing test would print the bytes of the struct instead of its key.
void PrintTo(const TSeries& s, std::ostream* os) {
    *os << s.Key;
}

// GoogleTest wants unique names without underscores for the instances, so NUVA_EC, the one key
// that has an underscore, is replaced.
std::string SeriesName(const ::testing::TestParamInfo<TSeries>& info) {
    std::string n = info.param.Key;
    return n == "NUVA_EC" ? "NuvAEC" : n;
}

std::string DeviceFile(const TSeries& s) {
    return std::string(QV_BIN_DIR) + "/Device/" + s.File;
}

// The README's tables: per table ("coil", "input", "holding") the addresses that one series has.
std::map<std::string, std::set<int>> ReadmeTable(const std::string& series) {
    std::map<std::string, std::set<int>> table;
    std::ifstream readme(std::string(QV_SOURCE_DIR) + "/tools/sim/drive/README.md");
    // Groups: 1 the table, 2 the first address, 4 the last address if there is a range, 5 the
    // series keys separated by spaces. A line starting "| input | 64-66 | CL MT |" gives inputs
    // 64, 65 and 66 to both CL and MT.
    const std::regex row(R"(^\| (coil|input|holding) \| ([0-9]+)(-([0-9]+))? \| ([A-Z_ ]+) \|.*)");
    std::string line;
    std::smatch m;
    // If the README can't be opened the loop does not run and the map stays empty, which is why
    // the caller asserts that it is not.
    while (std::getline(readme, line)) {
        if (!std::regex_match(line, m, row))
            continue;
        // The keys are split into whole words, because a search in the text would find EC inside
        // NUVA_EC as well.
        std::istringstream keys(m[5].str());
        std::set<std::string> of;
        for (std::string k; keys >> k;)
            of.insert(k);
        if (!of.count(series))
            continue;
        const int first = std::stoi(m[2]);
        // A single address has no fourth group and counts as a range of one.
        const int last = m[4].matched ? std::stoi(m[4]) : first;
        for (int a = first; a <= last; ++a)
            table[m[1]].insert(a);
    }
    return table;
}

// Loads the device file of the series afresh for each test and indexes its rows. The simulator is
// not started here but by Sim, as not every test needs one.
class DriveClMtEcModels : public ::testing::TestWithParam<TSeries> {
protected:
    void SetUp() override {
        setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use M
        // without checking it.
        ASSERT_TRUE(Dev.Load(DeviceFile(GetParam()))) << DeviceFile(GetParam());
        ASSERT_EQ(Dev.Models.count, 1);
        M = Dev.Models[0];
        ASSERT_EQ(M->GetLoadError(), "");
        // If two entries had the same RowIndex, the later one would replace the earlier in the
        // map.
        for (const TMBParamList* p : M->Params)
            ByRow[p->RowIndex] = p;
    }
    // Starts a new simulator with the series as its unit 1, so no test sees registers another has
    // changed. ASSERT macros need a function returning void, so a failed start is only recorded
    // here and the callers assert Ready themselves.
    std::unique_ptr<TDriveSim> Sim() {
        auto sim = std::make_unique<TDriveSim>(
            TDriveSim::TLine::Tcp, std::vector<std::string>{"--unit", std::string("1:") + GetParam().Key});
        EXPECT_TRUE(sim->Ready());
        return sim;
    }
    TDeviceXML Dev;
    // Taken from Dev.Models and not deleted here; the pointers in ByRow come from this model in
    // turn.
    TDeviceBase* M = nullptr;
    std::map<int, const TMBParamList*> ByRow;
};

TEST_P(DriveClMtEcModels, TheTextsTheControllerSearchLooksFor) {
    const TSeries& s = GetParam();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(DeviceFile(s).c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "ParamSet");
    const pugi::xml_node p = root.child("Params");
    EXPECT_STREQ(p.child("File").child_value("Descript"), s.Descript);
    EXPECT_STREQ(p.child("Device").child_value("ProductName"), s.Product);
    EXPECT_EQ(M->DevInfo->ProductName, s.Product) << "as the landed reader sees it";

    // Each model name occurs in the text the simulator reports, from the high byte of 0x0068; none
    // of them in the texts of the other series.
    auto sim = Sim();
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    // Function 4 reads 12 input registers from 0x66. The reply is the function code, a byte count
    // and 24 data bytes, 26 in all.
    const auto ident = client->Ask(1, ReadPdu(4, 0x66, 12));
    ASSERT_TRUE(ident && ident->size() == 26);
    std::string text;
    // Bytes 2 to 5 are registers 0x66 and 0x67, so byte 6 is the high byte of 0x68. The text ends
    // at the first zero byte or, at 20 characters, with the reply.
    for (size_t i = 6; i < ident->size() && (*ident)[i] != 0; ++i)
        text += char((*ident)[i]);
    EXPECT_EQ(text, s.DefaultText);
    int names = 0;
    // The names are searched for as substrings, so an empty Name would pass the first check, but
    // it would also be found in the texts of the other series and fail there.
    for (const pugi::xml_node n : p.child("Device").child("ModelList").children("Name")) {
        ++names;
        EXPECT_NE(text.find(n.child_value()), std::string::npos) << n.child_value() << " in " << text;
        for (const TSeries& other : All)
            if (std::string(other.File) != s.File) {
                EXPECT_EQ(std::string(other.DefaultText).find(n.child_value()), std::string::npos)
                    << n.child_value() << " would find " << other.DefaultText;
            }
    }
    // Without this an absent or empty ModelList would pass, as the loop would check nothing.
    EXPECT_GT(names, 0);
}

TEST_P(DriveClMtEcModels, EveryRowAndItemReadsARegisterOfTheTableThatTheSimulatorAnswers) {
    const TSeries& s = GetParam();
    const auto table = ReadmeTable(s.Key);
    ASSERT_FALSE(table.empty()) << "the README's table";
    auto sim = Sim();
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    ASSERT_TRUE(client->Ok());

    std::vector<TMBParamList*> rows;
    for (TMBParamList* p : M->Params)
        rows.push_back(p);
    // The entries of ParamChk are read like the rows; a slot may be null.
    for (const auto& chk : M->ParamChk)
        if (chk)
            rows.push_back(chk.get());
    int read = 0;
    for (TMBParamList* p : rows) {
        if (p->PropType == 0)
            continue; // a category
        ASSERT_NE(p->R, 0) << p->Name << ": every row is read";
        const int first = p->Address;
        // R serves as the Modbus function code of the read and picks the README's table. A coil
        // row is read as one coil whatever its Size, and a Size below 1 still reads one register.
        const int count = p->R == 1 ? 1 : std::max(p->Size, 1);
        for (int a = first; a < first + count; ++a)
            EXPECT_TRUE(table.count(SimTableName(p->R)) && table.at(SimTableName(p->R)).count(a))
                << p->Name << ": " << SimTableName(p->R) << " " << a << " is in the README's table";
        // One request covers the whole value, so the simulator must answer the row as a block and
        // not just its single registers.
        const auto reply = client->Ask(1, ReadPdu(uint8_t(p->R), uint16_t(first), uint16_t(count)));
        ASSERT_TRUE(reply) << p->Name;
        // The reply starts with the function code. A refusal sets its top bit, so a refused read
        // with function 4 shows 0x84 here and fails.
        EXPECT_EQ((*reply)[0], p->R) << p->Name << " at " << first << ": " << TestHex(*reply);
        ++read;
        // After a refused read there are no values to write back, so the write check is left out
        // for that row.
        if (p->W == 0 || (*reply)[0] != p->R)
            continue;
        // A writable row takes back what it holds (0 to a command coil is not carried out).
        const TBytes write = p->W == 1 ? WriteCoilPdu(uint16_t(first), false)
                                       : WriteRegistersPdu(uint16_t(first), ReplyRegisters(*reply));
        const auto written = client->Ask(1, write);
        ASSERT_TRUE(written) << p->Name;
        EXPECT_EQ((*written)[0], write[0]) << p->Name << " is writable: " << TestHex(*written);
    }
    // Guards against a model that loads almost empty and so passes the loop with little checked:
    // for CL more than 76 reads must have been made.
    EXPECT_GT(read, s.IOCount);

    // The directly written ranges are registers of the table, and writable in blocks of 40.
    ASSERT_EQ(M->DirectWrites.count, s.Program ? 2 : 1);
    for (const TWriteRange& r : M->DirectWrites) {
        EXPECT_EQ(r.Kind, 2);
        // End is inclusive. A range of 100 registers goes in blocks of 40, 40 and 20, the last one
        // cut by the min.
        for (int a = r.Start; a <= r.End; a += 40) {
            const int n = std::min(40, r.End - a + 1);
            for (int k = a; k < a + n; ++k)
                EXPECT_TRUE(table.at("holding").count(k)) << "holding " << k;
            const auto reply = client->Ask(1, ReadPdu(3, uint16_t(a), uint16_t(n)));
            ASSERT_TRUE(reply && (*reply)[0] == 3) << a;
            const auto written = client->Ask(1, WriteRegistersPdu(uint16_t(a), ReplyRegisters(*reply)));
            ASSERT_TRUE(written && (*written)[0] == 16) << a;
        }
    }
    // The broadcast form: coil writes to 129 over the command coils.
    EXPECT_EQ(M->BroadcastAddress, 129);
    ASSERT_EQ(M->BroadcastWrites.count, 1);
    EXPECT_EQ(M->BroadcastWrites[0].Kind, 3);
    EXPECT_EQ(M->BroadcastWrites[0].Start, 10);
    // For CL this is coil 25, and the last check below makes sure that coil 26 is not in the
    // README's table, so that LastCommand really is the last.
    EXPECT_EQ(M->BroadcastWrites[0].End, 10 + s.LastCommand);
    for (int a = 10; a <= 10 + s.LastCommand; ++a)
        EXPECT_TRUE(table.at("coil").count(a)) << "coil " << a;
    EXPECT_FALSE(table.at("coil").count(11 + s.LastCommand)) << "no command past the last";
}

TEST_P(DriveClMtEcModels, ItemsAndRowsWhereTheDriveClassesLookForThem) {
    const TSeries& s = GetParam();
    // Fatal, because the indexes used below are only within the list when it has this length.
    ASSERT_EQ(M->IOList.count, s.IOCount);
    const auto item = [&](int n) { return M->IOList[n]; };
    // Run mode, positions and speeds.
    const std::pair<int, const char*> head[] = {{0, "Operation State"}, {1, "Logic Position"},
                                                {2, "Real Position"},   {3, "Logic Speed"},
                                                {4, "Real Speed"},      {5, "Rotation Speed"}};
    for (const auto& [n, name] : head) {
        EXPECT_EQ(item(n)->Name, name) << "item " << n;
        EXPECT_EQ(item(n)->R, 4) << name;
    }
    // The command items at base + command, on coil 10 + command, and the stop items among them.
    for (int c = 0; c <= s.LastCommand; ++c) {
        const TMBParamList* io = item(s.CommandBase + c);
        EXPECT_EQ(io->R, 1) << io->Name;
        EXPECT_EQ(io->W, 1) << io->Name;
        EXPECT_EQ(io->Address, 10 + c) << io->Name;
        const bool stop = std::find(s.Stops.begin(), s.Stops.end(), c) != s.Stops.end();
        EXPECT_EQ(io->StopItem != 0, stop) << io->Name << " (command " << c << ")";
    }
    // Counts over all of Params, so a stop item outside the command items fails too; the loop
    // above can't see one there.
    int stops = 0;
    for (const TMBParamList* p : M->Params)
        stops += p->StopItem != 0;
    EXPECT_EQ(stops, int(s.Stops.size())) << "no other stop item";

    // The series' own items (name, table function, address, writable).
    struct TItem {
        int N;
        const char* Name;
        int R, Address, W;
    };
    // Samples of each series' list, mostly at the ends of runs of items. An item added or lost in
    // the device file shifts those after it, and the samples name the place where that starts.
    std::vector<TItem> own;
    const std::string k = s.Key;
    // CL has its outputs twice, on the same coils: Out0 is read-only as item 46 and writable as
    // item 53, both at coil 45.
    if (k == "CL")
        own = {{6, "Step Number", 4, 11, 0},   {7, "Over Current", 4, 12, 0},
               {24, "Torque Error", 4, 29, 0}, {25, "Over Heat Warning", 4, 30, 0},
               {35, "ORG", 4, 51, 0},          {36, "+Limit", 4, 52, 0},
               {38, "IN0", 4, 54, 0},          {45, "IN7", 4, 61, 0},
               {46, "Out0", 1, 45, 0},         {52, "Out6", 1, 51, 0},
               {53, "Out0 Write", 1, 45, 1},   {59, "Out6 Write", 1, 51, 1}};
    else if (k == "MT")
        own = {{6, "Real Rotation Speed", 4, 64, 0},
               {7, "Step Number", 4, 11, 0},
               {8, "Alarm Code", 4, 66, 0},
               {9, "Over Heat Warning", 4, 30, 0},
               {17, "Pin ORG", 4, 51, 0},
               {43, "Servo On", 1, 40, 0},
               {44, "Digital ORG", 4, 51, 0},
               {92, "Temperature", 4, 67, 0},
               {93, "Load Factor", 4, 68, 0},
               {95, "Status In-Position", 1, 41, 0},
               {121, "Lowest Target", 4, 69, 0},
               {122, "Highest Target", 4, 71, 0}};
    else if (k == "EC")
        own = {{7, "Over Current", 4, 12, 0},   {21, "System Error", 4, 28, 0}, {22, "ROM Error", 4, 26, 0},
               {23, "Command Error", 4, 27, 0}, {24, "ORG", 4, 51, 0},          {36, "In-Position", 1, 41, 0},
               {38, "Ex_Out1", 1, 45, 1},       {42, "Brake", 1, 49, 1}};
    else
        own = {{7, "Over Current", 4, 12, 0}, {22, "Torque Error", 4, 29, 0}, {23, "Temperature", 4, 67, 0},
               {24, "Load Factor", 4, 68, 0}, {25, "ORG", 4, 51, 0},          {39, "Servo On", 1, 40, 0},
               {40, "Ex_Out1", 1, 45, 1},     {44, "Brake", 1, 49, 1}};
    for (const TItem& i : own) {
        const TMBParamList* io = item(i.N);
        EXPECT_EQ(io->Name, i.Name) << "item " << i.N;
        EXPECT_EQ(io->R, i.R) << i.Name;
        EXPECT_EQ(io->Address, i.Address) << i.Name;
        EXPECT_EQ(io->W, i.W) << i.Name;
    }

    // The rows: the four speed values, the resolution, the home method, the read-only row.
    const char* speeds[] = {"Start Speed", "Max Speed", "Accel Time", "Decel Time"};
    // The presence of a row is asserted first, because operator[] on the map would insert a null
    // pointer for a missing row and the next line would use it.
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(ByRow.count(s.SpeedRows[size_t(i)])) << speeds[i];
        const TMBParamList* r = ByRow[s.SpeedRows[size_t(i)]];
        EXPECT_EQ(r->Name, speeds[i]) << "row " << s.SpeedRows[size_t(i)];
        EXPECT_EQ(r->Size, s.SpeedSizes[size_t(i)]) << speeds[i];
        EXPECT_EQ(r->W, 2) << speeds[i];
    }
    ASSERT_TRUE(ByRow.count(s.ResolutionRow));
    const TMBParamList* resolution = ByRow[s.ResolutionRow];
    EXPECT_EQ(resolution->Name, "Motor Resolution");
    // The length is asserted before entry 10 is looked at. DefaultNo is an index into the same
    // list, so the default resolution is the entry named 10000.
    ASSERT_EQ(resolution->ValueList.count, 20);
    EXPECT_EQ(resolution->ValueList[10].Name, "10000");
    EXPECT_EQ(resolution->DefaultNo, 10);
    // The two EC series have 0 here and skip the check.
    if (s.HomeRow) {
        ASSERT_TRUE(ByRow.count(s.HomeRow));
        EXPECT_EQ(ByRow[s.HomeRow]->Name, "Home Search Method");
        ASSERT_EQ(ByRow[s.HomeRow]->ValueList.count, 4);
        EXPECT_EQ(ByRow[s.HomeRow]->ValueList[2].Name, "Zero Point Home Search");
    }
    ASSERT_TRUE(ByRow.count(s.ReadOnlyRow));
    EXPECT_EQ(ByRow[s.ReadOnlyRow]->Name, "Motor Type Code");
    EXPECT_EQ(ByRow[s.ReadOnlyRow]->W, 0) << "read only";
    if (k == "CL") {
        EXPECT_EQ(ByRow[47]->Name, "Input0 Function");
        ASSERT_EQ(ByRow[47]->ValueList.count, 29);
        EXPECT_EQ(ByRow[47]->ValueList[19].Name, "Home");
        EXPECT_EQ(ByRow[61]->Name, "Output6 Function");
        EXPECT_EQ(ByRow[61]->ValueList[7].Name, "In-Position");
        const char* presets[] = {"Preset Start Speed", "Preset Max Speed", "Preset Accel Time",
                                 "Preset Decel Time"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(ByRow[71 + i]->Name, presets[i]);
    }
    if (k == "MT") {
        // Both ends of a group are checked where they are known: start speeds 1 and 5 are rows 111
        // and 115, so number n is at 110 + n, and the deceleration times are at 130 + n.
        const std::pair<int, const char*> presets[] = {{111, "Start Speed 1"}, {115, "Start Speed 5"},
                                                       {116, "Max Speed 1"},   {126, "Accel Time 1"},
                                                       {131, "Decel Time 1"},  {135, "Decel Time 5"}};
        for (const auto& [row, name] : presets)
            EXPECT_EQ(ByRow[row]->Name, name) << "row " << row;
    }
}

// What only these series hold: their speed register layout, the rows that show it, the MT's
// parameter blocks, the read-only row.
TEST_P(DriveClMtEcModels, TheSeriesRegistersReadBackWhatWasWritten) {
    const TSeries& s = GetParam();
    auto sim = Sim();
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    // 100, 20000, 50, 60 in the series' widths: 12 bytes (CL, MT) or 14 (EC).
    const bool ec = s.SpeedSizes[0] == 1;
    // Written from register 2 on. EC: 100 in register 2, then 20000 in 3 and 4, 50 in 5 and 6, 60
    // in 7 and 8. CL and MT: 100 in 2 and 3, 20000 in 4 and 5, 50 in 6, 60 in 7.
    const std::vector<uint16_t> block = ec ? std::vector<uint16_t>{100, 0, 20000, 0, 50, 0, 60}
                                           : std::vector<uint16_t>{0, 100, 0, 20000, 50, 60};
    const auto written = client->Ask(1, WriteRegistersPdu(2, block));
    ASSERT_TRUE(written && (*written)[0] == 16) << TestHex(written ? *written : TBytes{});
    // The control connection shows the simulator's own idea of the values, so a wrong layout can't
    // hide behind a matching read over Modbus.
    const QJsonObject drive = sim->Control().Unit(1);
    EXPECT_EQ(drive.value("start_speed").toInt(), 100);
    EXPECT_EQ(drive.value("max_speed").toInt(), 20000);
    EXPECT_EQ(drive.value("accel_ms").toInt(), 50);
    EXPECT_EQ(drive.value("decel_ms").toInt(), 60);
    // The rows of the four values show them.
    const int64_t values[] = {100, 20000, 50, 60};
    for (int i = 0; i < 4; ++i) {
        // Row 9 is at 3000 + 18 = 3018. Two registers are read for each row, though a value of one
        // register uses just the first word.
        const auto reply = client->Ask(1, ReadPdu(3, uint16_t(3000 + 2 * s.SpeedRows[size_t(i)]), 2));
        ASSERT_TRUE(reply && (*reply)[0] == 3);
        const std::vector<uint16_t> words = ReplyRegisters(*reply);
        // The high word comes first; the cast to 64 bits before the shift keeps a large high word
        // from overflowing.
        const int64_t value = s.SpeedSizes[size_t(i)] == 2 ? int64_t(words[0]) << 16 | words[1] : words[0];
        EXPECT_EQ(value, values[i]) << "row " << s.SpeedRows[size_t(i)];
    }
    // The target: register 8 (CL, MT) or 9 (EC), signed 32 bits.
    const uint16_t target = ec ? 9 : 8;
    // 0xFFFFFF06 is -250 in two's complement: 0x100 - 0x06 = 250.
    ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(target, {0xFFFF, 0xFF06})));
    EXPECT_EQ(sim->Control().Unit(1).value("target").toInt(), -250);

    // A read-only row refuses a write with exception 2 and keeps its value.
    const uint16_t readOnly = uint16_t(3000 + 2 * s.ReadOnlyRow);
    const auto refused = client->Ask(1, WriteRegistersPdu(readOnly, {1}));
    ASSERT_TRUE(refused);
    // 0x90 is function 16 with the top bit set, 02 the exception code for an illegal data address.
    EXPECT_EQ(TestHex(*refused), "9002");
    const auto kept = client->Ask(1, ReadPdu(3, readOnly, 1));
    ASSERT_TRUE(kept);
    EXPECT_EQ(ReplyRegisters(*kept), std::vector<uint16_t>{3100});

    // Program memory on the CL and MT only.
    const auto program = client->Ask(1, ReadPdu(3, 50, 40));
    ASSERT_TRUE(program);
    EXPECT_EQ((*program)[0], s.Program ? 3 : 0x83) << TestHex(*program);

    if (std::string(s.Key) != "MT") {
        const auto none = client->Ask(1, ReadPdu(3, 5000, 46));
        ASSERT_TRUE(none);
        EXPECT_EQ(TestHex(*none), "8302") << "no parameter blocks";
        return;
    }
    // The MT's five parameter blocks: power-on values, the low-word-first value, a write read back.
    const std::pair<uint16_t, uint16_t> blocks[] = {{1, 12}, {5000, 46}, {5050, 15}, {5102, 68}, {5200, 20}};
    for (const auto& [first, count] : blocks) {
        const auto reply = client->Ask(1, ReadPdu(3, first, count));
        ASSERT_TRUE(reply && (*reply)[0] == 3) << first;
        ASSERT_EQ((*reply)[1], 2 * count) << first;
        const std::vector<uint16_t> words = ReplyRegisters(*reply);
        // words[k] is register 1 + k, so words[1] and words[2] are registers 2 and 3, the start
        // speed of 100 written at the top of this test.
        if (first == 1) {
            EXPECT_EQ(words[0], 1);
            EXPECT_EQ(words[1], 0) << "the start speed's high word";
            EXPECT_EQ(words[2], 100);
        } else if (first == 5200) {
            // Registers 5203 and 5204, in the opposite order to the speeds: 70000 is 1 * 65536 +
            // 4464, with 4464 in the first word.
            EXPECT_EQ(uint32_t(words[4]) << 16 | words[3], 70000u) << "low word first";
        } else {
            // The other blocks start with 1 and end with their own length: 5045, the last register
            // of the block at 5000, holds 46.
            EXPECT_EQ(words[0], 1) << first;
            EXPECT_EQ(words[count - 1], count) << first;
        }
        // Writes are kept to 40 registers, so of the 68 from 5102 only the first 40 are written
        // and read back. Each gets its own address as value, which shows a shifted or swapped
        // register.
        std::vector<uint16_t> mine(size_t(std::min<int>(count, 40)));
        for (size_t i = 0; i < mine.size(); ++i)
            mine[i] = uint16_t(first + i);
        if (first == 1)
            continue; // its middle is the speed registers, written above
        ASSERT_TRUE(client->Ask(1, WriteRegistersPdu(first, mine)));
        const auto back = client->Ask(1, ReadPdu(3, first, uint16_t(mine.size())));
        ASSERT_TRUE(back);
        EXPECT_EQ(ReplyRegisters(*back), mine) << first;
    }
}

// The live values of these series follow the motion: a home search ends at 0 with Home Complete,
// a run shows Motion Run, the load and its direction; an alarm shows its code.
TEST_P(DriveClMtEcModels, TheLiveRegistersFollowTheMotion) {
    auto sim = Sim();
    ASSERT_TRUE(sim->Ready());
    auto client = sim->Client();
    // Gives an empty list when there is no reply or a refusal, so the callers check the size
    // before they index.
    const auto inputs = [&](uint16_t first, uint16_t count) {
        const auto reply = client->Ask(1, ReadPdu(4, first, count));
        return reply && (*reply)[0] == 4 ? ReplyRegisters(*reply) : std::vector<uint16_t>{};
    };
    // Commands are coil 10 + number: 6 runs, 12 stops, 11 searches home and 0 resets.
    ASSERT_TRUE(client->Ask(1, WriteCoilPdu(10 + 6, true))); // run CCW
    // The registers are read only after the simulator's clock has moved on, as the motion needs
    // that time to reach its maximum speed.
    ASSERT_TRUE(sim->Control().Clock(300));
    // One read takes registers 64 to 84, so register n is live[n - 64] and the flag at 82 is
    // live[18].
    std::vector<uint16_t> live = inputs(64, 21);
    ASSERT_EQ(live.size(), 21u);
    EXPECT_EQ(live[82 - 64], 1) << "motion run";
    EXPECT_EQ(live[83 - 64], 1) << "towards minus";
    EXPECT_EQ(live[68 - 64], 100) << "the load at the maximum speed";
    // Registers 69 and 70 hold a signed value, high word first. It is put together unsigned,
    // because shifting a negative or too large int would not be portable.
    EXPECT_EQ(int32_t(uint32_t(live[69 - 64]) << 16 | live[70 - 64]), -100000000);
    // The run is ended before the home search is started, and the clock then gives the search time
    // to finish before its flags are read.
    ASSERT_TRUE(client->Ask(1, WriteCoilPdu(10 + 12, true))); // stop
    ASSERT_TRUE(client->Ask(1, WriteCoilPdu(10 + 11, true))); // home search
    ASSERT_TRUE(sim->Control().Clock(5000));
    live = inputs(64, 21);
    ASSERT_EQ(live.size(), 21u);
    EXPECT_EQ(live[82 - 64], 0);
    EXPECT_EQ(live[84 - 64], 1) << "home complete";
    EXPECT_EQ(sim->Control().Unit(1).value("logic_position").toInt(), 0);
    // The alarm is raised through the control connection; no Modbus write in this test causes it.
    EXPECT_EQ(sim->Control().Command("set alarm.over-heat 1"), "ok");
    EXPECT_EQ(inputs(66, 1), std::vector<uint16_t>{4}) << "alarm code of the fourth alarm";
    // The one reset clears both: the alarm code in register 66 and the home flag in 84, which was
    // 1 before it.
    ASSERT_TRUE(client->Ask(1, WriteCoilPdu(10, true))); // reset
    EXPECT_EQ(inputs(66, 1), std::vector<uint16_t>{0});
    EXPECT_EQ(inputs(84, 1), std::vector<uint16_t>{0}) << "a reset forgets the home";
}

// Five tests for each of four series make 20, named after SeriesName.
INSTANTIATE_TEST_SUITE_P(Series, DriveClMtEcModels, ::testing::ValuesIn(All), SeriesName);

} // namespace
} // namespace clmtec
