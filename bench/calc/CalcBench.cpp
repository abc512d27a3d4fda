// Evaluations per second of compiled read expressions: CCalculation2 against libmuparser on the same
// text, repeated and interleaved. The last lines give the ratio of the median rates.
#include <benchmark/benchmark.h>
#include <muParser.h>

#include <array>
#include <string>

#include "BenchRatio.h"
#include "Calculation2.h"

namespace {

const char* const kExpressions[] = {"x*0.1+5", "sqrt(x)/2"};

// The values evaluated in turn: read from a table rather than counted up, so that no chain of
// additions from one evaluation to the next sets the pace instead of the evaluator.
constexpr size_t InputCount = 1024;
const std::array<double, InputCount>& Inputs() {
    static const std::array<double, InputCount> inputs = [] {
        std::array<double, InputCount> values{};
        for (size_t i = 0; i < InputCount; ++i)
            values[i] = 1.0 + double(i) * 0.75;
        return values;
    }();
    return inputs;
}

void EvalCalculation2(benchmark::State& state, const char* text) {
    CCalculation2 calc;
    if (calc.SetVariableNames("x", "NULL", "NULL", "NULL") != 1 || !calc.Compile(text)) {
        state.SkipWithError("expression does not compile");
        return;
    }
    const std::array<double, InputCount>& inputs = Inputs();
    size_t i = 0;
    double result = 0;
    for (auto _ : state) {
        calc.Calculate(result, inputs[i++ % InputCount], 0, 0, 0);
        benchmark::DoNotOptimize(result);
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
    const std::array<double, InputCount>& inputs = Inputs();
    size_t i = 0;
    for (auto _ : state) {
        x = inputs[i++ % InputCount];
        double result = parser.Eval();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

int main(int argc, char** argv) {
    for (const char* text : kExpressions) {
        benchmark::RegisterBenchmark((std::string("Calculation2/") + text).c_str(), EvalCalculation2, text);
        benchmark::RegisterBenchmark((std::string("muparser/") + text).c_str(), EvalMuParser, text);
    }
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    for (const char* text : kExpressions)
        reporter.PrintRatio(std::string("CCalculation2 / muparser evaluations per second, ") + text,
                            std::string("Calculation2/") + text, std::string("muparser/") + text,
                            ItemsPerSecond);
    benchmark::Shutdown();
    return 0;
}
