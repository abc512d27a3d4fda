// The transmit engine's own rules: its run states, the interval gate, a request without a reply, and
// an engine that ends while a request waits for its reply.
#include <gtest/gtest.h>

#include "../common/TraceListener.h"
#include "SerialPlayRig.h"

namespace {

// Asks the port itself through a pcmProgress command, whose Text comes back filled in. On the
// probe port that is the last frame as hex, two digits a byte, so the bytes {0, 0} read "0000"; it
// is empty while nothing has been sent.
std::string LastFrame(TPinzQV* port) {
    TPinDevice command(pcmProgress);
    PinzSendCommand(port, command);
    return command.Text;
}

} // namespace

TEST(ScriptComm, RunTypesArmStartAndStop) {
    TSerialPlayRig rig(TSerialPlayRig::pkCanProbe);
    ASSERT_TRUE(rig.Ready());
    TScriptCommExecute& comm = rig.Comm();
    EXPECT_EQ(comm.RunState(), TScriptComm::rsStopped);
    // A resume counts only from the armed state, which a pause sets even on a stopped engine.
    // drFirst further down needs no arming and goes from stopped straight to running.
    comm.SetDAQRun(true, drResume);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsStopped) << "nothing was armed";
    comm.SetDAQRun(true, drPause);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsArmed);
    comm.SetDAQRun(true, drResume);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsRunning);
    comm.SetDAQRun(false, drSecond);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsStopped);
    comm.SetDAQRun(true, drFirst);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsRunning);
    comm.SetConnect(true);
    EXPECT_EQ(comm.RunState(), TScriptComm::rsStopped) << "connecting stops";
}

TEST(ScriptComm, TheIntervalGateHoldsARequestBackAndARequestWithoutReplyRegistersNoHandler) {
    TSerialPlayRig rig(TSerialPlayRig::pkCanProbe);
    ASSERT_TRUE(rig.Ready());
    TScriptDevice* device = rig.AddDevice(TestScript("CanRecords.pas"));
    TScriptUnit& unit = *rig.AddUnit(0, "1", {});
    ASSERT_TRUE(rig.Connect());
    const auto request = [&](uint8_t first, int timeout) {
        auto record = std::make_shared<TScriptTxInfo>();
        record->Unit = unit.Handle();
        record->Owner = device;
        record->Bytes = {first, 0};
        record->Timeout = timeout;
        return record;
    };
    // Started just before the call, so the elapsed time is far below the 60000 ms asked for and
    // the gate must refuse. The same request with an interval of -1 passes at once.
    unit.Stopwatch().Start();
    EXPECT_EQ(rig.Comm().SendData(request(0, 0), "gate", "", 60000), 0)
        << "the unit's interval has not passed";
    EXPECT_EQ(LastFrame(rig.PortObject()), "");
    EXPECT_EQ(rig.Comm().SendData(request(0, 0), "gate", "", -1), 1);
    EXPECT_EQ(LastFrame(rig.PortObject()), "0000");
    EXPECT_EQ(Handlers(rig.PortObject()), 0) << "no reply awaited, no read handler";
    // The refused request is not counted: two calls, one transmission.
    EXPECT_EQ(rig.Comm().Transmissions(), 1u);
}

TEST(ScriptComm, AnEngineThatEndsDuringAReplyWaitEndsTheWaitAtOnce) {
    TTraceListener listener;
    ASSERT_TRUE(listener.Live());
    TSerialPlayRig rig(TSerialPlayRig::pkSerial, {"--silent", "1"});
    ASSERT_TRUE(rig.Ready());
    rig.AddDevice("SampleAscii.pas");
    TScriptUnit& unit = *rig.AddUnit(0, "1", {1});
    ASSERT_TRUE(SetReplyTimeout(unit, 5000));
    ASSERT_TRUE(rig.Connect());
    rig.Run();
    // The peer has received a line, so the request is out and the engine is waiting for its reply.
    // Dropping the engine earlier could miss the wait this test is about.
    ASSERT_TRUE(rig.PeerDevice().WaitLines([](const TPeerLine& l) { return l.Rx; }, 1));
    // Discards the trace lines written so far, so that the loop below judges just those that come
    // with the engine's end.
    listener.Drain();
    rig.DropEngine(); // the read waits up to 5 s for the silent station
    for (const std::string& line : listener.Drain())
        EXPECT_EQ(line.find("Timeout1"), std::string::npos) << "the wait ended with the engine: " << line;
}
