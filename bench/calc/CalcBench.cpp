// Evaluations per second of compiled read expressions: CCalculation2 against libmuparser on the same
// text. The last lines give the ratio of the two rates.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <map>
#include <string>

#include "Calculation2.h"

namespace {

const char* const kExpressions[] = {"x*0.1+5", "sqrt(x)/2"};

void EvalCalculation2(benchmark::State& state, const char* text) {
    CCalculation2 calc;
    if (calc.SetVariableNames("x", "NULL", "NULL", "NULL") != 1 || !calc.Compile(text)) {
        state.SkipWithError("expression does not compile");
        return;
    }
    double x = 1;
    double result = 0;
    for (auto _ : state) {
        calc.Calculate(result, x, 0, 0, 0);
        benchmark::DoNotOptimize(result);
        x += 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void EvalMuParser(benchmark::State& state, const char* text) {
    double x = 1;
    mu::Parser parser;
    try {
        parser.DefineVar("x", &x);
        parser.SetExpr(text);
        parser.Eval(); // compiles to byte code
    } catch (const mu::Parser::exception_type& e) {
        state.SkipWithError(e.GetMsg().c_str());
        return;
    }
    for (auto _ : state) {
        double result = parser.Eval();
        benchmark::DoNotOptimize(result);
        x += 1;
    }
    state.SetItemsProcessed(state.iterations());
}

// Passes every run on to the console and keeps the time per evaluation by benchmark name
// (the mean when repetitions are asked for).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> nsPerEval;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool mean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (!run.error_occurred && (mean || run.run_type == Run::RT_Iteration))
                nsPerEval[run.run_name.function_name] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    for (const char* text : kExpressions) {
        benchmark::RegisterBenchmark((std::string("Calculation2/") + text).c_str(), EvalCalculation2, text);
        benchmark::RegisterBenchmark((std::string("muparser/") + text).c_str(), EvalMuParser, text);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* text : kExpressions) {
        const auto own = reporter.nsPerEval.find(std::string("Calculation2/") + text);
        const auto other = reporter.nsPerEval.find(std::string("muparser/") + text);
        if (own == reporter.nsPerEval.end() || other == reporter.nsPerEval.end() || own->second <= 0)
            continue;
        std::printf("%-10s CCalculation2 %.1f ns, muparser %.1f ns per evaluation: "
                    "CCalculation2 / muparser evaluations per second = %.2f\n",
                    text, own->second, other->second, other->second / own->second);
    }
    return 0;
}
