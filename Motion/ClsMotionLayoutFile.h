// The motion window's layout file beside the program ("VXlayout.xml", the NC edition's
// "NClayout.xml"): root "layoutList" with named "Layout" elements and at most one "default", each
// holding the dock site's state in Base64 ("LayoutData") and the I/O status grid's columns and
// column width ("Params"). Read afresh for every operation and written through a temporary file; a
// file that cannot be read is reported and never written over. No widgets.
#pragma once
#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

// One stored arrangement, as applying reads it.
struct TMotionLayout {
    QByteArray State;           // empty when LayoutData is missing or no Base64
    bool HasParams = false;     // the element has Params
    std::string Columns, Width; // the texts of IOColumns and IOWidth
    bool HasColumns = false, HasWidth = false;
};

class TMotionLayoutFile {
public:
    static constexpr const char* MotionFile = "VXlayout.xml";
    static constexpr const char* NCFile = "NClayout.xml";
    static constexpr const char* RootName = "layoutList";

    // The file of the edition: run mode 13 the NC edition's, any other (or none) the motion edition's.
    static const char* FileNameFor(const int32_t* runMode);

    // The start-up: the names of the named layouts in file order. A missing file is created, a file
    // without layoutList gets an empty list, nameless Layout elements are dropped; the file is
    // written back. false (error set) when the file cannot be read or written.
    static bool LoadNames(const std::string& path, std::vector<std::string>& names, std::string* error);
    // The last Layout of the name, or the first default (name null). false with an empty error when
    // there is none; with the reason when the file cannot be read.
    static bool Read(const std::string& path, const std::string* name, TMotionLayout& layout,
                     std::string* error);
    // Stores the arrangement under the name (null: the default): an element saved again keeps its
    // place, a new one is appended.
    static bool Save(const std::string& path, const std::string* name, const QByteArray& state, int columns,
                     int width, std::string* error);
    // Removes, for every name, the last Layout of that name.
    static bool Delete(const std::string& path, const std::vector<std::string>& names, std::string* error);
};
