// The cells of the database list and of the field picker: nine columns over a source row (a
// header record of kind 0) or a field row (the source's field record).
#pragma once
#include <string>

#include "ClsDBSource.h"

namespace lens {

inline constexpr int DBListColumns = 9;
// The column a field's name (picker) or alias (list) shows in, the one column the list edits.
inline constexpr int DBAliasColumn = 6;

// number: the row's place under its parent (field rows) or among the sources, from 1.
std::string DBListCell(const TDBData_Info& record, int column, int number, bool picker);

// A source row's header record made from the source.
std::unique_ptr<TDBData_Info> DBSourceHeader(const TDBData_List& source);

} // namespace lens
