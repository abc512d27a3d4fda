/*
 * Turns received text lines into calls on the motion controller and builds the one-line replies.
 * Serve hands a non-empty line to Execute, which splits it into mnemonic and operand and looks the
 * mnemonic up in a table of handlers. A handler checks its operand completely before it acts, so a
 * line refused for its form changes nothing in the controller. Refusals from the controller itself
 * come back as text and become error lines in the same way.
 */
#include "ClsKtr9Service.h"

#include <array>
#include <cctype>
#include <cstdio>
#include <optional>

#include "SimFraming.h"

namespace {

constexpr size_t MaxLine = 256; // a longer line is dropped up to its CR
constexpr int MaxSpeedValue = 65535;

// The width is a minimum filled with zeros: 5 in two digits is "05". A 32-bit value needs at most
// 8 digits, so the buffer holds it.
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

// Lower-case a to f are refused, and with them any operand that contains them.
bool IsHex(char c) {
    return std::isdigit(uint8_t(c)) || (c >= 'A' && c <= 'F');
}

// Upper-case hexadecimal digits, first to last of their count.
bool HexValue(const std::string& text, size_t minDigits, size_t maxDigits, uint32_t& value) {
    if (text.size() < minDigits || text.size() > maxDigits)
        return false;
    // "3F" is built as 3, then 3 * 16 + 15 = 63. Eight digits fill the 32 bits exactly, so
    // maxDigits must not exceed 8. After a false return the value may hold a partial result.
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
    // A lone "-" and an empty text both have no digits after the sign and are refused. The limit
    // of ten digits keeps the sum far inside 64 bits, so the loop needs no overflow test.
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

// Empty places are kept, because they carry meaning: ",5" gives an empty field and "5", "1,2,"
// gives three fields, and an empty text gives one empty field, so the result is never empty.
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
    // The reply is built once and does not follow later changes. 9600 baud, parity E and one stop
    // bit give "SCI 9600,8,E,1"; a line that is not a tty has no such settings and reports a fixed
    // set.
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
    // An empty line gets no reply at all, not even an error line.
    if (frame.Body.empty())
        return std::nullopt;
    const std::string reply = Execute(std::string(frame.Body.begin(), frame.Body.end()));
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

std::vector<uint8_t> TKtr9Service::ExceptionReply(const TSimFrame& frame) const {
    const std::string line(frame.Body.begin(), frame.Body.end());
    // Without a blank, find gives npos and the limit of 8 applies. The name is cut as TCommandLine
    // cuts it, so this error line begins like the ones from Execute.
    std::string mnemonic = Printable(line.substr(0, std::min(line.find(' '), size_t(8))));
    const std::string reply = (mnemonic.empty() ? "?" : mnemonic) + " ERR refused";
    return std::vector<uint8_t>(reply.begin(), reply.end());
}

std::vector<uint8_t> TKtr9Service::Garbled(const TSimFrame&, std::vector<uint8_t> body) const {
    for (uint8_t& c : body) {
        // Flipping bit 0x20 swaps the case of an ASCII letter, and a digit d becomes 9 - d: "X12"
        // turns into "x87". Length, blanks and commas stay, so the line still frames normally.
        if (std::isalpha(c))
            c ^= 0x20;
        else if (std::isdigit(c))
            c = uint8_t('9' - (c - '0'));
    }
    return body;
}

namespace {

// One command line taken apart, with the reply lines every command builds from.
struct TCommandLine {
    TCommandLine(TKtr9Controller& controller, const std::string& sci, const std::string& line)
        : Controller(controller), Sci(sci) {
        // Only the first blank separates: "HOM XY" gives "HOM" and "XY", while a second blank
        // stays in the operand. HasOperand is kept apart from an empty Operand, so "RST " with a
        // trailing blank counts as having one.
        const size_t blank = line.find(' ');
        Mnemonic = line.substr(0, blank);
        HasOperand = blank != std::string::npos;
        Operand = HasOperand ? line.substr(blank + 1) : std::string();
        Shown = Mnemonic.empty() ? "?" : Printable(Mnemonic.substr(0, 8));
        TwoAxes = controller.TwoAxes();
    }

    TKtr9Controller& Controller;
    const std::string& Sci;
    std::string Mnemonic, Operand;
    std::string Shown; // the mnemonic as the reply names it
    bool HasOperand = false;
    bool TwoAxes = false;

    std::string Ok() const { return Shown + " OK"; }
    std::string Error(const std::string& why) const { return Shown + " ERR " + why; }
    // The controller's calls report a refusal as its reason and success as an empty text.
    std::string Outcome(const std::string& why) const { return why.empty() ? Ok() : Error(why); }
    // An error line when the axes name Y on a one-axis controller, else empty.
    std::optional<std::string> RefusedY(TAxisMask mask) const {
        // XY is refused as a whole here; X is not carried out alone.
        if ((mask & AxisY) && !TwoAxes)
            return Error(NoY);
        return std::nullopt;
    }
    static constexpr const char* NoY = "no axis Y on a KTR-9A";
};

// RST, VER, SCI, STA: no operand.
std::string NoOperand(const TCommandLine& c) {
    if (c.HasOperand)
        return c.Error("takes no operand");
    if (c.Mnemonic == "VER")
        return c.TwoAxes ? "VER KTR9-V0103-2-000020" : "VER KTR9-V0103-1-000010";
    if (c.Mnemonic == "SCI")
        return c.Sci;
    if (c.Mnemonic == "STA")
        return c.Controller.StatusLine();
    // RST is what remains after the tests above. Another mnemonic given to this handler in the
    // table needs its own branch before this line, or it resets the controller.
    c.Controller.Reset();
    return c.Ok();
}

// STO, CLR, CLL, HOM, OGE, PSP, SET: an axis word.
std::string OfAxisWord(const TCommandLine& c) {
    TAxisMask mask = 0;
    if (!AxisWord(c.Operand, mask))
        return c.Error("wants the axes X, Y or XY");
    if (auto refused = c.RefusedY(mask))
        return *refused;
    const std::string& m = c.Mnemonic;
    if (m == "STO") {
        c.Controller.Stop(mask);
    } else if (m == "CLR" || m == "CLL") {
        for (TKtr9Axis* a : c.Controller.Axes(mask))
            m == "CLR" ? a->ClearReal() : a->ClearLogical();
    } else if (m == "HOM") {
        return c.Outcome(c.Controller.Home(mask));
    } else if (m == "OGE") {
        c.Controller.HomeStop(mask);
    } else if (m == "PSP") {
        c.Controller.Pause(mask);
    } else {
        for (TKtr9Axis* a : c.Controller.Axes(mask))
            a->Commit();
    }
    return c.Ok();
}

// JOG: "X", "-X", "Y", "-Y", "XY", "-X-Y", "X-Y", "-XY".
std::string Jog(const TCommandLine& c) {
    const std::string& operand = c.Operand;
    const char* wants = "wants the axes X, -X, Y, -Y, XY or -X-Y";
    std::array<int, 2> directions{};
    size_t i = 0;
    int letters = 0;
    while (i < operand.size()) {
        // "-XY" reads as -1 for X, then +1 for Y, since a sign belongs to the next letter only. A
        // trailing "-" leaves no letter and is refused, as are a repeated axis and X after Y. A
        // direction of 0 means the axis is not named.
        const int sign = operand[i] == '-' ? -1 : 1;
        if (sign < 0)
            ++i;
        const char letter = i < operand.size() ? operand[i] : '\0';
        const size_t axis = letter == 'X' ? 0 : letter == 'Y' ? 1 : 2;
        if (axis > 1 || directions[axis] != 0 || (axis == 0 && directions[1] != 0))
            return c.Error(wants);
        directions[axis] = sign;
        ++letters;
        ++i;
    }
    if (letters == 0)
        return c.Error(wants);
    if (directions[1] != 0 && !c.TwoAxes)
        return c.Error(TCommandLine::NoY);
    return c.Outcome(c.Controller.Jog(directions));
}

// SPD, PAB, PIC: operand lists "x,y"; an empty place leaves that axis out; a KTR-9A does not read
// the place of Y.
std::string OfAxisValues(const TCommandLine& c) {
    std::vector<std::string> fields = Fields(c.Operand);
    // One trailing comma is accepted: "100,200," reads like "100,200".
    if (fields.size() == 3 && fields[2].empty())
        fields.pop_back();
    if (!c.HasOperand || fields.size() > 2)
        return c.Error("wants x, ,y or x,y");
    // Dropping the place before the values are read means that its content is not checked either:
    // "100,abc" is taken as 100 for X.
    if (!c.TwoAxes && fields.size() == 2)
        fields.pop_back();
    const bool speed = c.Mnemonic == "SPD";
    std::array<std::optional<int64_t>, 2> values;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].empty())
            continue;
        int64_t v = 0;
        if (!DecimalValue(fields[i], v))
            return c.Error("wants decimal numbers");
        if (speed && (v < 1 || v > MaxSpeedValue))
            return c.Error("wants speeds from 1 to 65535");
        values[i] = v;
    }
    // On two axes this is an operand such as ","; on one axis it is also ",200", whose only value
    // was in the dropped place.
    if (!values[0] && !values[1])
        return c.Error(c.TwoAxes ? "names no axis" : TCommandLine::NoY);
    if (speed) {
        std::array<std::optional<int>, 2> speeds;
        for (size_t i = 0; i < 2; ++i)
            if (values[i])
                speeds[i] = int(*values[i]);
        c.Controller.SetSpeed(speeds);
        return c.Ok();
    }
    return c.Outcome(c.Controller.Move(values, c.Mnemonic == "PIC"));
}

// SSM: "X1" to "XY4".
std::string SpeedLevel(const TCommandLine& c) {
    TAxisMask mask = 0;
    const std::string& operand = c.Operand;
    // "XY4" splits into level 4 and the axes "XY". An empty operand yields a zero character, which
    // fails the level test before size() - 1 is worked out.
    const char level = operand.empty() ? '\0' : operand.back();
    if (level < '1' || level > '4' || !AxisWord(operand.substr(0, operand.size() - 1), mask))
        return c.Error("wants the axes and a level 1 to 4");
    if (auto refused = c.RefusedY(mask))
        return *refused;
    c.Controller.SetLevel(mask, level - '0');
    return c.Ok();
}

// PRG, PST, PRS, EDP: the axes and a step, "X0A", "XY3F".
std::string OfProgramStep(const TCommandLine& c) {
    TAxisMask mask = 0;
    uint32_t step = 0;
    const std::string& operand = c.Operand;
    // The last two characters are the step and the rest the axes: "XY3F" is both axes at step 63.
    // The length test must stay first, because size() - 2 would wrap on a shorter operand.
    if (operand.size() < 3 || !AxisWord(operand.substr(0, operand.size() - 2), mask) ||
        !HexValue(operand.substr(operand.size() - 2), 2, 2, step))
        return c.Error("wants the axes and a step 00 to 3F");
    if (step >= TKtr9Axis::Steps)
        return c.Error("wants a step 00 to 3F");
    if (auto refused = c.RefusedY(mask))
        return *refused;
    const std::string& m = c.Mnemonic;
    if (m == "PRG" || m == "PST")
        return c.Outcome(c.Controller.Run(mask, int(step), m == "PST"));
    if (m == "PRS")
        return c.Outcome(c.Controller.Resume(mask, int(step)));
    // EDP remains here. Its operand must carry a valid step like the others, but only the axes are
    // passed on.
    c.Controller.EndProgram(mask);
    return c.Ok();
}

// OUT: the Y byte, then the X byte.
std::string Outputs(const TCommandLine& c) {
    uint32_t bytes = 0;
    if (!HexValue(c.Operand, 4, 4, bytes))
        return c.Error("wants four hexadecimal digits");
    // "0A05" gives 0x0A for Y and 0x05 for X.
    c.Controller.SetOutputs(uint8_t(bytes >> 8), uint8_t(bytes));
    return c.Ok();
}

// IHS, IXS, IXR: an axis letter and a register, with ",data" to write.
std::string OfRegister(const TCommandLine& c) {
    const std::string& operand = c.Operand;
    const char letter = operand.empty() ? '\0' : operand[0];
    if (letter != 'X' && letter != 'Y')
        return c.Error("wants the axis X or Y");
    TKtr9Axis* axis = c.Controller.Axis(letter);
    if (!axis)
        return c.Error(TCommandLine::NoY);
    const size_t comma = operand.find(',');
    // The comma cannot come before position 1, since the first character is the axis letter.
    // "X3F,12" has it at 3, so two characters are taken, "3F", and the data is "12".
    const std::string index = operand.substr(1, comma == std::string::npos ? std::string::npos : comma - 1);
    const std::string data = comma == std::string::npos ? std::string() : operand.substr(comma + 1);
    uint32_t reg = 0, value = 0;
    // A read wants exactly two register digits, while the writes below also take one. Register 05
    // of X holding 31 is answered as "IXR X05, 0000001F".
    if (c.Mnemonic == "IXR") {
        if (comma != std::string::npos || !HexValue(index, 2, 2, reg))
            return c.Error("wants the axis and a register 00 to FF");
        const std::optional<uint32_t> contents = axis->ReadIndexed(int(reg));
        if (!contents)
            return c.Error("no register " + Hex(reg, 2));
        return "IXR " + std::string(1, letter) + Hex(reg, 2) + ", " + Hex(*contents, 8);
    }
    if (comma == std::string::npos || !HexValue(index, 1, 2, reg) || !HexValue(data, 1, 8, value))
        return c.Error("wants the axis, a register, a comma and hexadecimal digits");
    if (c.Mnemonic == "IHS") {
        if (!TKtr9Axis::IsParameter(int(reg)))
            return c.Error("no parameter register " + Hex(reg, 2));
        if (value > 0xFFFF)
            return c.Error("a parameter register holds 16 bits");
        axis->WriteParameter(int(reg), uint16_t(value));
        return c.Ok();
    }
    // The low registers are the program steps and take the 32 bits as they are, with no check of
    // the step's code. The others are signed, so FFFFFFFF is stored as -1.
    if (reg < uint32_t(TKtr9Axis::Steps))
        axis->SetStep(int(reg), value);
    else if (TKtr9Axis::IsIndexed(int(reg)))
        axis->SetIndexed(int(reg), int32_t(value));
    else
        return c.Error("no indexed register " + Hex(reg, 2));
    return c.Ok();
}

struct TCommand {
    const char* Mnemonic;
    std::string (*Run)(const TCommandLine&);
};

// Handlers shared by several mnemonics tell them apart by name, and most treat the last one as the
// remaining case. A new entry therefore needs a look at its handler's final branch.
constexpr TCommand Commands[] = {
    {"RST", NoOperand},     {"VER", NoOperand},     {"SCI", NoOperand},     {"STA", NoOperand},
    {"STO", OfAxisWord},    {"CLR", OfAxisWord},    {"CLL", OfAxisWord},    {"HOM", OfAxisWord},
    {"OGE", OfAxisWord},    {"PSP", OfAxisWord},    {"SET", OfAxisWord},    {"JOG", Jog},
    {"SPD", OfAxisValues},  {"PAB", OfAxisValues},  {"PIC", OfAxisValues},  {"SSM", SpeedLevel},
    {"PRG", OfProgramStep}, {"PST", OfProgramStep}, {"PRS", OfProgramStep}, {"EDP", OfProgramStep},
    {"OUT", Outputs},       {"IHS", OfRegister},    {"IXS", OfRegister},    {"IXR", OfRegister},
};

} // namespace

std::string TKtr9Service::Execute(const std::string& line) {
    const TCommandLine c(FController, FSci, line);
    // The whole mnemonic must match, in upper case: "hom" or "HOMX" falls through to the error
    // line.
    for (const TCommand& command : Commands)
        if (c.Mnemonic == command.Mnemonic)
            return command.Run(c);
    return c.Error("unknown command");
}
