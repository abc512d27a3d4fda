// The analysis program's table windows on a 10-channel x 1,000,000-record host data log and a
// 1,000,000-record LPX160 file (written once into a temporary folder):
//   BM_PlainSum / BM_PlainSum10     the same records' bytes read from the file with read(2) and
//                                   their values summed, one channel and all ten;
//   BM_Statistics / BM_Statistics10 the statistics run over those records (ratios
//                                   statistics/plain and statistics10/plain10, goal at most 2);
//   BM_AlarmHost, BM_AlarmRecorder  the alarm events of one channel of each file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "BenchRatio.h"
#include "ClsAlarmEvents.h"
#include "ClsLpxReader.h"
#include "ClsQdfReader.h"
#include "ClsStatistic.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace {

constexpr int Channels = 10;
constexpr int64_t Records = 1000000;
// The distance from one record to the next in the host file. PlainSum steps by it, so it has to
// agree with what WriteLargeQdf writes.
constexpr int RecordBytes = 57;

const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lenstables-");
    return folder;
}

// Writes the log at the first call only. Callers ask for it before their timed loop, which keeps
// the writing out of the figures.
const std::string& HostFile() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "large.qdf").string();
        lensdata::WriteLargeQdf(p, Channels, Records);
        return p;
    }();
    return path;
}

const std::string& RecorderFile() {
    static const std::string path = [] {
        lensdata::TLpxFile f;
        f.Channels.resize(12);
        f.Channels[0] = {true, 1, "REC0", 6, 0, 1};
        f.Records.resize(size_t(Records));
        for (int64_t i = 0; i < Records; ++i) {
            f.Records[size_t(i)].Time = uint32_t(i);
            // The state changes every 100 records and repeats after 300: records 0 to 99 get 0,
            // 100 to 199 get 1, 200 to 299 get 2, and record 300 gets 0 again.
            f.Records[size_t(i)].Alarms[0] = (i / 100) % 3; // an event every 300 records
            f.Records[size_t(i)].Values = {float(i)};
        }
        const std::string p = (Folder().path / "large.lrd").string();
        f.Write(p);
        return p;
    }();
    return path;
}

// Sums the value of every record of the first channels of the file with plain read(2).
double PlainSum(const std::string& path, int channels) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> buffer(size_t(2048) * RecordBytes);
    double sum = 0;
    for (int c = 0; c < channels; ++c) {
        // Channel 0 starts at 1300 + 2605 = 3,905 and its records end at 57,003,905. Channel 1
        // starts at 1300 + 2 * 2605 + 57,000,000 = 57,006,510, so 2605 bytes lie between the
        // records of one channel and the next.
        off_t at = off_t(1300) + off_t(c + 1) * 2605 + off_t(c) * Records * RecordBytes;
        int64_t left = Records;
        while (left > 0) {
            // A channel takes 488 full blocks of 2048 records and a last one of 576.
            const int64_t n = std::min<int64_t>(left, 2048);
            if (::pread(fd, buffer.data(), size_t(n * RecordBytes), at) != n * RecordBytes)
                break;
            for (int64_t k = 0; k < n; ++k) {
                double v;
                // Records of 57 bytes leave most values unaligned (the second one is at byte 65),
                // so the value is copied out rather than read through a double pointer.
                std::memcpy(&v, buffer.data() + k * RecordBytes + 8, sizeof v);
                sum += v;
            }
            at += off_t(n * RecordBytes);
            left -= n;
        }
    }
    ::close(fd);
    return sum;
}

// Shared body of the two plain benchmarks. Each iteration opens and reads the file anew, and
// DoNotOptimize keeps the compiler from dropping the unused sum.
void Plain(benchmark::State& state, int channels) {
    const std::string& path = HostFile(); // written before the timing
    for (auto _ : state)
        benchmark::DoNotOptimize(PlainSum(path, channels));
    state.SetItemsProcessed(state.iterations() * channels * Records);
}
void BM_PlainSum(benchmark::State& state) {
    Plain(state, 1);
}
void BM_PlainSum10(benchmark::State& state) {
    Plain(state, Channels);
}
BENCHMARK(BM_PlainSum)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSum10)->Unit(benchmark::kMillisecond)->UseRealTime();

// Shared body of the two statistics benchmarks. The entries hold raw pointers into the source that
// was read, so that source has to live as long as they do. The entries get their full size at
// once, because growing the vector later would leave the pointers in the list dangling.
void Statistics(benchmark::State& state, int channels) {
    const lens::TSourceRead read = lens::ReadQDFFile(HostFile());
    std::vector<lens::TDAQData_Info> entries(static_cast<size_t>(channels));
    std::vector<lens::TDAQData_Info*> list;
    for (int c = 0; c < channels; ++c) {
        entries[size_t(c)].Type = lens::stHostData;
        entries[size_t(c)].Object = read.Source.HostData->Channels[size_t(c)].get();
        list.push_back(&entries[size_t(c)]);
    }
    for (auto _ : state) {
        lens::RunStatistics(list, 0, double(Records));
        benchmark::DoNotOptimize(entries[0].CalcSum);
    }
    // Compares the maximum found for channel 0 with the value of its last record, so a run that
    // stopped short of the end is reported as an error. Only the first entry is checked, after the
    // timed loop.
    if (entries[0].CalcMax != lensdata::LargeValue(0, Records - 1))
        state.SkipWithError("the run did not cover the records");
    state.SetItemsProcessed(state.iterations() * channels * Records);
}
void BM_Statistics(benchmark::State& state) {
    Statistics(state, 1);
}
void BM_Statistics10(benchmark::State& state) {
    Statistics(state, Channels);
}
BENCHMARK(BM_Statistics)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Statistics10)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlarmHost(benchmark::State& state) {
    const lens::TSourceRead read = lens::ReadQDFFile(HostFile());
    // A reference into the source read above, which must therefore outlive the loop.
    const lens::TChData_Info& channel = *read.Source.HostData->Channels[0];
    for (auto _ : state) {
        // A new vector for each iteration, so rows do not pile up from one to the next; its growth
        // and release count in the time.
        std::vector<lens::TAlarmRow> rows;
        lens::AddChAlarmRows(channel, 0, rows);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(BM_AlarmHost)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AlarmRecorder(benchmark::State& state) {
    const lens::TSourceRead read = lens::ReadLpxFile(RecorderFile());
    // The channel node is put together by hand from the file's header and records. It points at
    // the header inside the source that was read, so that source must stay alive.
    lens::TLPX160DataList channel;
    channel.NodeKind = lens::nkChannel;
    channel.Header = &read.Source.LPX160->Header;
    channel.Records = read.Source.LPX160->Records;
    size_t events = 0;
    for (auto _ : state) {
        std::vector<lens::TAlarmRow> rows;
        lens::AddLpx160AlarmRows(channel, 0, rows);
        events = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    // 1,000,000 / 300 gives at least 3,333 events. This is a lower bound only; more rows also
    // pass.
    if (events < size_t(Records / 300))
        state.SkipWithError("the events were not found");
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(BM_AlarmRecorder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    // Both sides cover the same channels and records, so their times divide directly. The test for
    // a positive time avoids a division by zero and leaves the ratio out when there is no plain
    // figure.
    if (const double plain = reporter.Ns("BM_PlainSum"); plain > 0)
        std::printf("ratio statistics/plain = %.3f\n", reporter.Ns("BM_Statistics") / plain);
    if (const double plain = reporter.Ns("BM_PlainSum10"); plain > 0)
        std::printf("ratio statistics10/plain10 = %.3f\n", reporter.Ns("BM_Statistics10") / plain);
    return 0;
}
