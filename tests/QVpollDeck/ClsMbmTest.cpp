// The protocol engine over a real socket pair, and a scripted slave that answers. Each test runs with
// both waits: the link's reader thread feeds the receive queue while the request waits on it, or the
// waiting request reads the link itself (the link's direct read).
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "ClsMbm.h"
#include "MbmCheck.h"
#include "MbmError.h"
#include "MbmFakeSlave.h"
#include "MbmTestBytes.h"
#include "MbmRig.h"

namespace {

// A reply the test expects never races the time-out, however loaded the machine; a test of a
// time-out sets a short one where nothing arrives.
constexpr int ReplyWaitMs = 10000;
constexpr int NothingComesMs = 150;
// A time-out after part of a reply: long enough for the part to come first on a loaded machine.
constexpr int PartComesMs = 500;

class MbmEngineBase : public testing::Test {
protected:
    void Start(int mode, TFakeSlave::THandler handler, int timeoutMs = ReplyWaitMs) {
        mode_ = mode;
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        slave_ = std::make_unique<TFakeSlave>(fds[1], mode, std::move(handler));
        rig_ = std::make_unique<TEngineRig>(mode, timeoutMs);
        rig_->AttachSocket(fds[0], direct_);
    }

    void TearDown() override {
        rig_.reset();
        slave_.reset();
    }

    ClsModbusM& Engine() { return rig_->Engine; }
    TOutcome Run(uint8_t fn, uint16_t qty, std::vector<uint8_t> data = {}, uint8_t wait = 1) {
        return rig_->Run(fn, 0, qty, std::move(data), wait);
    }

    // The reply frame of a message in this test's framing, with the request's transaction id.
    std::vector<uint8_t> Reply(const std::vector<uint8_t>& request, const char* message) const {
        const uint16_t tid = mode_ == Tcp ? uint16_t(request[0] << 8 | request[1]) : 0;
        return MbmFraming(mode_).Frame(Hex(message), tid);
    }

    int mode_ = Rtu;
    bool direct_ = false; // the waits read the link themselves
    std::unique_ptr<TFakeSlave> slave_;
    std::unique_ptr<TEngineRig> rig_;
};

const char* WaitName(bool direct) {
    return direct ? "Direct" : "Queue";
}

// The framing and the wait.
class MbmEngine : public MbmEngineBase, public testing::WithParamInterface<std::tuple<int, bool>> {
protected:
    MbmEngine() { direct_ = std::get<1>(GetParam()); }
    static int Mode() { return std::get<0>(GetParam()); }
};

TEST_P(MbmEngine, ReadAnswerReachesTheResultClosure) {
    Start(Mode(), [this](const auto& rq, int) { return Reply(rq, "01 03 04 00 01 00 02"); });
    const TOutcome o = Run(3, 2);
    EXPECT_TRUE(o.Answered);
    EXPECT_EQ(o.Error, -1);
    EXPECT_EQ(o.Data, Hex("00 01 00 02"));
    EXPECT_FALSE(Engine().Busy());
    EXPECT_EQ(Engine().TxDump(), MbmHexDump(MbmFraming(Mode()).Frame(Hex("01 03 00 00 00 02"), 0)));
}

TEST_P(MbmEngine, WriteAnswersDeliverTheEcho) {
    Start(Mode(), [this](const auto& rq, int i) {
        return Reply(rq, i == 0 ? "01 05 00 00 FF 00" : i == 1 ? "01 0F 00 00 00 0A" : "01 10 00 00 00 02");
    });
    EXPECT_EQ(Run(5, 1, {0xFF, 0x00}).Data, Hex("FF 00"));
    EXPECT_EQ(Run(15, 10, {0xFF, 0x03}).Data, Hex("00 00 00 0A"));
    EXPECT_EQ(Run(16, 2, {0, 1, 0, 2}).Data, Hex("00 02"));
}

TEST_P(MbmEngine, ExceptionReplyIsReportedWithItsCode) {
    Start(Mode(), [this](const auto& rq, int) { return Reply(rq, "01 83 02"); });
    const TOutcome o = Run(3, 2);
    EXPECT_FALSE(o.Answered);
    EXPECT_EQ(o.Error, meIllegalDataAddress);
    EXPECT_EQ(Engine().LastError(), meIllegalDataAddress);
}

TEST_P(MbmEngine, SilentSlaveTimesOutWith20) {
    Start(
        Mode(), [](const auto&, int) { return std::vector<uint8_t>{}; }, NothingComesMs);
    const TOutcome o = Run(3, 2);
    EXPECT_EQ(o.Error, meTimeOut);
    EXPECT_EQ(Engine().ExchangeTotal(), 0);
}

// The part of the reply has to arrive within the time-out for the error to be 23, not 20.
TEST_P(MbmEngine, IncompleteReplyTimesOutWith23) {
    Start(
        Mode(),
        [this](const auto& rq, int) {
            std::vector<uint8_t> reply = Reply(rq, "01 03 04 00 01 00 02");
            reply.resize(reply.size() - 2);
            return reply;
        },
        PartComesMs);
    EXPECT_EQ(Run(3, 2).Error, meRxTimeOut);
    EXPECT_GT(Engine().ExchangeTotal(), 0);
}

TEST_P(MbmEngine, ReplyOfTheWrongSizeIs21) {
    Start(Mode(), [this](const auto& rq, int) { return Reply(rq, "01 03 02 00 01"); });
    const TOutcome o = Run(3, 2);
    EXPECT_EQ(o.Error, meSizeWrong);
    EXPECT_NE(o.Message.find("function 3 rx error : 7, 9=(2*2+4+1)"), std::string::npos) << o.Message;
}

// Two registers asked, a byte count of two with four data bytes. RTU and ASCII take the reply to end
// after the two bytes the count names, so its check value fails; in TCP the byte count itself does.
TEST_P(MbmEngine, ByteCountBelowTheQuantityDeliversNothing) {
    std::vector<uint8_t> sent;
    Start(Mode(), [&](const auto& rq, int) { return sent = Reply(rq, "01 03 02 00 05 00 06"); });
    const TOutcome o = Run(3, 2);
    EXPECT_FALSE(o.Answered);
    EXPECT_TRUE(o.Data.empty());
    if (Mode() != Tcp) {
        EXPECT_EQ(o.Error, meCheckValue);
        return;
    }
    EXPECT_EQ(sent, Hex("00 00 00 00 00 07 01 03 02 00 05 00 06"));
    EXPECT_EQ(o.Error, meSizeWrong);
    EXPECT_NE(o.Message.find("function 3 rx byte count error : 2, 4"), std::string::npos) << o.Message;
}

// Bytes left from an earlier exchange cannot pass for the answer: here a complete, valid reply
// to the same request sits in the queue before it is sent.
TEST_P(MbmEngine, BytesQueuedBeforeTheRequestAreDropped) {
    Start(Mode(), [this](const auto& rq, int) { return Reply(rq, "01 03 04 00 01 00 02"); });
    const std::vector<uint8_t> stale = MbmFraming(Mode()).Frame(Hex("01 03 04 00 09 00 09"), 0);
    Engine().Queue().Push(stale.data(), int(stale.size()));
    EXPECT_EQ(Run(3, 2).Data, Hex("00 01 00 02"));
}

TEST_P(MbmEngine, NoWaitReturnsAfterTheTransmission) {
    Start(
        Mode(), [](const auto&, int) { return std::vector<uint8_t>{}; }, 60000);
    const TOutcome o = Run(3, 2, {}, 0);
    EXPECT_FALSE(o.Answered);
    EXPECT_EQ(o.Error, -1);
    EXPECT_TRUE(slave_->WaitForRequests(1));
}

// The wait ends as soon as the link is dropped, long before its time-out.
TEST_P(MbmEngine, DisconnectEndsTheWaitWith10) {
    Start(
        Mode(), [](const auto&, int) { return std::vector<uint8_t>{}; }, 60000);
    std::thread dropper([this] {
        slave_->WaitForRequests(1);
        Engine().SetConnected(false);
    });
    const TOutcome o = Run(3, 2);
    dropper.join();
    EXPECT_EQ(o.Error, meLinkDropped);
}

TEST_P(MbmEngine, RequestWhileBusyIsRefusedWith11) {
    Start(
        Mode(), [](const auto&, int) { return std::vector<uint8_t>{}; }, 60000);
    std::thread first([this] { Run(3, 2); });
    ASSERT_TRUE(slave_->WaitForRequests(1));
    ASSERT_TRUE(Engine().Busy());
    TMbmRequest second;
    second.SlaveAddr = 2;
    second.Function = 4;
    second.Quantity = 1;
    second.WaitAnswer = 1;
    EXPECT_EQ(rig_->Run(second).Error, meBusy);
    EXPECT_TRUE(Engine().Busy()); // the first request still waits
    Engine().SetConnected(false);
    first.join();
    EXPECT_EQ(rig_->Errors(), (std::vector<int>{meBusy, meLinkDropped}));
    EXPECT_EQ(slave_->Requests(), 1);
}

TMbmRequest SecretWrite(const std::vector<uint8_t>& data, uint8_t flags = MbmSecretData) {
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = 6;
    r.RegAddr = 900;
    r.Quantity = 1;
    r.Reserved = flags;
    r.Data = data.data();
    r.DataCount = uint8_t(data.size());
    r.WaitAnswer = 1;
    return r;
}

bool Holds(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A write of secret data: the caller still gets the echo, but neither the dumps of the frames nor
// the error text of a refusal hold the data in the framing's coding; unmarked, the dumps are whole.
TEST_P(MbmEngine, SecretDataStayOutOfTheDumpsAndTheErrorText) {
    Start(Mode(), [this](const auto& rq, int i) { return Reply(rq, i == 1 ? "01 86 03" : "01 06 03 84 04 D2"); });
    const std::vector<uint8_t> code = Hex("04 D2");
    const std::string coded = Mode() == Ascii ? "30 34 44 32" : "04 D2";
    const std::string address = Mode() == Ascii ? "30 33 38 34" : "03 84";

    const TOutcome answered = rig_->Run(SecretWrite(code));
    EXPECT_EQ(answered.Data, code) << "the echo reaches the caller";
    for (const std::string& dump : {Engine().TxDump(), Engine().RxDump()}) {
        EXPECT_FALSE(Holds(dump, coded)) << dump;
        EXPECT_TRUE(Holds(dump, address + " ** **")) << dump;
    }

    const TOutcome refused = rig_->Run(SecretWrite(code));
    EXPECT_EQ(refused.Error, meIllegalDataValue);
    EXPECT_TRUE(Holds(refused.Message, "tx : ")) << refused.Message;
    EXPECT_TRUE(Holds(refused.Message, address + " ** **")) << refused.Message;
    EXPECT_FALSE(Holds(refused.Message, coded)) << refused.Message;
    EXPECT_FALSE(Holds(Engine().TxDump(), coded));

    EXPECT_EQ(rig_->Run(SecretWrite(code, 0)).Data, code);
    EXPECT_TRUE(Holds(Engine().TxDump(), address + " " + coded)) << "unmarked: " << Engine().TxDump();
    EXPECT_TRUE(Holds(Engine().RxDump(), address + " " + coded)) << "unmarked: " << Engine().RxDump();
}

INSTANTIATE_TEST_SUITE_P(Framings, MbmEngine,
                         testing::Combine(testing::Values(Rtu, Ascii, Tcp), testing::Bool()),
                         [](const auto& info) {
                             const int mode = std::get<0>(info.param);
                             return std::string(mode == Rtu     ? "Rtu"
                                                : mode == Ascii ? "Ascii"
                                                                : "Tcp") +
                                    "_" + WaitName(std::get<1>(info.param));
                         });

// One framing, both waits.
class MbmEngineOne : public MbmEngineBase, public testing::WithParamInterface<bool> {
protected:
    MbmEngineOne() { direct_ = GetParam(); }
};

TEST_P(MbmEngineOne, WrongCrcIs22) {
    Start(Rtu, [](const auto&, int) { return Hex("01 03 02 00 05 78 48"); });
    EXPECT_EQ(Run(3, 1).Error, meCheckValue);
}

TEST_P(MbmEngineOne, SecretEchoWithAWrongCrcIs22AndStaysMasked) {
    Start(Rtu, [](const auto&, int) { return Hex("01 06 03 84 04 D2 00 00"); });
    const std::vector<uint8_t> code = Hex("04 D2");
    EXPECT_EQ(rig_->Run(SecretWrite(code)).Error, meCheckValue);
    EXPECT_EQ(Engine().RxDump(), "01 06 03 84 ** ** ** ** ");
}

TEST_P(MbmEngineOne, WrongLrcIs22AndNonHexToo) {
    Start(Ascii,
          [](const auto&, int i) { return Chars(i == 0 ? ":0103020005F6\r\n" : ":01030200G5F5\r\n"); });
    EXPECT_EQ(Run(3, 1).Error, meCheckValue);
    EXPECT_EQ(Run(3, 1).Error, meCheckValue);
}

// A reply to an earlier request that times out arrives during the next one and is dropped.
TEST_P(MbmEngineOne, LateTcpReplyIsNotTakenForTheNextAnswer) {
    std::vector<uint8_t> first;
    Start(
        Tcp,
        [&](const auto& rq, int i) {
            if (i == 0) {
                first = rq;
                return std::vector<uint8_t>{};
            }
            return Join(Reply(first, "01 03 02 00 09"), Reply(rq, "01 03 02 00 05"));
        },
        NothingComesMs);
    EXPECT_EQ(Run(3, 1).Error, meTimeOut);
    Engine().SetTimeoutMs(ReplyWaitMs);
    const TOutcome o = Run(3, 1);
    EXPECT_EQ(o.Error, -1);
    EXPECT_EQ(o.Data, Hex("00 05"));
}


// An RTU reply that comes after its request timed out, before the next request goes out: the link's
// reader thread has the link again by then and queues it, and the next request drops it. Read by
// the next request's wait instead, it would pass for that request's answer.
TEST_P(MbmEngineOne, RtuReplyAfterTheTimeOutIsDroppedByTheNextRequest) {
    Start(
        Rtu,
        [this](const auto& rq, int i) { return i == 0 ? std::vector<uint8_t>{} : Reply(rq, "01 03 02 00 05"); },
        NothingComesMs);
    EXPECT_EQ(Run(3, 1).Error, meTimeOut);
    const std::vector<uint8_t> late = MbmFraming(Rtu).Frame(Hex("01 03 02 00 09"), 0);
    slave_->Send(late);
    const auto deadline = TSharedMemory::TClock::now() + std::chrono::seconds(20);
    while (Engine().Queue().Count() < int(late.size()) && TSharedMemory::TClock::now() < deadline) {
        Engine().Queue().WaitUntil(deadline, [] { return false; }); // at once while bytes are queued
        std::this_thread::yield();
    }
    ASSERT_EQ(Engine().Queue().Count(), int(late.size())) << "the reader thread did not take the link back";
    Engine().SetTimeoutMs(ReplyWaitMs);
    const TOutcome o = Run(3, 1);
    EXPECT_EQ(o.Error, -1);
    EXPECT_EQ(o.Data, Hex("00 05"));
}
TEST_P(MbmEngineOne, IncompleteTransmissionIs21WithoutWait) {
    Start(
        Rtu, [](const auto&, int) { return std::vector<uint8_t>{}; }, 60000);
    for (int written : {-1, 0, 3}) {
        Engine().Transmit = [written](const uint8_t*, int) { return written; };
        const TOutcome o = Run(3, 1);
        EXPECT_EQ(o.Error, meSizeWrong) << written;
        EXPECT_FALSE(Engine().Busy());
    }
}

TEST_P(MbmEngineOne, RequestOutsideTheLimitsIsNotSent) {
    Start(Rtu, [](const auto&, int) { return std::vector<uint8_t>{}; });
    EXPECT_EQ(Run(3, 126).Error, meIllegalDataValue);
    EXPECT_EQ(Run(16, 2, {0, 1, 0}).Error, meIllegalDataValue);
    EXPECT_EQ(Run(7, 1).Error, meIllegalFunction);
    EXPECT_EQ(slave_->Requests(), 0);
}

TEST(MbmEngineAlone, NeverConnectedDropsTheRequestSilently) {
    ClsModbusM engine;
    int reports = 0;
    engine.OnError = [&](uint8_t, const std::string&) { ++reports; };
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = 3;
    r.Quantity = 1;
    r.WaitAnswer = 1;
    engine.Query(r);
    EXPECT_EQ(reports, 0);
}

// Texts from language files are formats that get the slave address and the code as numbers;
// a conversion that does not fit them shows a placeholder, never reads memory.
TEST_P(MbmEngineOne, ErrorTextsTakeTheirNumbersSafely) {
    Start(
        Rtu, [](const auto&, int) { return std::vector<uint8_t>{}; }, 20);
    std::vector<std::string> texts(63);
    texts[60] = "slave %d, error %02X";
    texts[61] = "%s %n";
    Engine().SetTexts(texts);
    TOutcome o = Run(3, 1);
    EXPECT_EQ(Engine().ErrorText(), "slave 1, error 14");
    EXPECT_EQ(o.Message, "COM9, slave 1, error 14");
    Engine().Transmit = [this](const uint8_t*, int n) {
        Engine().Queue().Push(Hex("01 03 02 00 05 78 48").data(), 7);
        return n;
    };
    o = Run(3, 1);
    EXPECT_EQ(o.Error, meCheckValue);
    EXPECT_EQ(o.Message, "COM9, [%s: wrong argument type] [%n: unsupported conversion]");
    Engine().SetTexts({});
    EXPECT_EQ(Run(3, 1).Message, "COM9, ");
}

INSTANTIATE_TEST_SUITE_P(Waits, MbmEngineOne, testing::Bool(),
                         [](const auto& info) { return std::string(WaitName(info.param)); });

TEST(MbmEngineAlone, TransactionIdCountsUpAndWraps) {
    ClsModbusM engine;
    engine.SetTcp(true);
    engine.SetMode(3);
    std::vector<uint16_t> ids;
    engine.Transmit = [&](const uint8_t* d, int n) {
        ids.push_back(uint16_t(d[0] << 8 | d[1]));
        return n;
    };
    TMbmRequest r;
    r.SlaveAddr = 1;
    r.Function = 3;
    r.Quantity = 1;
    for (int i = 0; i < 65538; ++i)
        engine.Query(r);
    ASSERT_EQ(ids.size(), 65538u);
    EXPECT_EQ(ids[0], 0);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[65535], 65535);
    EXPECT_EQ(ids[65536], 0);
    EXPECT_EQ(ids[65537], 1);
}

} // namespace
