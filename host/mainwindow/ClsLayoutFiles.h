// The two layout files of the main window beside the program: the user layouts "daqlayout.xml"
// (root "layoutList", one "Layout" with a "name" per user layout) and the dock arrangement of the
// plain host "default.xml" (the dock site's state in Base64). Both are written under a temporary
// name that replaces the old file only once it is complete; a file that cannot be read is reported
// and never written over.
#pragma once
#include <QByteArray>
#include <string>
#include <vector>

// The user-layout names as the start-up reads them.
struct TLayoutNames {
    std::vector<std::string> Names; // in file order
    std::string Error;              // why the file could not be read or written; empty when fine
    bool Written = false;           // the file was created or rewritten
};

// The work spaces at the time a user layout is saved.
struct TLayoutSite {
    int ActiveIndex = 0;
    std::string ActiveName;
    std::vector<std::string> Names; // in index order
};

class TLayoutFile {
public:
    static constexpr const char* FileName = "daqlayout.xml";
    static constexpr const char* RootName = "layoutList";

    // Stores the dock arrangement under the name: the last layout of that name gets the new
    // content in place, else one is appended. A missing file is created. A file that is no
    // well-formed XML is left as it is: false with the reason in error.
    static bool SaveLayout(const std::string& path, const std::string& name, const QByteArray& arrangement,
                           const TLayoutSite& site, std::string* error);
    // Removes every layout of one of the names; false as SaveLayout.
    static bool DeleteLayouts(const std::string& path, const std::vector<std::string>& names,
                              std::string* error);
    // The arrangement of the last layout of the name. false when the file cannot be read (reason in
    // error), and with an empty error when there is no such layout or its data is no Base64.
    static bool ReadLayout(const std::string& path, const std::string& name, QByteArray& arrangement,
                           std::string* error);

    // A missing file is created with an empty root; a readable file without the root is rewritten
    // with one; children of the root without a "name" are dropped from the file. A file that is no
    // well-formed XML stays as it is and gives no names.
    static TLayoutNames LoadNames(const std::string& path);
};

class TDockLayoutFile {
public:
    static constexpr const char* FileName = "default.xml";
    static constexpr const char* RootName = "DockLayout";

    // false with the reason in error.
    static bool Save(const std::string& path, const QByteArray& state, std::string* error);
    // false when the file is missing or holds no readable arrangement (reason in error).
    static bool Load(const std::string& path, QByteArray& state, std::string* error);
};
