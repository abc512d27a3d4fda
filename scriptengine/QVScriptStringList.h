// A list of texts, the string-list object of the scripts (TStringList): scripts create their own
// and the host registers named ones (DevInfo, IOPLCDevice) that it reads back afterwards.
// Names and texts compare without regard to ASCII case. Not locked: the host reads a list while
// no script call that uses it runs.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class QVScriptStringList {
public:
    int Count() const { return int(items.size()); }
    const std::vector<std::string>& Items() const { return items; }

    // Indexed access; an index outside 0 .. Count() - 1 throws EArrayBounds.
    const std::string& Get(int index) const;
    void Set(int index, std::string_view text);

    int Add(std::string_view text);
    // Inserts before index; index Count() appends; other indexes throw EArrayBounds.
    void Insert(int index, std::string_view text);
    void Delete(int index);
    void Clear() { items.clear(); }
    int IndexOf(std::string_view text) const;

    // The texts each followed by CR LF; setting splits at CR LF, LF or CR.
    std::string Text() const;
    void SetText(std::string_view text);
    // Comma-separated; texts with blanks, commas or quotes are quoted with '"', inner quotes doubled.
    std::string CommaText() const;
    void SetCommaText(std::string_view text);

    // name=value entries: the name of entry index (the whole text when it has no '='), the value
    // of the first entry with that name ("" when none), and the entry's index (-1 when none).
    std::string Name(int index) const;
    std::string Value(std::string_view name) const;
    // Replaces the value of the named entry or appends "name=value"; an empty value deletes it.
    void SetValue(std::string_view name, std::string_view value);
    int IndexOfName(std::string_view name) const;

private:
    std::vector<std::string> items;
    void CheckIndex(int index, int count) const;
};
