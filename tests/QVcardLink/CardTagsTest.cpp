// The card's tag table and the value of a tag in a sample of the registers; the tags as the plug-in
// hands them to the host.
#include <gtest/gtest.h>

#include "CardHost.h"
#include "ClsCardTags.h"

namespace {

// Gives the first match only, and names repeat in the table: "Xaxis_emg" stands at 30 and at 36,
// so a lookup by name yields 30. A name not in the table gives -1.
int IndexOf(const std::string& name) {
    const TCardTagTable& table = CardTagTable();
    for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].Name == name)
            return int(i);
    return -1;
}

// The samples pin the layout. Each axis has a block of 30 tags from 15 on, so U starts at 15 + 3 *
// 30 = 105. The inputs follow from 135, eight to an axis, then from 167 four logical positions,
// four real positions and four velocities.
TEST(CardTags, NamesStandAtTheirIndices) {
    const struct {
        int Index;
        const char* Name;
    } cases[] = {
        {0, "x-drv"},
        {8, "i-drv"},
        {14, "bpsc1"},
        {15, "Xaxis_cmp+"},
        {27, "Xaxis_lmt+"},
        {30, "Xaxis_emg"},
        {31, "Xaxis_slmt+"},
        {36, "Xaxis_emg"},
        {37, "Xaxis_pulse"},
        {44, "Xaxis_d-end"},
        {45, "Yaxis_cmp+"},
        {57, "Yaxis_lmt+"},
        {105, "Uaxis_cmp+"},
        {134, "Uaxis_d-end"},
        {135, "x-in0"},
        {143, "y-in0"},
        {150, "y-alm"},
        {151, "z-in0"},
        {166, "u-alm"},
        {167, "Xaxis_LogicPosition"},
        {170, "Uaxis_LogicPosition"},
        {171, "Xaxis_RealPosition"},
        {175, "Xaxis_CurrentVelocity"},
        {178, "Uaxis_CurrentVelocity"},
    };
    const TCardTagTable& table = CardTagTable();
    ASSERT_EQ(table.size(), 179u);
    for (const auto& c : cases)
        EXPECT_EQ(table[std::size_t(c.Index)].Name, c.Name) << c.Index;
    // IsBit() adds 1 for each bit tag. The 12 position and velocity tags are the rest: 179 - 12 =
    // 167.
    int bits = 0;
    for (const TCardTagDef& tag : table)
        bits += tag.IsBit();
    EXPECT_EQ(bits, 167);
}

TEST(CardTags, ValuesOfASample) {
    // One bit is set in each register, so a tag that decodes the wrong register, axis or bit shows
    // up as a 0 or 1 out of place. For example, 0x1000 is bit 12, and Y's block starts at 45,
    // which gives tag 57, "Yaxis_lmt+".
    TCardSample s;
    s.RR0 = 0x0001;    // X drives
    s.RR1[1] = 0x1000; // Y at its plus limit
    s.RR2[3] = 0x0020; // U emergency error
    s.RR3[2] = 0x0080; // Z drive end
    s.RR4 = 0x0100;    // Y IN0
    s.RR5 = 0x8000;    // U alarm input
    // These values catch a wrong sign or width: 65535 must not turn into -1, and the positions
    // must keep their sign down to INT32_MIN.
    s.Speed[0] = 65535;
    s.Logical[0] = -1;
    s.Real[3] = INT32_MIN;
    const struct {
        const char* Name;
        double Value;
    } cases[] = {
        {"x-drv", 1},
        {"y-drv", 0},
        {"z-drv", 0},
        {"u-drv", 0},
        {"Yaxis_lmt+", 1},
        {"Xaxis_lmt+", 0},
        {"Yaxis_lmt-", 0},
        {"Uaxis_emg", 0},
        {"Zaxis_d-end", 1},
        {"Zaxis_c-sta", 0},
        {"y-in0", 1},
        {"x-in0", 0},
        {"u-alm", 1},
        {"z-alm", 0},
        {"Xaxis_CurrentVelocity", 65535.0},
        {"Xaxis_LogicPosition", -1.0},
        {"Uaxis_RealPosition", double(INT32_MIN)},
        {"Yaxis_LogicPosition", 0},
    };
    for (const auto& c : cases) {
        const int index = IndexOf(c.Name);
        // Stops before a -1 is cast to an unsigned index. "Uaxis_emg" resolves to tag 120, the RR1
        // bit, hence its expected 0 although the RR2 bit is set.
        ASSERT_GE(index, 0) << c.Name;
        EXPECT_EQ(CardTagValue(s, CardTagTable()[std::size_t(index)]), c.Value) << c.Name;
    }
    // RR1 and RR2 both name an "emg" bit: U's RR2 one is tag 126.
    EXPECT_EQ(CardTagTable()[126].Name, "Uaxis_emg");
    EXPECT_EQ(CardTagValue(s, CardTagTable()[126]), 1);
}

TEST(CardTags, ThePlugInHandsOutReadOnlyTagsOfTheTable) {
    TCardHost host({0});
    ASSERT_TRUE(host.Loaded());
    host.AddCardNodes();
    ASSERT_EQ(host.Nodes.size(), 1u);
    TTList<TIOList*>* tags = host.TagsOf(host.Nodes[0]);
    ASSERT_NE(tags, nullptr);
    // Must be an ASSERT, since the loop uses the same index for the table.
    ASSERT_EQ(tags->count, 179);
    for (int i = 0; i < tags->count; ++i) {
        const TIOList& io = *(*tags)[i];
        const TCardTagDef& def = CardTagTable()[std::size_t(i)];
        SCOPED_TRACE(def.Name);
        EXPECT_EQ(io.SourceName, def.Name);
        EXPECT_EQ(io.IONumber, i);
        EXPECT_EQ(io.Use, 1);
        EXPECT_EQ(io.InUse, 0);
        EXPECT_EQ(io.Access, srtRead);
        EXPECT_EQ(io.Decimals, 0);
        EXPECT_EQ(io.DataMap, nullptr);
        ASSERT_NE(io.Active, nullptr);
        EXPECT_EQ(*io.Active, 1);
        // Only bit tags carry the two-entry value list; numeric tags must have none.
        if (def.IsBit()) {
            EXPECT_EQ(io.SignalType, stDigital);
            EXPECT_EQ(io.ParamType, patBool);
            ASSERT_NE(io.ValueList, nullptr);
            ASSERT_EQ(io.ValueList->count, 2);
            EXPECT_EQ((*io.ValueList)[0].Name, "OFF");
            EXPECT_EQ((*io.ValueList)[1].Value, 1);
        } else {
            EXPECT_EQ(io.SignalType, stAnalog);
            EXPECT_EQ(io.ParamType, patInt32);
            EXPECT_EQ(io.ValueList, nullptr);
        }
        // A write through the tag's closure is refused: the card's tags are read only.
        ASSERT_TRUE(io.OnWrite);
        EXPECT_EQ(io.OnWrite(const_cast<TIOList*>(&io), 1, QVariant(1), {}), 0);
    }
}

} // namespace
