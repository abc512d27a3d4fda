// A console reporter that also keeps each benchmark's time per iteration by name (the mean when
// repetitions are asked for), so that a program can print the ratio of two rates after the run.
#pragma once
#include <benchmark/benchmark.h>

#include <map>
#include <string>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerIteration;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (!run.error_occurred && (mean || run.run_type == Run::RT_Iteration))
                nsPerIteration[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time of a benchmark by name; 0 when it did not run.
    double Ns(const std::string& name) const {
        const auto it = nsPerIteration.find(name);
        return it == nsPerIteration.end() ? 0 : it->second;
    }
};
