// The "KTR-7R/7T" device model against the two-axis controller simulator's register table (its
// README) and against the simulator itself: every row and I/O item reads a register the table holds
// and the simulator answers; the texts other parts look for; the items and rows at the positions
// the controller's motion class reads; the stop writes and the broadcast to 128.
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

// The device file is taken from the build's output directory, not from the source tree.
const std::string ModelFile = std::string(QV_BIN_DIR) + "/Device/KTR7R.dev";

// The README's table: per table ("coil", "input", "holding") its addresses.
std::map<std::string, std::set<int>> KtrReadmeTable() {
    std::map<std::string, std::set<int>> table;
    std::ifstream readme(std::string(QV_SOURCE_DIR) + "/tools/sim/ktr7r/README.md");
    // Must match a whole line, such as "| input | 5-7 | text", which adds 5, 6 and 7; a single
    // address leaves group 4 unmatched. Headings and other text are skipped.
    const std::regex row(R"(^\| (coil|input|holding) \| ([0-9]+)(-([0-9]+))? \|.*)");
    std::string line;
    std::smatch m;
    while (std::getline(readme, line)) {
        if (!std::regex_match(line, m, row))
            continue;
        const int first = std::stoi(m[2]);
        const int last = m[4].matched ? std::stoi(m[4]) : first;
        for (int a = first; a <= last; ++a)
            table[m[1]].insert(a);
    }
    // A file that can't be opened yields an empty table, which is why the caller checks for three
    // tables first.
    return table;
}

// Brings together the two sides being compared, the device model loaded from its file and a
// running controller simulator with a client on it.
class Ktr7rSimModel : public ::testing::Test {
protected:
    // A failed ASSERT in here keeps the test body from running, so the tests may use M, Sim and
    // Client without checking them.
    void SetUp() override {
        setenv("QV_BIN_DIR", QV_BIN_DIR, 1);
        ASSERT_TRUE(Dev.Load(ModelFile)) << ModelFile;
        ASSERT_EQ(Dev.Models.count, 1);
        M = Dev.Models[0];
        // The model object can exist although its file had errors; an empty text means it loaded
        // completely.
        ASSERT_EQ(M->GetLoadError(), "");
        Sim = std::make_unique<TDriveSim>(TDriveSim::TLine::Tcp, std::vector<std::string>{}, true,
                                          SimKtr7rProgram);
        ASSERT_TRUE(Sim->Ready());
        Client = Sim->Client();
        ASSERT_TRUE(Client->Ok());
    }
    TDeviceXML Dev;
    // Points to the model in Dev's list and is not deleted here.
    TDeviceBase* M = nullptr;
    // Declared before Client, so the client is destroyed first, while the simulator still exists.
    std::unique_ptr<TDriveSim> Sim;
    std::unique_ptr<TRawModbus> Client;
};

TEST_F(Ktr7rSimModel, TheTextsOtherPartsLookFor) {
    // The file is parsed a second time as plain XML, because the short name is checked where it
    // stands in the file as well as in the loaded model.
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(ModelFile.c_str()));
    const pugi::xml_node root = doc.document_element();
    EXPECT_STREQ(root.name(), "ParamSet");
    const pugi::xml_node p = root.child("Params");
    EXPECT_STREQ(p.child("File").child_value("Descript"), "KTR-7R") << "the short name of the search";
    EXPECT_EQ(M->DevInfo->Descript, "KTR-7R");
    EXPECT_EQ(M->DevInfo->ProductName, "KTR-7R/7T");
    // Each model name stands in the identification text the controller reports.
    const auto ident = Client->Ask(1, ReadPdu(4, 0x68, 10));
    // Ten registers are 20 bytes, plus the function code and the byte count.
    ASSERT_TRUE(ident && ident->size() == 22);
    std::string text;
    // The text starts after those two bytes and ends at the first zero byte.
    for (size_t i = 2; i < ident->size() && (*ident)[i] != 0; ++i)
        text += char((*ident)[i]);
    EXPECT_EQ(text, "KTR-7R");
    ASSERT_EQ(M->ModelNames.count, 1);
    // The model name need only occur within the reported text, not equal it.
    EXPECT_NE(text.find(M->ModelNames[0]), std::string::npos) << M->ModelNames[0];
}

// Three sources have to agree on each address: the model, the README's table and the simulator's
// answer. An address changed in one of them alone fails here.
TEST_F(Ktr7rSimModel, EveryRowAndItemReadsARegisterOfTheTableThatTheSimulatorAnswers) {
    const auto table = KtrReadmeTable();
    ASSERT_EQ(table.size(), 3u) << "the README's table";
    std::vector<TMBParamList*> rows;
    for (TMBParamList* p : M->Params)
        rows.push_back(p);
    // Entries of this list may be null and are skipped.
    for (const auto& chk : M->ParamChk)
        if (chk)
            rows.push_back(chk.get());
    int read = 0;
    for (TMBParamList* p : rows) {
        if (p->PropType == 0)
            continue; // a category
        // R is the Modbus function that reads the row, so 0 would mean that it can't be read. It
        // also picks the table the address is looked up in.
        ASSERT_NE(p->R, 0) << p->Name << ": every row is read";
        // A coil row is always one coil whatever its Size, and a Size of 0 counts as one register.
        const int count = p->R == 1 ? 1 : std::max(p->Size, 1);
        for (int a = p->Address; a < p->Address + count; ++a)
            EXPECT_TRUE(table.count(SimTableName(p->R)) && table.at(SimTableName(p->R)).count(a))
                << p->Name << ": " << SimTableName(p->R) << " " << a << " is in the README's table";
        const auto reply = Client->Ask(1, ReadPdu(uint8_t(p->R), uint16_t(p->Address), uint16_t(count)));
        ASSERT_TRUE(reply) << p->Name;
        // A refusal carries the function code with its top bit set, so comparing the first byte is
        // enough.
        EXPECT_EQ((*reply)[0], p->R) << p->Name << " at " << p->Address << ": " << TestHex(*reply);
        ++read;
        // Left out are read-only rows, rows whose read was refused, as there is nothing to write
        // back, and holding register 0.
        if (p->W == 0 || (*reply)[0] != p->R || (p->W == 2 && p->Address == 0))
            continue; // the command word is a command, not a value to write back
        // A writable row takes back what it holds.
        const TBytes write = p->W == 1 ? WriteCoilPdu(uint16_t(p->Address), false)
                                       : WriteRegistersPdu(uint16_t(p->Address), ReplyRegisters(*reply));
        // Register rows are sent the words just read, which leaves their values alone; coil rows
        // are switched off.
        const auto written = Client->Ask(1, write);
        ASSERT_TRUE(written) << p->Name;
        EXPECT_EQ((*written)[0], write[0]) << p->Name << " is writable: " << TestHex(*written);
    }
    // Guards against a loop that passes because it skipped nearly everything.
    EXPECT_GE(read, 160);

    // The directly written ranges are registers of the table, and answered; the program memory
    // and the parameter blocks take back what they hold.
    ASSERT_EQ(M->DirectWrites.count, 5);
    for (const TWriteRange& r : M->DirectWrites) {
        EXPECT_EQ(r.Kind, 2);
        // Goes through the range in blocks of 50; the last may be shorter, so 120 registers would
        // be read as 50, 50 and 20.
        for (int a = r.Start; a <= r.End; a += 50) {
            const int n = std::min(50, r.End - a + 1);
            for (int k = a; k < a + n; ++k)
                EXPECT_TRUE(table.at("holding").count(k)) << "holding " << k;
            const auto reply = Client->Ask(1, ReadPdu(3, uint16_t(a), uint16_t(n)));
            ASSERT_TRUE(reply && (*reply)[0] == 3) << a;
            // The block at 0 begins with the command word, and writing it back would issue a
            // command.
            if (a == 0)
                continue;
            const auto written = Client->Ask(1, WriteRegistersPdu(uint16_t(a), ReplyRegisters(*reply)));
            ASSERT_TRUE(written && (*written)[0] == 16) << a;
        }
    }
    // The broadcast to 128: the command and reset coils, marked as stops, and the command word
    // and block.
    EXPECT_EQ(M->BroadcastAddress, 128);
    // Has to hold before the two entries are indexed below.
    ASSERT_EQ(M->BroadcastWrites.count, 2);
    EXPECT_EQ(M->BroadcastWrites[0].Kind, 3);
    EXPECT_EQ(M->BroadcastWrites[0].Start, 10);
    EXPECT_EQ(M->BroadcastWrites[0].End, 11);
    EXPECT_EQ(M->BroadcastWrites[0].Stop, 1);
    EXPECT_EQ(M->BroadcastWrites[1].Kind, 4);
    EXPECT_EQ(M->BroadcastWrites[1].Start, 0);
    EXPECT_EQ(M->BroadcastWrites[1].End, 4);
    EXPECT_EQ(M->BroadcastWrites[1].Stop, 0);
    for (int a : {10, 11})
        EXPECT_TRUE(table.at("coil").count(a)) << "coil " << a;
}

// The motion class finds items and rows by position, so an entry inserted or removed in the device
// file would shift the later ones and make it read the wrong values. The names are compared along
// with the addresses to show which entry has moved.
TEST_F(Ktr7rSimModel, ItemsAndRowsAtThePositionsTheMotionClassReads) {
    struct TItem {
        int Index;
        const char* Name;
        int R, W, Address, Size;
    };
    // Items 8 to 57 listed here have the address index + 4, for example 15 at 19 and 57 at 61.
    // Both ends of a run are listed, so an insertion inside it shows. The outputs leave that
    // pattern: they are coils, read with function 1, and the error items beside them are input
    // registers.
    const TItem items[] = {
        {0, "X Position", 4, 0, 0, 2},
        {1, "Y Position", 4, 0, 2, 2},
        {2, "X Speed", 4, 0, 4, 2},
        {3, "Y Speed", 4, 0, 6, 2},
        {4, "X Step", 4, 0, 8, 1},
        {5, "Y Step", 4, 0, 9, 1},
        {8, "X Stop0", 4, 0, 12, 1},
        {15, "X In1", 4, 0, 19, 1},
        {16, "Y Stop0", 4, 0, 20, 1},
        {23, "Y In1", 4, 0, 27, 1},
        {24, "Parallel Home", 4, 0, 28, 1},
        {35, "Parallel STEPSL5", 4, 0, 39, 1},
        {36, "X SoftwareLimit+", 4, 0, 40, 1},
        {43, "X IndexMode", 4, 0, 47, 1},
        {44, "Y SoftwareLimit+", 4, 0, 48, 1},
        {51, "Y IndexMode", 4, 0, 55, 1},
        {52, "X Driving", 4, 0, 56, 1},
        {57, "Y Program Running", 4, 0, 61, 1},
        {58, "X Out0", 1, 1, 20, 1},
        {59, "X Out1", 1, 1, 21, 1},
        {60, "X Drive/End Pulse", 1, 0, 22, 1},
        {61, "X Error", 4, 0, 62, 1},
        {62, "Y Out0", 1, 1, 23, 1},
        {63, "Y Out1", 1, 1, 24, 1},
        {64, "Y Drive/End Pulse", 1, 0, 25, 1},
        {65, "Y Error", 4, 0, 63, 1},
        {68, "Command", 3, 2, 0, 1},
    };
    // Also makes index 68, the highest used here, valid.
    ASSERT_EQ(M->IOList.count, 69);
    for (const TItem& i : items) {
        const TMBParamList* io = M->IOList[i.Index];
        EXPECT_EQ(io->Name, i.Name) << "item " << i.Index;
        EXPECT_EQ(io->R, i.R) << i.Name;
        EXPECT_EQ(io->W, i.W) << i.Name;
        EXPECT_EQ(io->Address, i.Address) << i.Name;
        EXPECT_EQ(io->Size, i.Size) << i.Name;
    }
    // The command word goes ahead of the queued writes for the stop codes only.
    const TMBParamList* command = M->IOList[68];
    // The low byte alone doesn't decide: 0x0501 is a stop, while 0x0101 below is not.
    for (uint16_t stop : {0x0501, 0x0503, 0x0702, 0x0801, 0x0903})
        EXPECT_TRUE(command->IsStopWrite(stop)) << std::hex << stop;
    for (uint16_t other : {0x0120, 0x0101, 0x0601, 0x0A01, 0x0C01, 0x0D01, 0x0B02})
        EXPECT_FALSE(command->IsStopWrite(other)) << std::hex << other;
    // No other parameter may be marked as a stop, or its write would overtake the queue too.
    for (const TMBParamList* p : M->Params) {
        if (p != command) {
            EXPECT_EQ(p->StopItem, 0) << p->Name;
        }
    }

    // A Size of 0 marks a row of which only the name is compared.
    struct TRow {
        int Row;
        const char* Name;
        int Address;
        int Size;
    };
    // Row order is not address order: row 21 lies at 1138, between rows at 1102 and 1103. Rows of
    // size 2 take two registers, so row 32 covers 1113 and 1114 and row 33 starts at 1115.
    const TRow rowsAt[] = {
        {8, "X Operation Mode", 0, 0},
        {13, "X Deceleration Value", 1001, 1},
        {19, "X Parameter", 0, 0},
        {20, "X Speed Multiplier", 1102, 1},
        {21, "X Jerk Speed", 1138, 1},
        {22, "X Acceleration Rate", 1103, 1},
        {23, "X Deceleration Rate", 1104, 1},
        {24, "X Start Speed", 1105, 1},
        {25, "X Drive Speed 1", 1106, 1},
        {28, "X Drive Speed 4", 1109, 1},
        {32, "X Software Limit +", 1113, 2},
        {33, "X Software Limit -", 1115, 2},
        {35, "X Pulse Scale Numerator", 1118, 1},
        {36, "X Pulse Scale Denominator", 1119, 1},
        {46, "X Position Clear", 1052, 1},
        {52, "X Home Search Offset", 1055, 2},
        {65, "Y Speed Multiplier", 1120, 1},
        {67, "Y Acceleration Rate", 1121, 1},
        {77, "Y Software Limit +", 1131, 2},
        {78, "Y Software Limit -", 1133, 2},
        {80, "Y Pulse Scale Numerator", 1136, 1},
        {81, "Y Pulse Scale Denominator", 1137, 1},
        {97, "Y Home Search Offset", 1060, 2},
        {99, "Firmware Date", 100, 4},
        {101, "Pulse Output Mode", 1140, 1},
        {103, "Step Angle", 1142, 2},
        {104, "Microstep", 1144, 1},
    };
    // Keyed by the row number each parameter carries, not by its place in the list.
    std::map<int, const TMBParamList*> byRow;
    for (const TMBParamList* p : M->Params)
        byRow[p->RowIndex] = p;
    for (const TRow& r : rowsAt) {
        // Without this check the lookup below would insert a null pointer for a missing row and
        // then dereference it.
        ASSERT_TRUE(byRow.count(r.Row)) << "row " << r.Row;
        const TMBParamList* p = byRow[r.Row];
        EXPECT_EQ(p->Name, r.Name) << "row " << r.Row;
        if (r.Size == 0)
            continue;
        EXPECT_EQ(p->Address, r.Address) << r.Name;
        EXPECT_EQ(p->Size, r.Size) << r.Name;
    }
    // Rows 13, 46, 101 and 103 are in the table above, so the loop has already made sure that they
    // exist.
    EXPECT_EQ(byRow[13]->BitNo, 4) << "the option Deceleration Value";
    EXPECT_EQ(byRow[46]->BitNo, 8) << "Position Clear";
    EXPECT_EQ(byRow[103]->ParamType, dtFloat);
    // Row 101's choice goes with command 11: 0 and 1.
    ASSERT_EQ(byRow[101]->ValueList.count, 2);
    EXPECT_EQ(byRow[101]->ValueList[0].Value, 0);
    EXPECT_EQ(byRow[101]->ValueList[1].Value, 1);
}

} // namespace
