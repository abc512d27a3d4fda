// Evaluations per second of compiled read expressions: CCalculation2 against libmuparser on the same
// text. The last lines give the ratio of the two rates.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cstdio>
#include <string>

#include "../common/BenchRatio.h"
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

} // namespace

int main(int argc, char** argv) {
    for (const char* text : kExpressions) {
        benchmark::RegisterBenchmark((std::string("Calculation2/") + text).c_str(), EvalCalculation2, text);
        benchmark::RegisterBenchmark((std::string("muparser/") + text).c_str(), EvalMuParser, text);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (const char* text : kExpressions) {
        const double own = reporter.Ns(std::string("Calculation2/") + text);
        const double other = reporter.Ns(std::string("muparser/") + text);
        if (own <= 0 || other <= 0)
            continue;
        std::printf("%-10s CCalculation2 %.1f ns, muparser %.1f ns per evaluation: "
                    "CCalculation2 / muparser evaluations per second = %.2f\n",
                    text, own, other, other / own);
    }
    return 0;
}
