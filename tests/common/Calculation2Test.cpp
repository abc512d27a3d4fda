#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Calculation2.h"
#include "FloatEdges.h"

namespace {

// An evaluator with the host's single variable x.
struct XCalc {
    CCalculation2 calc;
    XCalc() { EXPECT_EQ(calc.SetVariableNames("x", "NULL", "NULL", "NULL"), 1); }
};

struct ResultCase {
    const char* text;
    double x;
    double expected;
};

const ResultCase kResults[] = {
    // Host examples and precedence
    {"x*0.1+5", 100, 15},
    {"(x-32)/1.8", 212, 100},
    {"2+3*4", 0, 14},
    {"(2+3)*4", 0, 20},
    {"2*3^2", 0, 18},
    {"2*(3+4)*5", 0, 70},
    {"(((1)))", 0, 1},
    // Left association of + - * / and ^; E and the negation associate to the right
    {"1-2-3", 0, -4},
    {"10/4/5", 0, 0.5},
    {"2^3^2", 0, 64},
    {"2e3^2", 0, 2e9},        // 2 * 10^(3^2)
    {"2^3e1", 0, 1073741824}, // 2^(3 * 10)
    // Unary minus
    {"-2^2", 0, -4},
    {"2^-2", 0, 0.25},
    {"-x", 3, -3},
    {"--2", 0, 2},
    {"2--2", 0, 4},
    {"2*-3", 0, -6},
    {"sin(-x)", 1, -std::sin(1.0)},
    // Numbers and the E operator
    {"1e-5*1e5", 0, 1},
    {"2E3", 0, 2000},
    {"1.5e3", 0, 1500},
    {"x e 2", 3, 300},
    {".5", 0, 0.5},
    {"5.", 0, 5},
    // Functions, constants, case
    {"SIN(PI/2)", 0, 1},
    {"sqrt(x)/2", 16, 2},
    {"sin(x)^2+cos(x)^2", 0.7, 1},
    {"log(exp(1))", 0, 1},
    {"ln(1)", 0, 0},
    {"asinh(1)", 0, 0.881373587019543},
    {"asinh(-1e10)", 0, -23.718998110500402},
    {"acosh(2)", 0, 1.3169578969248166},
    {"atanh(0.5)", 0, 0.5493061443340549},
    {"sec(0)+csc(pi/2)", 0, 2},
    {"cot(pi/4)", 0, 1},
    {"asec(2)", 0, std::acos(0.5)},
    {"acsc(2)", 0, std::asin(0.5)},
    {"acot(0)", 0, 1.5707963267948966},
    {"sech(0)", 0, 1},
    {"csch(1)", 0, 1 / std::sinh(1.0)},
    {"coth(1)", 0, std::cosh(1.0) / std::sinh(1.0)},
    {"asech(0.5)", 0, 1.3169578969248166},
    {"acsch(1)", 0, 0.881373587019543},
    {"acoth(2)", 0, 0.5493061443340549},
    {"tanh(0)+sinh(0)+cosh(0)+asin(1)-acos(0)+atan(0)+tan(0)", 0, 1},
    {"abs(-3)", 0, 3},
    {"int(-2.7)", 0, -2},
    {"int(2.7)", 0, 2},
    {"int(-2147483648.5)", 0, -2147483648.0},
    // Blanks, the ";" end, a ")" without "("
    {" \tx *\t2 ", 4, 8},
    {"3;garbage", 0, 3},
    {"3;1+", 0, 3},
    {"5)", 0, 5},
    {"(1+2))*3", 0, 9},
};

TEST(Calculation2, CompiledExpressionsGiveTheirResults) {
    XCalc c;
    for (const ResultCase& rc : kResults) {
        SCOPED_TRACE(rc.text);
        ASSERT_TRUE(c.calc.Compile(rc.text));
        double r = NaN;
        ASSERT_TRUE(c.calc.Calculate(r, rc.x, 0, 0, 0));
        EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceNone);
        EXPECT_NEAR(r, rc.expected, 1e-12 * std::max(1.0, std::fabs(rc.expected)));
    }
}

TEST(Calculation2, MalformedExpressionsDoNotCompile) {
    const char* const texts[] = {
        "",      " ",      ";x",    "(5",          "(",        "2*(",  "(x+1",
        "()",    "sin()", // no value, unmatched "("
        "sin 1", "sin",    "2*sin", "x*",          "1+",       "*2",   "+5",
        "2^",                                                          // missing "(" or operands
        "2x",    "x1",     "2 3",   "x(2)",        "2(3)",     "pi x", // operands without operator
        "1%2",   "3,5",    "x\n+1", "x=1",         "\xc3\xa9",         // characters outside the language
        "y",     "foo(1)", "null",  "NULL",        "e",        "2e",   "e5", // unknown names, a lone E
        "1.2.3", ".",      "1..",   "abcdefgh(1)", // bad numbers, a name over 7 letters
    };
    XCalc c;
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(c.calc.Compile(text));
        double r = 1;
        EXPECT_FALSE(c.calc.Calculate(r, 1, 0, 0, 0)); // nothing compiled is left behind
        EXPECT_TRUE(std::isnan(r));
        EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceNotCompiled);
    }
    EXPECT_FALSE(c.calc.Compile(nullptr));
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

TEST(Calculation2, LimitsOfTheBuffers) {
    XCalc c;
    // A number of up to 100 characters
    EXPECT_TRUE(c.calc.Compile(std::string(100, '1').c_str()));
    EXPECT_FALSE(c.calc.Compile(std::string(101, '1').c_str()));
    // 150 numbers
    EXPECT_TRUE(c.calc.Compile(("1" + Repeat("+1", 149)).c_str()));
    double r = 0;
    ASSERT_TRUE(c.calc.Calculate(r, 0, 0, 0, 0));
    EXPECT_EQ(r, 150);
    EXPECT_FALSE(c.calc.Compile(("1" + Repeat("+1", 150)).c_str()));
    // 600 tokens
    EXPECT_TRUE(c.calc.Compile((Repeat("-", 599) + "x").c_str()));
    ASSERT_TRUE(c.calc.Calculate(r, 2, 0, 0, 0));
    EXPECT_EQ(r, -2);
    EXPECT_FALSE(c.calc.Compile((Repeat("-", 600) + "x").c_str()));
    EXPECT_TRUE(c.calc.Compile((Repeat("(", 299) + "x" + Repeat(")", 299)).c_str()));
    // 150 values held at once on the stack: E associates to the right
    EXPECT_TRUE(c.calc.Compile(("x" + Repeat(" e x", 149)).c_str()));
    ASSERT_TRUE(c.calc.Calculate(r, 0, 0, 0, 0));
    EXPECT_EQ(r, 0);
    EXPECT_FALSE(c.calc.Compile(("x" + Repeat(" e x", 150)).c_str()));
}

TEST(Calculation2, FourVariablesInSlotOrder) {
    CCalculation2 calc;
    EXPECT_FALSE(calc.Compile("x")); // no names yet
    ASSERT_EQ(calc.SetVariableNames("a", "B", "Speed", "d"), 1);
    ASSERT_TRUE(calc.Compile("a*1000+b*100+SPEED*10+d"));
    double r = 0;
    ASSERT_TRUE(calc.Calculate(r, 1, 2, 3, 4));
    EXPECT_EQ(r, 1234);
    // "NULL" ends the list: the later slots keep their names, and so does the compiled program
    ASSERT_EQ(calc.SetVariableNames("p", "NULL", "z", "z"), 1);
    ASSERT_TRUE(calc.Calculate(r, 5, 6, 7, 8));
    EXPECT_EQ(r, 5678);
    EXPECT_TRUE(calc.Compile("p+b+speed+d"));
    EXPECT_FALSE(calc.Compile("a"));
    EXPECT_FALSE(calc.Compile("z"));
}

TEST(Calculation2, RefusedVariableNames) {
    struct Case {
        const char* names[4];
    };
    const Case cases[] = {
        {{"sin", "NULL", "NULL", "NULL"}},                                 // a function
        {{"PI", "NULL", "NULL", "NULL"}},                                  // the constant
        {{"E", "NULL", "NULL", "NULL"}},                                   // the operator E
        {{"null", "NULL", "NULL", "NULL"}},                                // the reserved name
        {{"abcdefgh", "NULL", "NULL", "NULL"}},                            // cannot be typed in 7 letters
        {{"x1", "NULL", "NULL", "NULL"}},                                  // letters and digits never join
        {{nullptr, "NULL", "NULL", "NULL"}},    {{"k", "m", "K", "NULL"}}, // a name of another slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names[0] ? c.names[0] : "(null)");
        CCalculation2 calc;
        EXPECT_EQ(calc.SetVariableNames(c.names[0], c.names[1], c.names[2], c.names[3]), 0);
    }
    // The names before the refused one stay
    CCalculation2 calc;
    ASSERT_EQ(calc.SetVariableNames("k", "m", "K", "NULL"), 0);
    EXPECT_TRUE(calc.Compile("k+m"));
    // Naming a slot again with its own name is no clash
    EXPECT_EQ(calc.SetVariableNames("k", "NULL", "NULL", "NULL"), 1);
    EXPECT_EQ(calc.SetVariableNames("X", "NULL", "NULL", "NULL"), 1);
    EXPECT_TRUE(calc.Compile("x*m"));
    EXPECT_FALSE(calc.Compile("k"));
}

// A failing function ends the evaluation: no number is made from the missing value.
TEST(Calculation2, FailedFunctionFailsTheEvaluation) {
    const ResultCase cases[] = {
        {"log(x)", 0, 0},           {"1+log(x)", -1, 0},   {"ln(0)", 0, 0},      {"2*sqrt(x)+5", -1, 0},
        {"asin(2)", 0, 0},          {"acos(x)*0", 2, 0},   {"acosh(0.5)", 0, 0}, {"atanh(1)", 0, 0},
        {"acoth(1)", 0, 0},         {"rand(0)", 0, 0},     {"rand(x)", 0.5, 0},  {"int(1e10)", 0, 0},
        {"int(-2147483649)", 0, 0}, {"exp(1000)", 0, 0},   {"sinh(x)", 1000, 0}, {"csc(0)", 0, 0},
        {"cot(0)", 0, 0},           {"coth(0)", 0, 0},     {"csch(0)", 0, 0},    {"asec(0)", 0, 0},
        {"sin(x)", Inf, 0},         {"5-sqrt(-1);", 0, 0},
    };
    XCalc c;
    for (const ResultCase& fc : cases) {
        SCOPED_TRACE(fc.text);
        ASSERT_TRUE(c.calc.Compile(fc.text));
        double r = 123;
        EXPECT_FALSE(c.calc.Calculate(r, fc.x, 0, 0, 0));
        EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceFunction);
        EXPECT_TRUE(std::isnan(r));
    }
    // The next evaluation starts clean
    ASSERT_TRUE(c.calc.Compile("1+log(x)"));
    double r = 0;
    EXPECT_FALSE(c.calc.Calculate(r, 0, 0, 0, 0));
    EXPECT_TRUE(c.calc.Calculate(r, 1, 0, 0, 0));
    EXPECT_EQ(r, 1);
    EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceNone);
}

// Division by zero, overflow and invalid operations of the operators reach the caller as errors.
TEST(Calculation2, FailedOperatorRaises) {
    const ResultCase cases[] = {
        {"1/0", 0, 0},   {"x/0", 1, 0},     {"0/0", 0, 0},       {"1/(x-x)", 5, 0},    {"10^400", 0, 0},
        {"1e400", 0, 0}, {"x*x", 1e200, 0}, {"x+x", 1.7e308, 0}, {"(-8)^(1/3)", 0, 0}, {"0^-1", 0, 0},
    };
    XCalc c;
    for (const ResultCase& oc : cases) {
        SCOPED_TRACE(oc.text);
        ASSERT_TRUE(c.calc.Compile(oc.text));
        double r = 0;
        EXPECT_THROW(c.calc.Calculate(r, oc.x, 0, 0, 0), ECalcError);
        EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceOperator);
    }
    ASSERT_TRUE(c.calc.Compile("1/x"));
    double r = 0;
    try {
        c.calc.Calculate(r, 0, 0, 0, 0);
        ADD_FAILURE() << "no error raised";
    } catch (const ECalcError& e) {
        EXPECT_STREQ(e.what(), "Division by zero");
    }
    EXPECT_TRUE(c.calc.Calculate(r, 4, 0, 0, 0));
    EXPECT_EQ(r, 0.25);
}

// A value that is already no finite number passes through: the expression did not fail.
TEST(Calculation2, NonFiniteValuesPassThrough) {
    XCalc c;
    ASSERT_TRUE(c.calc.Compile("sqrt(x)*0.1+5"));
    double r = 0;
    EXPECT_TRUE(c.calc.Calculate(r, NaN, 0, 0, 0));
    EXPECT_TRUE(std::isnan(r));
    EXPECT_TRUE(c.calc.Calculate(r, Inf, 0, 0, 0));
    EXPECT_EQ(r, Inf);
}

// Constant parts are worked out at compile time and x*a+b is one step: every step's outcome stays
// that of the step on its own, in the same order.
TEST(Calculation2, FoldedAndFusedStepsKeepTheirOutcomes) {
    enum Outcome { Value, FunctionFails, Raises };
    struct Case {
        const char* text;
        double x;
        Outcome outcome;
        double expected; // Value: the result; Raises: 1 for an overflow, 0 for an invalid operation
    };
    const Case cases[] = {
        {"x*0.5+1", 4, Value, 3},
        {"x*0.5+1", Inf, Value, Inf},    // an infinite variable passes through both steps
        {"x*0+1", Inf, Raises, 0},       // inf * 0 fails in the multiplication
        {"x*1e300+5", 1e10, Raises, 1},  // the product overflows before the sum
        {"x*2+1e308", 1e308, Raises, 1}, // the sum overflows
        {"sqrt(4)*x+1", 2, Value, 5},    // a folded function, then a variable on the right
        {"-(2^3)*x", 1, Value, -8},      // folded negation
        {"2*(1/0)+x", 1, Raises, -1},    // a failing constant part fails when evaluated
        {"1/0+sqrt(-1)", 0, Raises, -1}, // the operator comes first
        {"sqrt(-1)+1/0", 0, FunctionFails, 0},
        {"x/2/2", 8, Value, 2},
        {"5-x", 2, Value, 3},
        {"x^2*0.5+1", 2, Value, 3},
    };
    XCalc c;
    for (const Case& fc : cases) {
        SCOPED_TRACE(fc.text);
        ASSERT_TRUE(c.calc.Compile(fc.text));
        double r = 123;
        switch (fc.outcome) {
        case Value:
            EXPECT_TRUE(c.calc.Calculate(r, fc.x, 0, 0, 0));
            EXPECT_EQ(r, fc.expected);
            break;
        case FunctionFails:
            EXPECT_FALSE(c.calc.Calculate(r, fc.x, 0, 0, 0));
            EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceFunction);
            break;
        case Raises:
            try {
                c.calc.Calculate(r, fc.x, 0, 0, 0);
                ADD_FAILURE() << "no error raised";
            } catch (const ECalcError& e) {
                if (fc.expected >= 0) {
                    EXPECT_STREQ(e.what(), fc.expected == 1 ? "Floating point overflow"
                                                            : "Invalid floating point operation");
                }
            }
            EXPECT_EQ(c.calc.ErrorCode(), CCalculation2::ceOperator);
            break;
        }
    }
    // The fused step reads the variable of its own slot.
    CCalculation2 calc;
    ASSERT_EQ(calc.SetVariableNames("a", "b", "NULL", "NULL"), 1);
    ASSERT_TRUE(calc.Compile("b*3+1"));
    double r = 0;
    ASSERT_TRUE(calc.Calculate(r, 100, 2, 0, 0));
    EXPECT_EQ(r, 7);
}

TEST(Calculation2, RandStaysBelowItsDivisor) {
    XCalc c;
    ASSERT_TRUE(c.calc.Compile("rand(x)"));
    for (int i = 0; i < 200; ++i) {
        double r = -1;
        ASSERT_TRUE(c.calc.Calculate(r, 10.9, 0, 0, 0));
        EXPECT_TRUE(r >= 0 && r <= 9 && r == std::trunc(r)) << r;
    }
}

TEST(Calculation2, CompileReplacesTheProgram) {
    XCalc c;
    double r = 0;
    ASSERT_TRUE(c.calc.Compile("x*2"));
    ASSERT_TRUE(c.calc.Compile("x+1"));
    ASSERT_TRUE(c.calc.Calculate(r, 1, 0, 0, 0));
    EXPECT_EQ(r, 2);
    CCalculation2 copy = c.calc; // a fixed-size value: copies evaluate on their own
    ASSERT_TRUE(copy.Calculate(r, 2, 0, 0, 0));
    EXPECT_EQ(r, 3);
    EXPECT_FALSE(c.calc.Compile("x*"));
    EXPECT_FALSE(c.calc.Calculate(r, 1, 0, 0, 0));
}

// Whatever the text: compiling and evaluating end in one of the four documented outcomes.
void CheckOutcome(CCalculation2& calc, const std::string& text) {
    SCOPED_TRACE(text);
    if (!calc.Compile(text.c_str())) {
        double r = 0;
        EXPECT_FALSE(calc.Calculate(r, 1, 0, 0, 0));
        EXPECT_EQ(calc.ErrorCode(), CCalculation2::ceNotCompiled);
        return;
    }
    for (double x : {0.0, 1.0, -1.5, 1e300, NaN}) {
        double r = 0;
        try {
            if (calc.Calculate(r, x, 0, 0, 0)) {
                EXPECT_EQ(calc.ErrorCode(), CCalculation2::ceNone);
            } else {
                EXPECT_EQ(calc.ErrorCode(), CCalculation2::ceFunction);
                EXPECT_TRUE(std::isnan(r));
            }
        } catch (const ECalcError&) {
            EXPECT_EQ(calc.ErrorCode(), CCalculation2::ceOperator);
        }
    }
}

TEST(Calculation2, SavedCorpusReplays) {
    std::ifstream in(QV_TEST_DATA_DIR "/calc_corpus.txt");
    ASSERT_TRUE(in) << "corpus missing";
    XCalc c;
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines)
        CheckOutcome(c.calc, line);
    EXPECT_GT(lines, 20);
}

TEST(Calculation2, RandomTextsEndInDocumentedOutcomes) {
    const char* const pieces[] = {"x", "1", "0",   ".",   "2.5",  "+",   "-",    "*",  "/", "^", "e",
                                  "(", ")", "sin", "log", "sqrt", "int", "rand", "pi", " ", ";", "%"};
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> piece(0, int(std::size(pieces)) - 1);
    std::uniform_int_distribution<int> length(1, 30);
    XCalc c;
    for (int i = 0; i < 3000; ++i) {
        std::string text;
        for (int n = length(random); n > 0; --n)
            text += pieces[piece(random)];
        CheckOutcome(c.calc, text);
        if (HasFailure())
            return;
    }
}

} // namespace
