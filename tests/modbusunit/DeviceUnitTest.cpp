// A device unit against a libmodbus slave (Modbus TCP on 127.0.0.1) and a scripted master: the
// read-all and write-all passes, parameter writes, read threads, identification and model choice.
#include "ClsDeviceUnit.h"

#include <future>
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <tuple>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsPropValue.h"
#include "ClsReadProp.h"
#include "ClsUnitSteps.h"
#include "ClsWriteProp.h"
#include "QVIOList.h"
#include "QVMainThread.h"
#include "UnitRig.h"
#include "../QVpollDeck/Mbm/MbmError.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Parameter indexes of TypesUnit.dev.
enum { I16 = 1, U16, I32, I32LowFirst, U32, I24, Float, Text, Switch, Silent, Refused, Short, Tail, I8 };

// The host's side of a unit: what its hooks were told.
struct THost {
    std::vector<int> Completed;
    std::vector<bool> Locks;
    static void OnCompleted(void* o, int running) { static_cast<THost*>(o)->Completed.push_back(running); }
    static void OnLock(void* o, bool locked) { static_cast<THost*>(o)->Locks.push_back(locked); }
    void Wire(TDeviceUnit& unit) {
        unit.FHooks.RunCompleted = {&THost::OnCompleted, this};
        unit.FHooks.LockGrid = {&THost::OnLock, this};
    }
    bool Ended() const { return !Completed.empty() && Completed.back() == 0; }
};

template <class TMaster> class UnitOn : public testing::Test {
protected:
    void Open(const std::string& file) {
        WaitFor([] { return true; });
        comm.SetParent(&master);
        ASSERT_EQ(comm.Connect(), 1);
        ASSERT_TRUE(dev.Load(file));
        unit = std::make_unique<TDeviceUnit>(&dev, 1, -1, -1, 0, "", nullptr, &comm);
        unit->FMsgLog = &log.Sender;
        host.Wire(*unit);
    }
    TParamValue& V(int index) {
        TParamValue* v = unit->ValueOf(index);
        EXPECT_NE(v, nullptr) << index;
        static TParamValue none;
        return v ? *v : none;
    }
    std::string RowText(int index) { return unit->FDeviceBase->WorkRows[V(index).Param->RowIndex]->Value; }

    TMaster master;
    TMbmCommProc comm;
    TDeviceXML dev;
    TMessageLog log;
    THost host;
    std::unique_ptr<TDeviceUnit> unit;
};

class UnitOnSlave : public UnitOn<TSlaveMaster> {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.Ready());
        Open(TestDataFile("TypesUnit.dev"));
        unit->SetConnect(true);
        ASSERT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnectedOk); // no identification parameters
    }
};

TEST_F(UnitOnSlave, ReadAllDecodesEveryTypeAndMarksFailedRows) {
    master.SetRegisters(10, {0xFF38, 7, 0x0001, 0x86A0, 0x86A0, 0x0001, 0xFFFF, 0xFFFE, 0x00FF, 0xFFFF, 0x4048,
                             0xF5C3, 0x4142, 0x0043});
    master.SetRegisters(31, {0x12F0});
    const size_t before = master.SeenCount();
    unit->StartReadAll();
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 15000));

    // One request per readable row that is no I/O point, addresses relative to the start address.
    struct TWant {
        int Function, Address, Quantity;
    };
    const TWant want[] = {{3, 10, 1}, {3, 11, 1}, {3, 12, 2},   {3, 14, 2},   {3, 16, 2},   {3, 18, 2}, {3, 20, 2},
                          {3, 22, 2}, {1, 6, 1},  {3, 3584, 1}, {3, 3842, 1}, {3, 3587, 2}, {3, 31, 1}};
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size() - before, std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const TSeen& s = seen[before + i];
        EXPECT_EQ(s.Function, want[i].Function) << i;
        EXPECT_EQ(s.Address, want[i].Address) << i;
        EXPECT_EQ(s.Quantity, want[i].Quantity) << i;
    }

    EXPECT_EQ(V(I16).Value, -200);
    EXPECT_EQ(V(U16).Value, 7);
    EXPECT_EQ(V(I32).Value, 100000);
    EXPECT_EQ(V(I32LowFirst).Value, 100000); // second register is the high word
    EXPECT_EQ(V(U32).Value, 4294967294LL);
    EXPECT_EQ(V(Text).Display, "AB");
    EXPECT_EQ(V(Switch).Value, 1);
    EXPECT_EQ(V(I8).Value, -16);
    EXPECT_EQ(RowText(I24), "-1");
    EXPECT_EQ(RowText(Float), "3.14"); // a Float row is shown
    EXPECT_EQ(RowText(U32), "4294967294");
    for (int ok : {I16, U16, I32, I32LowFirst, U32, I24, Float, Text, Switch, I8})
        EXPECT_EQ(V(ok).ActState, TDeviceUnit::asDone) << ok;

    // No answer, an exception, a reply one register short: failed, and the pass went on to its end.
    for (int failed : {Silent, Refused, Short})
        EXPECT_EQ(V(failed).ActState, TDeviceUnit::asFailed) << failed;
    EXPECT_EQ(unit->FErrorCount.load(), 3);
    EXPECT_EQ(unit->FReading, 0);
    EXPECT_EQ(unit->FValuesRead, 1u);
    EXPECT_EQ(host.Completed, (std::vector<int>{1, 0}));
    EXPECT_EQ(host.Locks, (std::vector<bool>{true, false}));
    EXPECT_EQ(V(Tail).ActState, TDeviceUnit::asNone); // an I/O point, not part of the pass
}

TEST_F(UnitOnSlave, WriteAllSendsWholeValuesAndSkipsFloat) {
    V(I16).Value = -200;
    V(U16).Value = 7;
    V(I32).Value = 70000;
    V(I32LowFirst).Value = 70000;
    V(U32).Value = 4294967294LL;
    V(I24).Value = 0x123456;
    V(Float).Value = 0x4048F5C3;
    V(Text).Display = "AB";
    V(Switch).Value = 1;
    V(I8).Value = -16;
    const size_t before = master.SeenCount();
    unit->StartWriteAll();
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 15000));

    struct TWant {
        int Function, Address, Quantity;
        Bytes Data;
    };
    const TWant want[] = {
        {6, 10, 1, {0xFF, 0x38}},
        {6, 11, 1, {0x00, 0x07}},
        {16, 12, 2, {0x00, 0x01, 0x11, 0x70}},
        {16, 14, 2, {0x11, 0x70, 0x00, 0x01}},
        {16, 16, 2, {0xFF, 0xFF, 0xFF, 0xFE}},
        {16, 18, 2, {0x00, 0x12, 0x34, 0x56}},
        {16, 22, 2, {0x41, 0x42, 0x00, 0x00}},
        {5, 6, 1, {0xFF, 0x00}},
        {6, 31, 1, {0xFF, 0xF0}},
    };
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size() - before, std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const TSeen& s = seen[before + i];
        EXPECT_EQ(s.Function, want[i].Function) << i;
        EXPECT_EQ(s.Address, want[i].Address) << i;
        if (s.Function >= 15) {
            EXPECT_EQ(s.Quantity, want[i].Quantity) << i;
        }
        EXPECT_EQ(s.Data, want[i].Data) << i;
    }
    EXPECT_EQ(master.ReadRegisters(12, 4), (Bytes{0x00, 0x01, 0x11, 0x70, 0x11, 0x70, 0x00, 0x01}));
    EXPECT_EQ(V(Float).ActState, TDeviceUnit::asNone);
    EXPECT_EQ(V(I32).ActState, TDeviceUnit::asDone);
    EXPECT_EQ(unit->FWriting, 0);
    EXPECT_EQ(unit->FValuesRead, 1u);
}

TEST_F(UnitOnSlave, ParameterWritesAreCheckedBeforeTheyAreQueued) {
    std::string error;
    const size_t before = master.SeenCount();
    EXPECT_FALSE(unit->WriteProp()->WriteParam(I16, "1500", -1, false, {}, {}, &error));
    EXPECT_EQ(error, "range error");
    EXPECT_FALSE(unit->WriteProp()->WriteParam(I16, "12a", -1, false, {}, {}, &error));
    EXPECT_FALSE(unit->WriteProp()->WriteParam(Silent, "1", -1, false, {}, {}, &error)); // not writable
    EXPECT_FALSE(unit->WriteProp()->WriteParam(Float, "1.5", -1, false, {}, {}, &error));
    struct TEar {
        int Answers = 0;
        static void On(void* o, int32_t, const uint8_t*, int32_t) { ++static_cast<TEar*>(o)->Answers; }
    } ear;
    ASSERT_TRUE(unit->WriteProp()->WriteParam(I16, "1000", -1, false, {&TEar::On, &ear}, {}, &error));
    ASSERT_TRUE(unit->WriteProp()->WriteParam(U32, "70000", -1, false, {&TEar::On, &ear}, {}, &error));
    ASSERT_TRUE(WaitFor([&] { return ear.Answers == 2; }));
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size() - before, 2u);
    EXPECT_EQ(seen[before].Data, (Bytes{0x03, 0xE8}));
    EXPECT_EQ(seen[before + 1].Function, 16); // two registers, not its low 16 bits
    EXPECT_EQ(seen[before + 1].Data, (Bytes{0x00, 0x01, 0x11, 0x70}));
}

struct TCodeCase {
    const char* Name;
    int Type, Size, ValueInv, Decimal;
    const char* Text;
    bool Ok;
    Bytes Want; // two bytes for a single write
};

TEST(WriteCoding, ParameterValues) {
    const TCodeCase cases[] = {
        {"int16 scaled", dtInt16, 1, 1, 1, "12.5", true, {0x00, 0x7D}},
        {"int16 small negative", dtInt16, 1, 1, 1, "-0.04", true, {0x00, 0x00}},
        {"int16 letter", dtInt16, 1, 1, 0, "1x", false, {}},
        {"int8 negative", dtInt8, 1, 1, 0, "-2", true, {0xFF, 0xFE}},
        {"int32 high word first", dtInt32, 2, 1, 0, "70000", true, {0x00, 0x01, 0x11, 0x70}},
        {"int32 low word first", dtInt32, 2, 0, 0, "70000", true, {0x11, 0x70, 0x00, 0x01}},
        {"uint32 two registers", dtUInt32, 2, 1, 0, "4294967294", true, {0xFF, 0xFF, 0xFF, 0xFE}},
        {"int24", dtInt24, 2, 1, 0, "-1", true, {0x00, 0xFF, 0xFF, 0xFF}},
        {"string padded", dtString, 4, 1, 0, "AB", true, {'A', 'B', 0, 0, 0, 0, 0, 0}},
        {"bool", dtBool, 1, 1, 0, "5", true, {0x00, 0x01}},
        {"float", dtFloat, 2, 1, 0, "1.5", false, {}},
    };
    for (const TCodeCase& c : cases) {
        TMBParamList p;
        p.ParamType = c.Type;
        p.Size = c.Size;
        p.ValueInv = c.ValueInv;
        p.W = 2;
        TParamValue v;
        v.Decimal = c.Decimal;
        const auto got = TWriteProp::CodeParamWrite(p, v, c.Text, -1, false);
        EXPECT_EQ(got.Ok, c.Ok) << c.Name;
        if (!c.Ok)
            continue;
        const Bytes bytes = got.Block ? got.Bytes : Bytes{uint8_t(got.Value >> 8), uint8_t(got.Value)};
        EXPECT_EQ(bytes, c.Want) << c.Name;
    }
    // A range given as 100..0 behaves as 0..100; the maximum itself is accepted.
    TMBParamList p;
    p.ParamType = dtUInt16;
    TParamValue v;
    v.RangeSet = 1;
    v.Min = 100;
    v.Max = 0;
    EXPECT_TRUE(TWriteProp::CodeParamWrite(p, v, "100", -1, false).Ok);
    EXPECT_FALSE(TWriteProp::CodeParamWrite(p, v, "101", -1, false).Ok);
    EXPECT_TRUE(TWriteProp::CodeParamWrite(p, v, "101", -1, true).Ok);
}

// A one-time read list whose middle item never gets an answer: three attempts, the item marked
// failed, the others stored, the list done once.
TEST_F(UnitOnSlave, ReadThreadMarksUnansweredItemFailed) {
    master.SetRegisters(10, {0xFF38, 7});
    struct TEnd {
        int Count = 0;
        static void On(void* o, TReadProp*) { ++static_cast<TEnd*>(o)->Count; }
    } end;
    TReadProp* t = unit->MakeReadProp();
    t->Connected = true;
    t->OnEnd = {&TEnd::On, &end};
    t->AddReadItem(3, 10, 1, TReadProp::rmOneTime, I16, "", &V(I16));
    t->AddReadItem(3, 3584, 1, TReadProp::rmOneTime, Silent, "", &V(Silent));
    t->AddReadItem(3, 11, 1, TReadProp::rmOneTime, U16, "", &V(U16));
    const size_t before = master.SeenCount();
    ASSERT_TRUE(t->SetRun(true));
    ASSERT_TRUE(WaitFor([&] { return end.Count == 1; }, 15000));
    WaitFor([] { return false; }, 20);
    EXPECT_EQ(V(I16).Value, -200);
    EXPECT_EQ(V(U16).Value, 7);
    EXPECT_EQ(V(Silent).ActState, TDeviceUnit::asFailed);
    EXPECT_EQ(t->FailedCount.load(), 1);
    EXPECT_EQ(master.SeenCount() - before, 5u);
    EXPECT_FALSE(t->IsRunning());
    EXPECT_FALSE(t->SetRun(true)); // nothing queued any more
}

// ---- failures only a scripted master gives ----

class UnitOnFake : public UnitOn<TFakeMaster> {
protected:
    void SetUp() override {
        master.Reply = [](const TMbmRequest& r) {
            if (r.RegAddr == 11)
                return TReply{TReply::Error, {}, meCheckValue};
            return TReply{TReply::Answer, {r.Data ? r.Data[0] : uint8_t(0), r.Data ? r.Data[1] : uint8_t(0)}, 0};
        };
        Open(TestDataFile("TypesUnit.dev"));
        unit->SetConnect(true);
    }
};

TEST_F(UnitOnFake, WriteAllGoesOnPastARowThatKeepsFailing) {
    unit->StartWriteAll();
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 15000));
    EXPECT_EQ(V(U16).ActState, TDeviceUnit::asFailed);
    EXPECT_EQ(V(I16).ActState, TDeviceUnit::asDone);
    EXPECT_EQ(V(I8).ActState, TDeviceUnit::asDone);
    EXPECT_EQ(unit->FErrorCount.load(), 1);
    int attempts = 0;
    for (const TSeen& s : master.Seen())
        attempts += s.Address == 11;
    EXPECT_EQ(attempts, TMbmCommProc::MaxAttempts);
    EXPECT_EQ(host.Locks.back(), false);
}

// The write thread hands the master a write queued as secret with its flag; every other request
// goes unflagged. The device still gets the bytes themselves.
TEST_F(UnitOnFake, OnlyAWriteQueuedAsSecretReachesTheMasterFlagged) {
    TWriteProp& w = *unit->WriteProp();
    const uint8_t code[] = {0x04, 0xD2};
    const size_t before = master.SeenCount();
    w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, code, 2, 2, 900, true);
    w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, code, 2, 2, 901);
    w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, nullptr, 1, 13, 902); // a read
    ASSERT_TRUE(WaitFor([&] { return master.SeenCount() >= before + 3 && w.QueueCount() == 0; }));
    const auto seen = master.Seen();
    const struct {
        int Function, Address, Flags;
    } want[] = {{6, 900, MbmSecretData}, {6, 901, 0}, {3, 902, 0}};
    for (size_t i = 0; i < std::size(want); ++i) {
        const TSeen& s = seen[before + i];
        EXPECT_EQ(std::make_tuple(s.Function, s.Address, s.Flags),
                  std::make_tuple(want[i].Function, want[i].Address, want[i].Flags))
            << i;
    }
    EXPECT_EQ(seen[before].Data, (std::vector<uint8_t>{0x04, 0xD2}));
}

// Writes that go first are sent ahead of every queued write that does not, in their own order;
// the write the master holds already is not overtaken. The master holds the first write until
// everything is queued.
TEST_F(UnitOnFake, WritesThatGoFirstOvertakeTheQueueInTheirOwnOrder) {
    struct TWrite {
        int Address;
        bool First;
        bool Single; // a single tag write, else a block
    };
    struct TCase {
        const char* What;
        std::vector<TWrite> Writes; // the first is on the wire while the others are queued
        std::vector<int> Order;
    };
    const TCase cases[] = {
        {"one stop behind the one on the wire",
         {{900, false, false}, {901, false, false}, {902, false, false}, {950, true, false}, {903, false, true}},
         {900, 950, 901, 902, 903}},
        {"stops keep their own order",
         {{900, false, false}, {950, true, true}, {901, false, false}, {951, true, false}, {952, true, true}},
         {900, 950, 951, 952, 901}},
        {"a stop on the wire is not overtaken by the next stop",
         {{950, true, false}, {900, false, true}, {951, true, true}},
         {950, 951, 900}},
        {"without stops the queue is first in, first out",
         {{900, false, true}, {901, false, false}, {902, false, true}},
         {900, 901, 902}},
    };
    for (const TCase& c : cases) {
        std::promise<void> queued;
        std::shared_future<void> all = queued.get_future().share();
        const int held = c.Writes.front().Address;
        master.Reply = [all, held](const TMbmRequest& r) {
            if (r.RegAddr == held)
                all.wait(); // the test queues the rest meanwhile
            return TReply{TReply::Answer, {r.Data ? r.Data[0] : uint8_t(0), r.Data ? r.Data[1] : uint8_t(0)}, 0};
        };
        TWriteProp& w = *unit->WriteProp();
        const size_t before = master.SeenCount();
        const uint8_t data[] = {0, 1};
        for (const TWrite& x : c.Writes) {
            if (x.Single) {
                EXPECT_TRUE(w.SetWriteOut(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, 1, 2, x.Address,
                                          x.First));
            } else {
                w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, data, 2, 2, x.Address,
                                   false, x.First);
            }
            if (&x == &c.Writes.front()) {
                ASSERT_TRUE(WaitFor([&] { return master.SeenCount() == before + 1; })) << c.What;
            }
        }
        queued.set_value();
        // Every write answered: the next case's Reply is not set while this one's runs.
        ASSERT_TRUE(WaitFor([&] {
            return master.RepliedCount() >= before + c.Writes.size() && w.QueueCount() == 0;
        })) << c.What;
        std::vector<int> order;
        const auto seen = master.Seen();
        for (size_t i = before; i < seen.size(); ++i)
            order.push_back(seen[i].Address);
        EXPECT_EQ(order, c.Order) << c.What;
    }
}

// No slave answers the broadcast forms (kinds 3 and 4) to address 128: queued with wait mode 3
// and a long time-out, the write behind one reaches the master within half a second (its 80 ms
// hold), where awaiting an answer would take the master's answer wait of a second at least. A
// plain write of wait mode 3 that nobody answers holds the queue. The master answers nothing but
// the writes behind.
TEST_F(UnitOnFake, BroadcastFormsAreNotAwaitedAPlainWriteIs) {
    struct TCase {
        const char* What;
        int Slave, Type, TimeoutMs;
        Bytes Data;
        int Function; // as the master gets it
        bool Awaited;
    };
    const TCase cases[] = {
        {"a command word to 128 (134)", 128, 4, 5000, {0x05, 0x01}, 134, false},
        {"a command block to 128 (144)", 128, 4, 5000, {0x51, 0x03, 0, 0}, 144, false},
        {"the emergency-stop coil to 128 (133)", 128, 3, 5000, {0xFF, 0x00}, 133, false},
        {"a register write to slave 1 (6)", 1, 2, 1500, {0x05, 0x01}, 6, true},
    };
    master.Reply = [](const TMbmRequest& r) {
        if (r.RegAddr != 900)
            return TReply{TReply::Silent, {}, 0};
        return TReply{TReply::Answer, {r.Data[0], r.Data[1]}, 0};
    };
    TWriteProp& w = *unit->WriteProp();
    const uint8_t behind[] = {0, 1};
    for (const TCase& c : cases) {
        const size_t before = master.SeenCount();
        w.SetWriteOutMulti(nullptr, c.Slave, c.TimeoutMs, 0, {}, TWriteProp::wmTimeoutDrop, {}, c.Data.data(),
                           int(c.Data.size()), c.Type, 0);
        w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever, {}, behind, 2, 2, 900);
        ASSERT_TRUE(WaitFor([&] { return master.SeenCount() >= before + 1; })) << c.What;
        const bool next = WaitFor([&] { return master.SeenCount() >= before + 2; }, c.Awaited ? 300 : 500);
        EXPECT_EQ(next, !c.Awaited) << c.What;
        ASSERT_TRUE(WaitFor([&] { return master.SeenCount() >= before + 2 && w.QueueCount() == 0; }))
            << c.What;
        const auto seen = master.Seen();
        EXPECT_EQ(std::make_tuple(seen[before].Slave, seen[before].Function, seen[before].Data),
                  std::make_tuple(c.Slave, c.Function, c.Data))
            << c.What;
        EXPECT_EQ(seen[before + 1].Address, 900) << c.What;
    }
}

TEST_F(UnitOnFake, DisconnectStopsAPassAndEndsIt) {
    master.Reply = [](const TMbmRequest&) { return TReply{TReply::Answer, {0, 1}, 0}; };
    unit->StartReadAll();
    unit->SetConnect(false);
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 5000));
    EXPECT_EQ(unit->FReading, 0);
    EXPECT_EQ(host.Locks.back(), false);
    EXPECT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csNotConnected);
    EXPECT_TRUE(log.Saw("mb unit connect : 1, 0"));
}

// ---- identification and model choice ----

struct TIdentCase {
    int Hw, Sw;
    const char* Text;
    int Model; // index in the device file
};

class UnitIdent : public UnitOn<TFakeMaster> {
protected:
    void SetUp() override {
        master.Reply = [](const TMbmRequest&) { return TReply{TReply::Answer, {0, 1}, 0}; };
        Open(TestDataFile("Versions.dev"));
    }
};

TEST_F(UnitIdent, ResultFromAWorkerBindsTheModelByVersionOnTheMainThread) {
    const TIdentCase cases[] = {
        {3, 45, "STC-C10", 2}, {2, 35, "STC-A200", 1}, {2, 25, "STC-A100", 0}, {2, 35, "XYZ", 0},
    };
    for (const TIdentCase& c : cases) {
        unit = std::make_unique<TDeviceUnit>(&dev, 5, -1, -1, 0, "", nullptr, &comm);
        unit->FMsgLog = &log.Sender;
        EXPECT_EQ(unit->FDeviceBase, dev.Models[0]);
        unit->SetConnect(true);
        ASSERT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnecting) << c.Text;
        std::thread poller([&] { unit->SetConnectCheckResult(1, std::string(" ") + c.Text, c.Hw, c.Sw); });
        poller.join();
        EXPECT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnecting); // handed over, not yet run
        ASSERT_TRUE(WaitFor([&] { return unit->FConnectStatus == TDeviceUnit::csConnectedOk; })) << c.Text;
        EXPECT_EQ(unit->FDeviceBase, dev.Models[c.Model]) << c.Text;
        EXPECT_EQ(unit->FModelName, c.Text);
        EXPECT_EQ(unit->FVersion, "HW : " + std::to_string(c.Hw) + ", SW : " + std::to_string(c.Sw));
        EXPECT_TRUE(log.Saw(std::string("COM-TEST : 5, Modbus Connect OK! ") + c.Text + ", HW : ")) << c.Text;
        EXPECT_TRUE(log.Saw("mb unit connect : 5, 1"));
        for (TIOList* io : unit->FIOList)
            EXPECT_EQ(io->Use, 1);
    }
}

TEST_F(UnitIdent, FailedIdentificationMarksTheIOsAndEnablesConnect) {
    unit->SetConnect(true);
    unit->SetConnectCheckResult(-1, "???", 1, 2);
    EXPECT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnectFail);
    EXPECT_EQ(unit->FModelIndex, -1);
    EXPECT_TRUE(log.Saw("Modbus Connect Fail! Sample Temperature Controller"));
    EXPECT_TRUE(log.Saw("[???, hw=1, sw=2] (unit " + std::to_string(unit->FAddress) +
                        " answered as \"???\", a model its device file does not name)"));
    unit->SetConnectCheckResult(-1, "", -1, -1);
    EXPECT_TRUE(log.Saw("[, hw=-1, sw=-1] (unit " + std::to_string(unit->FAddress) +
                        " did not answer its identification: check its address, the line's settings and the cable)"));
    for (TIOList* io : unit->FIOList)
        EXPECT_EQ(*io->StateCell, -1);
    const auto menu = unit->MenuEnables(false);
    EXPECT_TRUE(menu[11]);  // "Connect"
    EXPECT_FALSE(menu[7]);  // "Read AllParameters"
    EXPECT_FALSE(unit->MenuEnables(true)[11]);
}

TEST(DeviceUnitModel, VersionsMinusOneBindTheFirstModelWithoutIOList) {
    WaitFor([] { return true; });
    TDeviceXML dev;
    ASSERT_TRUE(dev.Load(TestDataFile("Versions.dev")));
    TDeviceUnit unit(&dev, 1, -1, -1, 0, "", nullptr, nullptr);
    EXPECT_EQ(unit.FDeviceBase, dev.Models[0]);
    EXPECT_EQ(unit.FIOList.count, 0);
    EXPECT_EQ(unit.FParamValues.count, dev.Models[0]->ShownList.Params.count);
    // The project's versions choose at construction.
    TDeviceUnit chosen(&dev, 1, 3, 40, 0, "", nullptr, nullptr);
    EXPECT_EQ(chosen.FDeviceBase, dev.Models[2]);
    EXPECT_GT(chosen.FIOList.count, 0);
}

// ---- the step queue ----

TEST(UnitSteps, NewJobReplacesOnlyAPendingJobOfItsKind) {
    WaitFor([] { return true; });
    TUnitSteps steps(1);
    std::vector<std::string> ran;
    steps.Schedule(TUnitSteps::skReadItems, [&] { ran.push_back("read 1"); });
    steps.Schedule(TUnitSteps::skDAQStart, [&] { ran.push_back("daq"); });
    steps.Schedule(TUnitSteps::skReadItems, [&] { ran.push_back("read 2"); });
    ASSERT_TRUE(WaitFor([&] { return steps.Pending() == 0; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"read 2", "daq"}));
}

} // namespace

namespace {

// The read-items script of a model decides the requests. Its second step keeps failing: tried
// three times, then the pass fails; it ends after the runner has returned, with the grid unlocked,
// the completion reported and the runner's hold released.
TEST_F(UnitIdent, ScriptPassSendsTheScriptsRequestsAndEnds) {
    master.Reply = [](const TMbmRequest& r) {
        if (r.RegAddr == 110)
            return TReply{TReply::Error, {}, meCheckValue};
        return TReply{TReply::Answer, {0, 1, 0, 2, 0, 3}, 0};
    };
    setenv("QV_BIN_DIR", QV_BIN_DIR, 1); // the runner library of this build's program folder
    unit = std::make_unique<TDeviceUnit>(&dev, 3, 2, 30, 0, "STC-A200", nullptr, &comm);
    host.Wire(*unit);
    ASSERT_EQ(unit->FDeviceBase, dev.Models[1]);
    ASSERT_TRUE(unit->FDeviceBase->Support_ReadItems);
    unit->SetConnect(true);
    unit->SetConnectCheckResult(1, "STC-A200", 2, 30);
    ASSERT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnectedOk);
    const size_t before = master.SeenCount();
    unit->StartReadAll();
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 15000));
    const auto seen = master.Seen();
    ASSERT_EQ(seen.size() - before, 4u);
    EXPECT_EQ(seen[before].Address, 100);
    EXPECT_EQ(seen[before].Quantity, 3);
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(seen[before + i].Address, 110);
        EXPECT_EQ(seen[before + i].Quantity, 2);
    }
    EXPECT_EQ(unit->FReading, 0);
    EXPECT_EQ(unit->FValuesRead, 0u);
    EXPECT_EQ(host.Locks.back(), false);
    EXPECT_EQ(unit->FDeviceBase->GetLuaRunner(), nullptr);
    EXPECT_EQ(unit->FErrorCount.load(), 3);
}

} // namespace

namespace {

// A result handed to the main thread for a unit that is gone by then is dropped.
TEST_F(UnitIdent, ResultForAGoneUnitIsDropped) {
    unit->SetConnect(true);
    std::thread poller([&] { unit->SetConnectCheckResult(1, "STC-C10", 3, 45); });
    poller.join();
    unit.reset();
    WaitFor([] { return false; }, 50);
    EXPECT_FALSE(log.Saw("Modbus Connect OK!"));
}

// A result a poller hands to the main thread before the unit was disconnected is not the unit's
// state: a give-up landing after a port was ejected would show the unit failed, an old success
// would show it connected before its new check.
TEST_F(UnitIdent, ResultOfAConnectionLeftSinceIsDropped) {
    struct TCase {
        const char* Name;
        int Result;
        bool ConnectAgain;
        int32_t State;
    };
    const TCase cases[] = {
        {"give-up, disconnected", -1, false, TDeviceUnit::csNotConnected},
        {"success, disconnected", 1, false, TDeviceUnit::csNotConnected},
        {"give-up, connected again", -1, true, TDeviceUnit::csConnecting},
        {"success, connected again", 1, true, TDeviceUnit::csConnecting},
    };
    for (const TCase& c : cases) {
        unit = std::make_unique<TDeviceUnit>(&dev, 5, -1, -1, 0, "", nullptr, &comm);
        unit->FMsgLog = &log.Sender;
        unit->SetConnect(true);
        std::thread poller([&] { unit->SetConnectCheckResult(c.Result, "STC-C10", 3, 45); });
        poller.join();
        unit->SetConnect(false);
        if (c.ConnectAgain)
            unit->SetConnect(true);
        bool ran = false;
        PostToMainThread([&ran] { ran = true; }); // after the handed-over result
        ASSERT_TRUE(WaitFor([&] { return ran; })) << c.Name;
        EXPECT_EQ(unit->FConnectStatus.load(), c.State) << c.Name;
    }
    EXPECT_FALSE(log.Saw("Modbus Connect OK!"));
    EXPECT_FALSE(log.Saw("Modbus Connect Fail!"));
}

} // namespace

namespace {
// Parameter indexes of FormatUnit.dev.
enum { Clock = 1, Version, Host, Version24 };

class FormatOnSlave : public UnitOn<TSlaveMaster> {
protected:
    void SetUp() override {
        ASSERT_TRUE(master.Ready());
        Open(TestDataFile("FormatUnit.dev"));
        unit->SetConnect(true);
        ASSERT_EQ(unit->FConnectStatus.load(), TDeviceUnit::csConnectedOk);
        for (int i : {Version, Version24}) {
            V(i).Decimal = -2;
            V(i).Text2 = "9.99.99";
        }
        V(Host).Decimal = -3;
    }
    // Writes one text; true when it was sent and answered.
    bool Write(int index, const std::string& text) {
        struct TEar {
            int Answers = 0;
            static void On(void* o, int32_t, const uint8_t*, int32_t) { ++static_cast<TEar*>(o)->Answers; }
        } ear;
        if (!unit->WriteProp()->WriteParam(index, text, -1, false, {&TEar::On, &ear}, {}))
            return false;
        return WaitFor([&] { return ear.Answers == 1; });
    }
};
} // namespace

// Two numbers in one register, version texts and dotted texts land in the slave's registers as
// their parts say; texts outside the format's limits send nothing.
TEST_F(FormatOnSlave, TextValuesReachTheSlavesRegisters) {
    const size_t before = master.SeenCount();
    EXPECT_FALSE(Write(Clock, "12:60"));  // minutes above the maximum's
    EXPECT_FALSE(Write(Clock, "24:00"));  // hours above the maximum's
    EXPECT_FALSE(Write(Clock, "00:59"));  // below the minimum 01:00
    EXPECT_FALSE(Write(Version, "1.2.100")); // a part above its format part
    EXPECT_FALSE(Write(Version, "1.2.3.4")); // more parts than the format
    EXPECT_EQ(master.SeenCount(), before);

    ASSERT_TRUE(Write(Clock, "12:30"));
    ASSERT_TRUE(Write(Version, "1.2.3"));
    ASSERT_TRUE(Write(Host, "192.168.1.20"));
    ASSERT_TRUE(Write(Version24, "9.99.99"));
    // Clock 12 * 256 + 30; 10203 high word first; low word 192 * 256 + 168 first; 99999.
    EXPECT_EQ(master.ReadRegisters(40, 1), (Bytes{0x0C, 0x1E}));
    EXPECT_EQ(master.ReadRegisters(42, 2), (Bytes{0x00, 0x00, 0x27, 0xDB}));
    EXPECT_EQ(master.ReadRegisters(44, 2), (Bytes{0xC0, 0xA8, 0x01, 0x14}));
    EXPECT_EQ(master.ReadRegisters(46, 2), (Bytes{0x00, 0x01, 0x86, 0x9F}));
}

// Read back, the rows show the texts again: the two-part text and the version texts by the
// value's pattern, for 32-bit and 24-bit values alike.
TEST_F(FormatOnSlave, RowsShowTheTextsOfTheirValues) {
    master.SetRegisters(40, {0x0C1E, 0, 0, 0, 0, 0, 0x0001, 0x869F});
    master.SetRegisters(42, {0x0000, 0x27DB});
    unit->StartReadAll();
    ASSERT_TRUE(WaitFor([&] { return host.Ended(); }, 15000));
    unit->SetDevicePropData();
    const struct {
        int Index;
        const char* Text;
    } want[] = {{Clock, "12:30"}, {Version, "1.02.03"}, {Version24, "9.99.99"}};
    for (const auto& w : want)
        EXPECT_EQ(RowText(w.Index), w.Text) << w.Index;
}

namespace {

// Outcomes of queued writes, by the object they were queued for.
struct TWriteReceiver {
    int Calls = 0;
    void On(int, int, const QVariant&) { ++Calls; }
};

TEST(WriteThread, DetachedRequestsNeverCallTheirObjectAndTheOthersStillDo) {
    WaitFor([] { return true; });
    TDeviceXML dev;
    ASSERT_TRUE(dev.Load(TestDataFile("TypesUnit.dev")));
    // Without a request engine every request ends at once as failed; the outcomes reach the main
    // thread only when it runs its events, so the detach below finds them queued or on their way.
    TDeviceUnit unit(&dev, 1, -1, -1, 0, "", nullptr, nullptr);
    TWriteReceiver gone, kept;
    TWriteProp& w = *unit.WriteProp();
    const uint8_t bytes[] = {0, 1};
    for (int i = 0; i < 3; ++i) {
        w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever,
                           MakeClosure<TMBWriteResult, &TWriteReceiver::On>(&gone), bytes, 2, 2, 100 + i);
        w.SetWriteOutMulti(nullptr, 1, 2000, 0, {}, TWriteProp::wmForever,
                           MakeClosure<TMBWriteResult, &TWriteReceiver::On>(&kept), bytes, 2, 2, 200 + i);
    }
    w.Detach(&gone);
    ASSERT_TRUE(WaitFor([&] { return kept.Calls == 3 && w.QueueCount() == 0; }));
    EXPECT_EQ(gone.Calls, 0);
}

} // namespace
