// A console reporter that also keeps each benchmark function's adjusted real time (the mean when
// repetitions are asked for), for the ratio lines a benchmark prints after its runs.
#pragma once
#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (!run.error_occurred && (mean || run.run_type == Run::RT_Iteration))
                Times[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // The time of a function, 0 when it did not run.
    double Time(const std::string& name) const {
        const auto found = Times.find(name);
        return found == Times.end() ? 0 : found->second;
    }
};
