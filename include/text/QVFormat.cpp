/*
 * Formats printf-style text in two ways. QVFormatSafe has TFormatter parse the format itself,
 * match each conversion with the next argument's kind and only then build a small C format string
 * for the number, so the C library sees just conversions that agree with their values; texts and
 * characters are padded here. What does not fit becomes a bracketed placeholder in the output.
 * QVFormatV and QVFormat pass the format straight to vsnprintf and rely on the caller's types
 * being right.
 */
#include "QVFormat.h"

#include <cstdio>

namespace {

constexpr int maxWidth = 4096;

// One conversion as parsed from the format text.
struct TSpec {
    // A view into the format text, which must outlive it.
    std::string_view written; // the conversion as it stands in the text, for placeholders
    std::string flags;
    int width = -1;     // -1: none
    int precision = -1; // -1: none
    char conversion = 0;
};

std::string Placeholder(std::string_view written, const char* problem) {
    return "[" + std::string(written) + ": " + problem + "]";
}

bool IsIntegerConversion(char c) {
    return std::string_view("diuxXoc").find(c) != std::string_view::npos;
}
bool IsFloatConversion(char c) {
    return std::string_view("fFeEgGaA").find(c) != std::string_view::npos;
}

// Kinds are not converted into each other: an integer 5 under %f is refused, as is a number under
// %s.
bool Fits(char conversion, QVFormatArg::TKind kind) {
    using K = QVFormatArg::TKind;
    if (IsIntegerConversion(conversion))
        return kind == K::Int || kind == K::UInt;
    if (IsFloatConversion(conversion))
        return kind == K::Double;
    return conversion == 's' && kind == K::Text;
}

// The spec must hold one conversion that matches the type of value exactly. The returned length
// leaves out the terminator, so a result of 128 characters no longer fits the small buffer and is
// made again at full size.
std::string Snprintf(const std::string& spec, auto value) {
    char small[128];
    const int n = std::snprintf(small, sizeof small, spec.c_str(), value);
    if (n < 0)
        return {};
    if (n < int(sizeof small))
        return std::string(small, n);
    std::string out(size_t(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), spec.c_str(), value);
    out.resize(n);
    return out;
}

// The flags the C library defines for a conversion; the others would be undefined behaviour.
std::string ValidFlags(const TSpec& spec) {
    std::string flags;
    const bool numeric = spec.conversion != 's' && spec.conversion != 'c';
    const bool alternate = std::string_view("oxXfFeEgGaA").find(spec.conversion) != std::string_view::npos;
    for (char f : spec.flags) {
        if ((f == '#' && !alternate) || (f == '0' && !numeric) || ((f == '+' || f == ' ') && !numeric))
            continue;
        // A repeated flag is kept once.
        if (flags.find(f) == std::string::npos)
            flags += f;
    }
    return flags;
}

// Rebuilds the conversion from its parsed parts instead of copying the written text, so a '*' is
// already a number here and the length modifier is the one for the value really passed.
std::string CSpec(const TSpec& spec, const char* length, char conversion) {
    std::string out = "%" + ValidFlags(spec);
    if (spec.width >= 0)
        out += std::to_string(spec.width);
    if (spec.precision >= 0)
        out += "." + std::to_string(spec.precision);
    return out + length + conversion;
}

// Reads a negative integer as the bit pattern of its own type: a 32-bit -1 prints as ffffffff
// under %x, an 8-bit -1 as ff. Without the mask both would show 64 bits. A 64-bit type skips the
// mask because shifting by 64 is undefined.
uint64_t AsUnsigned(const QVFormatArg& arg) {
    if (arg.Kind == QVFormatArg::TKind::UInt)
        return arg.UInt;
    const uint64_t bits = uint64_t(arg.Int);
    return arg.Bits >= 64 ? bits : bits & ((uint64_t(1) << arg.Bits) - 1);
}

size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return n;
}

// Keeps at most `count` UTF-8 characters.
std::string_view Utf8Prefix(std::string_view text, size_t count) {
    size_t i = 0;
    for (size_t seen = 0; i < text.size(); ++i) {
        // Stops at the first byte of the character after the last one kept, so no sequence is cut:
        // "aéb" with count 2 keeps three bytes.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && seen++ == count)
            break;
    }
    return text.substr(0, i);
}

// Pads with blanks by characters, where printf would count bytes and misalign non-ASCII text.
// Longer text is left whole.
std::string Pad(const TSpec& spec, std::string_view text) {
    std::string out(text);
    const size_t length = Utf8Length(text);
    if (spec.width > 0 && length < size_t(spec.width)) {
        const std::string fill(spec.width - length, ' ');
        out = spec.flags.find('-') != std::string::npos ? out + fill : fill + out;
    }
    return out;
}

// Expects a code point up to 0x10FFFF outside the surrogates, which Render checks first. 0xE9
// takes the two-byte form: C3 A9.
std::string Utf8FromCodePoint(uint64_t cp) {
    std::string out;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
    return out;
}

std::string RenderInteger(const TSpec& spec, const QVFormatArg& arg) {
    const char c = spec.conversion;
    if (c == 'd' || c == 'i') {
        if (arg.Kind == QVFormatArg::TKind::Int || arg.UInt <= uint64_t(INT64_MAX)) {
            const long long v = arg.Kind == QVFormatArg::TKind::Int ? arg.Int : (long long)arg.UInt;
            return Snprintf(CSpec(spec, "ll", 'd'), v);
        }
        // An unsigned value above INT64_MAX would turn negative as a signed one, so it is printed
        // as unsigned even under %d.
        return Snprintf(CSpec(spec, "ll", 'u'), (unsigned long long)arg.UInt);
    }
    return Snprintf(CSpec(spec, "ll", c), (unsigned long long)AsUnsigned(arg));
}

std::string Render(const TSpec& spec, const QVFormatArg& arg) {
    const char c = spec.conversion;
    if (c == 's') {
        std::string_view text = arg.Text;
        if (spec.precision >= 0)
            text = Utf8Prefix(text, spec.precision);
        return Pad(spec, text);
    }
    if (c == 'c') {
        const uint64_t cp = AsUnsigned(arg); // a negative char stands for its byte value
        if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return Placeholder(spec.written, "wrong argument type");
        return Pad(spec, Utf8FromCodePoint(cp));
    }
    if (IsFloatConversion(c))
        return Snprintf(CSpec(spec, "", c), arg.Double);
    return RenderInteger(spec, arg);
}

// Holds a view of the format and a reference to the arguments, so both must outlive it. The two
// positions only move forward, so one object serves one Run.
class TFormatter {
public:
    TFormatter(std::string_view format, const std::vector<QVFormatArg>& args) : text(format), args(args) {}

    std::string Run() {
        std::string out;
        while (pos < text.size()) {
            const size_t percent = text.find('%', pos);
            // Without a further '%' the length is huge and substr cuts it to the rest of the text.
            out.append(text.substr(pos, percent - pos));
            if (percent == std::string_view::npos)
                break;
            pos = percent;
            out += Conversion();
        }
        return out;
    }

private:
    std::string_view text;
    const std::vector<QVFormatArg>& args;
    size_t pos = 0;
    size_t next = 0; // next argument

    bool At(std::string_view chars) const {
        return pos < text.size() && chars.find(text[pos]) != std::string_view::npos;
    }

    // Digits or '*'; -1 when absent, -2 when too large, -3 when '*' takes a non-integer, -4 when
    // '*' finds no argument.
    int Number(bool& negativeStar) {
        if (At("*")) {
            ++pos;
            if (next >= args.size())
                return -4;
            const QVFormatArg& arg = args[next++];
            if (!Fits('d', arg.Kind))
                return -3;
            long long v = arg.Kind == QVFormatArg::TKind::Int
                              ? arg.Int
                              : (long long)std::min<uint64_t>(arg.UInt, INT64_MAX);
            negativeStar = v < 0;
            // Negated as unsigned, since the lowest 64-bit value has no positive counterpart.
            const uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
            return magnitude > static_cast<uint64_t>(maxWidth) ? -2 : int(magnitude);
        }
        if (!At("0123456789"))
            return -1;
        long long v = 0;
        while (At("0123456789")) {
            // Sticks at 4097, so a long run of digits cannot overflow yet is read to its end.
            v = std::min<long long>(v * 10 + (text[pos++] - '0'), maxWidth + 1);
        }
        return v > maxWidth ? -2 : int(v);
    }

    void SkipLength() {
        // These contain digits and a capital I, so they are matched whole; a lone "I" is left to
        // be the conversion letter and ends as unsupported.
        if (text.substr(pos, 3) == "I64" || text.substr(pos, 3) == "I32") {
            pos += 3;
            return;
        }
        while (At("hlLqjzt"))
            ++pos;
    }

    // Starts on a '%' and moves past at least that character, which keeps Run's loop going
    // forward. Arguments are taken in printf's order: width, precision, then the value.
    std::string Conversion() {
        const size_t start = pos++;
        if (At("%")) {
            ++pos;
            return "%";
        }
        TSpec spec;
        while (At("-+ #0"))
            spec.flags += text[pos++];
        bool negative = false;
        const int width = Number(negative);
        // As in C, a negative '*' width means left-aligned: -8 acts as flag '-' with width 8.
        if (negative)
            spec.flags += '-';
        int precision = -1;
        if (At(".")) {
            ++pos;
            bool negativePrecision = false;
            precision = Number(negativePrecision);
            if (precision == -1)
                precision = 0; // "." alone means precision 0
            else if (negativePrecision)
                precision = -1; // a negative precision counts as none
        }
        SkipLength();
        if (pos >= text.size())
            return Placeholder(text.substr(start), "incomplete conversion");
        spec.conversion = text[pos++];
        spec.written = text.substr(start, pos - start);
        // Number's errors wait until the conversion letter is read, so the placeholder can show
        // the whole conversion and formatting resumes behind it.
        if (width == -4 || precision == -4)
            return Placeholder(spec.written, "missing argument");
        if (width == -3 || precision == -3)
            return Placeholder(spec.written, "wrong argument type");
        if (width == -2 || precision == -2)
            return Placeholder(spec.written, "width too large");
        spec.width = width;
        spec.precision = spec.conversion == 'c' ? -1 : precision;
        // Checked before an argument is taken, so an unsupported conversion uses up no value.
        if (!IsIntegerConversion(spec.conversion) && !IsFloatConversion(spec.conversion) &&
            spec.conversion != 's')
            return Placeholder(spec.written, "unsupported conversion");
        if (next >= args.size())
            return Placeholder(spec.written, "missing argument");
        const QVFormatArg& arg = args[next++];
        if (!Fits(spec.conversion, arg.Kind))
            return Placeholder(spec.written, "wrong argument type");
        return Render(spec, arg);
    }
};

} // namespace

std::string QVFormatSafe(std::string_view format, const std::vector<QVFormatArg>& args) {
    return TFormatter(format, args).Run();
}

std::string QVFormatV(const char* format, va_list args) {
    if (format == nullptr)
        return {};
    va_list copy;
    // The first pass uses up the list it reads, so it gets a copy and args stays fresh for a
    // second pass when the text needs 256 characters or more.
    va_copy(copy, args);
    char small[256];
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return {};
    if (n < int(sizeof small))
        return std::string(small, n);
    std::string out(size_t(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(n);
    return out;
}

std::string QVFormat(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = QVFormatV(format, args);
    va_end(args);
    return out;
}
