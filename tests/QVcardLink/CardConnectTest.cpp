// Connect and disconnect of a card: the start-up register writes, read from the model's access log,
// the values they leave in the axes, and the axis page shown while the card is open.
#include <gtest/gtest.h>

#include "CardHost.h"
#include "CardLinkConst.h"
#include "ktr4qcard.h"

namespace {

// One register write as offset and value. The defaulted comparison is what std::find and the
// comparison of whole sequences below rely on.
struct TWrite {
    uint32_t Offset;
    uint32_t Value;
    bool operator==(const TWrite&) const = default;
};

// Lets GoogleTest print readable writes when the sequences differ. The stream is set back to
// decimal so that the next offset is not printed in hex.
std::ostream& operator<<(std::ostream& out, const TWrite& w) {
    return out << "(" << w.Offset << ", 0x" << std::hex << w.Value << std::dec << ")";
}

// The register writes of board 0 in the log.
std::vector<TWrite> RegisterWrites(TCardModelClient& model) {
    std::vector<TWrite> writes;
    for (uint32_t i = 0; i < model.logCount(); ++i) {
        KTR4QMODEL_ACCESS entry{};
        model.logEntry(i, &entry);
        // Other boards, reads and other address spaces are dropped, while the order of the log is
        // kept because the test compares it.
        if (entry.board == 0 && entry.kind == KTR4QMODEL_LOG_WRITE && entry.space == 1)
            writes.push_back({entry.offset, entry.value});
    }
    return writes;
}

TEST(CardConnect, OpensTheCardAndWritesTheStartUpSequence) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    // The page is shown before the connect, and the same rows are looked at again afterwards, so
    // their visibility has to change in place.
    TPropList& page = host.Show(host.Nodes[0]);
    for (TPropValue* item : page)
        ASSERT_FALSE(item->Visible) << item->Name;
    host.Model.logEnable(1);
    host.Model.logClear();
    ASSERT_TRUE(host.Connect());
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_OK);

    // The card library's own open writes first; the plug-in's sequence starts with 0x8000.
    const std::vector<TWrite> all = RegisterWrites(host.Model);
    // Whatever precedes the first 0x8000 at offset 0 is cut off. The rest runs to the end of the
    // log, so an extra write after the sequence fails the test too.
    auto start = std::find(all.begin(), all.end(), TWrite{0, 0x8000});
    ASSERT_NE(start, all.end());
    const std::vector<TWrite> written(start, all.end());
    // A parameter is loaded as data first and then taken over by a command word at offset 0. Wide
    // values are split, with the high half at offset 14 and the low half at 12: 0x000C and 0x3500
    // form 0xC3500, which is 800,000.
    const std::vector<TWrite> expected = {
        {0, 0x8000}, // card-wide command word
        {0, 0xF0F},   {2, 0},       {0, 0xF0F}, {4, 0},
        {0, 0xF0F},   {6, 0},                               // WR1, WR2, WR3
        {14, 0},      {12, 0},      {0, 0xF0D},             // acceleration counter offset 0
        {14, 0x000C}, {12, 0x3500}, {0, 0xF00},             // range 800,000
        {12, 1010},   {0, 0xF01},                           // jerk
        {12, 400},    {0, 0xF02},   {12, 400},  {0, 0xF03}, // acceleration, deceleration
        {12, 100},    {0, 0xF04},   {12, 4000}, {0, 0xF05}, // start and drive speed
        {14, 0},      {12, 32000},  {0, 0xF06},             // output pulses
        {14, 0},      {12, 0},      {0, 0xF09}, {14, 0},
        {12, 0},      {0, 0xF0A}, // logical and real counters
    };
    EXPECT_EQ(written, expected);

    // The sequence was written only once, yet each of the four axes must hold its values.
    for (int axis = 0; axis < 4; ++axis) {
        SCOPED_TRACE(axis);
        KTR4QMODEL_AXIS a{};
        ASSERT_EQ(host.Model.axisState(0, axis, &a), 0);
        EXPECT_EQ(a.range, 800000u);
        EXPECT_EQ(a.jerk, 1010);
        EXPECT_EQ(a.acc, 400);
        EXPECT_EQ(a.dec, 400);
        EXPECT_EQ(a.startSpeed, 100);
        EXPECT_EQ(a.driveSpeed, 4000);
        EXPECT_EQ(a.pulses, 32000);
        EXPECT_EQ(a.accOffset, 0);
        // The OR is 0 only if all three registers are 0.
        EXPECT_EQ(a.wr1 | a.wr2 | a.wr3, 0);
    }
    // The page's values are not sent at connect; it shows while the card is open.
    for (TPropValue* item : page)
        EXPECT_TRUE(item->Visible) << item->Name;
    // The page still says 1000 while the axis runs with the 4000 from the start-up sequence.
    EXPECT_STREQ(page[CardLink::AxisPageFirst + CardLink::arDriveSpeed]->Value, "1000");

    host.Disconnect();
    EXPECT_EQ(ktr4qcard_check_valid_id(0), KTR4Q_ERR_OPEN);
    // The status still answers after the disconnect, now with -1.
    EXPECT_EQ(*static_cast<const int32_t*>(host.Send(pcmStatus, host.Nodes[0]).Param3), -1);
    for (TPropValue* item : page)
        EXPECT_FALSE(item->Visible) << item->Name;
}

// The card is never connected here: the rows and their default values exist without an open card.
TEST(CardConnect, AxisPageRows) {
    TCardHost host({5});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    const TPropList& page = host.Show(host.Nodes[0]);
    // Two rows for the card, then 18 for each of four axes: 2 + 4 * 18 = 74.
    ASSERT_EQ(page.count, 74);
    EXPECT_EQ(page[0]->Kind, ptCategory);
    EXPECT_STREQ(page[0]->Name, "Config");
    EXPECT_STREQ(page[1]->Name, "PCI ID");
    EXPECT_STREQ(page[1]->Value, "5");
    EXPECT_TRUE(page[1]->Greyed);
    // Entry 0 is the heading row, whose name differs per axis and comes from categories instead.
    const char* names[18] = {nullptr,    "Range",     "S Curve Enable", "AcAc",        "DcAc",
                             "Acc",      "Dec",       "Start Speed",    "Drive Speed", "Pulse",
                             "Center",   "EndPoint",  "DecPoint",       "LpCounter",   "EpCounter",
                             "CompPlus", "CompMinus", "Accoffset"};
    const char* values[18] = {"",       "800000", "OFF", "100", "100", "100", "100", "1000", "1000",
                              "100000", "0",      "0",   "0",   "0",   "0",   "0",   "0",    "8"};
    const char* categories[4] = {"[X Axis] Parameter", "[Y Axis] Parameter", "[Z Axis] Parameter",
                                 "[U Axis] Parameter"};
    for (int axis = 0; axis < 4; ++axis)
        for (int k = 0; k < 18; ++k) {
            // For example, axis 1 with k = 8 is row 28, the Drive Speed of Y.
            const TPropValue& item = *page[2 + 18 * axis + k];
            SCOPED_TRACE(2 + 18 * axis + k);
            EXPECT_STREQ(item.Name, k == 0 ? categories[axis] : names[k]);
            EXPECT_EQ(item.Kind, k == 0 ? ptCategory : k == 2 ? ptChkCombo : ptEdit);
            // The heading's value is not compared, so the empty first entry of values only keeps
            // the indices aligned.
            if (k > 0) {
                EXPECT_STREQ(item.Value, values[k]);
            }
        }
    // Row 4 is 2 + 18 * 0 + 2, the S Curve Enable of X. Its text OFF, choice index 0 and cleared
    // check mark have to agree.
    const TPropValue& curve = *page[4];
    EXPECT_EQ(curve.ItemIndex, 0);
    EXPECT_FALSE(curve.Checked);
    ASSERT_NE(curve.List, nullptr);
    EXPECT_EQ(*curve.List, (TPropChoices{"OFF", "ON"}));
}

} // namespace
