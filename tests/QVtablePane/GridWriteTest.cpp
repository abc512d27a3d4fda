// The grid's writes: what a typed text writes by the tag's parameter type (and what it refuses),
// where a press in a bit-word cell lands, and the bit writes of the window against a recording
// writer that answers when the test says, from the main thread or another one.
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <QVariantList>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <thread>

#include "../common/EventWait.h"
#include "ClsGridWrite.h"
#include "FormBitData.h"
#include "FormGridView.h"
#include "GridFixture.h"
#include "LanguageWalk.h"
#include "QVDateTime.h"

using namespace TablePane;

namespace {


// Pairs a type's last accepted value with the first refused one where it can: patInt16 takes
// -32768 and refuses 32768, patUInt32 takes 4294967295 and refuses 4294967296. The outcomes keep
// the reasons apart: OutOfRange is a whole number that does not fit, NotWhole a text that is no
// whole number, NotNumber the same for a float, and Nothing a type that is not written by typing.
TEST(GridTypedWrite, TheParameterTypeDecidesWhatIsWritten) {
    // A list tag is typed as a position and written as the entry's value. Position 1 is "Manual",
    // whose value is 5, so "1" writes 5; "2" is past the two entries and the text "Manual" is no
    // whole number.
    TTList<TListTypeValue> choices;
    choices.Add(TListTypeValue{nullptr, "Auto", 0});
    choices.Add(TListTypeValue{nullptr, "Manual", 5});
    struct TCase {
        TParamType type;
        const char* text;
        TTypedWrite::TOutcome outcome;
        // Stays an empty QVariant in the refused rows, because the loop compares it when the
        // outcome is Write and not otherwise.
        QVariant value;
    } cases[] = {
        {patInt16, "1234", TTypedWrite::Write, QVariant(1234)},
        {patInt16, "-32768", TTypedWrite::Write, QVariant(-32768)},
        {patInt16, "32768", TTypedWrite::OutOfRange, {}},
        {patInt16, "70000", TTypedWrite::OutOfRange, {}},
        {patInt16, "abc", TTypedWrite::NotWhole, {}},
        {patInt16, "12.5", TTypedWrite::NotWhole, {}},
        {patInt16, "", TTypedWrite::NotWhole, {}},
        {patInt16, "$7F", TTypedWrite::Write, QVariant(127)},
        {patInt8, "-129", TTypedWrite::OutOfRange, {}},
        {patUInt8, "255", TTypedWrite::Write, QVariant(255)},
        {patUInt16, "-1", TTypedWrite::OutOfRange, {}},
        {patUInt16, "65535", TTypedWrite::Write, QVariant(65535)},
        {patInt32, "-2147483648", TTypedWrite::Write, QVariant(-2147483647 - 1)},
        {patUInt32, "4294967295", TTypedWrite::Write, QVariant(4294967295u)},
        {patUInt32, "4294967296", TTypedWrite::OutOfRange, {}},
        {patList, "1", TTypedWrite::Write, QVariant(5)},
        {patList, "2", TTypedWrite::NotInList, {}},
        {patList, "-1", TTypedWrite::NotInList, {}},
        {patList, "Manual", TTypedWrite::NotWhole, {}},
        {patFloat, "12.5", TTypedWrite::Write, QVariant(QString("12.5"))},
        {patFloat, "1e3", TTypedWrite::Write, QVariant(QString("1e3"))},
        {patFloat, "warm", TTypedWrite::NotNumber, {}},
        {patString, "Hi", TTypedWrite::Write, QVariant(QVariantList{72, 105, 0})},
        {patWordBit, "1", TTypedWrite::Nothing, {}},
        {patBool, "1", TTypedWrite::Nothing, {}},
    };
    // Three forms of the written value are easy to miss: "$7F" is read as hexadecimal, 7 * 16 + 15
    // = 127; a float goes out as the typed text, "1e3" and not 1000; and a string goes out as its
    // character codes with a closing zero, "Hi" as 72, 105, 0.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
        TIOList io;
        io.ParamType = c.type;
        io.ValueList = &choices;
        const TTypedWrite write = TypedWriteValue(io, c.text);
        EXPECT_EQ(write.Outcome, c.outcome);
        if (c.outcome == TTypedWrite::Write) {
            EXPECT_EQ(write.Value, c.value);
        }
    }
    // Position 0 exists in any list that has an entry, so this refusal comes from the list being
    // absent and not from the number.
    TIOList noList;
    noList.ParamType = patList;
    EXPECT_EQ(TypedWriteValue(noList, "0").Outcome, TTypedWrite::NotInList) << "a list tag without a list";
}

TEST(GridTypedWrite, TheDeviceModelsLimitsRefuseWhatLiesOutside) {
    struct TCase {
        TParamType type;
        double min, max;
        const char* text;
        TTypedWrite::TOutcome outcome;
    } cases[] = {
        {patUInt16, 1, 60, "30", TTypedWrite::Write},    {patUInt16, 1, 60, "60", TTypedWrite::Write},
        {patUInt16, 1, 60, "1530", TTypedWrite::OutOfRange}, {patUInt16, 1, 60, "0", TTypedWrite::OutOfRange},
        {patInt16, -5, 5, "-6", TTypedWrite::OutOfRange}, {patFloat, 0, 99.5, "99.6", TTypedWrite::OutOfRange},
        {patFloat, 0, 99.5, "99.5", TTypedWrite::Write},  {patUInt16, 0, 0, "1530", TTypedWrite::Write}, // none given
    };
    // Both limits are inclusive: 60 passes in 1 .. 60 and 99.5 passes in 0 .. 99.5, while 99.6
    // does not. 1530 fits patUInt16, so its refusal comes from the limits alone, and with Min and
    // Max both 0 the same text is written, since that pair means no limits.
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.text);
        TIOList io;
        io.ParamType = c.type;
        io.Min = c.min;
        io.Max = c.max;
        const TTypedWrite write = TypedWriteValue(io, c.text);
        EXPECT_EQ(write.Outcome, c.outcome);
        if (c.outcome == TTypedWrite::OutOfRange)
            EXPECT_FALSE(write.Range.empty());
    }
    // For a bit word the whole resulting word is held against the limits, not the single bit:
    // 0x0080 is 128 and lies within 0 .. 255, 0x0100 is 256 and lies outside. The refused call
    // leaves the limits as text in range.
    TIOList word;
    word.ParamType = patWordBit;
    word.Min = 0;
    word.Max = 0x00FF;
    std::string range;
    EXPECT_TRUE(BitWordAllowed(word, 0x0080, range));
    EXPECT_FALSE(BitWordAllowed(word, 0x0100, range));
    EXPECT_EQ(range, "0 .. 255");
}

TEST(GridBitAtPoint, BoxesOfTheTopAndBottomHalves) {
    struct TCase {
        int x, y, bit;
    } cases[] = {{0, 5, 7},   {2, 5, 7},          {6, 5, 7},   {8 * 2 + 6, 5, 5}, {8 * 7 + 9, 19, 0},
                 {6, 20, 15}, {8 * 7 + 6, 39, 8}, {67, 5, -1}, {70, 30, -1}};
    // Box c covers the eight pixels from 8c + 2, and the bits count down from left to right. x =
    // 22 gives (22 - 2) / 8 = 2, the third box, bit 7 - 2 = 5; x = 65 is still box 7, bit 0; x =
    // 67 is past it and gives -1. From y = 20 the bottom half begins, which adds 8. The two pixels
    // left of the first box count as that box.
    for (const TCase& c : cases)
        EXPECT_EQ(BitAtPoint(c.x, c.y), c.bit) << c.x << ", " << c.y;
}

// A plug-in's write closure that keeps the writes and answers when told.
struct TWriter {
    // The value is kept with its result closure, so a test can choose when an answer comes, in
    // which order and from which thread.
    struct TWrite {
        QVariant Value;
        TIOWriteResult Result;
    };
    // In order of arrival and not emptied during a test, so the index given to Answer goes on
    // counting over a second window in the same test.
    std::vector<TWrite> Writes;
    int Accept = 1; // what the closure answers
    // Stands where a plug-in's write function would, bound to the tag through OnWrite. It does not
    // call result, so an accepted write stays pending in the grid until Answer. With Accept at 0
    // it keeps no entry and returns 0, and no answer will follow.
    int On(TIOList*, int wait, const QVariant& value, TIOWriteResult result) {
        EXPECT_EQ(wait, 1);
        if (Accept)
            Writes.push_back({value, result});
        return Accept;
    }
    // Runs the closure on the calling thread with the value that was written; 1 reports success
    // and 0 a failure. The entry must exist, which is why the tests assert the size of Writes
    // first.
    void Answer(size_t i, int result) { Writes[i].Result(result, 0, Writes[i].Value); }
};

class GridWrites : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs without the
    // maps.
    void SetUp() override { ASSERT_TRUE(Maps.Ready()); }

    // A running grid with one writable bit-word tag whose cell holds value.
    TLinkIOData2* RunBits(TGridWindow& w, int value) {
        TLinkIOData* tag = Tree.AddTag("bits", stAnalog, 0);
        tag->IO->ParamType = patWordBit;
        tag->IO->Access = srtReadWrite;
        tag->IO->OnWrite = MakeClosure<TIOSetWriteEvent, &TWriter::On>(&Writer);
        // EXPECT and not ASSERT, because the fatal macros need a function that returns void and
        // this one returns the row.
        EXPECT_TRUE(Maps.Make(*tag->IO));
        EXPECT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), value, 0, 1));
        TfrmGridView& v = *w.Window;
        TLinkIOData2* row = v.AppendRow(tag);
        v.SetUpdateInterval(20);
        EXPECT_TRUE(v.DAQRun());
        // Waits until a pass has read the recorded value, so that a click after this call builds
        // on a known word.
        EXPECT_TRUE(WaitForEvents([&] { return row->Value == value; }, WaitMs));
        return row;
    }
    // A click on box c of the top (0) or bottom (1) half of the row's value cell.
    void ClickBox(TfrmGridView& v, int row, int c, int half) {
        // visualRect answers in viewport coordinates, so the click goes to the viewport and not to
        // the tree view. The point lies 4 pixels inside the box, which starts at 8c + 2, and in
        // the middle of a half 20 pixels high: box 2 of the top half is hit at (22, 10).
        const QRect cell = v.vst->visualRect(v.vst->model()->index(row, colValue));
        QTest::mouseClick(v.vst->viewport(), Qt::LeftButton, {},
                          cell.topLeft() + QPoint(8 * c + 6, 10 + 20 * half));
    }

    // A test's window is a local of its body and is destroyed before these members, so the grid
    // does not outlive the tags and the writer its rows refer to.
    THostTagTree Tree;
    TViewMaps Maps;
    TWriter Writer;
};

TEST_F(GridWrites, TypedValuesAreWrittenOrRefusedWithAMessage) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    TLinkIOData* tag = Tree.AddTag("offset", stAnalog, 0);
    tag->IO->ParamType = patInt16;
    tag->IO->Access = srtReadWrite;
    tag->IO->OnWrite = MakeClosure<TIOSetWriteEvent, &TWriter::On>(&Writer);
    TLinkIOData2* row = v.AppendRow(tag);
    // The grid does not run in this test, so what a pass would fill in is set by hand: a link that
    // is up and a value that counts as read. That makes "0" the cell's own text further down.
    row->LinkState = 1;
    row->Sampled = true; // a 0 read in this run
    ASSERT_TRUE(v.CanEditValue(*row));
    for (const char* refused : {"abc", "70000"}) {
        // Made anew for each text, so that Asked has to be 1 for each refusal by itself.
        TBoxAnswer answer(false);
        v.ValueTyped(0, refused);
        EXPECT_EQ(answer.Asked, 1) << refused << ": the user is told";
        EXPECT_TRUE(answer.LastText.contains(refused));
    }
    // 4464 is what 16 bits would keep of 70000: 70000 - 65536.
    EXPECT_TRUE(Writer.Writes.empty()) << "nothing written; 70000 never reaches the device as 4464";
    v.ValueTyped(0, "0");
    EXPECT_TRUE(Writer.Writes.empty()) << "the cell's own text is no edit";
    v.ValueTyped(0, "-300");
    ASSERT_EQ(Writer.Writes.size(), 1u);
    EXPECT_EQ(Writer.Writes[0].Value, QVariant(-300));
    Writer.Answer(0, 1);
    EXPECT_TRUE(WaitForEvents([&] { return v.PendingWrites() == 0; }, WaitMs)) << "the answer is only traced";
    // A link that is down takes no edit; nor does a tag the grid cannot write.
    row->LinkState = 0;
    EXPECT_FALSE(v.CanEditValue(*row));
    // The link is up again before the type changes, so the next refusal can only come from patBit.
    row->LinkState = 1;
    tag->IO->ParamType = patBit;
    EXPECT_FALSE(v.CanEditValue(*row));
}

TEST_F(GridWrites, BitClicksBuildOnThePendingValueAndAnswersUpdateTheRow) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    TLinkIOData2* row = RunBits(w, 0x0100);
    EXPECT_EQ(v.vst->visualRect(v.vst->model()->index(0, colValue)).height(), 40) << "a bit-word row";
    ClickBox(v, 0, 2, 0); // the third box of the top half: bit 5
    ClickBox(v, 0, 0, 1); // the first box of the bottom half: bit 15, before the first answer
    ASSERT_EQ(Writer.Writes.size(), 2u);
    // 0x0100 with bit 5 (0x0020) gives 0x0120, and that with bit 15 (0x8000) gives 0x8120. Had the
    // second click started from the row's value, which is still 0x0100, it would write 0x8100 and
    // undo the first.
    EXPECT_EQ(Writer.Writes[0].Value.toUInt(), 0x0120u);
    EXPECT_EQ(Writer.Writes[1].Value.toUInt(), 0x8120u) << "the second click keeps the first one's bit";
    EXPECT_EQ(Writer.Writes[1].Value.typeId(), QMetaType::UShort);
    EXPECT_EQ(row->Value, 0x0100) << "the row changes with the answers";
    // Taken before the answer, so the row's time can be compared with it; the comparison allows
    // equality because both may fall on the same clock reading.
    const double before = DateTimeNow();
    Writer.Answer(0, 1);
    ASSERT_TRUE(WaitForEvents([&] { return row->Value == 0x0120; }, WaitMs));
    EXPECT_GE(row->Time, before) << "the time of the write";
    // The second answer comes from the plug-in's own thread.
    std::thread([&] { Writer.Answer(1, 1); }).join();
    // The thread has been joined, so the answer is already given; the wait lets the main thread
    // take it into the row.
    ASSERT_TRUE(WaitForEvents([&] { return row->Value == 0x8120; }, WaitMs));
    EXPECT_EQ(row->PendingBitWrites, 0);
    // With no write pending a click builds on the row's value; a failed write leaves the row.
    ClickBox(v, 0, 7, 0);
    ASSERT_EQ(Writer.Writes.size(), 3u);
    EXPECT_EQ(Writer.Writes[2].Value.toUInt(), 0x8121u);
    Writer.Answer(2, 0);
    // A failed write changes no value that could be waited for, so the wait is on the count of
    // pending writes.
    ASSERT_TRUE(WaitForEvents([&] { return v.PendingWrites() == 0; }, WaitMs));
    EXPECT_EQ(row->Value, 0x8120);
    // A write the plug-in does not take leaves nothing pending.
    Writer.Accept = 0;
    // The writer returns 0 and will not answer, so the grid has to take back its pending count
    // within the click itself. That is why no event wait stands before the two checks.
    ClickBox(v, 0, 7, 0);
    EXPECT_EQ(v.PendingWrites(), 0);
    EXPECT_EQ(row->PendingBitWrites, 0);
    v.DAQStop();
    // The writer accepts again, so an unchanged count of 3 shows that the stopped grid held the
    // click back and not the writer.
    Writer.Accept = 1;
    ClickBox(v, 0, 7, 0);
    EXPECT_EQ(Writer.Writes.size(), 3u) << "no bit writes while stopped";
}

TEST_F(GridWrites, AnswersForADeletedRowOrAGoneWindowAreDropped) {
    {
        TGridWindow w(&Tree);
        TfrmGridView& v = *w.Window;
        TLinkIOData2* row = RunBits(w, 1);
        ClickBox(v, 0, 0, 0);
        ASSERT_EQ(Writer.Writes.size(), 1u);
        v.DAQStop();
        v.RemoveRowsOf(row->Source); // kind 83
        EXPECT_EQ(v.RowCount(), 0);
        // The row is gone when its answer arrives. The answer has no row to change, yet the
        // window's count of pending writes must still come down to 0.
        Writer.Answer(0, 1);
        QCoreApplication::processEvents();
        EXPECT_EQ(v.PendingWrites(), 0);
    }
    {
        // On the heap, so that the window can be deleted between the click and its answer.
        auto* w = new TGridWindow(&Tree);
        RunBits(*w, 1);
        ClickBox(*w->Window, 0, 0, 0);
        ASSERT_EQ(Writer.Writes.size(), 2u);
        delete w;
        // Index 1, as the first block's write is still in the list. No assertion follows: the test
        // holds if the late answer does not reach the deleted window.
        Writer.Answer(1, 1);
        QCoreApplication::processEvents(); // the window is gone: the answer is dropped
    }
}

TEST_F(GridWrites, PassesKeepWhatIsTypedInAnOpenEditor) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    TLinkIOData* tag = Tree.AddTag("setpoint", stAnalog, 0);
    tag->IO->ParamType = patInt16;
    tag->IO->Access = srtReadWrite;
    tag->IO->OnWrite = MakeClosure<TIOSetWriteEvent, &TWriter::On>(&Writer);
    ASSERT_TRUE(Maps.Make(*tag->IO));
    ASSERT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), 5, 0, 1));
    TLinkIOData2* row = v.AppendRow(tag);
    v.SetUpdateInterval(20);
    ASSERT_TRUE(v.DAQRun());
    ASSERT_TRUE(WaitForEvents([&] { return row->Value == 5 && v.CanEditValue(*row); }, WaitMs));
    const QModelIndex cell = v.vst->model()->index(0, colValue);
    v.vst->setCurrentIndex(cell);
    v.vst->edit(cell);
    auto* editor = qobject_cast<QLineEdit*>(v.vst->indexWidget(cell));
    // Falls back to a search below the viewport, which is the parent an item view gives its
    // editors.
    if (!editor)
        editor = v.vst->viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), "5");
    // A new value while the editor is untouched shows in it; once typed in, the passes leave it.
    ASSERT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), 6, 0, 1));
    ASSERT_TRUE(WaitForEvents([&] { return editor->text() == "6"; }, WaitMs));
    // Selected first, so the typed 42 replaces the 6 instead of being added to it.
    editor->selectAll();
    QTest::keyClicks(editor, "42");
    ASSERT_TRUE(Maps.Record(*tag->IO, DateTimeNow(), 7, 0, 1));
    ASSERT_TRUE(WaitForEvents([&] { return row->Value == 7; }, WaitMs));
    // Two further passes after the row has taken 7 give a pass the chance to overwrite the editor
    // before its text is checked.
    ASSERT_TRUE(WaitForPasses(v, 2));
    EXPECT_EQ(editor->text(), "42");
    QTest::keyClick(editor, Qt::Key_Return);
    ASSERT_TRUE(WaitForEvents([&] { return Writer.Writes.size() == 1; }, WaitMs)) << "written once closed";
    EXPECT_EQ(Writer.Writes[0].Value, QVariant(42));
    v.DAQStop();
}

TEST_F(GridWrites, TheBitEditorOpensBesideTheBoxesAndOnEnter) {
    TGridWindow w(&Tree);
    TfrmGridView& v = *w.Window;
    RunBits(w, 258);
    const QRect cell = v.vst->visualRect(v.vst->model()->index(0, colValue));
    // The last box ends before x = 66, so 70 hits no bit: the click arms the editor and writes
    // nothing.
    QTest::mouseClick(v.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(70, 10));
    EXPECT_TRUE(v.OpenBitEditorArmed()) << "70 pixels right of the cell's left edge";
    EXPECT_TRUE(Writer.Writes.empty());
    std::string shown;
    const bool ok = RunDialog<TfrmBitData>(
        [&] { QTest::mouseDClick(v.vst->viewport(), Qt::LeftButton, {}, cell.topLeft() + QPoint(70, 10)); },
        [&](TfrmBitData& d) {
            shown = d.edtValue->text().toStdString();
            EXPECT_EQ(d.windowTitle(), "bits");
            d.edtValue->setText("65282");
        },
        true);
    EXPECT_TRUE(ok);
    EXPECT_EQ(shown, "258");
    // 258 is 0x0102 and 65282 is 0xFF02, so bits 9 to 15 change together; the editor sends them as
    // one write of the whole word.
    ASSERT_EQ(Writer.Writes.size(), 1u);
    EXPECT_EQ(Writer.Writes[0].Value.toUInt(), 65282u);
    // Enter on the focused value cell opens it too; out of range it stays open and writes nothing.
    v.vst->setCurrentIndex(v.vst->model()->index(0, colValue));
    v.vst->setFocus();
    // Has to exist before the dialog runs, because the message about 70000, which is above the
    // 65535 a word can hold, appears while the dialog is open.
    TBoxAnswer answer(false);
    RunDialog<TfrmBitData>([&] { QTest::keyClick(v.vst, Qt::Key_Return); },
                           [&](TfrmBitData& d) { d.edtValue->setText("70000"); }, true);
    EXPECT_EQ(answer.Asked, 1);
    EXPECT_EQ(Writer.Writes.size(), 1u);
    v.DAQStop();
}

// The bit editor the grid opens speaks the grid's language: no text of the other one but the tag's
// name and the number bases.
TEST_F(GridWrites, TheBitEditorSpeaksTheGridsLanguage) {
    for (const char* file : {"English.lang", "Korean.lang"}) {
        SCOPED_TRACE(file);
        const bool english = std::string(file) == "English.lang";
        TGridWindow w(&Tree);
        TfrmGridView& v = *w.Window;
        pugi::xml_document doc;
        ASSERT_TRUE(doc.load_file((std::string(QV_BIN_DIR) + "/lang/" + file).c_str()));
        // The node is a handle into doc and owns nothing; doc lives to the end of the round, past
        // the dialog.
        v.SetLanguage(doc.child("Language").child("RUI"));
        RunBits(w, 258);
        v.vst->setCurrentIndex(v.vst->model()->index(0, colValue));
        v.vst->setFocus();
        TLanguageWalk walk;
        RunDialog<TfrmBitData>([&] { QTest::keyClick(v.vst, Qt::Key_Return); },
                               [&](TfrmBitData& d) { walk.Widget(&d); }, false);
        // Proves that the walk did collect the dialog's texts. An empty walk would pass the check
        // for leftovers below.
        EXPECT_TRUE(walk.Holds(english ? "Low" : "하위"));
        const std::vector<TShownText> left = english ? walk.Hangul() : walk.English({"bits"});
        EXPECT_TRUE(left.empty()) << ShownList(left).toStdString();
        v.DAQStop();
    }
}

} // namespace
