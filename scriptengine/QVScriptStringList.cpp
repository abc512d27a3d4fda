/*
 * Keeps the texts in one vector and converts them to and from line text and comma text. Name and
 * value pairs are ordinary items split at their first '=', searched from the front on each access,
 * so no second structure has to be kept in step. Indexed access goes through one range check that
 * throws before anything is changed.
 */
#include "QVScriptStringList.h"

#include "QVErrors.h"
#include "QVText.h"

void QVScriptStringList::CheckIndex(int index, int count) const {
    // The limit can differ from Count(): with three items Insert passes 4 and so accepts index 3,
    // while the exception still reports the real count.
    if (index < 0 || index >= count)
        throw EArrayBounds(index, Count());
}

const std::string& QVScriptStringList::Get(int index) const {
    CheckIndex(index, Count());
    return items[index];
}

void QVScriptStringList::Set(int index, std::string_view text) {
    CheckIndex(index, Count());
    items[index] = std::string(text);
}

int QVScriptStringList::Add(std::string_view text) {
    items.emplace_back(text);
    return Count() - 1;
}

void QVScriptStringList::Insert(int index, std::string_view text) {
    CheckIndex(index, Count() + 1);
    // The copy is made before the vector moves its items, so text may view an item of this list.
    items.insert(items.begin() + index, std::string(text));
}

void QVScriptStringList::Delete(int index) {
    CheckIndex(index, Count());
    items.erase(items.begin() + index);
}

int QVScriptStringList::IndexOf(std::string_view text) const {
    for (int i = 0; i < Count(); ++i)
        if (SameTextNoCase(items[i], text))
            return i;
    return -1;
}

std::string QVScriptStringList::Text() const {
    std::string out;
    for (const auto& item : items)
        out += item + "\r\n";
    return out;
}

void QVScriptStringList::SetText(std::string_view text) {
    // Cleared before text is read, so text must not view an item of this list.
    items.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        items.emplace_back(text.substr(start, end - start));
        // CR LF counts as one line end: "a\r\n\nb" gives "a", "" and "b". A line end at the very
        // end adds no further item.
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
}

namespace {

bool NeedsQuotes(const std::string& item) {
    // An empty text is quoted so that a list holding just one does not look like an empty list.
    return item.empty() || item.find_first_of(" ,\"\t\r\n") != std::string::npos;
}

} // namespace

std::string QVScriptStringList::CommaText() const {
    std::string out;
    for (size_t n = 0; n < items.size(); ++n) {
        if (n > 0)
            out += ',';
        const std::string& item = items[n];
        if (!NeedsQuotes(item)) {
            out += item;
            continue;
        }
        out += '"';
        // An item c"d is written as "c""d".
        for (char c : item)
            out += c == '"' ? std::string("\"\"") : std::string(1, c);
        out += '"';
    }
    return out;
}

void QVScriptStringList::SetCommaText(std::string_view text) {
    items.clear();
    size_t i = 0;
    auto skipBlanks = [&] {
        // The cast keeps bytes above 127 from counting as negative, and so as blanks, where char
        // is signed.
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ')
            ++i;
    };
    skipBlanks();
    while (i < text.size()) {
        std::string item;
        if (text[i] == '"') {
            // A doubled quote yields one quote and a single one ends the item; without a closing
            // quote the item runs to the end of the text.
            for (++i; i < text.size(); ++i) {
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        item += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i];
            }
        } else {
            // Blanks separate items as commas do, so "a b,c" gives three; "a,,b" gives an empty
            // one in the middle.
            while (i < text.size() && text[i] != ',' && static_cast<unsigned char>(text[i]) > ' ')
                item += text[i++];
        }
        items.push_back(item);
        skipBlanks();
        if (i < text.size() && text[i] == ',') {
            ++i;
            skipBlanks();
            // After a final comma the loop would end without an item, so "a," gets its empty
            // second one here.
            if (i == text.size())
                items.emplace_back();
        }
    }
}

std::string QVScriptStringList::Name(int index) const {
    const std::string& item = Get(index);
    const size_t eq = item.find('=');
    return eq == std::string::npos ? item : item.substr(0, eq);
}

int QVScriptStringList::IndexOfName(std::string_view name) const {
    for (int i = 0; i < Count(); ++i) {
        const size_t eq = items[i].find('=');
        if (eq != std::string::npos && SameTextNoCase(std::string_view(items[i]).substr(0, eq), name))
            return i;
    }
    return -1;
}

std::string QVScriptStringList::Value(std::string_view name) const {
    const int index = IndexOfName(name);
    return index < 0 ? std::string() : items[index].substr(items[index].find('=') + 1);
}

void QVScriptStringList::SetValue(std::string_view name, std::string_view value) {
    const int index = IndexOfName(name);
    if (value.empty()) {
        if (index >= 0)
            Delete(index);
        return;
    }
    // The entry takes the caller's spelling: setting PORT to 2 turns "Port=1" into "PORT=2" in the
    // same place.
    std::string entry = std::string(name) + "=" + std::string(value);
    if (index >= 0)
        items[index] = std::move(entry);
    else
        items.push_back(std::move(entry));
}
