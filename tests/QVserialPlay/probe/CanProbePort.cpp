// A port plug-in of the tests that answers every frame with CAN records (read code 20) from a reader
// thread of its own, as a CAN adapter's port would. The frame asks for them: byte 0 the number of
// records, then one length nibble per record (up to 15; a record holds 8 data bytes). Record r has
// the identifier 0x18FF0000 + r and the data bytes 0x10 * r + 0 ... 0x10 * r + 7. The port answers
// no transmit stopwatch to code 39, the number of read handlers registered with it to code 23 and
// the last frame it was sent to code 24 (its length in the value, its bytes in hex in the text).
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ClsPinzInterface.h"
#include "PinzQV.h"

namespace {
class TCanProbePort : public TPinzInterface {
public:
    TCanProbePort() : Reader([this] { Run(); }) {}
    ~TCanProbePort() override {
        {
            std::lock_guard lock(Guard);
            Ending = true;
        }
        Wake.notify_all();
        Reader.join();
    }
    void BuildPropPage() override {
        AddProp(ptCategory, "General");
        AddProp(ptEdit, "Name", "CAN Probe");
    }
    int Connect(void*) override { return 1; }
    void Command(TPinDevice& command) override {
        if (command.Code == pcmAddress)
            command.Param3 = &Name;
        else if (command.Code == pcmErrorCount)
            command.Value = ReadEvents.Count();
        else if (command.Code == pcmProgress) {
            std::lock_guard lock(Guard);
            command.Value = int(LastFrame.size());
            command.Text.clear();
            char hex[3];
            for (const uint8_t b : LastFrame) {
                std::snprintf(hex, sizeof hex, "%02X", b);
                command.Text += hex;
            }
        }
    }
    int SendData(const void* data, int length) override {
        if (!data || length < 1)
            return 0;
        const auto* bytes = static_cast<const uint8_t*>(data);
        {
            std::lock_guard lock(Guard);
            LastFrame.assign(bytes, bytes + length);
        }
        std::vector<uint8_t> records;
        const int count = bytes[0];
        for (int r = 0; r < count && 1 + r < length; ++r) {
            uint8_t record[20] = {};
            const uint32_t id = 0x18FF0000u + uint32_t(r);
            std::memcpy(record + 4, &id, 4); // little-endian
            record[10] = uint8_t(0xA0 | (bytes[1 + r] & 0x0F));
            for (int k = 0; k < 8; ++k)
                record[12 + k] = uint8_t(0x10 * r + k);
            records.insert(records.end(), record, record + 20);
        }
        {
            std::lock_guard lock(Guard);
            Queue.push_back(std::move(records));
        }
        Wake.notify_all();
        return length;
    }
    bool DAQRun(TDaqRunType) override { return true; }

private:
    void Run() {
        std::unique_lock lock(Guard);
        for (;;) {
            Wake.wait(lock, [this] { return Ending || !Queue.empty(); });
            if (Ending)
                return;
            std::vector<uint8_t> records = std::move(Queue.front());
            Queue.pop_front();
            lock.unlock();
            NotifyRead(20, records.data(), int(records.size() / 20));
            lock.lock();
        }
    }

    std::string Name = "CAN Probe";
    std::mutex Guard;
    std::condition_variable Wake;
    std::deque<std::vector<uint8_t>> Queue;
    std::vector<uint8_t> LastFrame;
    bool Ending = false;
    std::thread Reader;
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<TCanProbePort>();
}
} // namespace

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = 0,
        .Name = "CAN Probe",
        .Description = "CAN probe port of the tests",
        .TypeText = "CAN probe port",
        .Date = "2026.01.01",
        .TreeRole = 1,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
