/*
 * Compares the property rows built from a model's parameters with the expected sheet. Eight unit
 * rows come first and one row for each parameter follows, so row index minus RowBase gives the
 * parameter index. The sample controller is checked row by row, while the other devices show group
 * owners and bit records, including a bit group with nothing after it. The last test builds the
 * rows of a model that was never loaded.
 */
#include <gtest/gtest.h>

#include "ClsPropValue.h"
#include "TestSupport.h"

namespace {

// One expected row. Category is the number of the heading the row stands under, and an ItemIndex
// of -1 marks a row without a choice.
struct TRowExpect {
    const char* Name;
    TPropType Kind;
    int Category;
    const char* Value;
    int ItemIndex;
    bool Enabled;
};

// Compares consecutive rows starting at index from. ListIndex must equal the row's own position,
// so code that inserts or removes rows has to renumber them.
void ExpectRows(const TDeviceBase& m, int from, const std::vector<TRowExpect>& rows) {
    for (size_t k = 0; k < rows.size(); ++k) {
        const int i = from + static_cast<int>(k);
        // This guards the access below. A failed ASSERT leaves only this helper, and the calling
        // test goes on.
        ASSERT_LT(i, m.PropRows.count);
        const TPropValue& r = *m.PropRows[i];
        const TRowExpect& e = rows[k];
        EXPECT_STREQ(r.Name, e.Name) << "row " << i;
        EXPECT_EQ(r.Kind, e.Kind) << e.Name;
        EXPECT_EQ(r.Category, e.Category) << e.Name;
        EXPECT_STREQ(r.Value, e.Value) << e.Name;
        EXPECT_EQ(r.ItemIndex, e.ItemIndex) << e.Name;
        EXPECT_EQ(r.Enabled, e.Enabled) << e.Name;
        EXPECT_EQ(r.ListIndex, i) << e.Name;
    }
}

} // namespace

TEST(PropSheet, RowsOfTheSampleController) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    EXPECT_EQ(m.RowBase, 8);
    // Twenty parameters give 28 rows, so the last index is 27.
    ASSERT_EQ(m.PropRows.count, 8 + m.Params.count);
    // These rows hold built-in defaults. Frame Time shows 30 although this device file sets a
    // frame interval of 40, so the row is not a source for the device's setting.
    ExpectRows(m, 0,
               {{"General", ptCategory, 0, "", -1, true},
                {"Device Name", ptEdit, 0, "", -1, true},
                {"Unit Address", ptEdit, 0, "", -1, true},
                {"Model Name", ptReadEdit, 0, "", -1, true},
                {"Repeat Interval", ptEdit, 0, "1000", -1, true},
                {"Frame Time", ptEdit, 0, "30", -1, true},
                {"Unit Name", ptEdit, 0, "", -1, true},
                {"Version", ptReadEdit, 0, "", -1, true}});
    EXPECT_STREQ(m.PropRows[5]->Min, "4");
    EXPECT_STREQ(m.PropRows[5]->Max, "5000");
    EXPECT_STREQ(m.PropRows[4]->Unit, "msec");
    // Each heading opens a new category and already carries its number: "Input" is 1 and "Control"
    // is 2. Choice rows leave Value empty and show their state through ItemIndex, as Sensor Break
    // does with 1, its second choice. The three bit rows at the end are read-only lists and
    // disabled.
    ExpectRows(m, 8,
               {{"Input", ptCategory, 1, "", -1, true},
                {"Channel", ptCombobox, 1, "", 0, true},
                {"Process Value", ptReadEdit, 1, "0", -1, true},
                {"Input Type", ptCombobox, 1, "", 0, true},
                {"Control", ptCategory, 2, "", -1, true},
                {"Set Value", ptEdit, 2, "250", -1, true},
                {"Run Mode", ptCombobox, 2, "", 0, true},
                {"Alarm Latch", ptEdit, 2, "", -1, true},
                {"Output Limit", ptEdit, 2, "", -1, true},
                {"Gain", ptEdit, 2, "1.0", -1, true},
                {"Tag Name", ptEdit, 2, "STC", -1, true},
                {"Lock Keys", ptCombobox, 2, "", 0, true},
                {"Model Code", ptReadEdit, 2, "4660", -1, true},
                {"Firmware", ptReadEdit, 2, "", -1, true},
                {"Calibration", ptRunOut, 2, "Opens the calibration tool", -1, true},
                {"Display Filter", ptEdit, 2, "2", -1, true},
                {"Reset Command", ptEdit, 2, "", -1, true},
                {"Alarm 1", ptReadList, 2, "", 0, false},
                {"Bit 3", ptReadList, 2, "", 0, false},
                {"Sensor Break", ptReadList, 2, "", 1, false}});
    EXPECT_TRUE(m.PropRows[9]->Bold) << "a list-group owner";
    // Each register holds two characters, so 8 registers allow 16.
    EXPECT_EQ(m.PropRows[18]->MaxLength, 16) << "a String of 8 registers";
    ASSERT_TRUE(m.PropRows[27]->List);
    EXPECT_EQ(*m.PropRows[27]->List, (TPropChoices{"Normal", "Break"}));
    ASSERT_TRUE(m.PropRows[11]->List);
    EXPECT_EQ(*m.PropRows[11]->List, (TPropChoices{"K", "J", "T"}));
    EXPECT_STREQ(m.PropRows[10]->Unit, "degC");
}

TEST(PropSheet, OwnersAndBitRecordsOfAGroup) {
    auto dev = LoadDevice(ShippedDevice("SampleMeter.dev"));
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    ASSERT_EQ(m.GetLoadError(), "");
    // Phases, Phase, Voltage, Current, Totals, Energy, Over Voltage, Phase Loss, Demand Period.
    ASSERT_EQ(m.Params.count, 9);
    const TMBParamList* phase = m.Params[1];
    // Owner is a plain pointer to another entry of the same Params list, so it is valid only while
    // that list keeps its parameters.
    EXPECT_EQ(m.Params[2]->Owner, phase);
    EXPECT_EQ(m.Params[3]->Owner, phase);
    EXPECT_EQ(m.Params[5]->Owner, nullptr) << "a heading ends the group";
    // The headings and the group owner Phase do not appear among the I/O parameters.
    EXPECT_EQ(Names(m.IOList), "Voltage,Current,Energy,Over Voltage,Phase Loss,Demand Period");
    EXPECT_EQ(m.PropRows[8 + 6]->Kind, ptReadList) << "a writable bit of an I/O group is read-only";
    // Parameter 7 is the last bit of its group and so carries the count for both bits.
    EXPECT_EQ(m.Params[7]->UsedBits, 2);
    EXPECT_EQ(m.Params[6]->Address, 40);
    EXPECT_EQ(m.MaskAddr, 10);
    EXPECT_EQ(m.Masks[0].Addr, 20);
    EXPECT_EQ(m.UserGroupStart, 200);
    EXPECT_EQ(m.ModbusTCPPriority, 2) << "Modbus TCP framing below a TCP/IP port";
    EXPECT_EQ(m.ShownList.UI[2].Address, 210);
}

TEST(PropSheet, LastParameterBitGroupKeepsItsBits) {
    auto dev = LoadDevice(ShippedDevice("User/SampleIO.udv"));
    ASSERT_TRUE(dev);
    const TDeviceBase& m = *dev->Models[0];
    ASSERT_EQ(m.GetLoadError(), "");
    // The bit group is the last element of this file, so no later parameter marks its end. Its
    // three bits must still be added to both lists.
    EXPECT_EQ(Names(m.Params), "Outputs,Output Word,Inputs,Input 1,Input 2,Input 3");
    EXPECT_EQ(Names(m.IOList), "Output Word,Input 1,Input 2,Input 3");
    EXPECT_EQ(m.PropRows.count, 8 + 6);
    EXPECT_EQ(m.Params[5]->UsedBits, 3);
    // Bit numbers start at 0, so the third bit has number 2 while the count beside it is 3.
    EXPECT_EQ(m.Params[5]->BitNo, 2);
}

TEST(PropSheet, NoParametersGiveTheUnitRowsOnly) {
    TDeviceBase m;
    // BuildParamRows works on a model that was only constructed: the unit rows do not depend on a
    // loaded file.
    m.BuildParamRows();
    EXPECT_EQ(m.PropRows.count, 8);
    EXPECT_EQ(m.RowBase, 8);
}
