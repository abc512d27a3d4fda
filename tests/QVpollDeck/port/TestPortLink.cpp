// A port plug-in for the master's tests: connects to a Modbus TCP slave on 127.0.0.1 with a plain
// socket (the port number is the text of row 1), writes what SendData gets and fans every block its
// reader thread receives out to the registered handlers. Row 2 counts the frames written.
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "QVNumText.h"

namespace {
// Socket and Reader go together: Connect starts the thread after the connection stands, and Close
// joins it before closing the descriptor, so Read works on an open socket for its whole run.
class TTestPortInterface : public TPinzInterface {
public:
    ~TTestPortInterface() override { Close(); }
    void BuildPropPage() override {
        AddProp(ptCategory, "General");
        AddProp(ptEdit, "Name", "Test Port");
        AddProp(ptReadEdit, "Sent", "0");
    }
    int Connect(void*) override {
        // A second Connect keeps the open connection. Going on would assign a new thread to a
        // Reader that is still joinable, which ends the program.
        if (Socket >= 0)
            return 1;
        const int port = TextToIntDef(Prop(1)->Value, 0);
        Socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Close copes with both failures, no socket and no connection, and leaves Socket at -1 so
        // that a later Connect starts afresh.
        if (Socket < 0 || connect(Socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Close();
            return 0;
        }
        Running = true;
        Reader = std::thread([this] { Read(); });
        return 1;
    }
    void Disconnect() override { Close(); }
    void Command(TPinDevice& command) override {
        if (command.Code == pcmAddress) {
            Name = std::string("127.0.0.1_") + Prop(1)->Value;
            command.Param3 = &Name;
        }
    }
    int SendData(const void* data, int length) override {
        if (Socket < 0 || !data || length <= 0)
            return 0;
        Prop(2)->SetValue(std::to_string(++Sent));
        // With MSG_NOSIGNAL a connection the slave has closed gives an error return here instead
        // of a SIGPIPE that would end the test program.
        const ssize_t written = send(Socket, data, static_cast<size_t>(length), MSG_NOSIGNAL);
        return written < 0 ? 0 : static_cast<int>(written);
    }
    bool DAQRun(TDaqRunType) override { return Socket >= 0; }

private:
    void Read() {
        uint8_t buffer[512];
        while (Running) {
            pollfd ready{Socket, POLLIN, 0};
            // The 50 ms limit bounds how long Close waits in join: after a quiet interval the loop
            // looks at Running again.
            if (poll(&ready, 1, 50) <= 0)
                continue;
            const ssize_t n = recv(Socket, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            NotifyRead(0, buffer, static_cast<int>(n));
        }
    }
    void Close() {
        // The order matters: flag, join, then close. Closed first, the descriptor could be reused
        // elsewhere while Read still polls it.
        Running = false;
        if (Reader.joinable())
            Reader.join();
        if (Socket >= 0)
            close(Socket);
        Socket = -1;
    }

    int Socket = -1;
    int Sent = 0;
    std::string Name;
    std::atomic<bool> Running{false};
    std::thread Reader;
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<TTestPortInterface>();
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = 1,
        .Name = "Test Port",
        .Description = "Loopback test port",
        .TypeText = "Loopback test port",
        .Date = "2026.01.01",
        .TreeRole = 1,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
