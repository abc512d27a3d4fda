// The "Nuv Series" and "NuvA Series" device models against the drive simulator's register table
// (its README) and against the simulator itself: every row and I/O item reads a register the table
// holds and the simulator answers; the texts other parts look for; the rows at their positions.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <regex>
#include <set>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "SimPeers.h"

namespace {

using TBytes = TRawModbus::TBytes;

// What the tests expect of each of the two series. Differences in row positions are not kept here
// but chosen inside the tests by whether Series is A.
struct TSeries {
    const char* File;
    const char* Series; // of the simulator and the README
    const char* Descript;
    const char* Product;
    const char* DefaultText; // the simulator's model text
    int IOCount;
    // A coil address and inclusive, not a command number: 27 is command 17 on the base drive, 28
    // is command 18 on the A.
    int LastCommandCoil;
};

const TSeries Both[] = {
    {"Nuv.dev", "base", "Nuv-D", "Nuv Series", "Nuv-D-A", 90, 27},
    {"NuvA.dev", "A", "NuvA-D", "NuvA Series", "NuvA-D-A", 93, 28},
};

// The std::string makes this a comparison of text; two char pointers would be compared by address.
std::string SeriesName(const ::testing::TestParamInfo<TSeries>& info) {
    return info.param.Series == std::string("A") ? "NuvA" : "Nuv";
}

std::string DeviceFile(const TSeries& s) {
    return std::string(QV_BIN_DIR) + "/Device/" + s.File;
}

// The README's table: per table ("coil", "input", "holding") the addresses of one series.
std::map<std::string, std::set<int>> ReadmeTable(const std::string& series) {
    std::map<std::string, std::set<int>> table;
    std::ifstream readme(std::string(QV_SOURCE_DIR) + "/tools/sim/drive/README.md");
    // Groups: 1 the table, 2 the first address, 4 the last one of a range, 5 the series. A line
    // marked "both" counts for either series, one marked base or A for that one alone.
    const std::regex row(R"(^\| (coil|input|holding) \| ([0-9]+)(-([0-9]+))? \| (both|base|A) \|.*)");
    std::string line;
    std::smatch m;
    while (std::getline(readme, line)) {
        // The match has to come first, since m[5] only means something once the line has matched.
        if (!std::regex_match(line, m, row) || (m[5] != "both" && m[5] != series))
            continue;
        const int first = std::stoi(m[2]);
        // A single address is a range of one. Both ends belong to it, so 10-12 gives three
        // addresses.
        const int last = m[4].matched ? std::stoi(m[4]) : first;
        for (int a = first; a <= last; ++a)
            table[m[1]].insert(a);
    }
    return table;
}

// Loads the device file of the series anew for each test. The tests that talk to a simulator start
// their own, so what one writes can't reach another.
class DriveModels : public ::testing::TestWithParam<TSeries> {
protected:
    void SetUp() override {
        setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
        // A fatal failure here or below skips the test body, so the tests use M unchecked.
        ASSERT_TRUE(Dev.Load(DeviceFile(GetParam()))) << DeviceFile(GetParam());
        ASSERT_EQ(Dev.Models.count, 1);
        M = Dev.Models[0];
        ASSERT_EQ(M->GetLoadError(), "");
    }
    TDeviceXML Dev;
    // Points to the single model of Dev and is not deleted here.
    TDeviceBase* M = nullptr;
};

TEST_P(DriveModels, TheTextsOtherPartsLookFor) {
    const TSeries& s = GetParam();
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(DeviceFile(s).c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "ParamSet");
    // The children are counted by hand, because child("Params") returns the first one and would
    // not show a second.
    int params = 0;
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        params += std::string(c.name()) == "Params";
    EXPECT_EQ(params, 1) << "one Params";
    // A missing child is a null node, which converts to false.
    EXPECT_FALSE(root.child("Version")) << "no Version wrapper";
    const pugi::xml_node p = root.child("Params");
    EXPECT_STREQ(p.child("File").child_value("Descript"), s.Descript);
    EXPECT_STREQ(p.child("Device").child_value("ProductName"), s.Product);
    EXPECT_EQ(M->DevInfo->ProductName, s.Product) << "as the landed reader sees it";
    EXPECT_EQ(M->DevInfo->Descript, s.Descript);

    // Each model name occurs in the text the simulator reports, and in a model-B text.
    TDriveSim sim(TDriveSim::TLine::Tcp, {"--unit", std::string("1:") + s.Series});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    const auto ident = client->Ask(1, ReadPdu(4, 0x66, 12));
    // Function code, byte count and 12 registers of two bytes: 26.
    ASSERT_TRUE(ident && ident->size() == 26);
    std::string text;
    // Skips the two header bytes and registers 0x66 and 0x67; the text starts in 0x68 and ends at
    // a zero byte or with the reply.
    for (size_t i = 6; i < ident->size() && (*ident)[i] != 0; ++i)
        text += char((*ident)[i]);
    EXPECT_EQ(text, s.DefaultText);
    int names = 0;
    for (const pugi::xml_node n : p.child("Device").child("ModelList").children("Name")) {
        ++names;
        EXPECT_NE(text.find(n.child_value()), std::string::npos) << n.child_value() << " in " << text;
        // A model name must fit both variants: "Nuv-D-A" would be found in the simulator's text
        // but not in "Nuv-D-B" and fail here.
        EXPECT_NE((std::string(s.Descript) + "-B").find(n.child_value()), std::string::npos)
            << n.child_value();
    }
    // Keeps a file without model names from passing with nothing checked.
    EXPECT_GT(names, 0);
}

TEST_P(DriveModels, EveryRowAndItemReadsARegisterOfTheTableThatTheSimulatorAnswers) {
    const TSeries& s = GetParam();
    const auto table = ReadmeTable(s.Series);
    ASSERT_FALSE(table.empty()) << "the README's table";
    TDriveSim sim(TDriveSim::TLine::Tcp, {"--unit", std::string("1:") + s.Series});
    ASSERT_TRUE(sim.Ready());
    auto client = sim.Client();
    ASSERT_TRUE(client->Ok());

    std::vector<TMBParamList*> rows;
    for (TMBParamList* p : M->Params)
        rows.push_back(p);
    for (const auto& chk : M->ParamChk)
        if (chk)
            rows.push_back(chk.get());
    int read = 0;
    for (TMBParamList* p : rows) {
        if (p->PropType == 0)
            continue; // a category
        ASSERT_NE(p->R, 0) << p->Name << ": every row is read";
        // With AddrUpDown of 1 the Address is the highest register of the value and the read
        // starts below it: Address 11 with Size 2 reads 10 and 11. Otherwise Address is the
        // lowest.
        const int first = p->AddrUpDown == 1 ? p->Address - (p->Size - 1) : p->Address;
        // A coil row is one coil whatever its Size; a register row is at least one register.
        const int count = p->R == 1 ? 1 : std::max(p->Size, 1);
        for (int a = first; a < first + count; ++a)
            EXPECT_TRUE(table.count(SimTableName(p->R)) && table.at(SimTableName(p->R)).count(a))
                << p->Name << ": " << SimTableName(p->R) << " " << a << " is in the README's table";
        const auto reply = client->Ask(1, ReadPdu(uint8_t(p->R), uint16_t(first), uint16_t(count)));
        ASSERT_TRUE(reply) << p->Name;
        // A refusal carries the function code with its top bit set, so it can't equal R.
        EXPECT_EQ((*reply)[0], p->R) << p->Name << " at " << first << ": " << TestHex(*reply);
        ++read;
        // Read-only rows end here, and so do refused ones, which left no values to write back.
        if (p->W == 0 || (*reply)[0] != p->R)
            continue;
        // A writable row takes back what it holds.
        TBytes write;
        if (p->W == 1)
            write = WriteCoilPdu(uint16_t(first), false); // 0: a command coil is not carried out
        else
            write = WriteRegistersPdu(uint16_t(first), ReplyRegisters(*reply));
        // The registers get the values they just gave, so later rows still find the power-on
        // settings.
        const auto written = client->Ask(1, write);
        ASSERT_TRUE(written) << p->Name;
        EXPECT_EQ((*written)[0], write[0]) << p->Name << " is writable: " << TestHex(*written);
    }
    // A lower bound against a model that loads with few rows, where the loop would have little to
    // fail on.
    EXPECT_GT(read, 150);

    // The directly writable ranges are registers of the table, and writable.
    ASSERT_EQ(M->DirectWrites.count, 2);
    for (const TWriteRange& r : M->DirectWrites) {
        EXPECT_EQ(r.Kind, 2);
        // Blocks of at most 40 registers, the last one shorter if the range does not divide
        // evenly. Each is read first and written back unchanged.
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
    // The broadcast reaches the command coils.
    EXPECT_EQ(M->BroadcastAddress, 129);
    ASSERT_EQ(M->BroadcastWrites.count, 1);
    EXPECT_EQ(M->BroadcastWrites[0].Kind, 3);
    EXPECT_EQ(M->BroadcastWrites[0].Start, 10);
    // The broadcast range ends exactly at the last command coil: 27 for the base drive, 28 for the
    // A.
    EXPECT_EQ(M->BroadcastWrites[0].End, s.LastCommandCoil);
    for (int a = 10; a <= s.LastCommandCoil; ++a)
        EXPECT_TRUE(table.at("coil").count(a)) << "coil " << a;
}

TEST_P(DriveModels, IOItemsRowsAndStopItems) {
    const TSeries& s = GetParam();
    EXPECT_EQ(M->IOList.count, s.IOCount);
    // The I/O items come in tag order: positions, speeds, state, then alarms, inputs, outputs and
    // the commands at tag 72 + c (base) and their coils 10 + c.
    const int commandTag = std::string(s.Series) == "A" ? 74 : 72;
    for (int c = 0; c + 10 <= s.LastCommandCoil; ++c) {
        // Asserted before the lookup, so a list that is too short ends the test and is not read
        // past its end.
        ASSERT_LT(commandTag + c, M->IOList.count);
        const TMBParamList* io = M->IOList[commandTag + c];
        EXPECT_EQ(io->R, 1) << io->Name;
        EXPECT_EQ(io->W, 1) << io->Name;
        EXPECT_EQ(io->Address, 10 + c) << io->Name;
    }
    // The stop items: emergency stop, stop, decelerating stop, pause and stop of the program.
    std::map<int, std::string> stops;
    // Keyed by coil address. Comparing the whole map finds a stop item too many as well as a
    // missing or renamed one.
    for (const TMBParamList* p : M->Params)
        if (p->StopItem)
            stops[p->Address] = p->Name;
    const std::map<int, std::string> expected = {
        {11, "EMG Stop"}, {22, "Stop"}, {23, "Slow Stop"}, {24, "Program Pause"}, {25, "Program Stop"}};
    EXPECT_EQ(stops, expected);
    for (const TMBParamList* p : M->Params)
        if (p->StopItem) {
            EXPECT_EQ(p->W, 1) << p->Name << " is a command coil";
        }

    // The rows the drive classes address by position.
    const bool a = std::string(s.Series) == "A";
    struct TRow {
        int Row;
        const char* Name;
    };
    // The two drives do not differ by a fixed shift: the home method is one row earlier on the A,
    // the first preset start speed one later, the resolution one earlier again.
    std::vector<TRow> rowsOf = {{9, "Start Speed"},
                                {10, "Max Speed"},
                                {11, "Accel Time"},
                                {12, "Decel Time"},
                                {a ? 56 : 57, "Home Search Method"},
                                {a ? 69 : 68, "Start Speed 1"},
                                {a ? 101 : 100, "On Time 5"},
                                {a ? 108 : 109, "Motor Resolution"}};
    if (a) {
        rowsOf.push_back({52, "Servo State"});
        rowsOf.push_back({110, "Motor Type Code"});
    }
    std::map<int, const TMBParamList*> byRow;
    for (const TMBParamList* p : M->Params)
        byRow[p->RowIndex] = p;
    for (const TRow& r : rowsOf) {
        // Must come before byRow[r.Row], which would insert a null pointer for a missing row.
        ASSERT_TRUE(byRow.count(r.Row)) << "row " << r.Row;
        EXPECT_EQ(byRow[r.Row]->Name, r.Name) << "row " << r.Row;
    }
    // The entries the settings-page notices name: positions in the unit's value list, which has
    // no headings, with the row each one shows in.
    struct TEntry {
        int Entry;
        int Row;
        const char* Name;
    };
    // Row minus entry grows along the list, because headings take a row but no entry: 9 at entry
    // 0, 14 at entry 41, 15 at entry 98. A heading moved in the device file changes the rows but
    // not the entries.
    const std::vector<TEntry> aEntries = {{0, 9, "Start Speed"},
                                          {3, 12, "Decel Time"},
                                          {41, 55, "Home Sensor Logic"},
                                          {42, 56, "Home Search Method"},
                                          {43, 57, "Home Done Output"},
                                          {54, 68, "Home Torque Limit"},
                                          {98, 113, "Peak Current"},
                                          {100, 115, "Speed Limit Preset"},
                                          {101, 116, "Speed Limit CW"},
                                          {102, 117, "Speed Limit CCW"},
                                          {103, 118, "Encoder Resolution"},
                                          {104, 119, "Motor Pole Pairs"},
                                          {105, 120, "Position Loop Gain"}};
    // The base drive has its own positions: entry 42 is the home sensor logic here but the home
    // search method on the A, so an entry number is only valid together with the series.
    const std::vector<TEntry> baseEntries = {{0, 9, "Start Speed"},
                                             {3, 12, "Decel Time"},
                                             {39, 52, "Gear Ratio Mode"},
                                             {42, 56, "Home Sensor Logic"},
                                             {43, 57, "Home Search Method"},
                                             {44, 58, "Home Done Output"},
                                             {55, 69, "Start Speed 2"},
                                             {98, 113, "Gear Ratio x1000"},
                                             {101, 116, "Gear Ratio Preset"},
                                             {102, 117, "Gear Numerator x1000"},
                                             {103, 118, "Gear Denominator x1000"},
                                             {104, 119, "Encoder Resolution"},
                                             {105, 120, "Motor Pole Pairs"},
                                             {106, 121, "Position Loop Gain"}};
    // Both operands are const vectors, so the choice refers to one of them without a copy.
    for (const TEntry& e : a ? aEntries : baseEntries) {
        ASSERT_LT(e.Entry, M->ShownList.Params.count);
        const TMBParamList* p = M->ShownList.Params[e.Entry];
        EXPECT_EQ(p->Name, e.Name) << "entry " << e.Entry;
        EXPECT_EQ(p->RowIndex, e.Row) << "entry " << e.Entry;
        EXPECT_EQ(p->W, 2) << e.Name << " is a writable settings register";
    }
    // The preset of the base drive: 15 ratios and the user's own.
    if (!a) {
        // Entry 101 is the Gear Ratio Preset that baseEntries has just checked; on the A the same
        // entry is a speed limit, hence the condition.
        const TMBParamList* preset = M->ShownList.Params[101];
        ASSERT_EQ(preset->ValueList.count, 16);
        EXPECT_EQ(preset->ValueList[7].Name, "3:2");
    }
    // The resolution row's entries are pulses a revolution; power-on 10000.
    const TMBParamList* resolution = byRow[a ? 108 : 109];
    ASSERT_EQ(resolution->ValueList.count, 20);
    EXPECT_EQ(resolution->ValueList[10].Name, "10000");
    // DefaultNo counts from 0 in the value list, so it names the same entry as ValueList[10]
    // above.
    EXPECT_EQ(resolution->DefaultNo, 10);
    // Home search method: the fourth entry is the torque home search.
    const TMBParamList* home = byRow[a ? 56 : 57];
    ASSERT_EQ(home->ValueList.count, 4);
    EXPECT_EQ(home->ValueList[3].Name, "Torque Home Search");
}

// Three tests for two series, six in all, with Nuv or NuvA at the end of the name.
INSTANTIATE_TEST_SUITE_P(Series, DriveModels, ::testing::ValuesIn(Both), SeriesName);

} // namespace
