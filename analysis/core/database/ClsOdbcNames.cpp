/*
 * Finds ODBC data sources and drivers by reading the section names of the unixODBC ini files,
 * without calling the driver manager. Environment variables choose the files, with fixed places as
 * the fallback, and AddSections collects the names from each. FindOdbcDriver picks from that list
 * by whole words, and the last two functions check a data-source name and write a
 * connection-string value.
 */
#include "ClsOdbcNames.h"

#include <QDir>
#include <QString>
#include <cctype>
#include <cstdlib>

#include "ClsIniFile.h"

namespace lens {

namespace {

// An unset variable and an empty one are treated alike, so both lead to the fallback.
std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string HomeFile(const char* name) {
    return QDir::homePath().toStdString() + "/" + name;
}

std::string Lower(std::string text) {
    for (char& c : text)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// These sections hold lists or settings of the manager itself, not a source or driver.
bool IsSpecialSection(const std::string& name) {
    const std::string lower = Lower(name);
    return lower == "odbc data sources" || lower == "odbc" || lower == "odbc drivers";
}

void AddSections(const std::string& path, std::vector<std::string>& names) {
    const TIniFile file(path);
    for (const std::string& section : file.ReadSections())
        if (!IsSpecialSection(section))
            names.push_back(section);
}

} // namespace

std::string UserDataSourceFile() {
    const std::string chosen = Environment("ODBCINI");
    return chosen.empty() ? HomeFile(".odbc.ini") : chosen;
}

std::vector<std::string> UserDataSourceNames() {
    std::vector<std::string> names;
    AddSections(UserDataSourceFile(), names);
    return names;
}

std::vector<std::string> InstalledOdbcDrivers() {
    std::string file = Environment("ODBCINSTINI");
    if (file.empty())
        file = "odbcinst.ini";
    // An absolute path stands alone and ODBCSYSINI is then ignored; a relative one is joined to
    // the folder, so "my.ini" becomes "/etc/my.ini" by default.
    if (file.front() != '/') {
        std::string folder = Environment("ODBCSYSINI");
        if (folder.empty())
            folder = "/etc";
        file = folder + "/" + file;
    }
    std::vector<std::string> names;
    // System drivers come first and so win in FindOdbcDriver. A name in both files is listed
    // twice.
    AddSections(file, names);
    AddSections(HomeFile(".odbcinst.ini"), names);
    return names;
}

namespace {

bool HoldsWord(const std::string& driver, const std::string& text) {
    const std::string name = Lower(driver), word = Lower(text);
    if (word.empty())
        return false;
    // A hit inside a longer word does not end the search: "sql" is refused in "MySQL ODBC" but
    // found in "MySQL for SQL Server".
    for (size_t at = name.find(word); at != std::string::npos; at = name.find(word, at + 1)) {
        const size_t end = at + word.size();
        const bool startsWord = at == 0 || !std::isalnum(static_cast<unsigned char>(name[at - 1]));
        const bool endsWord = end == name.size() || !std::isalnum(static_cast<unsigned char>(name[end]));
        if (startsWord && endsWord)
            return true;
    }
    return false;
}

} // namespace

std::string FindOdbcDriver(const std::string& provider, const std::string& preferred) {
    const std::vector<std::string> drivers = InstalledOdbcDrivers();
    if (!preferred.empty())
        for (const std::string& driver : drivers)
            if (HoldsWord(driver, provider) && HoldsWord(driver, preferred))
                return driver;
    // Without a preferred match, the provider's word alone decides.
    for (const std::string& driver : drivers)
        if (HoldsWord(driver, provider))
            return driver;
    return {};
}

bool IsValidDataSourceName(const std::string& name) {
    if (name.empty() || name.size() > 32)
        return false;
    for (const char c : name)
        if (std::string_view("[]{}(),;?*=!@\\").find(c) != std::string_view::npos || c == '\0')
            return false;
    return true;
}

std::string OdbcValue(const std::string& value) {
    // Outer spaces call for braces as well, so that they stay part of the value.
    const bool plain = value.find_first_of(";{}=") == std::string::npos &&
                       (value.empty() || (value.front() != ' ' && value.back() != ' '));
    if (plain)
        return value;
    std::string braced = "{";
    for (const char c : value) {
        braced += c;
        // A single closing brace would end the value early: "a}b;" is written as "{a}}b;}".
        if (c == '}')
            braced += '}';
    }
    return braced + "}";
}

} // namespace lens
