// Fuzz target of the expression evaluator through its public entry points: variable names, compile
// and evaluate, as tag read and write expressions use them.
//
// Input: the expression text; after its first zero byte, the four variable values (double each).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "../FuzzSupport.h"
#include "Calculation2.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // Compile stops at the zero
    const size_t zero = std::min(std::strlen(text.c_str()) + 1, size);
    TFuzzInput in(data + zero, size - zero);
    double values[CCalculation2::VariableCount] = {1.5, -2, 1e300, std::numeric_limits<double>::quiet_NaN()};
    if (in.Left() > 0)
        for (double& v : values)
            v = in.Take<double>();

    CCalculation2 calc;
    Require(calc.SetVariableNames("x", "y", "z", "w") != 0, "plain names are taken");
    if (!calc.Compile(text.c_str()))
        return 0;
    for (int pass = 0; pass < 2; ++pass) { // a compiled program evaluates again alike
        double result = 0;
        try {
            if (calc.Calculate(result, values[0], values[1], values[2], values[3]))
                Require(calc.ErrorCode() == CCalculation2::ceNone, "a result without an error");
            else
                Require(std::isnan(result) && calc.ErrorCode() == CCalculation2::ceFunction,
                        "a failed function gives no number");
        } catch (const ECalcError&) {
            Require(calc.ErrorCode() == CCalculation2::ceOperator, "an operator failure is told");
        }
    }
    return 0;
}
