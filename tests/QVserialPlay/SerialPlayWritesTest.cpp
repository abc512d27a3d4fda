// Writes through the sample script below the RS-232 port plug-in: tag writes while running and while
// stopped, their completions, the dropped second write, raw frames of the code-68 closure and unit
// property changes with their write check.
#include <gtest/gtest.h>

#include <mutex>

#include "../common/TraceListener.h"
#include "SerialPlayRig.h"

namespace {

// A tag write's result closure: what it heard.
class TWriteResult {
public:
    // The closure holds this object's address, so the object has to stay alive while a write can
    // still complete.
    TIOWriteResult Closure() { return MakeClosure<TIOWriteResult, &TWriteResult::Heard>(this); }
    // Counts the calls besides keeping the latest result, so a test can tell a write that
    // completed once from one that completed twice or not at all. The detail number is dropped.
    void Heard(int status, int detail, const QVariant& value) {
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
    QVariant LastValue() {
        std::lock_guard lock(Guard);
        return Value;
    }

private:
    // Covers the three fields below: a test polls CallCount() while the run may be delivering a
    // result.
    std::mutex Guard;
    int Calls = 0;
    // Differs from the statuses 0 and 1 the tests expect, so a result that heard nothing cannot
    // pass for a time-out.
    int Status = -9;
    QVariant Value;
};

// Goes through the tag's own OnWrite closure, with the tag itself as first argument. The return
// value tells only whether the write was taken; how it ended arrives separately through the
// result's closure.
int Write(TScriptUnit& unit, int tag, const QVariant& value, TWriteResult& result) {
    TIOList* io = unit.Tag(tag);
    return io->OnWrite(io, 1, value, result.Closure());
}

// Direction is seen from the peer: Rx lines are requests it received, the others its replies. A
// substring is enough, so callers need not spell out the checksum and line end.
bool Holds(const TPeerLine& line, bool rx, const std::string& text) {
    return line.Rx == rx && line.Text.find(text) != std::string::npos;
}

// The position of the first line after from that holds the text; -1 when none.
int Find(const std::vector<TPeerLine>& lines, bool rx, const std::string& text, int from = 0) {
    // The line at from is examined too. Handing in an earlier hit still moves forward, because the
    // next text searched for is a different one.
    for (int i = from; i < int(lines.size()); ++i)
        if (Holds(lines[std::size_t(i)], rx, text))
            return i;
    return -1;
}

} // namespace

TEST(SerialPlayWrites, WhileStoppedAWriteGoesOutAtOnceAndHearsTheReplyValue) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_TRUE(SetReplyTimeout(unit, ReplyBoundMs));
    ASSERT_TRUE(rig.Connect());
    TWriteResult done;
    EXPECT_EQ(Write(unit, 5, 42.5, done), 1);
    EXPECT_EQ(done.CallCount(), 1) << "sent and answered on the caller's thread before the call returned";
    EXPECT_EQ(done.LastStatus(), 1);
    EXPECT_EQ(done.LastValue().toString(), "OK") << "GetRxData's value";
    // Counting instead of searching also catches a frame sent twice. The value stands in the frame
    // as plain text after the register, 42.5 for D005.
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Holds(l, true, "$01WRD005=42.5"); }), 1);

    TWriteResult list;
    // The first write finished before it returned, so nothing is waiting when this one is made.
    EXPECT_EQ(Write(unit, 4, 1, list), 1);
    EXPECT_EQ(list.LastStatus(), 1);
    TWriteResult readOnly;
    // A refusal shows in the return value alone: after a 0 the closure is not called, so a caller
    // must not wait for a completion.
    EXPECT_EQ(Write(unit, 0, 1, readOnly), 0) << "the script refuses a tag it cannot write";
    EXPECT_EQ(readOnly.CallCount(), 0);
}

TEST(SerialPlayWrites, ATimedOutWriteHearsStatusZero) {
    // With the station silent, the write can end only by its time-out, which is set to 200 ms
    // below to keep the test short.
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--silent", "1"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_TRUE(SetReplyTimeout(unit, 200));
    ASSERT_TRUE(rig.Connect());
    TWriteResult done;
    // Still 1 although no reply comes: the write was taken, and its failure is told by the status
    // of the completion.
    EXPECT_EQ(Write(unit, 5, 7, done), 1);
    EXPECT_EQ(done.CallCount(), 1);
    EXPECT_EQ(done.LastStatus(), 0);
    // toInt() gives 0 for a zero and for an empty QVariant alike, so this holds for either.
    EXPECT_EQ(done.LastValue().toInt(), 0);
}

TEST(SerialPlayWrites, WhileRunningAWriteWaitsForTheNextCycleAndASecondOneIsDropped) {
    // Station 1 answers 0.8 s late: the first tag's read holds the line while the writes are made.
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--late", "1:800"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {1}, 100); // the next cycle 100 ms after a pass
    // Must exceed the 800 ms delay, or the late reply would count as a time-out.
    ASSERT_TRUE(SetReplyTimeout(unit, 5000));
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    // Once the peer has the read request, the line stays busy for about 800 ms; the three writes
    // below have to be made in that time to be queued behind the read.
    ASSERT_TRUE(
        rig.PeerDevice().WaitLines([](const TPeerLine& l) { return Holds(l, true, "$01RDD002"); }, 1));

    TWriteResult first, second, other;
    EXPECT_EQ(Write(unit, 5, 10, first), 1);
    EXPECT_EQ(Write(unit, 5, 20, second), 1) << "taken, and dropped: the first one for that tag still waits";
    EXPECT_EQ(Write(unit, 4, 1, other), 1);
    EXPECT_EQ(first.CallCount(), 0) << "queued, not sent";
    // The writes of tag 5 with 10 and of tag 4 count; the 20 for tag 5 was not added, since one
    // write per tag may wait.
    EXPECT_EQ(rig.Comm().QueuedWrites(), 2);

    // Both completions are awaited together, without assuming which comes first. The dropped write
    // is left out, as waiting for it would run into the 20 s limit.
    ASSERT_TRUE(WaitFor([&] { return first.CallCount() == 1 && other.CallCount() == 1; }, 20000));
    EXPECT_EQ(first.LastStatus(), 1);
    EXPECT_EQ(first.LastValue().toString(), "OK");
    // Stopping first means that the zero count of the dropped write and the peer's log are read
    // after the run has ended.
    rig.Stop();
    EXPECT_EQ(second.CallCount(), 0);
    const std::vector<TPeerLine> lines = rig.PeerDevice().Lines();
    // Each search below starts at the previous hit, which turns the four positions into a check of
    // the order: read, its reply, the write of tag 5, then the write of tag 4.
    const int read = Find(lines, true, "$01RDD002");
    const int reply = Find(lines, false, "!01RDD002=", read);
    const int written = Find(lines, true, "$01WRD005=10", reply);
    EXPECT_GT(written, reply) << "the write left after the read that held the line";
    EXPECT_GE(Find(lines, true, "$01WRD004=1", written), 0) << "a write of another tag is kept";
    EXPECT_EQ(Find(lines, true, "$01WRD005=20"), -1);
}

TEST(SerialPlayWrites, ARawFrameStartsWithWriteStartMinusOneAndHearsTheReply) {
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_TRUE(rig.Connect());
    // Discards the trace text gathered so far, so a start line found later belongs to the raw
    // frame.
    listener.Drain();
    // The caller supplies the whole frame, checksum and carriage return included. The checksum is
    // the low byte of the sum of the characters between $ and *: 01RDD002 adds up to 461, less 256
    // is 205, hex CD.
    const std::string frame = "$01RDD002*CD\r";
    TWriteResult done;
    const TScriptRawWriteEvent raw = *unit.RawWriteClosure(); // the asker copies both words
    EXPECT_EQ(
        raw(reinterpret_cast<const uint8_t*>(frame.data()), int(frame.size()), 40, 5000, done.Closure()), 1);
    EXPECT_EQ(done.CallCount(), 1);
    EXPECT_EQ(done.LastStatus(), 1);
    // The frame reads D002, so the closure hears the register's value and not the OK that a write
    // gets.
    EXPECT_EQ(done.LastValue().toString(), "-12.5");
    bool sawStart = false;
    for (const std::string& line : listener.Drain())
        sawStart = sawStart || line.find("write start -1") != std::string::npos;
    EXPECT_TRUE(sawStart) << "the script saw OnCommWriteStart(-1)";
}

TEST(SerialPlayWrites, AUnitPropertySendsItsListEntrysValueUnlessTheWriteCheckRefuses) {
    TSerialPlayRig rig;
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_TRUE(rig.Connect());
    TPropList page;
    unit.BuildPropList(page);
    // The fixed positions 6 and 7 used below rely on this page layout, so the test stops here if
    // it differs.
    ASSERT_EQ(page.count, 8);
    TPropValue* filter = page[6];
    ASSERT_STREQ(filter->Name, "Filter");

    // Stands in for the host's write check: it records the index and phase of each question and
    // gives the answer set beforehand, 1 to allow and 0 to refuse.
    struct TCheck {
        int Answer = 1;
        std::vector<std::pair<int, int>> Calls;
        int Ask(int index, int phase) {
            Calls.emplace_back(index, phase);
            return Answer;
        }
    } check;
    unit.SetWriteCheck(MakeClosure<TScriptWriteCheckEvent, &TCheck::Ask>(&check));

    filter->ItemIndex = 2; // "Medium", whose value is 5
    // The frame carries the value of the picked entry, not its position: entry 2 goes out as SF=5.
    // The check hears index 1, which is not the page position 6 either.
    EXPECT_EQ(unit.OnPropertyChange(filter, 6, pcChoicePicked), crSuccess);
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Holds(l, true, "$01SF=5*"); }), 1);
    EXPECT_EQ(check.Calls, (std::vector<std::pair<int, int>>{{1, 0}, {-1, 2}})) << "asked, then told it went";

    check.Answer = 0;
    check.Calls.clear();
    filter->ItemIndex = 3;
    EXPECT_EQ(unit.OnPropertyChange(filter, 6, pcChoicePicked), crInputError);
    EXPECT_EQ(rig.PeerDevice().Count([](const TPeerLine& l) { return Holds(l, true, "$01SF=9*"); }), 0);
    // After a refusal there is no second call with phase 2, because nothing was sent.
    EXPECT_EQ(check.Calls, (std::vector<std::pair<int, int>>{{1, 0}}));

    // Changes of the kinds the page ignores reach neither the check nor the script.
    check.Calls.clear();
    // The check still answers 0 here, so a change that reached it would come back as crInputError.
    // Success for an ignored change does not mean that something was sent.
    EXPECT_EQ(unit.OnPropertyChange(filter, 6, pcValueButton), crSuccess);
    EXPECT_EQ(unit.OnPropertyChange(page[7], 7, pcDoubleClick), crSuccess);
    EXPECT_TRUE(check.Calls.empty());
}
