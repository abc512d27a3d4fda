// The analysis program's data-file readers on a 10-channel x 1,000,000-record host data log (about
// 570 MB, written once into a temporary folder), each against reading the file's bytes with plain
// read(2) in the same run (BM_PlainRead):
//   BM_Open        opening the file up to its listed channels (ratio open/read, goal at most 2);
//   BM_Pass        opening it and walking every record of every channel through the record views
//                  (ratio pass/read, goal at most 2);
//   BM_RandomRecords  10,000 records at random indices of one channel (per_record: seconds each);
//   BM_Resident    the resident memory the open file adds, against the file's size (resident_share);
//   BM_ConvertOlder   converting a file of 1,000,000 records of the older layout into memory.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <unistd.h>
#include <vector>

#include "BenchRatio.h"
#include "ClsQdfReader.h"
#include "LensDataFiles.h"
#include "common/TempFolder.h"

namespace {

constexpr int Channels = 10;
constexpr int64_t Records = 1000000;

const TTempFolder& Folder() {
    static const TTempFolder folder("qv-bench-lensdata-");
    return folder;
}

const std::string& LargeFile() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "large.qdf").string();
        lensdata::WriteLargeQdf(p, Channels, Records);
        return p;
    }();
    return path;
}

const std::string& OlderFile() {
    static const std::string path = [] {
        const std::string p = (Folder().path / "older.qdf").string();
        lensdata::WriteLargeQdf(p, 1, Records, 35, 2000.0);
        return p;
    }();
    return path;
}

int64_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void BM_PlainRead(benchmark::State& state) {
    const std::string& path = LargeFile();
    std::vector<char> buffer(1 << 16);
    int64_t bytes = 0;
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_RDONLY);
        ssize_t n;
        while ((n = ::read(fd, buffer.data(), buffer.size())) > 0)
            bytes += n;
        ::close(fd);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Open(benchmark::State& state) {
    const std::string& path = LargeFile();
    for (auto _ : state) {
        lens::TSourceRead read = lens::ReadQDFFile(path);
        if (!read.Ok() || read.Source.HostData->Channels.size() != size_t(Channels)) {
            state.SkipWithError("the file did not open whole");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
}
BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pass(benchmark::State& state) {
    const std::string& path = LargeFile();
    int64_t records = 0;
    for (auto _ : state) {
        lens::TSourceRead read = lens::ReadQDFFile(path);
        double sum = 0;
        for (const auto& channel : read.Source.HostData->Channels)
            for (const TDAQData& record : *channel->Records) {
                sum += record.Value;
                ++records;
            }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(records);
}
BENCHMARK(BM_Pass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RandomRecords(benchmark::State& state) {
    const lens::TSourceRead read = lens::ReadQDFFile(LargeFile());
    const lens::TDAQRecords& records = *read.Source.HostData->Channels[4]->Records;
    std::mt19937_64 random(7);
    std::vector<int64_t> indices(10000);
    for (int64_t& i : indices)
        i = int64_t(random() % uint64_t(records.Count()));
    double sum = 0;
    for (auto _ : state)
        for (const int64_t i : indices)
            sum += records.At(i).Value;
    benchmark::DoNotOptimize(sum);
    state.counters["per_record"] = benchmark::Counter(
        double(indices.size()), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_RandomRecords)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Resident(benchmark::State& state) {
    const std::string& path = LargeFile();
    const double fileSize = double(std::filesystem::file_size(path));
    double share = 0;
    for (auto _ : state) {
        const int64_t before = ResidentBytes();
        lens::TSourceRead read = lens::ReadQDFFile(path);
        (void)read.Source.HostData->Channels.back()->Records->Back();
        share = double(ResidentBytes() - before) / fileSize;
        benchmark::DoNotOptimize(read);
    }
    state.counters["resident_share"] = share;
    state.counters["file_mb"] = fileSize / 1e6;
}
BENCHMARK(BM_Resident)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_ConvertOlder(benchmark::State& state) {
    const std::string& path = OlderFile();
    for (auto _ : state) {
        lens::TSourceRead read = lens::ReadQDFFile(path);
        if (!read.Ok() || read.Source.HostData->Channels[0]->RecordsHeld() != Records) {
            state.SkipWithError("the older file did not convert whole");
            return;
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * Records);
}
BENCHMARK(BM_ConvertOlder)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 3, reporter))
        return 1;
    const double read = reporter.Ns("BM_PlainRead");
    if (read > 0) {
        std::printf("ratio open/read = %.4f\n", reporter.Ns("BM_Open") / read);
        std::printf("ratio pass/read = %.3f\n", reporter.Ns("BM_Pass") / read);
    }
    return 0;
}
