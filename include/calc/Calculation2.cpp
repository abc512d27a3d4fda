#include "Calculation2.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

enum class TKind : uint8_t { Reserved, Operator, Function, Constant, Variable };
// What an entry does when the program runs.
enum class TExec : uint8_t { None, Neg, Add, Sub, Mul, Div, Pow, Exp10, Func, Const, Var };

struct TToken {
    TKind kind;
    TExec exec;
    char name[12];
    int8_t precedence; // higher binds tighter
    bool right;        // right-associative
    int8_t operands;
    double (*routine)(double);
    double value;
    int variable;
};

constexpr double NotANumber = std::numeric_limits<double>::quiet_NaN();

// Truncation toward zero to a signed 32-bit integer; false when the value does not fit.
bool TruncateToInt32(double x, int32_t& out) {
    if (!(x > -2147483649.0 && x < 2147483648.0))
        return false;
    out = static_cast<int32_t>(x);
    return true;
}

double FnSin(double x) {
    return std::sin(x);
}
double FnCos(double x) {
    return std::cos(x);
}
double FnTan(double x) {
    return std::tan(x);
}
double FnAsin(double x) {
    return std::asin(x);
}
double FnAcos(double x) {
    return std::acos(x);
}
double FnAtan(double x) {
    return std::atan(x);
}
double FnSinh(double x) {
    return std::sinh(x);
}
double FnCosh(double x) {
    return std::cosh(x);
}
double FnTanh(double x) {
    return std::tanh(x);
}
// The library forms of ln(x + sqrt(x^2 + 1)), ln(x + sqrt(x^2 - 1)) and ln((1 + x) / (1 - x)) / 2:
// the same functions without the cancellation of the formulas (asinh(-1e10) would be ln 0).
double FnAsinh(double x) {
    return std::asinh(x);
}
double FnAcosh(double x) {
    return std::acosh(x);
}
double FnAtanh(double x) {
    return std::atanh(x);
}
double FnSec(double x) {
    return 1 / std::cos(x);
}
double FnCsc(double x) {
    return 1 / std::sin(x);
}
double FnCot(double x) {
    return 1 / std::tan(x);
}
double FnAsec(double x) {
    return std::acos(1 / x);
}
double FnAcsc(double x) {
    return std::asin(1 / x);
}
double FnAcot(double x) {
    return 1.5707963267948966 - std::atan(x);
}
double FnSech(double x) {
    return 1 / std::cosh(x);
}
double FnCsch(double x) {
    return 1 / std::sinh(x);
}
double FnCoth(double x) {
    return std::cosh(x) / std::sinh(x);
}
double FnAsech(double x) {
    return std::log((std::sqrt(1 - x * x) + 1) / x);
}
double FnAcsch(double x) {
    return std::log(std::sqrt(x * x + 1) / std::fabs(x) + 1 / x);
}
double FnAcoth(double x) {
    return 0.5 * std::log((x + 1) / (x - 1));
}
double FnSqrt(double x) {
    return std::sqrt(x);
}
double FnLn(double x) {
    return std::log(x);
} // "log" too: both are the natural logarithm
double FnExp(double x) {
    return std::exp(x);
}
double FnAbs(double x) {
    return std::fabs(x);
}
double FnInt(double x) {
    int32_t n;
    return TruncateToInt32(x, n) ? n : NotANumber;
}
double FnRand(double x) {
    int32_t divisor;
    if (!TruncateToInt32(x, divisor) || divisor == 0)
        return NotANumber;
    return (std::rand() % 32768) % divisor;
}

constexpr TToken Op(const char (&name)[2], TExec exec, int precedence, bool right, int operands) {
    return {TKind::Operator, exec, {name[0]}, int8_t(precedence), right, int8_t(operands), nullptr, 0, 0};
}
template <size_t N> constexpr TToken Fn(const char (&name)[N], double (*routine)(double)) {
    static_assert(N <= 12);
    TToken t{TKind::Function, TExec::Func, {}, 0, false, 1, routine, 0, 0};
    for (size_t i = 0; i < N; ++i)
        t.name[i] = name[i];
    return t;
}
constexpr TToken Var(int slot) {
    return {TKind::Variable, TExec::Var, {}, 0, false, 0, nullptr, 0, slot};
}

// Fixed positions in the table.
constexpr uint16_t kNeg = 1, kAdd = 2, kSub = 3, kMul = 4, kDiv = 5, kPow = 6, kExp10 = 7, kOpen = 8,
                   kClose = 9, kMarker = 10;

// Built at compile time: one read-only table per module, shared by every evaluator.
constexpr TToken Table[] = {
    {TKind::Reserved, TExec::None, "NULL", 0, false, 0, nullptr, 0, 0},
    Op("_", TExec::Neg, 5, true, 1),
    Op("+", TExec::Add, 3, false, 2),
    Op("-", TExec::Sub, 3, false, 2),
    Op("*", TExec::Mul, 4, false, 2),
    Op("/", TExec::Div, 4, false, 2),
    Op("^", TExec::Pow, 5, false, 2),
    Op("E", TExec::Exp10, 5, true, 2),
    Op("(", TExec::None, 7, false, 0),
    Op(")", TExec::None, 7, false, 0),
    Op("[", TExec::None, 2, false, 0),
    Fn("sin", FnSin),
    Fn("cos", FnCos),
    Fn("tan", FnTan),
    Fn("asin", FnAsin),
    Fn("acos", FnAcos),
    Fn("atan", FnAtan),
    Fn("sinh", FnSinh),
    Fn("cosh", FnCosh),
    Fn("tanh", FnTanh),
    Fn("asinh", FnAsinh),
    Fn("acosh", FnAcosh),
    Fn("atanh", FnAtanh),
    Fn("sec", FnSec),
    Fn("csc", FnCsc),
    Fn("cot", FnCot),
    Fn("asec", FnAsec),
    Fn("acsc", FnAcsc),
    Fn("acot", FnAcot),
    Fn("sech", FnSech),
    Fn("csch", FnCsch),
    Fn("coth", FnCoth),
    Fn("asech", FnAsech),
    Fn("acsch", FnAcsch),
    Fn("acoth", FnAcoth),
    Fn("sqrt", FnSqrt),
    Fn("log", FnLn),
    Fn("ln", FnLn),
    Fn("exp", FnExp),
    Fn("abs", FnAbs),
    Fn("int", FnInt),
    Fn("rand", FnRand),
    {TKind::Constant, TExec::Const, "pi", 0, false, 0, nullptr, 3.141592653589793, 0},
    Var(0),
    Var(1),
    Var(2),
    Var(3),
};
constexpr uint16_t TableSize = sizeof(Table) / sizeof(Table[0]);
constexpr uint16_t kFirstVariable = TableSize - CCalculation2::VariableCount;

static_assert(Table[kNeg].name[0] == '_' && Table[kAdd].name[0] == '+' && Table[kSub].name[0] == '-');
static_assert(Table[kMul].name[0] == '*' && Table[kDiv].name[0] == '/' && Table[kPow].name[0] == '^');
static_assert(Table[kExp10].name[0] == 'E');
static_assert(Table[kOpen].name[0] == '(' && Table[kClose].name[0] == ')' && Table[kMarker].name[0] == '[');
static_assert(Table[kFirstVariable].kind == TKind::Variable &&
              Table[kFirstVariable - 1].kind == TKind::Constant);

bool IsNumberCode(uint16_t code) {
    return code >= TableSize;
}

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}
bool IsLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

void LowerCopy(const char* name, int length, char* out) {
    for (int i = 0; i < length; ++i)
        out[i] = Lower(name[i]);
    out[length] = 0;
}

uint16_t OperatorCode(char c) {
    switch (c) {
    case '+':
        return kAdd;
    case '-':
        return kSub;
    case '*':
        return kMul;
    case '/':
        return kDiv;
    case '^':
        return kPow;
    case '(':
        return kOpen;
    case ')':
        return kClose;
    default:
        return 0;
    }
}

// The table position of the function or constant of that name, else 0.
int FindBuiltin(const char* name, int length) {
    for (int i = 1; i < kFirstVariable; ++i) {
        const TToken& t = Table[i];
        if ((t.kind == TKind::Function || t.kind == TKind::Constant) && int(std::strlen(t.name)) == length &&
            std::memcmp(t.name, name, length) == 0)
            return i;
    }
    return 0;
}

// Names a variable must not take: the built-ins, the reserved "NULL" and the operator "e".
bool IsBuiltinName(const char* name, int length) {
    return (length == 1 && name[0] == 'e') || (length == 4 && std::memcmp(name, "null", 4) == 0) ||
           FindBuiltin(name, length) != 0;
}

// A failed step: a NaN from operands that were no NaN, or an infinity from finite operands.
// A NaN or infinity already in the operands (a variable's value) just passes through.
bool StepFailed(double value, bool operandNaN, bool operandsFinite) {
    return std::isnan(value) ? !operandNaN : std::isinf(value) && operandsFinite;
}

// The text of a failed operator, or null when it did not fail.
const char* OperatorFailure(TExec exec, double left, double right, double value) {
    if (!StepFailed(value, std::isnan(left) || std::isnan(right),
                    std::isfinite(left) && std::isfinite(right)))
        return nullptr;
    if ((exec == TExec::Div && right == 0) || (exec == TExec::Pow && left == 0))
        return "Division by zero";
    return std::isnan(value) ? "Invalid floating point operation" : "Floating point overflow";
}

inline double ApplyOperator(TExec exec, double left, double right) {
    switch (exec) {
    case TExec::Add:
        return left + right;
    case TExec::Sub:
        return left - right;
    case TExec::Mul:
        return left * right;
    case TExec::Div:
        return left / right;
    case TExec::Pow:
        return std::pow(left, right);
    default:
        return left * std::pow(10.0, right); // E
    }
}

// What a step does.
enum TOp : uint8_t {
    opConst,          // push a
    opVar,            // push the variable
    opNeg,            // top = -top
    opFunc,           // top = routine(top)
    opVarFunc,        // push routine(variable)
    opBinary,         // top = below op top, popping below
    opBinaryConst,    // top = top op a
    opBinaryVar,      // top = top op variable
    opVarBinaryConst, // push variable op a
    opMulAdd,         // top = top * a + b
    opVarMulAdd,      // push variable * a + b
};

// An operator step: its value, or ECalcError when it failed.
inline double Operate(TExec exec, double left, double right, int& error) {
    const double value = ApplyOperator(exec, left, right);
    if (!std::isfinite(value)) [[unlikely]] {
        if (const char* failure = OperatorFailure(exec, left, right, value)) {
            error = CCalculation2::ceOperator;
            throw ECalcError(failure);
        }
    }
    return value;
}

// A function step; false when it failed (no value to go on with).
inline bool Call(double (*routine)(double), double& top) {
    const double value = routine(top);
    if (!std::isfinite(value) && StepFailed(value, std::isnan(top), std::isfinite(top))) [[unlikely]]
        return false;
    top = value;
    return true;
}

} // namespace

bool CCalculation2::TTokenBuffer::Add(uint16_t code) {
    if (count >= MaxEntries || code == 0)
        return false;
    entries[count++] = code;
    return true;
}

bool CCalculation2::TTokenBuffer::AddNumber(double value) {
    if (count >= MaxEntries || numberCount >= MaxNumbers)
        return false;
    numbers[numberCount] = value;
    entries[count++] = uint16_t(TableSize + numberCount++);
    return true;
}

uint16_t CCalculation2::TTokenBuffer::Pop() {
    if (count == 0)
        return 0;
    const uint16_t code = entries[--count];
    if (IsNumberCode(code))
        --numberCount;
    return code;
}

double CCalculation2::TTokenBuffer::NumberOf(uint16_t code) const {
    return numbers[code - TableSize];
}

CCalculation2::CCalculation2() {
    static_assert(TableSize + TTokenBuffer::MaxNumbers <= 0xFFFF, "codes are 16-bit");
    for (TVariable& v : m_variables)
        v.name[0] = 0;
}

CCalculation2::~CCalculation2() = default;

int CCalculation2::SetVariableNames(const char* name0, const char* name1, const char* name2,
                                    const char* name3) {
    const char* const names[VariableCount] = {name0, name1, name2, name3};
    for (int slot = 0; slot < VariableCount; ++slot) {
        const char* name = names[slot];
        if (name && std::strcmp(name, "NULL") == 0)
            return 1;
        // Longer names could never be typed: the text reads at most MaxNameLength letters.
        if (!name || std::strlen(name) > size_t(MaxNameLength))
            return 0;
        char lower[MaxNameLength + 1];
        LowerCopy(name, int(std::strlen(name)), lower);
        if (!AcceptVariableName(slot, lower))
            return 0;
        std::memcpy(m_variables[slot].name, lower, sizeof lower);
    }
    return 1;
}

// An empty name leaves the slot unnamed.
bool CCalculation2::AcceptVariableName(int slot, const char* name) const {
    const int length = int(std::strlen(name));
    for (int i = 0; i < length; ++i)
        if (!IsLetter(name[i]))
            return false;
    if (length > 0 && IsBuiltinName(name, length))
        return false;
    for (int other = 0; other < VariableCount; ++other)
        if (length > 0 && other != slot && std::strcmp(m_variables[other].name, name) == 0)
            return false;
    return true;
}

bool CCalculation2::Compile(const char* expression) {
    m_tokens.Clear();
    m_program.Clear();
    m_stack.Clear();
    m_compiled = expression && Tokenize(expression) && ToPostfix() && CheckPostfix();
    m_stepCount = 0;
    m_mulAddOfFirst = false;
    if (m_compiled)
        BuildSteps();
    else
        m_program.Clear();
    return m_compiled;
}

// Every evaluation but a finite x*a+b, which Calculate gives itself.
bool CCalculation2::CalculateSteps(double& result, double value0, double value1, double value2, double value3) {
    if (!m_compiled) [[unlikely]] {
        m_error = ceNotCompiled;
        result = NotANumber;
        return false;
    }
    const double values[VariableCount] = {value0, value1, value2, value3};
    return Evaluate(result, values);
}

bool CCalculation2::Tokenize(const char* text) {
    bool operandBefore = false;
    const char* p = text;
    while (*p && *p != ';') {
        const char c = Lower(*p);
        if (IsDigit(c) || c == '.') {
            const char* start = p;
            while (IsDigit(*p) || *p == '.')
                ++p;
            if (!AddNumberText(start, int(p - start)))
                return false;
            operandBefore = true;
        } else if (IsLetter(c)) {
            const char* start = p;
            while (IsLetter(Lower(*p)))
                ++p;
            const int length = int(p - start);
            if (length == 1 && c == 'e') {
                if (!m_tokens.Add(kExp10))
                    return false;
                operandBefore = false;
            } else {
                if (!AddName(start, length))
                    return false;
                operandBefore = true;
            }
        } else if (c == ' ' || c == '\t') {
            ++p;
        } else {
            uint16_t code = OperatorCode(c);
            if (code == kSub && !operandBefore)
                code = kNeg;
            if (!m_tokens.Add(code)) // 0 for a character that is no operator
                return false;
            operandBefore = code == kClose;
            ++p;
        }
    }
    return true;
}

bool CCalculation2::AddNumberText(const char* text, int length) {
    if (length > MaxNumberLength)
        return false;
    double value;
    const auto [end, ec] = std::from_chars(text, text + length, value); // not locale-bound
    // The whole run of digits and points must be one number: "1.2.3" or "." is refused.
    return ec == std::errc() && end == text + length && m_tokens.AddNumber(value);
}

bool CCalculation2::AddName(const char* name, int length) {
    if (length > MaxNameLength)
        return false;
    char lower[MaxNameLength + 1];
    LowerCopy(name, length, lower);
    return m_tokens.Add(uint16_t(LookupName(lower, length)));
}

int CCalculation2::LookupName(const char* name, int length) const {
    if (const int position = FindBuiltin(name, length))
        return position;
    for (int slot = 0; slot < VariableCount; ++slot) {
        const char* v = m_variables[slot].name;
        if (int(std::strlen(v)) == length && std::memcmp(v, name, length) == 0)
            return kFirstVariable + slot;
    }
    return 0;
}

bool CCalculation2::CopyEntry(uint16_t code, TTokenBuffer& to) const {
    return IsNumberCode(code) ? to.AddNumber(m_tokens.NumberOf(code)) : to.Add(code);
}

// The operator stack of the conversion is m_stack; it holds no numbers.
bool CCalculation2::ToPostfix() {
    TTokenBuffer& ops = m_stack;
    m_tokens.readPos = 0;
    while (!m_tokens.AtEnd()) {
        const uint16_t code = m_tokens.Read();
        const TKind kind = IsNumberCode(code) ? TKind::Constant : Table[code].kind;
        bool ok;
        if (kind == TKind::Constant || kind == TKind::Variable)
            ok = CopyEntry(code, m_program);
        else if (code == kOpen)
            ok = ops.Add(kMarker);
        else if (kind == TKind::Function)
            ok = !m_tokens.AtEnd() && m_tokens.Read() == kOpen && ops.Add(code) && ops.Add(kMarker);
        else if (code == kClose)
            ok = CloseParenthesis();
        else
            ok = PopOperatorsBefore(code) && ops.Add(code);
        if (!ok)
            return false;
    }
    while (ops.count > 0) {
        const uint16_t code = ops.Pop();
        if (code == kMarker || !m_program.Add(code))
            return false; // an unmatched "(" has no value to give
    }
    return true;
}

bool CCalculation2::PopOperatorsBefore(uint16_t code) {
    const TToken& op = Table[code];
    while (m_stack.count > 0) {
        const TToken& top = Table[m_stack.Top()];
        int precedence = op.precedence;
        if (top.precedence == precedence && (op.right || top.right))
            ++precedence;
        if (top.precedence < precedence)
            break;
        if (!m_program.Add(m_stack.Pop()))
            return false;
    }
    return true;
}

bool CCalculation2::CloseParenthesis() {
    while (m_stack.count > 0) {
        const uint16_t code = m_stack.Pop();
        if (code == kMarker)
            return Table[m_stack.Top()].kind != TKind::Function || m_program.Add(m_stack.Pop());
        if (!m_program.Add(code))
            return false;
    }
    return true; // a ")" without its "(" is ignored
}

// Runs the program on dummy values: every step must find its operands, and one value must remain.
bool CCalculation2::CheckPostfix() {
    m_stack.Clear();
    for (m_program.readPos = 0; !m_program.AtEnd();) {
        const uint16_t code = m_program.Read();
        int operands = 0;
        if (!IsNumberCode(code)) {
            const TToken& t = Table[code];
            if (t.kind == TKind::Reserved || (t.kind == TKind::Operator && t.operands == 0))
                return false;
            operands = t.operands;
        }
        for (int i = 0; i < operands; ++i)
            if (m_stack.Pop() == 0)
                return false;
        if (!m_stack.AddNumber(0))
            return false;
    }
    return m_stack.count == 1;
}

// Folding follows the checked program with the values it would hold: a step whose operands are all
// constants is worked out here, unless it fails (its error belongs to the evaluation) or is rand.
// A constant value is always one opConst step, so a folded step replaces its operands' steps.
void CCalculation2::BuildSteps() {
    struct TEntry {
        bool constant;
        int start; // its first step
    };
    TEntry entries[TTokenBuffer::MaxNumbers];
    int depth = 0;
    int n = 0;
    for (int i = 0; i < m_program.count; ++i) {
        const uint16_t code = m_program.entries[i];
        const TToken* t = IsNumberCode(code) ? nullptr : &Table[code];
        if (!t || t->exec == TExec::Const) {
            entries[depth++] = {true, n};
            m_steps[n++] = {opConst, 0, 0, t ? t->value : m_program.NumberOf(code), 0, nullptr};
        } else if (t->exec == TExec::Var) {
            entries[depth++] = {false, n};
            m_steps[n++] = {opVar, 0, uint8_t(t->variable), 0, 0, nullptr};
        } else if (t->exec == TExec::Neg) {
            if (entries[depth - 1].constant)
                m_steps[n - 1].a = -m_steps[n - 1].a;
            else
                m_steps[n++] = {opNeg, 0, 0, 0, 0, nullptr};
        } else if (t->exec == TExec::Func) {
            TEntry& operand = entries[depth - 1];
            double value = 0;
            if (operand.constant && t->routine != FnRand &&
                std::isfinite(value = t->routine(m_steps[n - 1].a))) {
                m_steps[n - 1].a = value;
            } else {
                m_steps[n++] = {opFunc, 0, 0, 0, 0, t->routine};
                operand.constant = false;
            }
        } else {
            const TEntry right = entries[--depth];
            TEntry& left = entries[depth - 1];
            double value = 0;
            if (left.constant && right.constant &&
                std::isfinite(value =
                                  ApplyOperator(t->exec, m_steps[left.start].a, m_steps[right.start].a))) {
                m_steps[left.start].a = value;
                n = left.start + 1;
            } else {
                m_steps[n++] = {opBinary, uint8_t(t->exec), 0, 0, 0, nullptr};
                left.constant = false;
            }
        }
    }
    m_stepCount = 0;
    for (int i = 0; i < n; ++i)
        AddStep(m_steps[i]); // never ahead of i: fusing only shortens the list
    m_mulAddOfFirst = m_stepCount == 1 && m_steps[0].op == opVarMulAdd && m_steps[0].slot == 0;
}

// Fuses the step with the one before where that one only provides its operand.
void CCalculation2::AddStep(TStep step) {
    auto last = [this]() -> TStep* { return m_stepCount > 0 ? &m_steps[m_stepCount - 1] : nullptr; };
    TStep* before = last();
    // A push just before a binary step is its whole right operand.
    if (step.op == opBinary && before && (before->op == opConst || before->op == opVar)) {
        step.op = before->op == opConst ? opBinaryConst : opBinaryVar;
        step.a = before->a;
        step.slot = before->slot;
        --m_stepCount;
        before = last();
    }
    const bool addConst = step.op == opBinaryConst && step.exec == uint8_t(TExec::Add);
    if (addConst && before && before->exec == uint8_t(TExec::Mul) &&
        (before->op == opBinaryConst || before->op == opVarBinaryConst)) {
        step = {before->op == opBinaryConst ? opMulAdd : opVarMulAdd,
                0,
                before->slot,
                before->a,
                step.a,
                nullptr};
        --m_stepCount;
    } else if (before && before->op == opVar && (step.op == opBinaryConst || step.op == opFunc)) {
        step.op = step.op == opFunc ? opVarFunc : opVarBinaryConst;
        step.slot = before->slot;
        --m_stepCount;
    }
    m_steps[m_stepCount++] = step;
}

// The top value stays in a register; the values below it live in m_values. The checked program
// never takes from an empty stack and never holds more than MaxNumbers values.
bool CCalculation2::Evaluate(double& result, const double (&values)[VariableCount]) {
    m_error = ceNone;
    double* below = m_values; // one past the value under the top
    double top = 0;
    for (const TStep *s = m_steps, *const end = m_steps + m_stepCount; s != end; ++s) {
        const TExec exec = TExec(s->exec);
        switch (TOp(s->op)) {
        case opConst:
            *below++ = top;
            top = s->a;
            break;
        case opVar:
            *below++ = top;
            top = values[s->slot];
            break;
        case opNeg:
            top = -top;
            break;
        case opVarFunc:
            *below++ = top;
            top = values[s->slot];
            [[fallthrough]];
        case opFunc:
            if (!Call(s->routine, top)) [[unlikely]] {
                m_error = ceFunction; // no value to go on with: the whole evaluation fails
                result = NotANumber;
                return false;
            }
            break;
        case opBinary: {
            const double left = *--below;
            top = Operate(exec, left, top, m_error);
            break;
        }
        case opBinaryConst:
            top = Operate(exec, top, s->a, m_error);
            break;
        case opBinaryVar:
            top = Operate(exec, top, values[s->slot], m_error);
            break;
        case opVarBinaryConst:
            *below++ = top;
            top = Operate(exec, values[s->slot], s->a, m_error);
            break;
        case opVarMulAdd:
            *below++ = top;
            top = values[s->slot];
            [[fallthrough]];
        case opMulAdd:
            top = Operate(TExec::Add, Operate(TExec::Mul, top, s->a, m_error), s->b, m_error);
            break;
        }
    }
    result = top;
    return true;
}
