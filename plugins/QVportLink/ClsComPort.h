// One serial line on a tty device: line settings by termios, an exclusive open, a reader thread that
// hands every received block on, and the two ways of transmitting. A requester may take the
// reader's turn for one reply wait (TDirectRead): it then reads the line and calls the received-block
// handler on its own thread while the reader stands aside.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "QVDirectRead.h"

class TReadTurn;

// Choice positions of the property page, in its order.
enum class TComParity : int { None = 0, Odd = 1, Even = 2, Mark = 3, Space = 4 };
enum class TComStopBits : int { One = 0, OnePointFive = 1, Two = 2 };
enum class TComDtr : int { Disable = 0, Enable = 1, Handshake = 2 };
enum class TComRts : int { Disable = 0, Enable = 1, Handshake = 2, Toggle = 3 };

struct TComSettings {
    std::string Port; // device path, "/dev/ttyUSB0"
    uint32_t BaudRate = 9600;
    TComParity Parity = TComParity::None;
    TComStopBits StopBits = TComStopBits::Two;
    int DataBits = 8;
    TComDtr Dtr = TComDtr::Disable;
    TComRts Rts = TComRts::Disable;
    bool RtsCts = false;  // hardware flow control
    bool XonXoff = false; // software flow control, both directions
};

// A port that cannot be opened or set; the text says why, for the user.
class EComPort : public std::runtime_error {
public:
    EComPort(const std::string& message, int error = 0) : std::runtime_error(message), Errno(error) {}
    int Errno; // the system's error number, 0 for a refused setting
};

class TComPort final : public TDirectRead {
public:
    // Both run on the reader thread. A received block is valid only during the call.
    using TRxHandler = std::function<void(const uint8_t* data, int length)>;
    // Called once when the device went away (hang-up, read error or end of file); the reader then ends.
    using TLostHandler = std::function<void()>;

    TComPort(TRxHandler onRx, TLostHandler onLost);
    ~TComPort();
    TComPort(const TComPort&) = delete;
    TComPort& operator=(const TComPort&) = delete;

    // Refuses settings this system cannot give a line (1.5 stop bits, DTR handshake, sizes out of range).
    static void Check(const TComSettings& settings);

    // Opens the device for this process alone, sets the line and starts the reader. Throws EComPort.
    void Open(const TComSettings& settings);
    // New line settings for the open port. Throws EComPort.
    void Apply(const TComSettings& settings);
    // Ends the reader (joined) and a requester's turn (waited for) and closes the device. Not from
    // inside a read handler, on the reader thread or a requester's.
    void Close();

    bool IsOpen() const { return fd >= 0; }
    // Open and the device still there.
    bool Connected() const { return fd >= 0 && !lost.load(); }
    bool Lost() const { return lost.load(); }
    // The port's path still names the device that was opened (false once it is gone or replaced).
    bool SameDevice() const;
    int Handle() const { return fd; }
    const TComSettings& Settings() const { return settings; }

    // Writes the whole block; length, or -1 on an error, a lost device or a line that stays blocked.
    int Write(const void* data, int length);
    // Writes byte by byte, each followed by an idle count up to byteTime (processor-bound, no clock).
    int WriteBytes(const void* data, int length, uint32_t byteTime);
    // Takes up to length bytes that are waiting; 0 when none, -1 when not connected or on an error.
    int Read(void* buffer, int length);

    // The reader's turn for a requester; Take fails while the port is not connected. Not while
    // the port opens or closes.
    bool Take() override;
    TWait ReadUntil(TClock::time_point deadline) override;
    void Give() override;
    void Wake() override;

private:
    void ApplyLine(const TComSettings& settings);
    void SetModemLine(const std::string& port, int line, bool on);
    bool WriteAll(const uint8_t* data, int length);
    void ReaderLoop();
    bool ServeOnce(uint8_t* block, int size, uint32_t events);
    void ReportLost();

    TRxHandler onRx;
    TLostHandler onLost;
    TComSettings settings;
    std::atomic<uint32_t> baudRate{9600}; // read by writers for their time limit
    int fd = -1;
    std::unique_ptr<TReadTurn> turn; // the reader's, while open
    bool exclusive = false;          // this object set the device's exclusive mode
    std::atomic<bool> lost{false};
    std::thread reader;
};

// The direct read of whichever port is open, at one address for a requester across reopenings:
// the owner attaches a port once it is open and detaches it before closing it.
class TComDirectRead final : public TDirectRead {
public:
    void Attach(TComPort* port); // null detaches
    bool Take() override;
    TWait ReadUntil(TClock::time_point deadline) override;
    void Give() override;
    void Wake() override;

private:
    std::mutex guard; // current and held
    TComPort* current = nullptr;
    TComPort* held = nullptr; // the port whose turn a requester holds; its Close waits for it
};
