// The DataFiles element of a project: one DAQData element per loaded source in source-list order.
// A file source (DAQType 0 to 4) stores its path; a database source (DAQType 5) its connection
// (the password only in protected form), its table, its statement and a Field per field (name,
// alias, type code).
#pragma once
#include <cstdint>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsDBSource.h"

namespace lens {

// One source as the project stores it.
struct TProjectSource {
    int32_t Type = 0;         // DAQType
    std::string File;         // types 0 to 4
    TDBConnection Connection; // type 5; the password in the clear (in memory)
    std::string Table;        // type 5
    std::string SQL;          // type 5: the statement the source reads (empty in older projects)
    std::vector<TListedField> Fields;
    // Read: a protected password that does not open with this user's key (no password then).
    bool PasswordUnreadable = false;
    std::string PasswordError;
};

// Appends the DAQData elements. False with the reason when a password cannot be protected; the
// element must not be written then (nothing in it is in the clear).
bool WriteDataFiles(pugi::xml_node dataFiles, const std::vector<TProjectSource>& sources, std::string* error);

// The child elements in document order (whatever their name): DAQType read as decimal (0 when not a number);
// types 0 to 5 with the attributes their type needs, the others skipped. Port reads -1 when it is not a
// number. A plain password text is the password itself.
std::vector<TProjectSource> ReadDataFiles(pugi::xml_node dataFiles);

} // namespace lens
