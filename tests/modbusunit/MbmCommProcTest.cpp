// The request engine: function coding, queued requests with their retries, direct requests, the
// port lock; against a scripted master for failures and a libmodbus slave for real exchanges.
#include "ClsMbmCommProc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "UnitRig.h"
#include "../QVpollDeck/Mbm/MbmError.h"

namespace {

struct TBlockCase {
    int Type, Length, Function, DataCount, Quantity;
};

TEST(CommProcCoding, BlockWrites) {
    const TBlockCase cases[] = {
        {2, 2, 6, 2, 1},   {2, 8, 16, 8, 4},    {4, 2, 134, 2, 1},  {4, 6, 144, 6, 3},
        {1, 1, 5, 2, 1},   {1, 9, 15, 2, 9},    {1, 16, 15, 2, 16}, {3, 1, 143, 1, 1},
        {3, 2, 133, 2, 2}, {3, 17, 143, 3, 17}, {7, 10, 7, 2, 10},
    };
    for (const TBlockCase& c : cases) {
        const auto got = TMbmCommProc::BlockCoding(c.Type, c.Length);
        EXPECT_EQ(got.Function, c.Function) << c.Type << "/" << c.Length;
        EXPECT_EQ(got.DataCount, c.DataCount) << c.Type << "/" << c.Length;
        EXPECT_EQ(got.Quantity, c.Quantity) << c.Type << "/" << c.Length;
    }
    EXPECT_EQ(TMbmCommProc::SingleWriteValue(1, 1), 0xFF00);
    EXPECT_EQ(TMbmCommProc::SingleWriteValue(1, 0), 0);
    EXPECT_EQ(TMbmCommProc::SingleWriteValue(1, 7), 7);
    EXPECT_EQ(TMbmCommProc::SingleWriteValue(2, 1), 1);
    EXPECT_EQ(TMbmCommProc::SingleWriteFunction(3), -1);
    EXPECT_EQ(TMbmCommProc::ReadFunction(5), -1);
}

// What the closures of one test heard, in order.
struct TEar {
    std::vector<std::string> Calls;
    std::vector<uint8_t> LastData;
    std::vector<int32_t> Sequences;
    void OnResult(int32_t length, const uint8_t* data, int32_t seq) {
        Calls.push_back("result " + std::to_string(length));
        LastData.assign(data, data + length);
        Sequences.push_back(seq);
    }
    void OnFail(int32_t length, const uint8_t* data, int32_t) {
        Calls.push_back("fail " + std::to_string(length) + (data ? " code " + std::to_string(*data) : ""));
    }
    void OnNext(int32_t) { Calls.push_back("next"); }
    TCommResultEvent Result() { return MakeClosure<TCommResultEvent, &TEar::OnResult>(this); }
    TCommResultEvent Fail() { return MakeClosure<TCommResultEvent, &TEar::OnFail>(this); }
    TCommNextEvent Next() { return MakeClosure<TCommNextEvent, &TEar::OnNext>(this); }
};

class CommProc : public testing::Test {
protected:
    void SetUp() override {
        WaitFor([] { return true; });
        comm.SetParent(&master);
        ASSERT_EQ(comm.Connect(), 1);
    }
    TFakeMaster master;
    TMbmCommProc comm;
    TEar ear;
};

TEST_F(CommProc, QueuedReadDeliversOnMainThreadThenNext) {
    master.Reply = [](const TMbmRequest&) { return TReply{TReply::Answer, {0x12, 0x34}, 0}; };
    comm.OnResult = ear.Result();
    comm.OnFail = ear.Fail();
    ASSERT_TRUE(comm.SendData(7, 3, 100, 1, ear.Next()));
    ASSERT_TRUE(WaitFor([&] { return ear.Calls.size() == 2; }));
    EXPECT_EQ(ear.Calls, (std::vector<std::string>{"result 2", "next"}));
    EXPECT_EQ(ear.LastData, (std::vector<uint8_t>{0x12, 0x34}));
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].Slave, 7);
    EXPECT_EQ(seen[0].Function, 3);
    EXPECT_EQ(seen[0].Address, 100);
    EXPECT_EQ(seen[0].Quantity, 1);
    EXPECT_TRUE(WaitFor([&] { return comm.LockCount() == 0; })); // the worker let the port go
}

// A master failure and a request that is never answered both go through the retries: three
// attempts, then the fail closure with -1 and the next step.
TEST_F(CommProc, FailedAndUnansweredRequestsAreRetriedThenGivenUp) {
    for (TReply::TKind kind : {TReply::Error, TReply::Silent}) {
        TFakeMaster m;
        TMbmCommProc c;
        c.SetParent(&m);
        c.Connect();
        TEar e;
        m.Reply = [kind](const TMbmRequest&) { return TReply{kind, {}, meTimeOut}; };
        c.OnResult = e.Result();
        c.OnFail = e.Fail();
        ASSERT_TRUE(c.SendData2(1, 2, 10, 5, e.Next(), true));
        ASSERT_TRUE(WaitFor([&] { return e.Calls.size() == 2; }, 8000)) << kind;
        EXPECT_EQ(e.Calls, (std::vector<std::string>{"fail -1", "next"}));
        EXPECT_EQ(m.SeenCount(), 3u);
        EXPECT_EQ(m.Seen()[0].Data, (std::vector<uint8_t>{0, 5}));
    }
}

// The answer of a request that was given up never reaches the next request.
TEST_F(CommProc, LateAnswerIsDropped) {
    std::atomic<int> calls{0};
    master.Reply = [&](const TMbmRequest& r) {
        if (calls++ == 0)
            return TReply{TReply::Silent, {}, 0};
        return TReply{TReply::Answer, {uint8_t(r.RegAddr), 0}, 0};
    };
    comm.OnResult = ear.Result();
    comm.OnFail = ear.Fail();
    ASSERT_TRUE(comm.SendData(1, 3, 1, 1, {}));
    // The first attempt waits in vain and is sent again; the second answer is delivered.
    ASSERT_TRUE(WaitFor([&] { return !ear.Calls.empty(); }, 5000));
    // An answer that comes when no request waits reaches nobody.
    master.Notify(2, std::vector<uint8_t>{0xEE, 0xEE}.data());
    WaitFor([] { return false; }, 50);
    ASSERT_EQ(ear.Calls, (std::vector<std::string>{"result 2"}));
    EXPECT_EQ(master.SeenCount(), 2u);
    EXPECT_EQ(ear.LastData, (std::vector<uint8_t>{1, 0}));
}

TEST_F(CommProc, DirectRequests) {
    // An exception answer is reported at once on the sending thread, with the master's code.
    master.Reply = [](const TMbmRequest& r) {
        if (r.RegAddr == 9)
            return TReply{TReply::Error, {}, meIllegalDataAddress};
        return TReply{TReply::Answer, {0, 42}, 0};
    };
    comm.OnDirectResult = ear.Result();
    comm.OnDirectFail = ear.Fail();
    std::thread worker([&] {
        comm.SetLock();
        comm.SendRead(1, 3, 9, 1, true);
        comm.SendRead(1, 4, 8, 1, true);
        comm.SendData3(1, 1, 4, 1, true);
        comm.SendData4(1, 2, 20, 4, std::vector<uint8_t>{1, 2, 3, 4}.data(), true);
        comm.SetUnLock();
    });
    worker.join();
    EXPECT_EQ(ear.Calls.front(), "fail 1 code 2");
    ASSERT_TRUE(WaitFor([&] { return ear.Calls.size() == 4; }));
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].Function, 5);
    EXPECT_EQ(seen[2].Data, (std::vector<uint8_t>{0xFF, 0x00}));
    EXPECT_EQ(seen[3].Function, 16);
    EXPECT_EQ(seen[3].Quantity, 2);
    EXPECT_EQ(seen[3].Data, (std::vector<uint8_t>{1, 2, 3, 4}));
    // A direct request the master never answers fails with the time-out code.
    master.Reply = [](const TMbmRequest&) { return TReply{TReply::Silent, {}, 0}; };
    ear.Calls.clear();
    std::thread silent([&] {
        comm.SetLock();
        comm.SendRead(1, 3, 1, 1, true);
        comm.SetUnLock();
    });
    silent.join();
    EXPECT_EQ(ear.Calls, (std::vector<std::string>{"fail 1 code 20"}));
}

// Answers that wait on the main thread for a receiver that went reach nobody; the answers of
// another receiver, made in between, still arrive.
TEST_F(CommProc, AnswersWaitingForAReceiverThatWentReachNobody) {
    master.Reply = [](const TMbmRequest& r) { return TReply{TReply::Answer, {0, uint8_t(r.RegAddr)}, 0}; };
    TEar gone, stays;
    std::thread worker([&] {
        comm.SetLock();
        for (int i = 0; i < 3; ++i)
            for (TEar* e : {&gone, &stays}) {
                comm.OnDirectResult = e->Result();
                comm.OnDirectFail = e->Fail();
                EXPECT_TRUE(comm.SendRead(1, 3, e == &gone ? 1 : 2, 1, true));
            }
        comm.SetUnLock();
    });
    worker.join();
    ASSERT_TRUE(gone.Calls.empty() && stays.Calls.empty()) << "the answers wait on the main thread";
    comm.ForgetReceiver(&gone);
    ASSERT_TRUE(WaitFor([&] { return stays.Calls.size() == 3; }));
    EXPECT_EQ(stays.LastData, (std::vector<uint8_t>{0, 2}));
    EXPECT_TRUE(gone.Calls.empty()) << "posted before the other receiver's last answer, if at all";
    EXPECT_EQ(master.SeenCount(), 6u);
}

// A read that takes its answer itself gets it on its own thread before SendRead returns; the
// main thread takes no part.
TEST_F(CommProc, DirectReadAnsweredOnTheRequestingThread) {
    master.Reply = [](const TMbmRequest&) { return TReply{TReply::Answer, {0, 42}, 0}; };
    std::thread::id answeredOn;
    struct TThreadEar {
        std::thread::id* On;
        std::vector<uint8_t> Data;
        void OnResult(int32_t length, const uint8_t* data, int32_t) {
            *On = std::this_thread::get_id();
            Data.assign(data, data + length);
        }
    } ear{&answeredOn, {}};
    comm.OnDirectResult = MakeClosure<TCommResultEvent, &TThreadEar::OnResult>(&ear);
    std::thread::id worker;
    std::thread request([&] {
        worker = std::this_thread::get_id();
        comm.SetLock();
        EXPECT_TRUE(comm.SendRead(1, 3, 7, 1, true, true));
        EXPECT_EQ(answeredOn, worker) << "taken before SendRead returned";
        comm.SetUnLock();
    });
    request.join();
    EXPECT_EQ(ear.Data, (std::vector<uint8_t>{0, 42}));
}

TEST_F(CommProc, NotConnectedRefusesEverything) {
    comm.Disconnect();
    EXPECT_FALSE(comm.SendData(1, 3, 0, 1, {}));
    EXPECT_FALSE(comm.SendData2(1, 2, 0, 1, {}, true));
    EXPECT_FALSE(comm.SendRead(1, 3, 0, 1, true));
    EXPECT_FALSE(comm.SendData4(1, 2, 0, 2, nullptr, true));
    EXPECT_EQ(master.SeenCount(), 0u);
}

TEST_F(CommProc, LockIsTheOwnersAndNotNested) {
    comm.SetLock();
    comm.SetLock(); // no nesting
    EXPECT_TRUE(comm.IsCurrentThreadLocked());
    std::atomic<bool> entered{false};
    std::thread other([&] {
        comm.SetUnLock(); // not the owner: nothing released
        comm.SetLock();
        entered = true;
        comm.SetUnLock();
    });
    EXPECT_FALSE(WaitFor([&] { return entered.load(); }, 100));
    comm.SetUnLock();
    EXPECT_FALSE(comm.IsCurrentThreadLocked());
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(comm.LockCount(), 0);
}

// The engine against a libmodbus slave: a queued single write and the read that shows it.
TEST(CommProcSlave, QueuedWriteThenRead) {
    TSlaveMaster master;
    ASSERT_TRUE(master.Ready());
    TMbmCommProc comm;
    comm.SetParent(&master);
    ASSERT_EQ(comm.Connect(), 1);
    TEar ear;
    comm.OnResult = ear.Result();
    comm.OnFail = ear.Fail();
    ASSERT_TRUE(comm.SendData2(1, 2, 40, 0x1234, ear.Next(), true));
    ASSERT_TRUE(WaitFor([&] { return ear.Calls.size() == 2; }));
    ear.Calls.clear();
    ASSERT_TRUE(comm.SendData(1, 3, 40, 2, ear.Next()));
    ASSERT_TRUE(WaitFor([&] { return ear.Calls.size() == 2; }));
    EXPECT_EQ(ear.Calls[0], "result 4");
    EXPECT_EQ(ear.LastData, (std::vector<uint8_t>{0x12, 0x34, 0, 41}));
    // A slave exception: three attempts, then given up.
    ear.Calls.clear();
    ASSERT_TRUE(comm.SendData(1, 3, 0x0F02, 1, ear.Next()));
    ASSERT_TRUE(WaitFor([&] { return ear.Calls.size() == 2; }));
    EXPECT_EQ(ear.Calls, (std::vector<std::string>{"fail -1", "next"}));
}

} // namespace
