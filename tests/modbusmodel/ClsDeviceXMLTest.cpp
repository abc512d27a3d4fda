/*
 * Covers the device object as a whole: loading a file and reporting failures, the acquisition
 * setting rows with their limits, and the combined property list. The host supplies eleven
 * information rows through SetUnitPropList, and GetPropList joins them with the device's own
 * three. Language texts are passed as a pointer to a list, so later changes to that list show up
 * at the next GetPropList. Run state and language are passed on to the models.
 */
#include <gtest/gtest.h>

#include "ClsQzTrace.h"
#include "TestSupport.h"

namespace {

// Stores every trace record as its own string, since the view passed in does not own its text.
struct TRecorder : TqzTraceReceiver {
    void ReceiveRecord(std::string_view r) override { Records.emplace_back(r); }
    std::vector<std::string> Records;
};

// Eleven device information rows, as the host's device record holds them.
struct TInfoRows {
    // The rows are created with new and belong to this object, which frees them in its destructor.
    // The device only receives a pointer to the list.
    TInfoRows() {
        for (int i = 0; i < 11; ++i) {
            auto* r = new TPropValue;
            r->SetName("info " + std::to_string(i));
            Rows.Add(r);
        }
    }
    ~TInfoRows() { FreePropList(Rows); }
    TTList<TPropValue*> Rows;
};

void FillTexts(TTList<std::string>& texts, int count) {
    // Emptying the same list object first lets a test change the texts behind the pointer that the
    // device already holds.
    texts.Clear();
    for (int i = 0; i < count; ++i)
        texts.Add("text " + std::to_string(i));
}

} // namespace

TEST(DeviceXML, MissingAndMalformedFiles) {
    UseProgramFolder();
    TRecorder rec;
    TqzTrace log(&rec);
    TDeviceXML dev;
    dev.MsgLog = &log;
    EXPECT_FALSE(dev.Load(Fixture("no_such_file.dev")));
    // A missing file fails silently, whereas a file that exists but cannot be parsed leaves one
    // record.
    EXPECT_TRUE(rec.Records.empty());
    const std::string path = Fixture("broken/not_wellformed.dev");
    EXPECT_FALSE(dev.Load(path));
    EXPECT_EQ(dev.Models.count, 0);
    ASSERT_EQ(rec.Records.size(), 1u);
    const TqzTraceRecord r = ParseTraceRecord(rec.Records[0]);
    EXPECT_EQ(r.Level, 2);
    EXPECT_EQ(r.Source, "MBM Device XML");
    // Searching backwards from position 0 tests for a prefix, so whatever detail follows the
    // message is left open.
    EXPECT_EQ(
        r.Text.rfind("Modbus Device XML Load Error, " + path + ", " + path + ": not well-formed XML", 0), 0u)
        << r.Text;
}

TEST(DeviceXML, ModelThatFailsStaysInTheList) {
    auto dev = LoadDevice(Fixture("broken/missing_version_pair.dev"));
    ASSERT_TRUE(dev) << "a failing model does not fail the file";
    ASSERT_EQ(dev->Models.count, 1);
    EXPECT_EQ(dev->Models[0]->GetLoadError(),
              "element \"Definition/Version/M\": attribute \"SWVer3\" is missing");
    EXPECT_EQ(dev->Models[0]->Versions.count, 0) << "a failed model holds nothing it read";
}

TEST(DeviceXML, DAQConfigRowsAndTheirChecks) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    ASSERT_EQ(dev->DAQRows.count, 3);
    EXPECT_STREQ(dev->DAQRows[0]->Name, "DAQ Config");
    EXPECT_STREQ(dev->DAQRows[1]->Value, "1000");
    EXPECT_STREQ(dev->DAQRows[2]->Value, "40");
    EXPECT_STREQ(dev->DAQRows[2]->Unit, "msec");

    TInfoRows info;
    dev->SetUnitPropList(&info.Rows);
    int changes = 0;
    // The handler is a plain function with a context pointer. That pointer comes back as the first
    // argument and is cast to the counter, which must outlive the calls.
    dev->OnPropChanged = {[](void* o, TDeviceXML*, TPropValue*, int) { ++*static_cast<int*>(o); }, &changes};
    TPropValue* frame = dev->DAQRows[2];
    TPropValue* repeat = dev->DAQRows[1];
    // Index 11 is the heading after the eleven host rows, 12 the repeat interval and 13 the frame
    // time. The frame limits 4 and 5000 are both allowed, while the repeat interval has only a
    // lower limit of 0. The last case passes the frame row with index 5 and is accepted without a
    // limit check or a call to the handler.
    const struct {
        TPropValue* Row;
        int Index;
        const char* Value;
        TPropChangeResult Result;
    } cases[] = {{frame, 13, "3", crInputError},   {frame, 13, "5001", crInputError},
                 {frame, 13, "4", crSuccess},      {frame, 13, "5000", crSuccess},
                 {repeat, 12, "-1", crInputError}, {repeat, 12, "0", crSuccess},
                 {repeat, 12, "abc", crSuccess},   {frame, 5, "1", crSuccess}};
    for (const auto& c : cases) {
        // The new text goes into the row first, because CheckPropChange is given the row and not
        // the value.
        c.Row->SetValue(c.Value);
        EXPECT_EQ(dev->CheckPropChange(c.Row, c.Index, pcTextCommitted, nullptr), c.Result)
            << c.Index << " " << c.Value;
    }
    // The four are "4" and "5000" for the frame time and "0" and "abc" for the repeat interval.
    EXPECT_EQ(changes, 4) << "the handler hears accepted edits of the two rows only";
}

TEST(DeviceXML, PropListLanguageAndHints) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    TTList<TPropValue*> list;
    dev->GetPropList(list);
    EXPECT_EQ(list.count, 0) << "no device information rows";

    TInfoRows info;
    dev->SetUnitPropList(&info.Rows);
    TTList<std::string> texts;
    // With 37 texts the last index is 36, so texts 37 and 38 are missing and the two setting rows
    // keep their built-in names.
    FillTexts(texts, 37);
    dev->SetLocalLanguage(&texts);
    dev->GetPropList(list);
    ASSERT_EQ(list.count, 14);
    EXPECT_STREQ(list[12]->Name, "Repeat Interval");
    EXPECT_STREQ(list[1]->Value, "Sample temperature controller, first firmware line");
    EXPECT_STREQ(list[7]->Value, "Quorvista Samples");
    EXPECT_STREQ(list[10]->Value, "2");
    EXPECT_STREQ(list[4]->Value, "") << "row 4 is not filled";

    // No second SetLocalLanguage call is needed; GetPropList picks up the two added texts.
    FillTexts(texts, 39);
    dev->GetPropList(list);
    EXPECT_STREQ(list[12]->Name, "text 37");
    EXPECT_STREQ(list[13]->Name, "text 38");
    EXPECT_STREQ(dev->Models[0]->PropRows[0]->Name, "text 33") << "the models' unit rows too";
    EXPECT_STREQ(dev->Models[0]->PropRows[7]->Name, "Version") << "text 40 is missing";

    // The hint begins with text 5. The repeat interval has no upper limit, which leaves the gap
    // before the unit.
    EXPECT_EQ(dev->OnEnterIndex(list[12], 12), "text 5 : 0 ~  msec");
    EXPECT_EQ(dev->OnEnterIndex(list[13], 13), "text 5 : 4 ~ 5000 msec");
    EXPECT_EQ(dev->OnEnterIndex(list[3], 3), "");
}

TEST(DeviceXML, RunStateReachesEveryModel) {
    auto dev = LoadDevice(ShippedDevice("SampleController.dev"));
    ASSERT_TRUE(dev);
    dev->SetDAQRun(true);
    for (const TDeviceBase* m : dev->Models)
        EXPECT_EQ(m->DAQRun, 1);
    dev->SetDAQRun(false);
    EXPECT_EQ(dev->Models[2]->DAQRun, 0);
}
