/*
 * Runs a Linux serial port: it opens and locks the device, applies the line settings, writes
 * within a time limit and passes received bytes to a callback. Open starts a reader thread that
 * waits on a read turn and serves the device; a requester can take that turn and read for itself,
 * with the same receive handler. TComDirectRead forwards such requests to the port attached at the
 * time. Close has to end both kinds of reading before the descriptor goes away.
 */
#include "ClsComPort.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <termios.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "ClsTrace.h"
#include "ComLineSpeed.h"
#include "QVReadTurn.h"
#include "QVportLinkConst.h"

namespace {
using Clock = std::chrono::steady_clock;

std::string SystemText(int error) {
    return std::strerror(error);
}

// The group that may use the device, for the permission message; "dialout" when it cannot be read.
std::string DeviceGroup(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return "dialout";
    std::vector<char> buffer(4096);
    struct group entry;
    struct group* found = nullptr;
    // A device owned by group 0 also falls back to "dialout", since the message tells the user to
    // join the group it names.
    if (getgrgid_r(info.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 || !found ||
        info.st_gid == 0)
        return "dialout";
    return found->gr_name;
}

EComPort OpenError(const std::string& path, int error) {
    switch (error) {
    case EACCES:
    case EPERM: {
        const std::string group = DeviceGroup(path);
        return EComPort("No permission to open " + path + ": the user is not in the \"" + group +
                            "\" group (add it with \"usermod -aG " + group + " $USER\" and log in again)",
                        error);
    }
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return EComPort("The port " + path + " does not exist", error);
    case EBUSY:
    // This is what flock reports when another open of the device holds the lock; EBUSY comes from
    // opening a terminal in exclusive mode.
    case EWOULDBLOCK:
        return EComPort("The port " + path + " is in use by another program", error);
    case ENOTTY:
        return EComPort(path + " is not a serial port", error);
    default:
        return EComPort("Cannot open " + path + ": " + SystemText(error), error);
    }
}

tcflag_t SizeFlag(int dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

// CMSPAR makes the parity bit constant: with PARODD it is always 1 (mark), without it always 0
// (space).
tcflag_t ParityFlags(TComParity parity) {
    switch (parity) {
    case TComParity::Odd:
        return PARENB | PARODD;
    case TComParity::Even:
        return PARENB;
    case TComParity::Mark:
        return PARENB | CMSPAR | PARODD;
    case TComParity::Space:
        return PARENB | CMSPAR;
    default:
        return 0;
    }
}

bool UsesRtsFlow(const TComSettings& s) {
    return s.RtsCts || s.Rts == TComRts::Handshake;
}

// A raw line with the settings' framing and flow control.
void MakeLine(struct termios& line, const TComSettings& s) {
    cfmakeraw(&line);
    // cfmakeraw leaves stop bits, odd parity and flow control as the last user set them, so they
    // are cleared before the settings go in.
    line.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // CLOCAL ignores the carrier line, so a device without one does not count as hung up; CREAD
    // turns the receiver on.
    line.c_cflag |= CLOCAL | CREAD | SizeFlag(s.DataBits) | ParityFlags(s.Parity);
    if (s.StopBits == TComStopBits::Two)
        line.c_cflag |= CSTOPB;
    if (UsesRtsFlow(s))
        line.c_cflag |= CRTSCTS;
    line.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (s.XonXoff) {
        line.c_iflag |= IXON | IXOFF;
        line.c_cc[VSTART] = 0x11;
        line.c_cc[VSTOP] = 0x13;
    }
    // With VMIN 1 a non-blocking read of an empty line fails with EAGAIN. With VMIN 0 it could
    // return 0, which ServeOnce takes for the end of the device.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
}

// The slave side of a pseudo-terminal (the kernel's pty majors 136 to 143).
bool IsPseudoTerminal(int fd) {
    struct stat info;
    return fstat(fd, &info) == 0 && S_ISCHR(info.st_mode) && major(info.st_rdev) >= 136 &&
           major(info.st_rdev) <= 143;
}

// Longest time a write of length bytes may take: its time on the wire twice, plus slack.
Clock::duration WriteLimit(int length, uint32_t baudRate) {
    // Twelve bits is the longest character: start, eight data, parity and two stop bits. 96 bytes
    // at 9600 baud take 120 ms, so the limit is the slack plus 240 ms. A rate of 0 counts as 1 to
    // avoid dividing by zero.
    const uint64_t wireMs = uint64_t(length) * 12u * 1000u / (baudRate ? baudRate : 1);
    return std::chrono::milliseconds(QVportLink::WriteSlackMs + 2 * wireMs);
}
} // namespace

TComPort::TComPort(TRxHandler onRx, TLostHandler onLost) : onRx(std::move(onRx)), onLost(std::move(onLost)) {}

TComPort::~TComPort() {
    Close();
}

void TComPort::Check(const TComSettings& s) {
    if (s.BaudRate < QVportLink::MinBaudRate || s.BaudRate > QVportLink::MaxBaudRate)
        throw EComPort("The baud rate " + std::to_string(s.BaudRate) + " is outside " +
                       std::to_string(QVportLink::MinBaudRate) + " to " +
                       std::to_string(QVportLink::MaxBaudRate));
    if (s.DataBits < QVportLink::MinDataBits || s.DataBits > QVportLink::MaxDataBits)
        throw EComPort("The byte size " + std::to_string(s.DataBits) + " is outside 5 to 8");
    if (s.StopBits == TComStopBits::OnePointFive)
        throw EComPort("1.5 stop bits are not supported on this system: choose 1 or 2");
    if (s.Dtr == TComDtr::Handshake)
        throw EComPort("DTR handshake is not supported on this system: choose Disable or Enable");
}

void TComPort::Open(const TComSettings& s) {
    // The old port is closed before the new settings are checked, so a refused setting also leaves
    // the object closed.
    Close();
    Check(s);
    // O_NOCTTY keeps the device from becoming the controlling terminal, and O_NONBLOCK keeps open
    // from waiting for a carrier and later reads and writes from blocking.
    const int handle = ::open(s.Port.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (handle < 0)
        throw OpenError(s.Port, errno);
    fd = handle;
    lost = false;
    try {
        struct termios probe;
        // Asking for the line attributes weeds out files that are no terminals, with ENOTTY,
        // before any lock is taken.
        if (tcgetattr(fd, &probe) != 0)
            throw OpenError(s.Port, errno);
        // The lock keeps out a second opener with privileges too, which TIOCEXCL lets past; only the
        // lock's holder sets the mode, so a refused opener cannot clear it.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            throw OpenError(s.Port, errno);
        if (ioctl(fd, TIOCEXCL) != 0)
            throw OpenError(s.Port, errno);
        // Set only once the mode is ours, so that Close after a refused open does not clear
        // another holder's mode.
        exclusive = true;
        ApplyLine(s);
        try {
            turn = std::make_unique<TReadTurn>(fd, QVportLink::ReadBlockSize);
        } catch (const std::system_error& error) {
            throw EComPort("Cannot start the reader of " + s.Port + ": " + error.code().message(),
                           error.code().value());
        }
        // Started last, because the loop uses the turn at once and received bytes should already
        // come with the right line settings.
        reader = std::thread([this] { ReaderLoop(); });
    } catch (...) {
        // The descriptor was stored before the first step that can throw, so Close can undo
        // whichever steps were done.
        Close();
        throw;
    }
}

void TComPort::Apply(const TComSettings& s) {
    if (fd < 0)
        throw EComPort("The port is not open");
    Check(s);
    ApplyLine(s);
}

void TComPort::ApplyLine(const TComSettings& s) {
    struct termios line;
    if (tcgetattr(fd, &line) != 0)
        throw EComPort("Cannot read the line settings of " + s.Port + ": " + SystemText(errno), errno);
    // Saved before MakeLine overwrites it, for the second attempt on a pseudo-terminal.
    const tcflag_t ownFraming = line.c_cflag & (CSIZE | PARENB);
    MakeLine(line, s);
    const bool pty = IsPseudoTerminal(fd);
    int result = tcsetattr(fd, TCSANOW, &line);
    if (result != 0 && errno == EINVAL && pty) {
        // Newer kernels hold a pseudo-terminal at eight bits without parity: it has no wire to frame.
        QV_TRACE(1, "TComPort::ApplyLine", "RS-232 : %s keeps its own byte size and parity", s.Port.c_str());
        line.c_cflag = (line.c_cflag & ~(CSIZE | PARENB)) | ownFraming;
        result = tcsetattr(fd, TCSANOW, &line);
    }
    if (result != 0)
        throw EComPort("Cannot set the line of " + s.Port + ": " + SystemText(errno), errno);
    // Must follow tcsetattr, which writes back the old speed that was read along with the
    // attributes.
    if (const int error = SetComLineSpeed(fd, s.BaudRate))
        throw EComPort("Cannot set " + std::to_string(s.BaudRate) + " baud on " + s.Port + ": " +
                           SystemText(error),
                       error);
    // tcsetattr succeeds when any part was taken: the driver must have kept what matters.
    struct termios kept;
    const tcflag_t checked = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS;
    // A pseudo-terminal may have kept its own size and parity, so those bits are not compared
    // there.
    const tcflag_t mask = pty ? checked & ~(CSIZE | PARENB) : checked;
    if (tcgetattr(fd, &kept) != 0 || (kept.c_cflag & mask) != (line.c_cflag & mask) ||
        (kept.c_iflag & (IXON | IXOFF)) != (line.c_iflag & (IXON | IXOFF)))
        throw EComPort("The driver of " + s.Port + " does not take these line settings");

    // With hardware flow control the driver moves RTS itself, so the line is left alone.
    if (!UsesRtsFlow(s)) {
        if (s.Rts == TComRts::Toggle) {
            struct serial_rs485 rs485 {};
            rs485.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;
            if (ioctl(fd, TIOCSRS485, &rs485) != 0)
                throw EComPort("RTS toggle needs a port whose driver has an RS-485 mode; " + s.Port +
                                   " has none (" + SystemText(errno) + ")",
                               errno);
        } else {
            // The settings still hold the previous configuration here, which tells whether RS-485
            // mode was on.
            if (settings.Rts == TComRts::Toggle) {
                struct serial_rs485 rs485 {};
                ioctl(fd, TIOCSRS485,
                      &rs485); // back from RS-485 mode; a driver without it has nothing to undo
            }
            SetModemLine(s.Port, TIOCM_RTS, s.Rts == TComRts::Enable);
        }
    }
    SetModemLine(s.Port, TIOCM_DTR, s.Dtr == TComDtr::Enable);
    // Recorded only after each step succeeded; a throw above leaves the previous values in place.
    settings = s;
    baudRate = s.BaudRate;
}

void TComPort::SetModemLine(const std::string& port, int line, bool on) {
    if (ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0)
        return;
    // Saved at once, since the trace call below may change errno.
    const int error = errno;
    // Pseudo-terminals and some adapters have no modem lines: nothing to set there.
    if (error == ENOTTY || error == EINVAL) {
        QV_TRACE(1, "TComPort::SetModemLine", "RS-232 : %s has no modem line %d", port.c_str(), line);
        return;
    }
    throw EComPort("Cannot set the modem lines of " + port + ": " + SystemText(error), error);
}

// The order matters: the turn is stopped and handed back, then the reader is joined, and only then
// are the turn and descriptor released, as both threads use them. A second call finds nothing left
// to do. It must not run on the reader thread, which cannot join itself, so not from inside
// onLost.
void TComPort::Close() {
    if (turn) {
        turn->Stop();
        turn->AwaitGiven(); // a requester's read of the device ends before it is closed
    }
    if (reader.joinable())
        reader.join();
    turn.reset();
    if (exclusive)
        ioctl(fd, TIOCNXCL); // a pseudo-terminal keeps the mode past this close while its master lives
    exclusive = false;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Tells whether the port's name still leads to the device that is open. After an adapter is
// unplugged and plugged in again, the same path can belong to a new node, and then this is false.
bool TComPort::SameDevice() const {
    struct stat opened, named;
    if (fd < 0 || ::fstat(fd, &opened) != 0 || ::stat(settings.Port.c_str(), &named) != 0)
        return false;
    return opened.st_dev == named.st_dev && opened.st_ino == named.st_ino && opened.st_rdev == named.st_rdev;
}

void TComPort::ReportLost() {
    // Set before the callback, so that a handler asking for the state already finds the port lost.
    lost = true;
    if (onLost)
        onLost();
}

void TComPort::ReaderLoop() {
    uint8_t block[QVportLink::ReadBlockSize];
    for (;;) {
        const TReadTurn::TReady ready = turn->Wait(-1);
        if (ready == TReadTurn::TReady::Stopped)
            return;
        bool gone = ready == TReadTurn::TReady::Failed;
        if (!gone)
            turn->Serve(
                [&](int failure) { gone = failure != 0 || !ServeOnce(block, sizeof block, turn->Events()); });
        // The thread ends after the report, so one Open reports at most one loss.
        if (gone) {
            ReportLost();
            return;
        }
    }
}

// One read; false when the device went away (end of file, a read error, a hang-up). A read error
// that a requester met while it held the turn counts as the reader's own.
bool TComPort::ServeOnce(uint8_t* block, int size, uint32_t events) {
    // Input comes before the hang-up check, so bytes still queued when the device goes away are
    // delivered first.
    if (events & EPOLLIN) {
        const ssize_t count = ::read(fd, block, size_t(size));
        if (count > 0) {
            if (onRx)
                onRx(block, int(count));
            return true;
        }
        return count < 0 && (errno == EAGAIN || errno == EINTR);
    }
    return !(events & (EPOLLHUP | EPOLLERR));
}

// Sends everything or fails; on failure part of the data may already be on the line. One deadline
// covers all partial writes, however many rounds they take.
bool TComPort::WriteAll(const uint8_t* data, int length) {
    const Clock::time_point deadline = Clock::now() + WriteLimit(length, baudRate.load());
    int done = 0;
    while (done < length) {
        const ssize_t count = ::write(fd, data + done, size_t(length - done));
        if (count > 0) {
            done += int(count);
            continue;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && errno != EAGAIN)
            return false;
        // Less than a whole millisecond left rounds down to 0 and counts as expired.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false; // the line stays blocked (flow control held off)
        pollfd writable = {fd, POLLOUT, 0};
        if (poll(&writable, 1, int(left.count())) < 0 && errno != EINTR)
            return false;
        if (writable.revents & (POLLHUP | POLLERR | POLLNVAL))
            return false;
    }
    return true;
}

// Returns the full length or -1, never a partial count; a length of 0 succeeds without touching
// the device.
int TComPort::Write(const void* data, int length) {
    if (!Connected() || length < 0 || (length > 0 && !data))
        return -1;
    return WriteAll(static_cast<const uint8_t*>(data), length) ? length : -1;
}

int TComPort::WriteBytes(const void* data, int length, uint32_t byteTime) {
    if (!Connected() || length < 0 || (length > 0 && !data))
        return -1;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    // Each byte goes through WriteAll alone and so has a time limit of its own.
    for (int i = 0; i < length; ++i) {
        if (!WriteAll(bytes + i, 1))
            return -1;
        // byteTime counts turns of this loop, not a unit of time, so the pause depends on the
        // processor. volatile keeps the compiler from removing the loop.
        volatile uint32_t idle = 0;
        while (idle < byteTime)
            idle = idle + 1;
    }
    return length;
}

int TComPort::Read(void* buffer, int length) {
    if (!Connected() || length < 0 || (length > 0 && !buffer))
        return -1;
    const ssize_t count = ::read(fd, buffer, size_t(length));
    if (count >= 0)
        return int(count);
    // Nothing received yet gives 0, not an error.
    return errno == EAGAIN || errno == EINTR ? 0 : -1;
}

bool TComPort::Take() {
    return Connected() && turn && turn->Take();
}

TDirectRead::TWait TComPort::ReadUntil(TClock::time_point deadline) {
    // Call only between a successful Take and its Give, while Close is held back and the turn
    // therefore exists.
    return turn->ReadUntil(deadline, onRx);
}

void TComPort::Give() {
    turn->Give();
}

void TComPort::Wake() {
    if (turn)
        turn->Wake();
}

void TComDirectRead::Attach(TComPort* port) {
    std::lock_guard lock(guard);
    // Changes only where the next Take goes; a read in progress stays with the port in held.
    current = port;
}

bool TComDirectRead::Take() {
    std::lock_guard lock(guard);
    // One direct read at a time: a second Take fails until Give has cleared held.
    if (!current || held || !current->Take())
        return false;
    held = current;
    return true;
}

TDirectRead::TWait TComDirectRead::ReadUntil(TClock::time_point deadline) {
    // Runs without the guard, as a wait that kept it would block Wake, the call meant to end it.
    return held->ReadUntil(deadline);
}

// Let go here before the port's turn is given: once it is, the port may be closed and freed.
void TComDirectRead::Give() {
    TComPort* given;
    {
        std::lock_guard lock(guard);
        given = std::exchange(held, nullptr);
    }
    if (given)
        given->Give();
}

void TComDirectRead::Wake() {
    std::lock_guard lock(guard);
    // The guard stays locked during the call. Give needs it to clear held, so the port cannot be
    // let go and freed in the middle of the wake.
    if (held)
        held->Wake();
}
