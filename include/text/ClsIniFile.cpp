/*
 * Keeps an INI file in memory as its list of text lines and answers each read or write by
 * searching those lines anew. Load fills the list once at construction; lookups then go in two
 * steps, FindSection for a range of lines and FindKey for a line inside it. Writes edit single
 * lines and set the modified flag, and UpdateFile, called directly or by the destructor, puts the
 * list back on disk. Line numbers found by a lookup hold only until lines are next inserted or
 * erased.
 */
#include "ClsIniFile.h"

#include <QSaveFile>

#include <climits>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "ClsTrace.h"
#include "QVText.h"

namespace {

std::string_view Trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool IsQuote(char c) {
    return c == '"' || c == '\'';
}

bool Quoted(std::string_view s) {
    return s.size() >= 2 && IsQuote(s.front()) && s.front() == s.back();
}

// "[name]" (blanks allowed around the name and the brackets): the name.
bool SectionOf(std::string_view line, std::string_view& name) {
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    // The name ends at the first ']' and what follows is ignored, so "[Main] x" is the section
    // Main.
    const size_t close = line.find(']');
    if (close == std::string_view::npos)
        return false;
    name = Trim(line.substr(1, close - 1));
    return true;
}

// "key=value": key and raw value, both trimmed; comments (";") and lines without '=' are no keys.
bool KeyOf(std::string_view line, std::string_view& key, std::string_view& value) {
    const std::string_view trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() == ';' || trimmed.front() == '[')
        return false;
    const size_t eq = trimmed.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(trimmed.substr(0, eq));
    value = Trim(trimmed.substr(eq + 1));
    return !key.empty();
}

bool HasLineBreak(std::string_view s) {
    return s.find_first_of("\r\n") != std::string_view::npos;
}

void CheckName(std::string_view section, std::string_view key) {
    if (Trim(section).empty() || HasLineBreak(section) || section.find(']') != std::string_view::npos)
        throw std::invalid_argument("INI section name cannot be stored: \"" + std::string(section) + "\"");
    const std::string_view k = Trim(key);
    if (k.empty() || HasLineBreak(key) || key.find('=') != std::string_view::npos || k.front() == ';' ||
        k.front() == '[')
        throw std::invalid_argument("INI key cannot be stored: \"" + std::string(key) + "\"");
}

std::string StoredValue(std::string_view value) {
    if (HasLineBreak(value))
        throw std::invalid_argument("INI value with a line break cannot be stored");
    // ReadString strips one pair of quotes, so a value that already has a pair gets a second one
    // around it and comes back with its own intact; blanks at the ends survive Trim the same way.
    if (Trim(value) != value || Quoted(value))
        return "\"" + std::string(value) + "\"";
    return std::string(value);
}

// Integer text as the earlier program read it: optional sign, decimal or "$"/"0x" hexadecimal.
bool ParseInteger(std::string_view s, int& out) {
    bool negative = false;
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (!s.empty() && s.front() == '$') {
        base = 16;
        s.remove_prefix(1);
    } else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty())
        return false;
    long long value = 0;
    for (char c : s) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        value = value * base + digit;
        // Checking after each digit keeps value at 2^32 or less, so the next multiplication by 16
        // cannot overflow, however long the text is.
        if (value > (long long)UINT_MAX + 1)
            return false;
    }
    if (negative)
        value = -value;
    // Hexadecimal texts cover the 32-bit patterns ("$FFFFFFFF" is -1), decimal ones the int range.
    if (base == 16 && !negative && value <= (long long)UINT_MAX)
        value = (long long)(int)(unsigned)value;
    // Decimal "3000000000" gets through the digit loop and is refused here, while "$FFFFFFFF" has
    // already become -1 and "-$10" is -16.
    if (value < INT_MIN || value > INT_MAX)
        return false;
    out = int(value);
    return true;
}

} // namespace

TIniFile::TIniFile(std::string fileName) : fileName(std::move(fileName)) {
    Load();
}

TIniFile::~TIniFile() {
    if (modified && !UpdateFile())
        QV_TRACE(2, "TIniFile::~TIniFile", "cannot write %s", fileName.c_str());
}

void TIniFile::Load() {
    std::ifstream in(fileName, std::ios::binary);
    if (!in)
        return;
    std::ostringstream content;
    content << in.rdbuf();
    // text points into content's buffer, so content has to stay alive and unchanged through the
    // loop.
    std::string_view text = content.view();
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            // lines is empty only while the first line is handled, so that line alone decides
            // crlf.
            crlf = crlf || lines.empty();
        }
        lines.push_back(TextFromLegacy(line));
        if (end == std::string_view::npos)
            break;
        // A final '\n' leaves text empty and ends the loop, so it adds no extra blank line.
        text.remove_prefix(end + 1);
    }
}

// A section runs to the next line that reads as a header, whatever its name, or to the end of the
// file; only the first section of a name is found.
bool TIniFile::FindSection(std::string_view section, TRange& range) const {
    section = Trim(section);
    std::string_view name;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!SectionOf(lines[i], name) || !SameTextNoCase(name, section))
            continue;
        range.header = i;
        range.end = i + 1;
        while (range.end < lines.size() && !SectionOf(lines[range.end], name))
            ++range.end;
        return true;
    }
    return false;
}

size_t TIniFile::FindKey(const TRange& range, std::string_view key) const {
    key = Trim(key);
    std::string_view k, v;
    for (size_t i = range.header + 1; i < range.end; ++i)
        if (KeyOf(lines[i], k, v) && SameTextNoCase(k, key))
            return i;
    return range.end;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view key, std::string_view def) const {
    TRange range;
    if (!FindSection(section, range))
        return std::string(def);
    const size_t at = FindKey(range, key);
    std::string_view k, value;
    // range.end can be one past the last line, so the comparison has to come before lines[at] is
    // touched.
    if (at == range.end || !KeyOf(lines[at], k, value))
        return std::string(def);
    if (Quoted(value))
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

int TIniFile::ReadInteger(std::string_view section, std::string_view key, int def) const {
    int value;
    // ParseInteger sets value only when it succeeds, so a stored text that is empty or no integer
    // gives def.
    return ParseInteger(ReadString(section, key, ""), value) ? value : def;
}

bool TIniFile::ReadBool(std::string_view section, std::string_view key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    CheckName(section, key);
    // Both calls that may throw, CheckName and StoredValue, run before lines is touched, so a
    // refused write changes nothing.
    const std::string line = std::string(Trim(key)) + "=" + StoredValue(value);
    TRange range;
    if (!FindSection(section, range)) {
        if (!lines.empty() && !Trim(lines.back()).empty())
            lines.emplace_back();
        lines.push_back("[" + std::string(Trim(section)) + "]");
        lines.push_back(line);
        modified = true;
        return;
    }
    const size_t at = FindKey(range, key);
    if (at != range.end) { // the line keeps its key as written, blanks included
        // Writing 7 to "Speed = 5" gives "Speed =7": everything up to the '=' is kept and the rest
        // replaced.
        const std::string changed = lines[at].substr(0, lines[at].find('=') + 1) + StoredValue(value);
        if (lines[at] != changed) {
            lines[at] = changed;
            modified = true;
        }
        return;
    }
    size_t insert = range.end; // after the section's last non-blank line
    while (insert > range.header + 1 && Trim(lines[insert - 1]).empty())
        --insert;
    lines.insert(lines.begin() + insert, line);
    modified = true;
}

void TIniFile::WriteInteger(std::string_view section, std::string_view key, int value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteBool(std::string_view section, std::string_view key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

bool TIniFile::SectionExists(std::string_view section) const {
    TRange range;
    return FindSection(section, range);
}

bool TIniFile::ValueExists(std::string_view section, std::string_view key) const {
    TRange range;
    return FindSection(section, range) && FindKey(range, key) != range.end;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
    std::vector<std::string> keys;
    TRange range;
    if (!FindSection(section, range))
        return keys;
    std::string_view k, v;
    for (size_t i = range.header + 1; i < range.end; ++i) {
        if (KeyOf(lines[i], k, v) && FindKey(range, k) == i)
            keys.emplace_back(k);
    }
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> sections;
    std::string_view name;
    TRange range;
    // A header counts only when FindSection leads back to it, which drops later sections of the
    // same name.
    for (size_t i = 0; i < lines.size(); ++i)
        if (SectionOf(lines[i], name) && FindSection(name, range) && range.header == i)
            sections.emplace_back(name);
    return sections;
}

void TIniFile::EraseSection(std::string_view section) {
    TRange range;
    // Erasing shifts the lines, so the range is looked up afresh for each section of the name.
    while (FindSection(section, range)) {
        lines.erase(lines.begin() + range.header, lines.begin() + range.end);
        modified = true;
    }
}

void TIniFile::DeleteKey(std::string_view section, std::string_view key) {
    TRange range;
    if (!FindSection(section, range))
        return;
    const size_t at = FindKey(range, key);
    if (at == range.end)
        return;
    // Only the first line with the key goes; a later duplicate, if there is one, is what reads
    // find from then on.
    lines.erase(lines.begin() + at);
    modified = true;
}

bool TIniFile::UpdateFile() {
    if (!modified)
        return true;
    std::string text;
    for (const std::string& line : lines)
        text += line + (crlf ? "\r\n" : "\n");
    // QSaveFile writes to a temporary file and replaces the target only in commit, so an early
    // return leaves the old file as it was.
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.commit())
        return false;
    modified = false;
    return true;
}
