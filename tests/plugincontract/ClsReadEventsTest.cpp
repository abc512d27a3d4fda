// Read handlers: registered by equality, called in registration order with a copy of each block,
// safe against registration and removal on other threads during a fan-out.
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

#include "ClsReadEvents.h"

namespace {
struct TCall {
    std::string Who;
    void* Sender;
    int Code;
    int Length;
    std::string Bytes;
    const void* Data;
};

// A handler object that records its calls and may act on the list from inside the call.
struct THandler {
    std::string Who;
    std::vector<TCall>* Calls;
    TReadEventList* List = nullptr;
    DoNotifyUpdate RemoveInCall{};
    DoNotifyUpdate AddInCall{};

    void OnRead(void* sender, int code, int length, const void* data) {
        const auto* bytes = static_cast<const char*>(data);
        const size_t size = length > 0 ? static_cast<size_t>(length) : (length < 0 ? 1 : 0); // -1: one byte
        Calls->push_back({Who, sender, code, length, std::string(bytes, size), data});
        if (RemoveInCall)
            List->Remove(RemoveInCall);
        if (AddInCall)
            List->Add(AddInCall);
    }
    DoNotifyUpdate Handler() { return MakeClosure<DoNotifyUpdate, &THandler::OnRead>(this); }
};
} // namespace

TEST(ReadEvents, HandlersAreEqualByFunctionAndObject) {
    std::vector<TCall> calls;
    THandler a{"A", &calls}, b{"B", &calls};
    TReadEventList list;
    EXPECT_EQ(list.Add(a.Handler()), 0);
    EXPECT_EQ(list.Add(a.Handler()), 0); // the same method of the same object once
    EXPECT_EQ(list.Add(b.Handler()), 1); // the same method of another object is another handler
    EXPECT_EQ(list.Count(), 2);
    THandler never{"N", &calls};
    EXPECT_EQ(list.Remove(never.Handler()), -1);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Remove(a.Handler()), 0);
    EXPECT_EQ(list.Count(), 1);
}

TEST(ReadEvents, EachBlockReachesEveryHandlerInOrderAsOneCopy) {
    std::vector<TCall> calls;
    THandler a{"A", &calls}, b{"B", &calls}, c{"C", &calls};
    TReadEventList list;
    list.Add(a.Handler());
    list.Add(b.Handler());
    list.Add(c.Handler());
    int port = 0;
    const std::string block("\x01\x03\x02\x00\x2a", 5);
    list.FanOut(&port, 0, block.data(), static_cast<int>(block.size()));
    ASSERT_EQ(calls.size(), 3u);
    for (size_t i = 0; i < calls.size(); ++i) {
        EXPECT_EQ(calls[i].Who, std::string(1, char('A' + i)));
        EXPECT_EQ(calls[i].Sender, &port);
        EXPECT_EQ(calls[i].Code, 0);
        EXPECT_EQ(calls[i].Length, 5);
        EXPECT_EQ(calls[i].Bytes, block);
        EXPECT_NE(calls[i].Data, block.data()); // a copy, not the receiver's own buffer
    }
    calls.clear();
    list.FanOut(&port, 0, nullptr, 0); // an empty block still reaches everyone
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Length, 0);

    calls.clear();
    const unsigned char error = 20; // a failed request: length -1 and one error byte
    list.FanOut(&port, 0, &error, -1);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[2].Bytes, std::string(1, char(20)));
}

TEST(ReadEvents, HandlersMayChangeTheListDuringTheCall) {
    std::vector<TCall> calls;
    THandler a{"A", &calls}, b{"B", &calls}, c{"C", &calls}, d{"D", &calls};
    TReadEventList list;
    a.List = b.List = &list;
    a.RemoveInCall = a.Handler(); // A removes itself
    b.RemoveInCall = c.Handler(); // B removes C, which has not been called yet
    b.AddInCall = d.Handler();    // and adds D, which waits for the next block
    list.Add(a.Handler());
    list.Add(b.Handler());
    list.Add(c.Handler());
    list.FanOut(nullptr, 0, "x", 1);
    std::vector<std::string> order;
    for (const TCall& call : calls)
        order.push_back(call.Who);
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B"}));

    calls.clear();
    b.RemoveInCall = b.AddInCall = {};
    list.FanOut(nullptr, 0, "y", 1);
    order.clear();
    for (const TCall& call : calls)
        order.push_back(call.Who);
    EXPECT_EQ(order, (std::vector<std::string>{"B", "D"}));
}

namespace {
struct TCounter {
    std::atomic<int> Blocks{0};
    void OnRead(void*, int, int length, const void* data) {
        if (length == 4 && std::string(static_cast<const char*>(data), 4) == "abcd")
            ++Blocks;
    }
};
} // namespace

TEST(ReadEvents, RegistrationOnOtherThreadsDuringFanOut) {
    TReadEventList list;
    TCounter steady;
    list.Add(MakeClosure<DoNotifyUpdate, &TCounter::OnRead>(&steady));
    constexpr int blocks = 20000;
    std::atomic<bool> reading{true};
    std::thread reader([&] {
        for (int i = 0; i < blocks; ++i)
            list.FanOut(nullptr, 0, "abcd", 4);
        reading = false;
    });
    std::vector<std::thread> clients;
    std::vector<TCounter> transient(4);
    for (TCounter& counter : transient)
        clients.emplace_back([&list, &reading, &counter] {
            const DoNotifyUpdate handler = MakeClosure<DoNotifyUpdate, &TCounter::OnRead>(&counter);
            for (int round = 0; round < 5000 && reading; ++round) {
                list.Add(handler);
                list.Remove(handler);
            }
        });
    reader.join();
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(steady.Blocks, blocks); // the steady handler missed nothing
    EXPECT_EQ(list.Count(), 1);
}
