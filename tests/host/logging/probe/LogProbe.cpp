// A device plug-in for the log tests, on the generic shell: it keeps its channels' samples in the
// Modbus unit plug-in's own value log (TClsIOAct), so code 18 writes real channel blocks and row
// lists, and it records every log command it receives. The test adds samples and, for the crash
// tests, can make the next write with output stop in the middle of its first channel block until a pipe
// says go.
#include <cstdio>
#include <mutex>
#include <algorithm>
#include <poll.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ClsIOAct.h"
#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "QVExport.h"

namespace {

std::mutex Guard;
std::vector<std::string> Lines;
TClsIOAct Log;
int Channels = 0;
int64_t NextSample = 0;
int BlockFd = -1;

void Describe(int io, TLogChannel& channel) {
    channel.KindID = PROBE_KIND;
    channel.Address = io + 1;
    channel.DeviceName = PROBE_NAME;
    channel.SourceName = "ch" + std::to_string(io);
    channel.TagName = std::string(PROBE_NAME) + ".ch" + std::to_string(io);
    channel.Unit = "rpm";
    channel.Description = "probe channel, value " + std::to_string(io * 1000) + " + n";
    channel.Decimals = 0;
}

// Waits until the test writes to the pipe (or closes it).
void WaitForGo() {
    const int fd = BlockFd;
    BlockFd = -1;
    if (fd < 0)
        return;
    pollfd p{fd, POLLIN, 0};
    while (::poll(&p, 1, -1) < 0) {
    }
}

class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override { AddProp(ptEdit, "Name", PROBE_NAME); }
    void Command(TPinDevice& c) override {
        if (c.Code != 18 || !c.Param3)
            return;
        auto& record = *static_cast<TLogCommandRecord*>(c.Param3);
        {
            std::lock_guard lock(Guard);
            char line[160];
            std::snprintf(line, sizeof line, "18 %d %d %d %d %p", record.Command, record.FileType,
                          record.Stream ? 1 : 0, record.RowLists ? 1 : 0, c.Param1);
            Lines.emplace_back(line);
        }
        const bool writes =
            record.Command == lcSave || record.Command == lcSnapshot || record.Command == lcSplit;
        if (writes && record.Stream && BlockFd >= 0) {
            // Half a channel block reaches the file, then the write stops until the test says go.
            TLogCommandRecord first = record;
            std::ostringstream part;
            first.Stream = &part;
            Log.SetSaveDataFile(first.Command == lcSave
                                    ? TLogCommandRecord{lcSnapshot, 0, record.FileType, &part, nullptr}
                                    : first);
            const std::string bytes = part.str();
            const std::size_t block = bytes.size() / static_cast<std::size_t>(std::max(Channels, 1)) / 2;
            record.Stream->write(bytes.data(), static_cast<std::streamsize>(block));
            record.Stream->flush();
            std::puts("probe-blocked");
            std::fflush(stdout);
            WaitForGo();
            record.Stream->write(bytes.data() + block, static_cast<std::streamsize>(bytes.size() - block));
            if (record.Command == lcSave)
                Log.Clear();
            return;
        }
        Log.SetSaveDataFile(record);
    }
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}

} // namespace

QV_EXTERN_C int LogProbeTake(char* out, int size) {
    std::string all;
    {
        std::lock_guard lock(Guard);
        for (const std::string& line : Lines)
            all += line + "\n";
        Lines.clear();
    }
    std::snprintf(out, static_cast<size_t>(size), "%s", all.c_str());
    return static_cast<int>(all.size());
}

QV_EXTERN_C void LogProbeSetup(int channels) {
    Channels = channels;
    NextSample = 0;
    Log.SetChannels(channels, Describe);
}

// Appends samples to every channel while collecting: channel c's n-th value is c * 1000 + n.
QV_EXTERN_C int LogProbeCollect(int samples) {
    int appended = 0;
    for (int s = 0; s < samples; ++s) {
        const int64_t n = NextSample++;
        for (int c = 0; c < Channels; ++c) {
            TDAQData record;
            record.Time = 45353.5 + static_cast<double>(n) / 86400.0; // 2024-03-02 12:00 + n s
            record.Value = static_cast<double>(c * 1000 + n);
            record.Decimals = 0;
            record.State = (n % 7 == 6) ? dsNoSample : dsValid;
            appended += Log.Append(c, record) ? 1 : 0;
        }
    }
    return appended;
}

QV_EXTERN_C int LogProbeBuffered(int channel) {
    return Log.BufferCount(channel);
}

QV_EXTERN_C void LogProbeBlockNextWrite(int fd) {
    BlockFd = fd;
}

const TPinzLibrary& PinzLibrary() {
    static const TPinzLibrary library{
        .KindID = PROBE_KIND,
        .Name = PROBE_NAME,
        .Description = "Log probe",
        .TypeText = "Log probe",
        .Date = "2024.01.01",
        .Category = 0,
        .TreeRole = 0,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
