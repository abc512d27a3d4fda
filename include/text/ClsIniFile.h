// INI files with the rules of the earlier Windows program: sections and keys without regard to
// case, the first of duplicate sections or keys wins, values trimmed and stripped of one pair of
// enclosing quotes. Unknown lines, comments and the order of the file survive a rewrite.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class TIniFile {
public:
    // Reads the file; a missing or unreadable file reads as empty. Lines that are not UTF-8 are
    // decoded from the legacy code page (QVText.h).
    explicit TIniFile(std::string fileName);
    // Writes pending changes (UpdateFile); a failure is traced.
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return fileName; }

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) const;
    // Decimal, "$hex" or "0xhex" with an optional sign; anything else, or a value outside int,
    // gives def.
    int ReadInteger(std::string_view section, std::string_view key, int def) const;
    // Non-zero integer: true; see ReadInteger.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Changes the key's value in place (its line keeps its place and its key as written), or adds
    // the key at the end of its section,
    // or adds the section at the end of the file. Values that would not read back the same
    // (blanks at either end, enclosing quotes) are written in double quotes.
    // Throws std::invalid_argument for a section or key that cannot be stored (empty, a line
    // break, ']' in a section, '=' in a key, a key starting with ';' or '[') or a value with a
    // line break.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int value);
    void WriteBool(std::string_view section, std::string_view key, bool value); // "1" or "0"

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    std::vector<std::string> ReadSection(std::string_view section) const; // keys in file order
    std::vector<std::string> ReadSections() const;                        // in file order
    void EraseSection(std::string_view section);                          // every section of the name
    void DeleteKey(std::string_view section, std::string_view key);

    // Writes the file (UTF-8; "\r\n" line ends when its first line had them, else '\n') by
    // replacing it whole when something changed.
    // False when it cannot be written; the changes stay pending.
    bool UpdateFile();
    bool Modified() const { return modified; }

private:
    struct TRange {
        size_t header; // line of "[section]"
        size_t end;    // first line after the section
    };

    bool FindSection(std::string_view section, TRange& range) const;
    size_t FindKey(const TRange& range, std::string_view key) const; // line, or range.end
    void Load();

    std::string fileName;
    std::vector<std::string> lines;
    bool modified = false;
    bool crlf = false;
};
