// Expression evaluator of tag read and write expressions: compiled once into a postfix program and
// from it into a short list of steps (constant parts folded, common shapes such as x*a+b fused into
// one step), then evaluated with up to four named variables. Fixed size; compiling and evaluating
// never allocate.
#pragma once
#include <cstdint>
#include <stdexcept>

// An operator failed during evaluation: division by zero, overflow or an invalid operation.
class ECalcError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class CCalculation2 {
public:
    static constexpr int VariableCount = 4;
    static constexpr int MaxNameLength = 7;     // letters of a name in the text
    static constexpr int MaxNumberLength = 100; // characters of a number literal

    // ErrorCode() after Calculate.
    enum TCalcError : int {
        ceNone = 0,
        ceFunction = 1,    // a function failed (log of 0, sqrt of -1, rand(0), ...): no result
        ceOperator = 2,    // an operator failed: Calculate raised ECalcError
        ceNotCompiled = 3, // no expression compiled
    };

    CCalculation2();
    virtual ~CCalculation2();

    // Names the variable slots in order; the text "NULL" ends the list and leaves the rest as they are.
    // Returns 0 for a name that cannot be used (a built-in name, another slot's name, more than
    // MaxNameLength characters, not only letters); the slots named before it keep their new names.
    int SetVariableNames(const char* name0, const char* name1, const char* name2, const char* name3);

    // Tokenises, converts to postfix and checks; the text ends at its zero or at the first ";".
    bool Compile(const char* expression);

    // Evaluates the compiled program with the variable values in slot order. False (result NaN)
    // when a function failed or nothing is compiled; an operator failure raises ECalcError.
    bool Calculate(double& result, double value0, double value1 = 0, double value2 = 0, double value3 = 0) {
        // The read expressions' common shape x*a+b, here at the caller, when its value is finite
        // (value - value is 0 exactly then): neither step failed.
        if (m_mulAddOfFirst) {
            const double value = value0 * m_steps[0].a + m_steps[0].b;
            if (value - value == 0.0) [[likely]] {
                m_error = ceNone;
                result = value;
                return true;
            }
        }
        return CalculateSteps(result, value0, value1, value2, value3);
    }

    int ErrorCode() const { return m_error; }

private:
    // The evaluator's three buffers share this layout: token sequence, program, stack.
    struct TTokenBuffer {
        static constexpr int MaxEntries = 600;
        static constexpr int MaxNumbers = 150;

        int32_t count = 0;            // entries written (the top of a stack)
        int32_t readPos = 0;          // next entry when read front to back
        int32_t numberCount = 0;      // numbers held
        uint16_t entries[MaxEntries]; // table position, or table size + k for number k
        double numbers[MaxNumbers];

        void Clear() { count = readPos = numberCount = 0; }
        bool Add(uint16_t code);
        bool AddNumber(double value);
        uint16_t Pop(); // 0 when empty; releases the number it stands for
        uint16_t Top() const { return count > 0 ? entries[count - 1] : 0; }
        bool AtEnd() const { return readPos >= count; }
        uint16_t Read() { return entries[readPos++]; }
        double NumberOf(uint16_t code) const;
    };

    struct TVariable {
        char name[MaxNameLength + 1];
    };

    // One step of the evaluated form; the value under evaluation is kept in a register ("top"),
    // the values below it on a stack. A and B are constants, Slot a variable.
    struct TStep {
        uint8_t op;   // what the step does
        uint8_t exec; // the operator of a binary step
        uint8_t slot; // the variable of a step that reads one
        double a, b;  // constants of the step
        double (*routine)(double);
    };

    bool Tokenize(const char* text);
    bool ToPostfix();
    bool CheckPostfix();
    // The steps of the checked postfix program: constant parts folded where they cannot fail,
    // then neighbouring steps fused.
    void BuildSteps();
    void AddStep(TStep step);
    bool CalculateSteps(double& result, double value0, double value1, double value2, double value3);
    bool Evaluate(double& result, const double (&values)[VariableCount]);

    bool AddNumberText(const char* text, int length);
    bool AddName(const char* name, int length);
    int LookupName(const char* name, int length) const;
    bool AcceptVariableName(int slot, const char* name) const;
    bool PopOperatorsBefore(uint16_t code);
    bool CloseParenthesis();
    bool CopyEntry(uint16_t code, TTokenBuffer& to) const;

    // What an evaluation reads first stands together at the front.
    int m_error = ceNone;
    bool m_compiled = false;
    bool m_mulAddOfFirst = false; // the one step is x*a+b of the first variable
    int m_stepCount = 0;
    TStep m_steps[TTokenBuffer::MaxEntries];
    double m_values[TTokenBuffer::MaxNumbers]; // the values below the top while evaluating
    TVariable m_variables[VariableCount];
    TTokenBuffer m_tokens;
    TTokenBuffer m_program;
    TTokenBuffer m_stack;
};
