/*
 * Runs registered benchmarks repeatedly in random order and compares pairs by the medians of their
 * repetitions. RunRatioBenchmarks completes the command line, hands it to the library and runs
 * with the caller's reporter. During the run ReportRuns files each successful repetition under its
 * full name in runs_, which Median, Ns and PrintRatio read, so these have results only afterwards.
 * Metric functions turn one stored run into the number compared.
 */
#include "BenchRatio.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool Names(int argc, char** argv, const char* option) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            return true;
    return false;
}

// Needs at least one value, which both callers check. An even count averages the middle two: 1, 2,
// 4, 9 gives 3.
double MedianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

void BenchRatioArguments(int& argc, char**& argv, int repetitions) {
    // Static because argv points into these vectors after the return.
    static std::vector<std::string> added;
    static std::vector<char*> pointers;
    pointers.assign(argv, argv + argc);
    if (!Names(argc, argv, "--benchmark_repetitions"))
        added.push_back("--benchmark_repetitions=" + std::to_string(repetitions));
    if (!Names(argc, argv, "--benchmark_enable_random_interleaving"))
        added.push_back("--benchmark_enable_random_interleaving=true");
    // Pointers are taken only after the last push_back, since growing the vector can move the
    // strings.
    for (std::string& option : added)
        pointers.push_back(option.data());
    argc = static_cast<int>(pointers.size());
    // The closing null ends argv as in main and is not counted in argc.
    pointers.push_back(nullptr);
    argv = pointers.data();
}

TRatioReporter::TRatioReporter()
    : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

void TRatioReporter::ReportRuns(const std::vector<Run>& runs) {
    for (const Run& run : runs)
        if (run.run_type == Run::RT_Iteration && !run.error_occurred)
            runs_[run.benchmark_name()].push_back(run);
    ConsoleReporter::ReportRuns(runs);
}

std::optional<double> TRatioReporter::Median(const std::string& name, const TMetric& metric) const {
    const auto found = runs_.find(name);
    if (found == runs_.end() || found->second.empty())
        return std::nullopt;
    std::vector<double> values;
    for (const Run& run : found->second)
        values.push_back(metric(run));
    return MedianOf(std::move(values));
}

double TRatioReporter::Ns(const std::string& functionName) const {
    std::vector<double> values;
    for (const auto& [name, runs] : runs_)
        for (const Run& run : runs)
            if (run.run_name.function_name == functionName)
                values.push_back(run.GetAdjustedRealTime());
    return values.empty() ? 0 : MedianOf(std::move(values));
}

void TRatioReporter::PrintRatio(const std::string& what, const std::string& project, const std::string& peer,
                                const TMetric& metric) const {
    const std::optional<double> own = Median(project, metric);
    const std::optional<double> other = Median(peer, metric);
    // A peer median of 0, as from a missing counter, prints no line instead of dividing by zero.
    if (!own || !other || *other <= 0)
        return;
    std::printf("ratio %s = %.3f\n", what.c_str(), *own / *other);
    std::fflush(stdout);
}

double ItemsPerSecond(const benchmark::BenchmarkReporter::Run& run) {
    const auto it = run.counters.find("items_per_second");
    return it == run.counters.end() ? 0 : it->second.value;
}

TRatioReporter::TMetric Counter(const std::string& name) {
    return [name](const benchmark::BenchmarkReporter::Run& run) {
        const auto it = run.counters.find(name);
        return it == run.counters.end() ? 0.0 : it->second.value;
    };
}

double CpuTimePerIteration(const benchmark::BenchmarkReporter::Run& run) {
    return run.GetAdjustedCPUTime();
}

double Percentile(std::vector<double> values, double p) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    // With 500 values, p 0.99 takes index 495; p 1.0 gives 500, which is clamped to 499, the
    // largest.
    return values[std::min(values.size() - 1, std::size_t(p * double(values.size())))];
}

bool RunRatioBenchmarks(int argc, char** argv, int repetitions, TRatioReporter& reporter) {
    BenchRatioArguments(argc, argv, repetitions);
    // Initialize removes the options it knows, so what remains is reported as unrecognized.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}
