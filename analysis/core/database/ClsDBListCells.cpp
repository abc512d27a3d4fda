/*
 * Turns a database record into the texts of one row and builds the record that stands for a source
 * itself. NodeKind decides what a row shows: 0, set by DBSourceHeader, leaves columns 5 to 8
 * empty, so the source's table and description are kept in the header but not shown.
 */
#include "ClsDBListCells.h"

#include "ClsFileNames.h"

namespace lens {

std::string DBListCell(const TDBData_Info& record, int column, int number, bool picker) {
    const bool field = record.NodeKind != 0;
    switch (column) {
    case 0:
        return std::to_string(number);
    case 1:
        return record.Connection.Provider;
    case 2:
        return record.Connection.Server;
    case 3:
        return std::to_string(record.Connection.Port);
    case 4:
        return FileNameOf(record.Connection.Database);
    case 5:
        return field ? record.Table : std::string();
    case 6:
        return field ? (picker ? record.FieldName : record.Alias) : std::string();
    case 7:
        return field ? FieldTypeName(record.FieldType) : std::string();
    case 8:
        return field ? record.Description : std::string();
    default:
        return {};
    }
}

std::unique_ptr<TDBData_Info> DBSourceHeader(const TDBData_List& source) {
    auto header = std::make_unique<TDBData_Info>();
    header->NodeKind = 0;
    header->SourceName = source.Name;
    header->Connection = source.Connection;
    header->Table = source.Table;
    header->ConnectionTable = source.Table;
    header->Description = source.Description;
    header->ConnectionDescription = source.Description;
    // The header borrows the module from the source and does not keep it alive.
    header->Module = source.Module.get();
    return header;
}

} // namespace lens
