// Ratios of a project path against its peer, decided by medians so that load on a shared machine
// does not decide them: the runs are repeated and interleaved at random, and every ratio is the
// median of the project's repetitions over the median of the peer's, printed as its own line
// "ratio <what> = <number>".
#pragma once
#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

// The command line with the repetitions and the random interleaving added, unless it names them.
// The returned strings back argv and live as long as the program.
void BenchRatioArguments(int& argc, char**& argv, int repetitions);

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    // What is compared of one repetition.
    using TMetric = std::function<double(const Run&)>;

    // Colours only on a terminal; counters in columns.
    TRatioReporter();

    void ReportRuns(const std::vector<Run>& runs) override;

    // The median of metric over the repetitions of the run named name (the benchmark's full name).
    std::optional<double> Median(const std::string& name, const TMetric& metric) const;
    // The median time per iteration (ns) of the runs of a benchmark by its function name; 0 when
    // it did not run.
    double Ns(const std::string& functionName) const;
    // Prints "ratio <what> = <project median / peer median>"; nothing when either did not run.
    void PrintRatio(const std::string& what, const std::string& project, const std::string& peer,
                    const TMetric& metric) const;

private:
    std::map<std::string, std::vector<Run>> runs_;
};

// Metrics: items per second, a counter by name, and the CPU time per iteration.
double ItemsPerSecond(const benchmark::BenchmarkReporter::Run& run);
TRatioReporter::TMetric Counter(const std::string& name);
double CpuTimePerIteration(const benchmark::BenchmarkReporter::Run& run);

// The value below which the share p (0 to 1) of the values lies (the nearest rank); 0 for none.
double Percentile(std::vector<double> values, double p);

// Runs the benchmarks with the repetitions asked for and returns the reporter for the ratios.
// False (after a message) when the command line holds arguments the library does not know.
bool RunRatioBenchmarks(int argc, char** argv, int repetitions, TRatioReporter& reporter);
