/*
 * Builds a data file name from a lead text and an ordered list of rule items. MakeDataFileName
 * first joins the text of the other items and only remembers where the sequence number belongs. It
 * then has FindMaxFileSequence look for the highest number at that place in the names already in
 * the folder, and inserts the next one. Nothing is reserved on disk, so the number moves on only
 * once a matching file exists.
 */
#include "ClsDataFileName.h"

#include <QDateTime>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {
bool EndsWithNoCase(const std::string& name, const std::string& tail) {
    if (tail.size() > name.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        const char a = name[name.size() - tail.size() + i];
        const char b = tail[i];
        // The casts matter because tolower is undefined for negative char values.
        if (std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    return true;
}

std::string Sequence(int number) {
    char text[16];
    // Pads to four digits but does not cut: 7 gives "0007" and 12345 keeps its five digits.
    std::snprintf(text, sizeof text, "%4.4d", number);
    return text;
}
} // namespace

std::string FileNamePart(const std::string& text) {
    std::string out = text;
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, so UTF-8 characters stay whole.
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    return out;
}

int FindMaxFileSequence(const std::string& folder, const std::string& pattern, int position) {
    // Starting at -1 makes the first number in an empty folder 0, written "0000".
    int highest = -1;
    if (folder.empty() || position < 1)
        return highest;
    // "*.qdf": every name with that ending; the pattern's other forms are not used here.
    const std::string tail = pattern.size() > 1 && pattern[0] == '*' ? pattern.substr(1) : pattern;
    std::error_code error;
    // With the error codes, a missing or unreadable folder ends the loop instead of throwing, and
    // the highest number found so far is returned.
    for (fs::directory_iterator it(fs::path(folder), error), end; !error && it != end; it.increment(error)) {
        std::error_code kind;
        if (!it->is_regular_file(kind))
            continue;
        const std::string name = it->path().filename().string();
        if (!EndsWithNoCase(name, tail))
            continue;
        const size_t from = static_cast<size_t>(position - 1);
        size_t to = from;
        // Nine digits at most keep stoi within int. For "Run_0012.qdf" and position 5, from is 4
        // and the digits "0012" give 12. A name shorter than the position yields no digits.
        while (to < name.size() && name[to] >= '0' && name[to] <= '9' && to - from < 9)
            ++to;
        if (to == from)
            continue; // not a number: counts as -1
        highest = std::max(highest, std::stoi(name.substr(from, to - from)));
    }
    return highest;
}

std::string MakeDataFileName(int fileType, const TTList<int>& rule, const std::string& leadText,
                             const std::string& dataFolder, const std::string& projectName) {
    return MakeDataFileName(fileType, rule, leadText, dataFolder, projectName, QDateTime::currentDateTime());
}

std::string MakeDataFileName(int fileType, const TTList<int>& rule, const std::string& leadText,
                             const std::string& dataFolder, const std::string& projectName,
                             const QDateTime& now) {
    std::string part;
    size_t sequenceAt = std::string::npos;
    for (const int item : rule) {
        switch (item) {
        case nrSequence:
            // Only the place is noted, since the search needs the final offset; if the item occurs
            // twice, the later place counts.
            sequenceAt = part.size();
            break;
        case nrDateTime:
            part += now.toString(QStringLiteral("MMddHHmmss")).toStdString();
            break;
        case nrProjectName:
            part += FileNamePart(projectName);
            break;
        case nrUnderscore:
            part += "_";
            break;
        case nrSpace:
            part += " ";
            break;
        case nrDate:
            part += now.toString(QStringLiteral("yyyyMMdd")).toStdString();
            break;
        default: // item 0 and unknown items add nothing
            break;
        }
    }
    const std::string lead = FileNamePart(leadText);
    std::string name = lead + part;
    if (sequenceAt != std::string::npos) {
        // With lead "Run_" and the number as first item, at is 4 and the search position is 5. If
        // 12 is the highest number there, "0013" is inserted.
        const size_t at = lead.size() + sequenceAt;
        const int highest =
            FindMaxFileSequence(dataFolder, fileType == 0 ? "*.qdf" : "*.csv", static_cast<int>(at) + 1);
        name.insert(at, Sequence(highest + 1));
    }
    if (name.empty() || name == "." || name == "..")
        name = "noname";
    return name;
}
