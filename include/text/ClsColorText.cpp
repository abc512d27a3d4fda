/*
 * Turns colour texts into 32-bit values, values into texts, and values into plain 24-bit colours.
 * Both text directions search the one name table from its top, and only when that search finds
 * nothing do they fall back on numbers, hexadecimal on output. The table's order therefore decides
 * which name a shared value gets. System colours are carried as a top byte of 0xFF with an index,
 * which only the RGB conversion resolves, through its own look table.
 */
#include "ClsColorText.h"

#include "QVText.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {
struct TColorName {
    TColor Value;
    const char* Name;
};

// The top byte marks a system colour and the low bits carry its index, so SysColor(15) is
// 0xFF00000F, which reads as -16777201 in the signed TColor.
constexpr TColor SysColor(int index) { return static_cast<TColor>(0xFF000000u | static_cast<uint32_t>(index)); }

// Named colours in the order the names are looked up (the first name of a value wins).
constexpr TColorName ColorNames[] = {
    {0x000000, "clBlack"},       {0x000080, "clMaroon"},      {0x008000, "clGreen"},
    {0x008080, "clOlive"},       {0x800000, "clNavy"},        {0x800080, "clPurple"},
    {0x808000, "clTeal"},        {0x808080, "clGray"},        {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"},         {0x00FF00, "clLime"},        {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"},        {0xFF00FF, "clFuchsia"},     {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},       {0xC0DCC0, "clMoneyGreen"},  {0xF0CAA6, "clSkyBlue"},
    {0xF0FBFF, "clCream"},       {0xA4A0A0, "clMedGray"},     {SysColor(10), "clActiveBorder"},
    {SysColor(2), "clActiveCaption"}, {SysColor(12), "clAppWorkSpace"}, {SysColor(1), "clBackground"},
    {SysColor(15), "clBtnFace"}, {SysColor(20), "clBtnHighlight"}, {SysColor(16), "clBtnShadow"},
    {SysColor(18), "clBtnText"}, {SysColor(9), "clCaptionText"}, {SysColor(27), "clGradientActiveCaption"},
    {SysColor(28), "clGradientInactiveCaption"}, {SysColor(17), "clGrayText"}, {SysColor(13), "clHighlight"},
    {SysColor(14), "clHighlightText"}, {SysColor(26), "clHotLight"}, {SysColor(11), "clInactiveBorder"},
    {SysColor(3), "clInactiveCaption"}, {SysColor(19), "clInactiveCaptionText"}, {SysColor(24), "clInfoBk"},
    {SysColor(23), "clInfoText"}, {SysColor(4), "clMenu"}, {SysColor(30), "clMenuBar"},
    {SysColor(29), "clMenuHighlight"}, {SysColor(7), "clMenuText"}, {SysColor(0), "clScrollBar"},
    {SysColor(21), "cl3DDkShadow"}, {SysColor(22), "cl3DLight"}, {SysColor(5), "clWindow"},
    {SysColor(6), "clWindowFrame"}, {SysColor(8), "clWindowText"}, {0x1FFFFFFF, "clNone"},
    {0x20000000, "clDefault"},
    // Aliases: read, never written.
    {0xC0C0C0, "clLtGray"},      {0x808080, "clDkGray"},
};

// The classic look of the system colours, indexed like the constants (0x00BBGGRR).
constexpr uint32_t SystemColorLook[31] = {
    0xC8C8C8, 0xA56E3A, 0xD1B499, 0xDBCDBF, 0xF0F0F0, 0xFFFFFF, 0x646464, 0x000000,
    0x000000, 0x000000, 0xB4B4B4, 0xFCF7F4, 0xABABAB, 0xFF9933, 0xFFFFFF, 0xF0F0F0,
    0xA0A0A0, 0x6D6D6D, 0x000000, 0x544E43, 0xFFFFFF, 0x696969, 0xE3E3E3, 0x000000,
    0xE1FFFF, 0x000000, 0xCC6600, 0xEAD1B9, 0xF2E4D7, 0xFF9933, 0xF0F0F0,
};

std::optional<TColor> ParseNumber(const std::string& text) {
    std::string digits = text;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.erase(0, 1);
    }
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.erase(0, 1);
    } else if (digits.size() > 1 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.erase(0, 2);
    }
    // At most ten digits keep strtoll far from overflow, even in base 16, and the empty check
    // protects digits[0] below.
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    char* end = nullptr;
    const long long v = std::strtoll(digits.c_str(), &end, base);
    // strtoll would itself skip blanks and take a second sign, so the first character must be a
    // digit: "--5" and "$ 1" are refused here.
    if (*end != '\0' || !std::isxdigit(static_cast<unsigned char>(digits[0])))
        return std::nullopt;
    if (v > 0xFFFFFFFFLL)
        return std::nullopt;
    // A negative number wraps modulo 2^32: "-16777201" becomes 0xFF00000F, the value of clBtnFace.
    const auto u = static_cast<uint32_t>(negative ? -v : v);
    return static_cast<TColor>(u);
}
} // namespace

std::optional<TColor> StringToColor(const std::string& text) {
    for (const auto& c : ColorNames)
        if (SameTextNoCase(text, c.Name))
            return c.Value;
    return ParseNumber(text);
}

std::string ColorToString(TColor color) {
    for (const auto& c : ColorNames)
        if (c.Value == color)
            return c.Name;
    char buf[12];
    std::snprintf(buf, sizeof buf, "$%08X", static_cast<uint32_t>(color));
    return buf;
}

uint32_t ColorToRGB(TColor color) {
    const auto u = static_cast<uint32_t>(color);
    if ((u & 0xFF000000u) == 0xFF000000u) {
        // clBtnFace, 0xFF00000F, has index 15 and gives 0xF0F0F0; an index past the table gives
        // black.
        const uint32_t index = u & 0xFFu;
        return index < 31 ? SystemColorLook[index] : 0;
    }
    // The mask below would turn clDefault, 0x20000000, into black, so it has to be caught before
    // it.
    if (color == 0x1FFFFFFF || color == 0x20000000)
        return 0xFFFFFF;
    return u & 0xFFFFFFu;
}
