// The serial line on pseudo-terminals: settings reach the line, bytes flow both ways, refusals are
// clear, and a vanished device is reported once and can be opened again when it is back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "ClsComPort.h"
#include "ComLineSpeed.h"
#include "PtyPeers.h"
#include "../common/HandOverChecks.h"
#include "../common/TempFolder.h"

using namespace std::chrono_literals;

namespace {
// Both callbacks hold a reference to rx, so the collector has to outlive the port. The tests
// therefore declare rx first: locals are destroyed in reverse order, and the port goes before the
// collector it reports to.
TComPort MakePort(TRxCollector& rx) {
    return TComPort([&rx](const uint8_t* data, int length) { rx.Add(data, length); },
                    [&rx] { rx.SetLost(); });
}

// Newer kernels hold a pseudo-terminal at eight bits without parity; older ones keep what is set.
tcflag_t FramingOnPty() {
    // The probe runs once, on the first call, and its answer is kept for the whole run. The result
    // is a mask: CSIZE | PARENB where seven bits with parity survived, or 0, which takes those
    // bits out of a comparison.
    static const tcflag_t kept = [] {
        TPtyPair pty;
        struct termios line;
        tcgetattr(pty.Master, &line);
        // CSIZE is a field of several bits, so it is cleared before CS7 goes in; CS7 or-ed onto
        // CS8 would still read as CS8.
        line.c_cflag = (line.c_cflag & ~CSIZE) | CS7 | PARENB;
        tcsetattr(pty.Master, TCSANOW, &line);
        // tcsetattr succeeds when it could make any of the requested changes, so only reading the
        // line back shows what was really kept.
        tcgetattr(pty.Master, &line);
        return (line.c_cflag & (CSIZE | PARENB)) == (CS7 | PARENB) ? tcflag_t(CSIZE | PARENB) : tcflag_t(0);
    }();
    return kept;
}

// Every field but Port keeps its default, so a test spells out only the settings it is about.
TComSettings On(const std::string& port) {
    TComSettings settings;
    settings.Port = port;
    return settings;
}

// The message of a refused open; empty when the port opened.
std::string OpenFailure(TComPort& port, const TComSettings& settings) {
    // Only EComPort counts as a refusal; any other exception escapes and fails the test. If the
    // open unexpectedly succeeds, the empty result contains none of the expected parts, so the
    // caller's check fails as well.
    try {
        port.Open(settings);
    } catch (const EComPort& error) {
        return error.what();
    }
    return std::string();
}

bool Mentions(const std::string& message, const char* part) {
    return message.find(part) != std::string::npos;
}

// One row of the settings test: Baud to Rts are what the port is asked for, Size to Crtscts are
// what the line must then show.
struct TLineCase {
    const char* Label;
    uint32_t Baud;
    int DataBits;
    TComParity Parity;
    TComStopBits StopBits;
    bool RtsCts;
    bool XonXoff;
    TComRts Rts;
    tcflag_t Size;
    tcflag_t ParityFlags; // among PARENB, PARODD, CMSPAR
    bool TwoStops;
    // Kept apart from RtsCts because two settings lead to it: the last row leaves RtsCts false and
    // still expects CRTSCTS, from the RTS handshake.
    bool Crtscts;
};

// The rows cover each data size from 5 to 8 and each parity. Mark and space both need CMSPAR and
// differ in PARODD: set for mark, clear for space. 250000 has no termios speed constant, so that
// row checks a freely chosen rate.
const TLineCase LineCases[] = {
    {"defaults 9600 8N2", 9600, 8, TComParity::None, TComStopBits::Two, false, false, TComRts::Disable, CS8,
     0, true, false},
    {"typed 57600 7E1 Hw", 57600, 7, TComParity::Even, TComStopBits::One, true, false, TComRts::Disable, CS7,
     PARENB, false, true},
    {"custom 250000 5O2 Sw", 250000, 5, TComParity::Odd, TComStopBits::Two, false, true, TComRts::Enable, CS5,
     PARENB | PARODD, true, false},
    {"mark 6M1", 1200, 6, TComParity::Mark, TComStopBits::One, false, false, TComRts::Disable, CS6,
     PARENB | PARODD | CMSPAR, false, false},
    {"space 8S1, RTS handshake", 115200, 8, TComParity::Space, TComStopBits::One, false, false,
     TComRts::Handshake, CS8, PARENB | CMSPAR, false, true},
};
} // namespace

TEST(TComPortTest, SettingsReachTheLineAndBytesReachThePeer) {
    for (const TLineCase& c : LineCases) {
        SCOPED_TRACE(c.Label);
        // A new pseudo-terminal for each row keeps settings of one row from passing for those of
        // the next.
        TPtyPair pty;
        TRxCollector rx;
        TComPort port = MakePort(rx);
        TComSettings settings = On(pty.SlavePath);
        settings.BaudRate = c.Baud;
        settings.DataBits = c.DataBits;
        settings.Parity = c.Parity;
        settings.StopBits = c.StopBits;
        settings.RtsCts = c.RtsCts;
        settings.XonXoff = c.XonXoff;
        settings.Rts = c.Rts;
        port.Open(settings);
        ASSERT_TRUE(port.Connected());

        struct termios line;
        // On Linux a query on the master end returns the settings of the slave end, so this sees
        // what the port set without opening the device a second time.
        ASSERT_EQ(tcgetattr(pty.Master, &line), 0);
        // Size and parity enable are compared only where the kernel keeps them. For the 7E1 row on
        // a kernel that does not, the mask is PARODD | CMSPAR and both sides come to 0; elsewhere
        // CS7 | PARENB must match in full.
        const tcflag_t framing = FramingOnPty() | PARODD | CMSPAR;
        EXPECT_EQ(line.c_cflag & framing, (c.Size | c.ParityFlags) & framing);
        EXPECT_EQ((line.c_cflag & CSTOPB) != 0, c.TwoStops);
        EXPECT_EQ((line.c_cflag & CRTSCTS) != 0, c.Crtscts);
        EXPECT_EQ((line.c_iflag & IXON) != 0, c.XonXoff);
        EXPECT_EQ((line.c_iflag & IXOFF) != 0, c.XonXoff);
        // CLOCAL makes the line ignore the modem status lines, so a missing carrier neither blocks
        // an open nor hangs up the line.
        EXPECT_TRUE(line.c_cflag & CLOCAL);
        // With ICANON, input would be held back until a line end; with ECHO, received bytes would
        // go back to the peer.
        EXPECT_FALSE(line.c_lflag & (ICANON | ECHO));
        EXPECT_EQ(ComLineSpeed(pty.Master), c.Baud);

        const std::vector<uint8_t> sent = Pattern(300, 0x20); // no XON/XOFF bytes in it
        EXPECT_EQ(port.Write(sent.data(), int(sent.size())), 300);
        EXPECT_EQ(ReadFor(pty.Master, sent.size(), 5s), sent);
    }
}

TEST(TComPortTest, NewSettingsOnAnOpenPortApplyAtOnce) {
    TPtyPair pty;
    TRxCollector rx;
    TComPort port = MakePort(rx);
    port.Open(On(pty.SlavePath));
    TComSettings changed = On(pty.SlavePath);
    changed.BaudRate = 38400;
    changed.Parity = TComParity::Odd;
    changed.StopBits = TComStopBits::One;
    changed.XonXoff = true;
    // Apply takes a complete set of settings, not a difference, and works without closing the
    // port. The checks below look at the line as well as at Settings(), since both have to follow.
    port.Apply(changed);
    struct termios line;
    ASSERT_EQ(tcgetattr(pty.Master, &line), 0);
    EXPECT_TRUE(line.c_cflag & PARODD);
    EXPECT_FALSE(line.c_cflag & CSTOPB);
    EXPECT_TRUE(line.c_iflag & IXON);
    EXPECT_EQ(ComLineSpeed(pty.Master), 38400u);
    EXPECT_EQ(port.Settings().BaudRate, 38400u);
}

TEST(TComPortTest, SettingsTheSystemCannotGiveAreRefusedAndLeaveThePortFree) {
    struct TRefusal {
        const char* Label;
        // A plain function pointer is enough, as the lambdas in the table capture nothing. Each
        // one spoils a single field of otherwise default settings.
        void (*Change)(TComSettings&);
        const char* Message;
    };
    const TRefusal refusals[] = {
        {"1.5 stop bits", [](TComSettings& s) { s.StopBits = TComStopBits::OnePointFive; }, "1.5 stop bits"},
        {"DTR handshake", [](TComSettings& s) { s.Dtr = TComDtr::Handshake; }, "DTR handshake"},
        {"RTS toggle without RS-485", [](TComSettings& s) { s.Rts = TComRts::Toggle; }, "RS-485"},
        {"9 data bits", [](TComSettings& s) { s.DataBits = 9; }, "byte size 9"},
        {"49 baud", [](TComSettings& s) { s.BaudRate = 49; }, "baud rate 49"},
    };
    // Shared by all rows on purpose: a device still held after one refusal would make the next
    // open fail.
    TPtyPair pty;
    for (const TRefusal& r : refusals) {
        SCOPED_TRACE(r.Label);
        TRxCollector rx;
        TComPort port = MakePort(rx);
        TComSettings settings = On(pty.SlavePath);
        r.Change(settings);
        const std::string message = OpenFailure(port, settings);
        EXPECT_TRUE(Mentions(message, r.Message)) << message;
        EXPECT_FALSE(port.IsOpen());
        // The refused port object is still alive here, so the device must have been released by
        // the failing Open itself, not by the destructor.
        TComPort next = MakePort(rx);
        EXPECT_NO_THROW(next.Open(On(pty.SlavePath))); // nothing of the refused open holds the device
    }
}

TEST(TComPortTest, OpensTheDeviceForItselfAlone) {
    TPtyPair pty;
    TRxCollector rx;
    TComPort first = MakePort(rx);
    first.Open(On(pty.SlavePath));
    TComPort second = MakePort(rx);
    const std::string message = OpenFailure(second, On(pty.SlavePath));
    EXPECT_TRUE(Mentions(message, "in use")) << message;
    // Any other opener is kept out too; only a privileged one gets past the exclusive mode.
    const int other = ::open(pty.SlavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    // Which branch runs depends on the rights of the test process. Without privilege the open
    // itself is refused; with privilege it succeeds, and the exclusive flag is read from the
    // terminal instead.
    if (other < 0) {
        EXPECT_EQ(errno, EBUSY);
    } else {
        int exclusive = 0;
        EXPECT_EQ(ioctl(other, TIOCGEXCL, &exclusive), 0);
        EXPECT_EQ(exclusive, 1);
        ::close(other);
    }
    first.Close();
    // The same object whose open was refused above now succeeds, so a refusal leaves a port usable
    // for another try.
    EXPECT_NO_THROW(second.Open(On(pty.SlavePath)));
}

TEST(TComPortTest, AFailedOpenSaysWhy) {
    struct TCase {
        const char* Label;
        const char* File; // made in the folder with Mode when not null
        mode_t Mode;
        bool AsNobody; // the super-user may open anything: the attempt takes the rights of "nobody"
        // Both parts must appear in the message: what went wrong, and the device name or the group
        // to join.
        const char* Parts[2];
    };
    const TCase cases[] = {
        {"missing", nullptr, 0, false, {"ttyTest", "does not exist"}},
        {"not a terminal", "ttyTest", 0600, false, {"not a serial port", "ttyTest"}},
        {"no permission", "ttyTest", 0, geteuid() == 0, {"No permission", "\"dialout\""}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // A new folder for each row, so the "missing" row really finds no ttyTest and no mode
        // carries over from another row.
        TTempFolder folder("qvport");
        const std::string device = (folder.path / "ttyTest").string();
        if (c.File)
            ::close(::open(device.c_str(), O_CREAT | O_WRONLY, c.Mode));
        TRxCollector rx;
        TComPort port = MakePort(rx);
        // Rights are dropped for the open attempt alone. Only the effective user changes, so the
        // process can return to 0 afterwards; without that return, removing the folder and later
        // tests would run without the super-user's rights.
        ASSERT_TRUE(!c.AsNobody || seteuid(65534) == 0);
        const std::string message = OpenFailure(port, On(device));
        ASSERT_TRUE(!c.AsNobody || seteuid(0) == 0);
        for (const char* part : c.Parts)
            EXPECT_TRUE(Mentions(message, part)) << message;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST(TComPortTest, ReceivedBytesReachTheHandlerInOrder) {
    TPtyPair pty;
    TRxCollector rx;
    TComPort port = MakePort(rx);
    port.Open(On(pty.SlavePath));
    // 65543 bytes go out as 65 pieces of 1000 and a last one of 543, so the data arrives over many
    // reads and ends on an uneven piece.
    const std::vector<uint8_t> sent = Pattern(64 * 1024 + 7);
    for (std::size_t at = 0; at < sent.size(); at += 1000)
        WriteAllTo(pty.Master, sent.data() + at, std::min<std::size_t>(1000, sent.size() - at));
    // The handler runs on the port's reader thread, so the test waits for the full count before it
    // compares. Comparing the whole content then shows lost, doubled or swapped bytes alike.
    ASSERT_TRUE(rx.WaitBytes(sent.size(), 10s));
    EXPECT_EQ(rx.Bytes(), sent);
    EXPECT_EQ(rx.LostCount(), 0);
}

TEST(TComPortTest, ByteByByteTransmitSendsEveryByte) {
    TPtyPair pty;
    TRxCollector rx;
    TComPort port = MakePort(rx);
    port.Open(On(pty.SlavePath));
    const std::vector<uint8_t> sent = Pattern(40);
    EXPECT_EQ(port.WriteBytes(sent.data(), int(sent.size()), 1000), 40);
    EXPECT_EQ(ReadFor(pty.Master, sent.size(), 5s), sent);
    // Nothing to write is a success of 0 bytes, even with a null pointer; a null pointer with a
    // count above zero is an error.
    EXPECT_EQ(port.Write(nullptr, 0), 0);
    EXPECT_EQ(port.Write(nullptr, 3), -1);
}

TEST(TComPortTest, SoftwareFlowControlHoldsAndReleasesTheOutput) {
    TPtyPair pty;
    TRxCollector rx;
    TComPort port = MakePort(rx);
    TComSettings settings = On(pty.SlavePath);
    settings.XonXoff = true;
    port.Open(settings);
    // The line reads its input in order: once the byte after XOFF arrived, XOFF has been taken.
    const uint8_t stop[] = {0x13, 'x'}, start[] = {0x11, 'y'};
    WriteAllTo(pty.Master, stop, 2);
    ASSERT_TRUE(rx.WaitBytes(1, 5s));
    // Held off, the write cannot go out and fails once its time limit passes.
    const uint8_t data[] = {'a', 'b', 'c'};
    EXPECT_EQ(port.Write(data, 3), -1);
    WriteAllTo(pty.Master, start, 2);
    ASSERT_TRUE(rx.WaitBytes(2, 5s));
    EXPECT_EQ(port.Write(data, 3), 3);
    EXPECT_EQ(ReadFor(pty.Master, 3, 5s), std::vector<uint8_t>(data, data + 3));
    EXPECT_EQ(rx.Bytes(), (std::vector<uint8_t>{'x', 'y'})); // the line took XON and XOFF

    // Without it the same byte is data.
    port.Apply(On(pty.SlavePath));
    // Only the XOFF byte is sent this time. The collector keeps counting across the test, so it
    // becomes byte three, after 'x' and 'y'.
    WriteAllTo(pty.Master, stop, 1);
    ASSERT_TRUE(rx.WaitBytes(3, 5s));
    EXPECT_EQ(rx.Bytes().back(), 0x13);
}

TEST(TComPortTest, AVanishedDeviceIsReportedOnceAndCanBeOpenedAgainWhenBack) {
    TTempFolder folder("qvport");
    TSocatPair socat(folder.path);
    socat.Start();
    TRxCollector rx;
    TComPort port = MakePort(rx);
    port.Open(On(socat.A));
    int peer = OpenRawPeer(socat.B);
    const uint8_t hello[] = {'h', 'i'};
    ASSERT_EQ(port.Write(hello, 2), 2);
    EXPECT_EQ(ReadFor(peer, 2, 5s).size(), 2u);
    ::close(peer);

    socat.Stop();
    ASSERT_TRUE(rx.WaitLost(10s));
    EXPECT_EQ(rx.LostCount(), 1);
    EXPECT_TRUE(port.Lost());
    EXPECT_FALSE(port.Connected());
    // After the loss, writing and reading both report -1 at once instead of waiting for a device
    // that is gone.
    EXPECT_EQ(port.Write(hello, 2), -1);
    uint8_t buffer[4];
    EXPECT_EQ(port.Read(buffer, 4), -1);
    port.Close(); // the reader has ended: the join returns
    EXPECT_FALSE(port.IsOpen());
    // Closing a port that was already lost must not add a second report.
    EXPECT_EQ(rx.LostCount(), 1);

    socat.Start();
    // The same port object is used again under the same path, so Close has to clear the lost state
    // for this open to count as connected.
    port.Open(On(socat.A));
    EXPECT_TRUE(port.Connected());
    peer = OpenRawPeer(socat.B);
    WriteAllTo(peer, "back", 4);
    ASSERT_TRUE(rx.WaitBytes(4, 5s));
    const std::vector<uint8_t> got = rx.Bytes();
    // The collector was never emptied, so only its tail is compared; the wait above guarantees at
    // least four bytes.
    EXPECT_EQ(std::string(got.end() - 4, got.end()), "back");
    ASSERT_EQ(port.Write(hello, 2), 2);
    EXPECT_EQ(ReadFor(peer, 2, 5s).size(), 2u);
    ::close(peer);
}

// A waiting requester reads the line itself while it holds the reader's turn.
TEST(TComPortTurn, BytesBeforeDuringAndAfterAWaitReachTheHandlerOnceInOrder) {
    TPtyPair pty;
    THandOverLog log;
    TComPort port([&log](const uint8_t* data, int length) { log.Add(data, length); }, [] {});
    port.Open(On(pty.SlavePath));
    // The shared checks know the peer only through this function, which keeps them independent of
    // the kind of line. They run one after another on the same port and log.
    const TPeerSend send = [&pty](const std::vector<uint8_t>& bytes) {
        WriteAllTo(pty.Master, bytes.data(), bytes.size());
    };
    ExpectHandOversInOrder(port, log, send);
    ExpectHandOversUnderLoad(port, log, send);
    ExpectTurnRefusals(port, log, send);
}

// Closing the port and a device that vanishes both end a waiting turn at once; only the vanished
// device is reported lost, by the reader thread, once.
TEST(TComPortTurn, CloseOrAVanishedDeviceEndsAWaitingTurn) {
    for (const bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "vanished" : "closed");
        TTempFolder folder("qvturn");
        TSocatPair socat(folder.path);
        socat.Start();
        TRxCollector rx;
        TComPort port = MakePort(rx);
        port.Open(On(socat.A));
        std::mutex guard;
        std::condition_variable changed;
        // Both start at the opposite of what is expected, as does result. If no turn is granted,
        // the thread returns early and the checks after the join fail.
        bool taken = false, held = true;
        TDirectRead::TWait result = TDirectRead::TWait::Read;
        std::thread holder([&] {
            const std::unique_ptr<TDirectTurn> turn = TakeTurn(port);
            {
                // Set even when the turn was refused, so that the main thread does not sit out its
                // full wait.
                std::lock_guard lock(guard);
                taken = true;
            }
            changed.notify_all();
            if (!turn)
                return;
            // The limit is far beyond the other waits here, so Ended can only come from the close
            // or the loss, not from time running out.
            result = turn->ReadUntil(TDirectRead::TClock::now() + 60s);
            held = bool(*turn);
        });
        {
            // The port must not be closed or lost before the holder has tried for its turn. The
            // predicate also covers a notification sent before this wait began.
            std::unique_lock lock(guard);
            ASSERT_TRUE(changed.wait_for(lock, 20s, [&] { return taken; }));
        }
        if (vanish)
            socat.Stop();
        else
            port.Close();
        // After the join, result and held can be read without the mutex, because the thread that
        // wrote them has finished.
        holder.join();
        EXPECT_EQ(result, TDirectRead::TWait::Ended);
        EXPECT_FALSE(held);
        if (vanish) {
            // The reader thread reports the loss on its own, possibly after the holder has
            // returned, hence a wait instead of an immediate count.
            EXPECT_TRUE(rx.WaitLost(10s));
        }
        // In the closed case this is the second Close, which must do no harm and report nothing.
        port.Close();
        EXPECT_EQ(rx.LostCount(), vanish ? 1 : 0);
        EXPECT_FALSE(port.Take()) << "a closed port offers no turn";
    }
}
