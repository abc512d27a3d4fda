/*
 * Builds a database source from a connected module: the source gets a module of its own, which
 * takes over the given one's settings, table and statement, and then one record per field. The
 * records come either from a project's field list or from the columns of the open statement. Each
 * record copies the source's settings but only borrows its module, so records must not outlive the
 * source. A failed connection or statement leaves as an exception, and the half-built source is
 * released with it.
 */
#include "ClsDBSource.h"

#include "ClsFileNames.h"

namespace lens {

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// Reads the module, settings and table out of the source, so these must be filled in before the
// first field is made; later changes to the source do not reach the copies.
std::unique_ptr<TDBData_Info> NewField(const TDBData_List& source, const std::string& sourceName,
                                       const std::string& table) {
    auto field = std::make_unique<TDBData_Info>();
    field->NodeKind = 1;
    field->SourceName = sourceName;
    field->Table = table;
    field->Module = source.Module.get();
    field->Connection = source.Connection;
    field->ConnectionTable = source.Table;
    field->ConnectionDescription = source.Description;
    return field;
}

} // namespace

std::string DBSourceName(const std::string& provider, const std::string& database) {
    return provider + ":" + FileNameOf(database);
}

std::unique_ptr<TDBData_List> BuildDBSource(const TDBModule& given, const std::vector<TListedField>* listed) {
    auto source = std::make_unique<TDBData_List>();
    source->Module = std::make_unique<TDBModule>();
    TDBModule& module = *source->Module;
    if (!module.AssignFrom(given))
        throw EDatabase("The " + given.Connection.Provider + " database is not connected.");
    // a module that names no table reads the one of its statement
    if (module.TableName.empty())
        if (const int32_t index = module.StatementTableIndex(); index >= 0)
            module.TableName = module.TableList[size_t(index)];
    source->Connection = module.Connection;
    source->Table = module.TableName;
    source->Name = DBSourceName(module.Connection.Provider, module.Connection.Database);
    if (listed) {
        // the statement of the listed fields where the project holds none (an older project) or
        // one that is not a plain SELECT
        if (!module.Active()) {
            std::vector<std::string> names;
            for (const TListedField& entry : *listed)
                names.push_back(entry.Field);
            // An empty list still gives a statement, since SelectOf then selects NULL.
            module.SQL = module.SelectOf(module.TableName, names);
            module.OpenStatement();
        }
        // Listed fields carry the whole database text, the others only its file name: for SQLite
        // and "/data/a.db" that is "SQLite:/data/a.db" here and "SQLite:a.db" below.
        const std::string sourceName = module.Connection.Provider + ":" + module.Connection.Database;
        for (const TListedField& entry : *listed) {
            auto field = NewField(*source, sourceName, module.TableName);
            field->FieldName = entry.Field;
            field->Alias = entry.Alias;
            field->FieldType = entry.Type;
            source->Fields.push_back(std::move(field));
        }
        return source;
    }
    // Without a list, a copied statement that was not opened has no columns, and the source comes
    // back without fields.
    for (const TDBField& column : module.Fields()) {
        auto field = NewField(*source, source->Name, module.TableName);
        field->FieldName = column.Name;
        field->Alias = column.Name;
        field->FieldType = column.Type;
        source->Fields.push_back(std::move(field));
    }
    return source;
}

std::vector<std::string> DBSourceLines(const TDBData_List& source) {
    return {"Provider : " + source.Connection.Provider,
            "Server : " + source.Connection.Server,
            "Port : " + std::to_string(source.Connection.Port),
            "Database : " + Trimmed(FileNameOf(source.Connection.Database)),
            "Table : " + Trimmed(source.Table),
            "Description : " + Trimmed(source.Description)};
}

} // namespace lens
