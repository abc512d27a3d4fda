// One runner reached from several threads at once: a parameter sequence whose answers arrive on
// a write thread, and acquisition threads running grouped reads and one-shot decoding.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <optional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ScriptHostSupport.h"

using ::testing::ElementsAre;

namespace {

// Bounds every wait in these tests, so a callback that never comes shows up as a failure and not
// as a hanging run.
constexpr auto Deadline = std::chrono::seconds(20);

// A first-in, first-out queue between threads. FLock guards the items, and Pop blocks until one
// arrives or the deadline passes, in which case it returns an empty optional.
template <typename T> class TQueue {
public:
    void Push(T value) {
        std::lock_guard<std::mutex> hold(FLock);
        FItems.push_back(std::move(value));
        FChanged.notify_all();
    }
    std::optional<T> Pop() {
        std::unique_lock<std::mutex> hold(FLock);
        // The condition is checked before waiting and after each wake-up, so an item pushed
        // earlier is not missed and a spurious wake-up is not taken for an item.
        if (!FChanged.wait_for(hold, Deadline, [&] { return !FItems.empty(); }))
            return std::nullopt;
        T value = std::move(FItems.front());
        FItems.pop_front();
        return value;
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::deque<T> FItems;
};

// What the write thread receives: the step to answer, or an order to stop, in which case Step is
// ignored.
struct TRequest {
    int Step = 0;
    bool Stop = false;
};

// Carries a finished step back to the main side. Status holds the runner's own status value, and
// for a step that succeeded Step is the next one to request.
struct TOutcome {
    int Step = 0;
    int Status = -1; // -1: failed
};

// The device plug-in's side of a read-items sequence: requests go to a write thread, which
// hands the answers to the runner; outcomes come back to the "main" thread through a queue.
class TItemsPlugin {
public:
    // The closures are bound to this object before the thread starts, so the object must stay at
    // its address and outlive every sequence it runs.
    explicit TItemsPlugin(QVLua_Runner& runner) : FRunner(runner) {
        runner.OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::Of<&TItemsPlugin::OnNext>(this);
        runner.OnItemsOk = QVLua_Runner::TOnItemsOk::Of<&TItemsPlugin::OnOk>(this);
        runner.OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TItemsPlugin::OnFail>(this);
        runner.OnReadItemsProp = QVLua_Runner::TOnReadItemsProp::Of<&TItemsPlugin::OnProp>(this);
        FWriteThread = std::thread([this] { WriteThread(); });
    }
    ~TItemsPlugin() {
        // The stop request wakes the thread if it is waiting for work, and the join ensures it has
        // left the queues before they are destroyed.
        FRequests.Push({0, true});
        FWriteThread.join();
    }
    // One whole sequence; returns the items decoded, in order.
    std::vector<std::string> RunSequence() {
        // The record belongs to one sequence. The write thread is idle at this point, as nothing
        // has been requested yet.
        FItems.clear();
        EXPECT_EQ(FRunner.SetOpen_ReadItems(true, true, Fixture("read_items.lua").c_str(), "MODEL", 2), 3);
        int step = 0;
        for (;;) {
            // The request travels through OnNext to the write thread, which calls ReadItems_Ok.
            // That call triggers OnProp for each item and then OnOk, whose outcome is awaited on
            // the next line.
            FRunner.ReadItems_Next(step, false);
            const std::optional<TOutcome> outcome = FOutcomes.Pop();
            // An empty outcome means the deadline passed and a negative status that OnFail ran.
            // Either way the sequence stops and returns the items gathered so far.
            if (!outcome || outcome->Status < 0) {
                ADD_FAILURE() << "step " << step << (outcome ? " failed" : " timed out");
                break;
            }
            if (outcome->Status == QVLua_Runner::risEnd)
                break;
            // The script chooses the order of the steps, so the next one is taken from the outcome
            // and not counted up here.
            step = outcome->Step;
        }
        return FItems;
    }

private:
    // Only the step matters, because the write thread picks its answer by step. The rest of the
    // request is ignored.
    void OnNext(int step, int, int, int) { FRequests.Push({step, false}); }
    void OnOk(int step, QVLua_Runner::TReadItemsStatus status) { FOutcomes.Push({step, status}); }
    void OnFail() { FOutcomes.Push({0, -1}); }
    void OnProp(int size, unsigned char* data, bool, int* index) {
        // Two bytes 12 34 for index 10 become "10:1234".
        FItems.push_back(std::to_string(*index) + ":" + Hex(data, size));
    }
    void WriteThread() {
        for (;;) {
            const std::optional<TRequest> request = FRequests.Pop();
            if (!request || request->Stop)
                return;
            // Step 0 gets the two register values. Later steps get 01 00, where bit 0 is set and
            // bit 13 is not, which decodes to "20:01" and "21:00".
            std::vector<unsigned char> answer = request->Step == 0
                                                    ? std::vector<unsigned char>{0x12, 0x34, 0x56, 0x78}
                                                    : std::vector<unsigned char>{0x01, 0x00};
            // Runs on this thread and not on the one that made the request, so the runner must let
            // a sequence continue across threads.
            FRunner.ReadItems_Ok(static_cast<int>(answer.size()), answer.data(), 0);
        }
    }

    QVLua_Runner& FRunner;
    TQueue<TRequest> FRequests;
    // Besides carrying outcomes, the queue's lock orders access to FItems: items are written
    // before the push and read after the matching pop.
    TQueue<TOutcome> FOutcomes;
    std::vector<std::string> FItems; // written by the write thread while the main side waits
    std::thread FWriteThread;
};

// One acquisition thread: grouped read steps and one-shot decoding with answers of its own.
void Acquire(QVLua_Runner& runner, int thread, int steps) {
    const std::string script = Fixture("io.lua");
    TTList<int> list, params;
    // One entry in the list makes the script ask for one item, hence the single value expected
    // below.
    list.Add(thread);
    TIODataInfoLua info;
    int index = 0;
    for (int i = 0; i < steps; ++i) {
        ASSERT_TRUE(runner.ReadIOs_Next(true, script.c_str(), index, true, &info, &list, true, &params));
        EXPECT_EQ(index, i + 1);
        EXPECT_EQ(info.Addr, 1000 + i);
        // The bytes identify the thread and the step, so an answer decoded with another thread's
        // data would give a wrong value. Steps stay below 150 and fit in a byte.
        const unsigned char high = static_cast<unsigned char>(thread), low = static_cast<unsigned char>(i);
        unsigned char answer[] = {high, low};
        TTList<TDAQDataLua> values;
        ASSERT_TRUE(runner.ReadIOs_RxBuff(2, answer, &values));
        ASSERT_EQ(values.count, 1);
        // The pair is swapped before it is read: thread 2 at step 5 sends 02 05 and gets 5 * 256 +
        // 2 = 1282.
        EXPECT_DOUBLE_EQ(values[0].value, low * 256 + high);
        runner.ReadIOs_Ok(2, answer, 0);

        TTList<TDAQDataLua> decoded;
        runner.GetIOData(true, script.c_str(), "t", 2, answer, &decoded);
        ASSERT_EQ(decoded.count, 2);
        // The buffer was swapped in place above, so its first byte is now the step: at step 5 the
        // value is 5.5.
        EXPECT_DOUBLE_EQ(decoded[0].value, low + 0.5);
        // Probes the script now and then while other calls are running. All threads probe the same
        // file, so the shared flag must come out true whichever of them wrote it last.
        if (i % 16 == 0) {
            runner.GetSupport_Function(true, script.c_str());
            EXPECT_TRUE(runner.Support_IOsAll);
        }
    }
}

} // namespace

// Three acquisition threads run 150 steps each while 40 parameter sequences pass through the same
// runner. Each sequence must deliver exactly its four items in order, whatever the other threads
// do in between.
TEST(LuaThreads, ParameterSequencesAndAcquisitionShareOneRunner) {
    TRunnerPtr runner = NewRunner();
    std::vector<std::thread> acquisition;
    for (int t = 1; t <= 3; ++t)
        acquisition.emplace_back([&runner, t] { Acquire(*runner, t, 150); });
    {
        // The inner scope ends the plug-in and its write thread before the acquisition threads are
        // joined. The runner is declared first and outlives them all.
        TItemsPlugin plugin(*runner);
        for (int sequence = 0; sequence < 40; ++sequence)
            ASSERT_THAT(plugin.RunSequence(), ElementsAre("10:1234", "11:5678", "20:01", "21:00"));
    }
    for (std::thread& thread : acquisition)
        thread.join();
}

// Thread B opens its grouped read between thread A's request and A's answer; A's answer is
// still decoded in A's own state, with what A's ReadIOs_Start left in it.
TEST(LuaThreads, EachThreadKeepsItsOwnGroupedReadState) {
    // Owner is a global of the script, set when a state is opened and read while decoding. If both
    // threads shared a state, thread A would get 22 instead of its 11.
    const char* script = "function ReadIOs_Start(runner, list) Owner = list[1] return 0 end\n"
                         "function ReadIOs_Next() return {} end\n"
                         "function ReadIOs_RxBuff(runner, bytes)\n"
                         "  return { { _IONum = 2, _IOData = { { io_idx = 0, value = Owner } } } }\n"
                         "end\n";
    TRunnerPtr runner = NewRunner();
    std::mutex lock;
    std::condition_variable changed;
    int phase = 0;
    // Waits for at least the wanted phase, so a thread that arrives late still passes.
    auto waitFor = [&](int wanted) {
        std::unique_lock<std::mutex> hold(lock);
        EXPECT_TRUE(changed.wait_for(hold, Deadline, [&] { return phase >= wanted; }));
    };
    auto advance = [&](int to) {
        std::lock_guard<std::mutex> hold(lock);
        phase = to;
        changed.notify_all();
    };
    // Sends a request at phase "before" and its answer at phase "after", advancing by one each
    // time. With the arguments below the order is A's request, B's request, A's answer, B's
    // answer, and the phase runs from 0 to 4.
    auto step = [&](int owner, int before, int after) {
        TTList<int> list;
        list.Add(owner);
        TIODataInfoLua info;
        int index = 0;
        waitFor(before);
        EXPECT_TRUE(runner->ReadIOs_Next(false, script, index, false, &info, &list, false, nullptr));
        advance(before + 1);
        waitFor(after);
        unsigned char answer[] = {0, 0};
        TTList<TDAQDataLua> values;
        EXPECT_TRUE(runner->ReadIOs_RxBuff(2, answer, &values));
        ASSERT_EQ(values.count, 1);
        EXPECT_DOUBLE_EQ(values[0].value, owner);
        runner->ReadIOs_Ok(2, answer, 0);
        advance(after + 1);
    };
    TTraceViewer::Get().Take();
    std::thread a([&] { step(11, 0, 2); }); // request at phase 0, answer at phase 2
    std::thread b([&] { step(22, 1, 3); }); // request at phase 1, answer at phase 3
    a.join();
    b.join();
    // This line is written when decoding finds no open state and has to reopen one. Its absence
    // shows that both answers met the state opened by their own request.
    EXPECT_FALSE(AnyContains(TTraceViewer::Get().Take(), "read_ios_rxbuff 1"));
}
