/*
 * Reads a controller file from its bytes: the header, the parameter lines if wanted, then the
 * program steps. Lines and Fields split the text, TNvdLine hands out the fields of a program line
 * and keeps its first error, and NvdReadHalf turns a mnemonic and its columns into a command code
 * with parameters. The header comes first because the number of axes decides which lines and
 * columns are required. Read gathers everything in a fresh object and assigns it at the end, so a
 * failed read leaves the caller's object as it was.
 */
#include "ClsKtr9ControllerFile.h"

#include <charconv>
#include <optional>

namespace {

// Bytes up to 32 count as blank. The cast keeps bytes from 128 up from turning negative, where
// char is signed, and being cut off as blanks.
std::string NvdTrimmed(const std::string& text) {
    size_t from = 0, to = text.size();
    while (from < to && static_cast<unsigned char>(text[from]) <= 32)
        ++from;
    while (to > from && static_cast<unsigned char>(text[to - 1]) <= 32)
        --to;
    return text.substr(from, to - from);
}

// The whole text must be the number: "-12" passes, while "+12", "12 ", an empty text and a value
// beyond 32 bits give none.
std::optional<int32_t> NvdWhole(const std::string& text) {
    int32_t v = 0;
    const char* end = text.data() + text.size();
    const auto [p, ec] = std::from_chars(text.data(), end, v);
    if (text.empty() || ec != std::errc() || p != end)
        return std::nullopt;
    return v;
}

// A field that is not trimmed: leading blanks skipped, nothing after the digits.
std::optional<int32_t> NvdLeading(const std::string& text) {
    size_t from = 0;
    while (from < text.size() && text[from] == ' ')
        ++from;
    return NvdWhole(text.substr(from));
}

bool NvdBlank(const std::string& line) {
    return NvdTrimmed(line).empty();
}

// The program line being read: its fields and the message of the first one that fails.
struct TNvdLine {
    int Number; // 0-based
    std::vector<std::string> Fields;
    std::string Error;

    const std::string* Field(size_t i) {
        if (i < Fields.size())
            return &Fields[i];
        // Only the first failure is kept, so the message names its cause. Fields count from 1
        // there: with four fields, index 4 is reported as field 5.
        if (Error.empty())
            Error = "it has " + std::to_string(Fields.size()) + " fields, field " + std::to_string(i + 1) +
                    " is read";
        return nullptr;
    }
    std::optional<int32_t> Number_(size_t i, bool trim, const char* what) {
        const std::string* f = Field(i);
        if (!f)
            return std::nullopt;
        // Without trim only leading blanks are allowed: "  7" reads as 7, but "7 " fails.
        std::optional<int32_t> v = trim ? NvdWhole(NvdTrimmed(*f)) : NvdLeading(*f);
        if (!v && Error.empty())
            Error = std::string(what) + " \"" + *f + "\" is no whole number";
        return v;
    }
    // The argument of IJP, OUT and OTP: trimmed, cut at the hyphen into two whole numbers.
    bool Pair(size_t i, int32_t& first, int32_t& second) {
        const std::string* f = Field(i);
        if (!f)
            return false;
        // Fields drops empty parts, so "3--5" gives 3 and 5. The parts are not trimmed again, so
        // "3 - 5" fails.
        const std::vector<std::string> parts = TKtr9ControllerFile::Fields(NvdTrimmed(*f), '-');
        std::optional<int32_t> a, b;
        if (parts.size() >= 2)
            a = NvdWhole(parts[0]), b = NvdWhole(parts[1]);
        if (!a || !b) {
            if (Error.empty())
                Error = "the argument \"" + *f + "\" is not two whole numbers joined by a hyphen";
            return false;
        }
        first = *a, second = *b;
        return true;
    }
};

// The code is the 1-based place in the list, from ABS = 1 to END = 12, and the cases in
// NvdReadHalf rely on that order. Case matters; an unknown mnemonic gives 0.
int NvdCommandCode(const std::string& mnemonic) {
    static const char* const names[] = {"ABS", "INC", "NOP", "HOM", "IJP", "OUT",
                                        "OTP", "JMP", "REP", "RPE", "TIM", "END"};
    for (int i = 0; i < 12; ++i)
        if (mnemonic == names[i])
            return i + 1;
    return 0;
}

// One half of a step from the fields from `at` on (mnemonic, argument, speed, timer, end pulse and,
// for X of a two-axis file, both axes).
bool NvdReadHalf(TNvdLine& line, size_t at, bool both, int32_t& cmd, std::array<int32_t, 11>& p) {
    const std::string* mnemonic = line.Field(at);
    if (!mnemonic)
        return false;
    cmd = NvdCommandCode(NvdTrimmed(*mnemonic));
    // Cuts one setting out of a column that packs several bits. A speed column of 4 with mask 6
    // and shift 1 gives 2; a timer column of 24 with mask 24 and shift 3 gives 3.
    const auto bits = [&](size_t i, int mask, int shift, int32_t& to, const char* what) {
        const std::optional<int32_t> v = line.Number_(i, false, what);
        if (v)
            to = (*v & mask) >> shift;
        return bool(v);
    };
    switch (cmd) {
    case 1:
    case 2: {
        const std::optional<int32_t> pos = line.Number_(at + 1, false, "the position");
        if (!pos)
            return false;
        p[0] = *pos;
        return bits(at + 2, 6, 1, p[1], "the speed column") &&
               bits(at + 3, 24, 3, p[2], "the timer column") &&
               bits(at + 4, 32, 5, p[3], "the end-pulse column") &&
               (!both || bits(at + 5, 64, 6, p[4], "the both-axes column"));
    }
    // HOM skips the position, speed and timer columns. Its parameters start at p[0] with the end
    // pulse, and its both-axes flag is the bit worth 16, not 64 as for ABS and INC.
    case 4:
        return bits(at + 4, 32, 5, p[0], "the end-pulse column") &&
               (!both || bits(at + 5, 16, 4, p[1], "the both-axes column"));
    case 5:
    case 6:
        return line.Pair(at + 1, p[0], p[1]);
    // Both numbers of OTP must be valid, but only the second is kept, in p[0].
    case 7: {
        int32_t unused = 0;
        return line.Pair(at + 1, unused, p[0]);
    }
    case 8:
    case 9:
    case 11: {
        const std::optional<int32_t> v = line.Number_(at + 1, false, "the argument");
        if (v)
            p[0] = *v;
        return bool(v);
    }
    // NOP, RPE, END and code 0 take no parameters, so their other columns are not looked at.
    default:
        return true;
    }
}

} // namespace

// Quotes are removed and protect separators: 'a/b'/c splits at "/" into a/b and c. Only the same
// quote character closes, and an unclosed one runs to the end of the line. Empty fields vanish, so
// in a//b the b becomes the second field and later indexes move up.
std::vector<std::string> TKtr9ControllerFile::Fields(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    char quote = 0;
    for (const char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                field += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            continue;
        }
        if (c == separator) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
            continue;
        }
        field += c;
    }
    if (!field.empty())
        fields.push_back(field);
    return fields;
}

std::vector<std::string> TKtr9ControllerFile::Lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // CR and LF together end one line. Counted twice, they would add an empty line and
            // shift the fixed line numbers Read relies on.
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
            continue;
        }
        line += c;
    }
    if (!line.empty())
        lines.push_back(line);
    return lines;
}

bool TKtr9ControllerFile::ReadHeader(const std::string& bytes, std::string& error) {
    const std::vector<std::string> lines = Lines(bytes);
    const std::vector<std::string> header =
        lines.empty() ? std::vector<std::string>{} : Fields(lines[0], '-');
    if (header.size() < 4) {
        error = "Line 1 (the header) has " + std::to_string(header.size()) +
                " fields: the fourth names the axes.";
        return false;
    }
    // Only an exact "2" means two axes; the field is not trimmed, so any other text gives one
    // axis.
    TwoAxis = header[3] == "2";
    return true;
}

bool TKtr9ControllerFile::Read(const std::string& bytes, bool withParameters, std::string& error) {
    TKtr9ControllerFile f;
    if (!f.ReadHeader(bytes, error))
        return false;
    const std::vector<std::string> lines = Lines(bytes);
    const int axes = f.TwoAxis ? 2 : 1;
    const auto where = [](int line) { return "Line " + std::to_string(line + 1); };
    if (withParameters) {
        struct TPart {
            int Line;            // X line; Y = X + 8
            int FirstKey, Count; // its fields are keys FirstKey ... in order
        };
        static const TPart parts[3] = {{6, 0, 11}, {8, 30, 16}, {10, 11, 19}};
        for (int a = 0; a < axes; ++a) {
            for (const TPart& part : parts) {
                const int n = part.Line + 8 * a;
                if (n >= int(lines.size())) {
                    error = where(n) + " is missing: it holds parameters of " + (a ? "Y." : "X.");
                    return false;
                }
                const std::vector<std::string> fields = Fields(lines[size_t(n)], '/');
                // Too few fields fail, while extra ones are ignored.
                if (int(fields.size()) < part.Count) {
                    error = where(n) + " has " + std::to_string(fields.size()) + " fields, " +
                            std::to_string(part.Count) + " are read.";
                    return false;
                }
                for (int i = 0; i < part.Count; ++i) {
                    const int key = part.FirstKey + i;
                    const std::string text = NvdTrimmed(fields[size_t(i)]);
                    const std::optional<int32_t> v = NvdWhole(text);
                    std::string why;
                    if (!v) {
                        error = where(n) + ": " + (a ? "Y " : "X ") +
                                TKtr9ParameterSet::Keys()[size_t(key)].Name + " \"" + text +
                                "\" is no whole number.";
                        return false;
                    }
                    if (!TKtr9ParameterSet::Check(key, *v, &why)) {
                        error = where(n) + ": " + (a ? "Y " : "X ") + why;
                        return false;
                    }
                    f.Axis[size_t(a)].Values[size_t(key)] = *v;
                    // Keys 11 to 29 also keep their trimmed text, since the number alone loses its
                    // spelling: "007" is stored as 7.
                    if (part.FirstKey == 11)
                        f.ValueTexts[size_t(a)][size_t(i)] = text;
                }
            }
        }
    }
    // Blank lines at the end are no steps.
    size_t last = lines.size();
    // Blank lines are dropped only at the end; one between steps fails for want of a step number.
    while (last > size_t(FirstProgramLine) && NvdBlank(lines[last - 1]))
        --last;
    int previous = -1;
    // Reading stops once the last possible step is in, so lines after it are not examined.
    for (size_t n = FirstProgramLine; n < last && previous < Steps - 1; ++n) {
        TNvdLine line{int(n), Fields(lines[n], '/'), {}};
        const std::optional<int32_t> step = line.Number_(0, true, "the step number");
        if (!step) {
            error = where(int(n)) + ": " + line.Error + ".";
            return false;
        }
        if (*step < 0 || *step >= Steps) {
            error = where(int(n)) + ": step " + std::to_string(*step) + " lies outside 0 to 63.";
            return false;
        }
        // Steps must rise but may leave gaps: after step 3, step 7 is fine, and 4 to 6 keep the
        // defaults of the fresh object.
        if (*step <= previous) {
            error =
                where(int(n)) + ": step " + std::to_string(*step) +
                (*step == previous ? " is repeated." : " comes after step " + std::to_string(previous) + ".");
            return false;
        }
        TKtr9FileStep& s = f.Program[size_t(*step)];
        // Field 0 is the step number, the X half starts at field 2 and the Y half at field 9. Only
        // X is read with the both-axes column, and only in a two-axis file.
        if (!NvdReadHalf(line, 2, f.TwoAxis, s.XCmd, s.XParams) ||
            (f.TwoAxis && !NvdReadHalf(line, 9, false, s.YCmd, s.YParams))) {
            error = where(int(n)) + " (step " + std::to_string(*step) + "): " + line.Error + ".";
            return false;
        }
        previous = *step;
    }
    *this = f;
    return true;
}
