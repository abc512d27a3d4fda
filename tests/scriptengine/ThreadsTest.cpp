// Calls from several threads: a read call waits inside a host routine for its reply while the
// port's reader thread feeds the reply's bytes to the same engine.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ScriptFixture.h"

namespace {

using namespace std::chrono_literals;

// The read sends a frame and decodes the reply that OnRxData collects; the same program in the
// four dialects.
const char* const readScripts[] = {
    R"(
var rx: string;
function CommDAQIORead(aUnit, index, count: Integer; name: string): Integer;
var frame: array[0..2] of Byte;
begin
  rx := '';
  frame[0] := aUnit; frame[1] := index; frame[2] := count;
  if SetCommWrite(aUnit, index, frame, 3, 40, 1000, -1, 0) then
    Result := Length(rx) * 1000 + StrToInt(rx)
  else
    Result := -1;
end;
function OnRxData(aUnit, b: Integer): Integer;
begin
  rx := rx + Chr(b);
  if Length(rx) = 3 then Result := 0 else Result := -1;
end;
begin end.)",
    R"(
string rx;
int CommDAQIORead(int aUnit, int index, int count, string name) {
  rx = "";
  byte frame[3] = {aUnit, index, count};
  if (SetCommWrite(aUnit, index, frame, 3, 40, 1000, -1, 0)) return Length(rx) * 1000 + StrToInt(rx);
  return -1;
}
int OnRxData(int aUnit, int b) {
  rx += Chr(b);
  return Length(rx) == 3 ? 0 : -1;
})",
    R"(
Dim rx As String
Function CommDAQIORead(aUnit As Integer, index As Integer, count As Integer, name As String) As Integer
  Dim frame(2) As Byte
  rx = ""
  frame(0) = aUnit : frame(1) = index : frame(2) = count
  If SetCommWrite(aUnit, index, frame, 3, 40, 1000, -1, 0) Then
    Return Length(rx) * 1000 + StrToInt(rx)
  End If
  Return -1
End Function
Function OnRxData(aUnit As Integer, b As Integer) As Integer
  rx = rx & Chr(b)
  If Length(rx) = 3 Then Return 0
  Return -1
End Function
)",
    R"(
var rx = "";
function CommDAQIORead(aUnit, index, count, name) {
  rx = "";
  if (SetCommWrite(aUnit, index, [aUnit, index, count], 3, 40, 1000, -1, 0)) return Length(rx) * 1000 + StrToInt(rx);
  return -1;
}
function OnRxData(aUnit, b) {
  rx += Chr(b);
  return Length(rx) == 3 ? 0 : -1;
})",
};

// The host side: its lock keeps two calls from running script code at once and is released
// while SetCommWrite waits for the reply, as the plug-in's transmit queue does.
class TPortHost {
public:
    // The enumeration comes first because the routine text uses it as a type and takes its
    // default, cwAddTx, from it. The handler captures this, so the host must stay in place while
    // the engine can call it.
    explicit TPortHost(QVScriptEngine& engine) {
        engine.RegisterEnum("TCommWriteMode", "cwAddTx, csDirectTx");
        engine.RegisterRoutine(
            "function  SetCommWrite(aTxUnit, io_index : Integer; txBuffer: array; size, frametime, "
            "timeout, interval, aWriteResult : Integer; aTxMode : TCommWriteMode = cwAddTx) : boolean",
            [this](const std::string&, const std::vector<QVScriptValue>& args) { return Transmit(args); });
    }

    // Held around each script call the two threads make. It is taken before m when both are
    // needed.
    std::mutex HostLock;
    // Points to a local lock of the sending thread, so it is valid only during that thread's call.
    // Transmit runs on the same thread and may therefore unlock and relock it.
    std::unique_lock<std::mutex>* SenderHold = nullptr; // the sending call's hold on HostLock
    std::vector<int64_t> Frame;

    // Port reader: waits for the frame, then hands the reply to OnRxData byte by byte.
    void Reply(QVScriptEngine& engine, const std::string& bytes) {
        {
            std::unique_lock<std::mutex> lock(m);
            // The time limit turns a lost frame into a failure instead of a hang. A failed ASSERT
            // leaves only this function, so the thread still ends and can be joined.
            ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return sent; })) << "no frame was sent";
        }
        for (char c : bytes) {
            // Taken anew for each byte, so the script is never entered while the sender is running
            // it.
            std::lock_guard<std::mutex> script(HostLock);
            const QVScriptResult r = engine.Call("OnRxData", {QVScriptValue(1), QVScriptValue(int(c))});
            ASSERT_TRUE(r.Ok) << r.Error.Message;
            // OnRxData returns -1 until the reply is complete: for "123" the first two bytes give
            // -1 and the third gives 0.
            if (r.Value.Int() >= 0) {
                // Setting the flag under m keeps the sender from missing the wake-up between
                // testing the flag and going to sleep.
                std::lock_guard<std::mutex> lock(m);
                replied = true;
                cv.notify_all();
            }
        }
    }

private:
    std::mutex m;
    std::condition_variable cv;
    bool sent = false, replied = false;

    // Runs inside the script's call on the sending thread, with HostLock held on entry and again
    // on return.
    QVScriptValue Transmit(const std::vector<QVScriptValue>& args) {
        for (const auto& item : args[2].Array()->Items)
            Frame.push_back(item.Int());
        // Must come before sent is announced and the wait begins. With HostLock still held, the
        // reader could not call OnRxData and the wait would run into its time limit.
        SenderHold->unlock(); // waiting for the reply: other calls may run the script
        bool ok;
        {
            std::unique_lock<std::mutex> lock(m);
            sent = true;
            cv.notify_all();
            // Without a reply in time this is false, and the script's read then returns -1.
            ok = cv.wait_for(lock, 10s, [&] { return replied; });
        }
        // The script goes on after the return, so its lock is needed again. m is already released
        // here: the reader takes m while holding HostLock, and the opposite order could deadlock.
        SenderHold->lock();
        return QVScriptValue(ok);
    }
};

class ReplyWhileWaiting : public ::testing::TestWithParam<size_t> {};

TEST_P(ReplyWhileWaiting, TheReaderThreadRunsTheScriptWhileTheReadWaitsInSetCommWrite) {
    QVScriptEngine engine;
    TPortHost host(engine);
    ASSERT_TRUE(Start(engine, allDialects[GetParam()], readScripts[GetParam()]));

    QVScriptResult read;
    // read, and Frame in the host, are written on this thread and looked at only after the join.
    std::thread comm([&] {
        std::unique_lock<std::mutex> hold(host.HostLock);
        host.SenderHold = &hold;
        read = engine.Call("CommDAQIORead",
                           {QVScriptValue(1), QVScriptValue(2), QVScriptValue(3), QVScriptValue("u")});
    });
    // Either thread may start first, since Reply waits for the frame before it touches the engine.
    std::thread reader([&] { host.Reply(engine, "123"); });
    comm.join();
    reader.join();

    ASSERT_TRUE(read.Ok) << read.Error.Message;
    // Length 3 * 1000 + 123: the thousands show that all three bytes were in rx when the waiting
    // read resumed.
    EXPECT_EQ(read.Value.Int(), 3123);
    EXPECT_EQ(host.Frame, (std::vector<int64_t>{1, 2, 3}));
}

INSTANTIATE_TEST_SUITE_P(Dialects, ReplyWhileWaiting, ::testing::Range(size_t(0), size_t(4)));

// A script with state kept between calls, texts and arrays copied on write.
const char* const statefulScript = R"(
var total: Int64; history: array of Integer; log: string;
function Step(x: Integer): Integer;
var copy: array of Integer;
begin
  total := (total * 31 + x) mod 1000003;
  SetLength(history, Length(history) + 1);
  history[High(history)] := total;
  copy := history;
  copy[0] := -1;
  log := log + IntToHex(total mod 256, 2);
  Result := total + history[0] + Length(log);
end;
begin total := 7; end.)";

// Makes the same 90 calls on a fresh engine, handed round among the given number of threads, and
// returns the results in call order. For the first call, total is 7 * 31 + 0 = 217, history[0] is
// 217 and log has 2 characters, giving 436. If changing copy also changed history, it would be
// 218.
std::vector<int64_t> RunSteps(int threads) {
    QVScriptEngine engine;
    EXPECT_TRUE(Start(engine, "PascalScript", statefulScript));
    constexpr int calls = 90;
    std::vector<int64_t> results(calls);
    std::mutex m;
    std::condition_variable cv;
    int next = 0;
    auto worker = [&](int id) {
        for (;;) {
            std::unique_lock<std::mutex> lock(m);
            // With three threads, id 1 takes calls 1, 4, 7 and so on. The test for next >= calls
            // lets the threads whose turn does not come again leave at once.
            if (!cv.wait_for(lock, 10s, [&] { return next >= calls || next % threads == id; }))
                return;
            if (next >= calls)
                return;
            // m stays locked during the call, so calls never overlap and each thread sees the
            // state the previous one left.
            results[size_t(next)] = engine.Call("Step", {QVScriptValue(next)}).Value.Int();
            ++next;
            // All are woken because notify_one could pick a thread whose turn it is not.
            cv.notify_all();
        }
    };
    std::vector<std::thread> pool;
    for (int id = 0; id < threads; ++id)
        pool.emplace_back(worker, id);
    for (auto& t : pool)
        t.join();
    // A worker that timed out returns quietly; the shortfall shows here.
    EXPECT_EQ(next, calls);
    return results;
}

TEST(Threads, CallsInTurnFromThreeThreadsGiveTheResultsOfOneThread) {
    const std::vector<int64_t> one = RunSteps(1);
    EXPECT_EQ(RunSteps(3), one);
    // Guards against a comparison of constant results, which would match whatever the threads did.
    EXPECT_NE(one.front(), one.back());
}

} // namespace
