#include "ClsKtr9Service.h"

#include <cctype>
#include <cstdio>

#include "SimFraming.h"

namespace {

constexpr size_t MaxLine = 256; // a longer line is dropped up to its CR
constexpr int MaxSpeedValue = 65535;

std::string Hex(uint32_t value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

// The line as the log and the error lines show it: control bytes and bytes beyond ASCII as "?".
std::string Printable(const std::string& text) {
    std::string s = text;
    for (char& c : s)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            c = '?';
    return s;
}

bool IsHex(char c) {
    return std::isdigit(uint8_t(c)) || (c >= 'A' && c <= 'F');
}

// Upper-case hexadecimal digits, first to last of their count.
bool HexValue(const std::string& text, size_t minDigits, size_t maxDigits, uint32_t& value) {
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    value = 0;
    for (const char c : text) {
        if (!IsHex(c))
            return false;
        value = value << 4 | uint32_t(std::isdigit(uint8_t(c)) ? c - '0' : c - 'A' + 10);
    }
    return true;
}

// A signed decimal without leading blanks: "-200", "1200".
bool DecimalValue(const std::string& text, int64_t& value) {
    const size_t first = !text.empty() && text[0] == '-' ? 1 : 0;
    if (text.size() == first || text.size() - first > 10)
        return false;
    value = 0;
    for (size_t i = first; i < text.size(); ++i) {
        if (!std::isdigit(uint8_t(text[i])))
            return false;
        value = value * 10 + (text[i] - '0');
    }
    if (first)
        value = -value;
    return true;
}

std::vector<std::string> Fields(const std::string& text) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t comma = text.find(',', start);
        fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            return fields;
        start = comma + 1;
    }
}

// "X", "Y" or "XY".
bool AxisWord(const std::string& word, TAxisMask& mask) {
    mask = word == "X" ? AxisX : word == "Y" ? AxisY : word == "XY" ? AxisX | AxisY : 0;
    return mask != 0;
}

} // namespace

TKtr9Service::TKtr9Service(TKtr9Controller& controller, const TSimOptions& options)
    : FController(controller) {
    if (options.Line == TSimOptions::TLine::Tty)
        FSci = "SCI " + std::to_string(options.Baud) + ",8," + std::string(1, options.Parity) + "," +
               std::to_string(options.StopBits);
    else
        FSci = "SCI 38400,8,N,1";
}

std::unique_ptr<TSimCodec> TKtr9Service::NewCodec(const TSimOptions&) const {
    return NewLineCodec(MaxLine);
}

TSimService::TDescribed TKtr9Service::Describe(const TSimFrame& frame) const {
    const std::string text(frame.Body.begin(), frame.Body.end());
    return {Printable(text), !text.empty()};
}

std::optional<std::vector<uint8_t>> TKtr9Service::Serve(const TSimFrame& frame) {
    if (frame.Body.empty())
        return std::nullopt;
    const std::string reply = Execute(std::string(frame.Body.begin(), frame.Body.end()));
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

std::vector<uint8_t> TKtr9Service::ExceptionReply(const TSimFrame& frame) const {
    const std::string line(frame.Body.begin(), frame.Body.end());
    std::string mnemonic = Printable(line.substr(0, std::min(line.find(' '), size_t(8))));
    const std::string reply = (mnemonic.empty() ? "?" : mnemonic) + " ERR refused";
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

std::vector<uint8_t> TKtr9Service::Garbled(const TSimFrame&, std::vector<uint8_t> body) const {
    for (uint8_t& c : body) {
        if (std::isalpha(c))
            c ^= 0x20;
        else if (std::isdigit(c))
            c = uint8_t('9' - (c - '0'));
    }
    return body;
}

std::string TKtr9Service::Execute(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string mnemonic = line.substr(0, blank);
    const bool hasOperand = blank != std::string::npos;
    const std::string operand = hasOperand ? line.substr(blank + 1) : std::string();
    const bool twoAxes = FController.TwoAxes();
    const std::string shown = mnemonic.empty() ? "?" : Printable(mnemonic.substr(0, 8));
    const auto error = [&shown](const std::string& why) { return shown + " ERR " + why; };
    const std::string ok = shown + " OK";
    const std::string noY = "no axis Y on a KTR-9A";

    // Commands without an operand.
    if (mnemonic == "RST" || mnemonic == "VER" || mnemonic == "SCI" || mnemonic == "STA") {
        if (hasOperand)
            return error("takes no operand");
        if (mnemonic == "VER")
            return twoAxes ? "VER KTR9-V0103-2-000020" : "VER KTR9-V0103-1-000010";
        if (mnemonic == "SCI")
            return FSci;
        if (mnemonic == "STA")
            return FController.StatusLine();
        FController.Reset();
        return ok;
    }

    // Commands of an axis word.
    if (mnemonic == "STO" || mnemonic == "CLR" || mnemonic == "CLL" || mnemonic == "HOM" ||
        mnemonic == "OGE" || mnemonic == "PSP" || mnemonic == "SET") {
        TAxisMask mask = 0;
        if (!AxisWord(operand, mask))
            return error("wants the axes X, Y or XY");
        if ((mask & AxisY) && !twoAxes)
            return error(noY);
        const std::vector<TKtr9Axis*> axes = FController.Axes(mask);
        if (mnemonic == "STO") {
            FController.Stop(mask);
        } else if (mnemonic == "CLR" || mnemonic == "CLL") {
            for (TKtr9Axis* a : axes)
                mnemonic == "CLR" ? a->ClearReal() : a->ClearLogical();
        } else if (mnemonic == "HOM") {
            if (const std::string why = FController.Home(mask); !why.empty())
                return error(why);
        } else if (mnemonic == "OGE") {
            FController.HomeStop(mask);
        } else if (mnemonic == "PSP") {
            FController.Pause(mask);
        } else {
            for (TKtr9Axis* a : axes)
                a->Commit();
        }
        return ok;
    }

    if (mnemonic == "JOG") { // "X", "-X", "Y", "-Y", "XY", "-X-Y", "X-Y", "-XY"
        std::array<int, 2> directions{};
        size_t i = 0;
        int letters = 0;
        while (i < operand.size()) {
            const int sign = operand[i] == '-' ? -1 : 1;
            if (sign < 0)
                ++i;
            const char letter = i < operand.size() ? operand[i] : '\0';
            const size_t axis = letter == 'X' ? 0 : letter == 'Y' ? 1 : 2;
            if (axis > 1 || directions[axis] != 0 || (axis == 0 && directions[1] != 0))
                return error("wants the axes X, -X, Y, -Y, XY or -X-Y");
            directions[axis] = sign;
            ++letters;
            ++i;
        }
        if (letters == 0)
            return error("wants the axes X, -X, Y, -Y, XY or -X-Y");
        if (directions[1] != 0 && !twoAxes)
            return error(noY);
        if (const std::string why = FController.Jog(directions); !why.empty())
            return error(why);
        return ok;
    }

    // Operand lists "x,y": an empty place leaves that axis out; a KTR-9A does not read the place of Y.
    if (mnemonic == "SPD" || mnemonic == "PAB" || mnemonic == "PIC") {
        std::vector<std::string> fields = Fields(operand);
        if (fields.size() == 3 && fields[2].empty())
            fields.pop_back();
        if (!hasOperand || fields.size() > 2)
            return error("wants x, ,y or x,y");
        if (!twoAxes && fields.size() == 2)
            fields.pop_back();
        std::array<std::optional<int64_t>, 2> values;
        for (size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].empty())
                continue;
            int64_t v = 0;
            if (!DecimalValue(fields[i], v))
                return error("wants decimal numbers");
            if (mnemonic == "SPD" && (v < 1 || v > MaxSpeedValue))
                return error("wants speeds from 1 to 65535");
            values[i] = v;
        }
        if (!values[0] && !values[1])
            return error(twoAxes ? "names no axis" : noY);
        if (mnemonic == "SPD") {
            std::array<std::optional<int>, 2> speeds;
            for (size_t i = 0; i < 2; ++i)
                if (values[i])
                    speeds[i] = int(*values[i]);
            FController.SetSpeed(speeds);
            return ok;
        }
        if (const std::string why = FController.Move(values, mnemonic == "PIC"); !why.empty())
            return error(why);
        return ok;
    }

    if (mnemonic == "SSM") { // "X1" to "XY4"
        TAxisMask mask = 0;
        const char level = operand.empty() ? '\0' : operand.back();
        if (level < '1' || level > '4' || !AxisWord(operand.substr(0, operand.size() - 1), mask))
            return error("wants the axes and a level 1 to 4");
        if ((mask & AxisY) && !twoAxes)
            return error(noY);
        FController.SetLevel(mask, level - '0');
        return ok;
    }

    if (mnemonic == "PRG" || mnemonic == "PST" || mnemonic == "PRS" || mnemonic == "EDP") { // "X0A", "XY3F"
        TAxisMask mask = 0;
        uint32_t step = 0;
        if (operand.size() < 3 || !AxisWord(operand.substr(0, operand.size() - 2), mask) ||
            !HexValue(operand.substr(operand.size() - 2), 2, 2, step))
            return error("wants the axes and a step 00 to 3F");
        if (step >= TKtr9Axis::Steps)
            return error("wants a step 00 to 3F");
        if ((mask & AxisY) && !twoAxes)
            return error(noY);
        std::string why;
        if (mnemonic == "PRG" || mnemonic == "PST")
            why = FController.Run(mask, int(step), mnemonic == "PST");
        else if (mnemonic == "PRS")
            why = FController.Resume(mask, int(step));
        else
            FController.EndProgram(mask);
        return why.empty() ? ok : error(why);
    }

    if (mnemonic == "OUT") { // the Y byte, then the X byte
        uint32_t bytes = 0;
        if (!HexValue(operand, 4, 4, bytes))
            return error("wants four hexadecimal digits");
        FController.SetOutputs(uint8_t(bytes >> 8), uint8_t(bytes));
        return ok;
    }

    if (mnemonic == "IHS" || mnemonic == "IXS" || mnemonic == "IXR") {
        const char letter = operand.empty() ? '\0' : operand[0];
        if (letter != 'X' && letter != 'Y')
            return error("wants the axis X or Y");
        TKtr9Axis* axis = FController.Axis(letter);
        if (!axis)
            return error(noY);
        const size_t comma = operand.find(',');
        const std::string index =
            operand.substr(1, comma == std::string::npos ? std::string::npos : comma - 1);
        const std::string data = comma == std::string::npos ? std::string() : operand.substr(comma + 1);
        uint32_t reg = 0, value = 0;
        if (mnemonic == "IXR") {
            if (comma != std::string::npos || !HexValue(index, 2, 2, reg))
                return error("wants the axis and a register 00 to FF");
            const std::optional<uint32_t> contents = axis->ReadIndexed(int(reg));
            if (!contents)
                return error("no register " + Hex(reg, 2));
            return "IXR " + std::string(1, letter) + Hex(reg, 2) + ", " + Hex(*contents, 8);
        }
        if (comma == std::string::npos || !HexValue(index, 1, 2, reg) || !HexValue(data, 1, 8, value))
            return error("wants the axis, a register, a comma and hexadecimal digits");
        if (mnemonic == "IHS") {
            if (!TKtr9Axis::IsParameter(int(reg)))
                return error("no parameter register " + Hex(reg, 2));
            if (value > 0xFFFF)
                return error("a parameter register holds 16 bits");
            axis->WriteParameter(int(reg), uint16_t(value));
            return ok;
        }
        if (reg < uint32_t(TKtr9Axis::Steps))
            axis->SetStep(int(reg), value);
        else if (TKtr9Axis::IsIndexed(int(reg)))
            axis->SetIndexed(int(reg), int32_t(value));
        else
            return error("no indexed register " + Hex(reg, 2));
        return ok;
    }

    return error("unknown command");
}
