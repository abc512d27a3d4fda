// The file list's database sources and its part of the project file.
#include "ClsProjectSources.h"
#include "ClsTrace.h"
#include "FormDataFiles.h"

namespace lens {

// The raw pointer is taken before the move, because ownership passes to Sources with it; the
// caller gets a borrowed pointer and must not delete it. If BuildDBSource throws, Add is not
// reached and the list stays as it was.
TDBData_List* TfrmDataFiles::ReadDBSource(const TDBModule& module, const std::vector<TListedField>* fields) {
    TLoadedSource loaded;
    loaded.Database = BuildDBSource(module, fields);
    TDBData_List* source = loaded.Database.get();
    Sources.Add(std::move(loaded));
    return source;
}

// The identity test runs before the source is built, so a duplicate costs no build. The node is
// added last, once the source has joined the list.
bool TfrmDataFiles::OpenDBSource(const TDBModule& module, const std::vector<TListedField>* fields) {
    const std::string name = DBSourceName(module.Connection.Provider, module.Connection.Database);
    if (IsLoaded(DBIdentity(module.Connection, module.TableName)))
        return false;
    TDBData_List* source = nullptr;
    try {
        source = ReadDBSource(module, fields);
    } catch (const std::exception& error) {
        Report(name + ": " + error.what());
        return false;
    }
    std::vector<TInfoLine> lines;
    for (const std::string& line : DBSourceLines(*source))
        lines.push_back({line, {}});
    AddSourceNode(name, DBIdentity(source->Connection, source->Table), lines);
    return true;
}

// Entries hold untyped objects, and Type alone picks the cast, so an entry's Type must match the
// class of its Object. The whole list is gathered first and then written in one call.
bool TfrmDataFiles::SaveDataFiles(pugi::xml_node dataFiles, std::string* error) {
    std::vector<TProjectSource> sources;
    for (const TDAQData_List& entry : Sources.Entries()) {
        TProjectSource saved;
        saved.Type = entry.Type;
        switch (entry.Type) {
        case stHostData:
            saved.File = static_cast<TChData_List*>(entry.Object)->Path;
            break;
        case stLPX160:
            saved.File = static_cast<TLPX160DataFile*>(entry.Object)->Path;
            break;
        case stLPX1600:
            saved.File = static_cast<TLPX1600DataFile*>(entry.Object)->Path;
            break;
        case stH4LS:
            saved.File = static_cast<TH4LS_FileList*>(entry.Object)->Path;
            break;
        case stDatabase: {
            const auto* source = static_cast<TDBData_List*>(entry.Object);
            saved.Connection = source->Connection;
            saved.Table = source->Table;
            // A source without a module is saved with an empty SQL text.
            saved.SQL = source->Module ? source->Module->SQL : std::string();
            for (const auto& field : source->Fields)
                saved.Fields.push_back({field->FieldName, field->Alias, field->FieldType});
            break;
        }
        default:
            continue;
        }
        sources.push_back(std::move(saved));
    }
    return WriteDataFiles(dataFiles, sources, error);
}

// Each failed source is passed over on its own, so the loop goes on to the next.
void TfrmDataFiles::LoadDataFiles(pugi::xml_node dataFiles, bool includeSources, pugi::xml_node) {
    if (!includeSources)
        return;
    for (const TProjectSource& saved : ReadDataFiles(dataFiles)) {
        if (saved.Type != stDatabase) {
            OpenDataFile(saved.File); // the reader by the file's extension
            continue;
        }
        if (saved.PasswordUnreadable) {
            Report(DBSourceName(saved.Connection.Provider, saved.Connection.Database) + ": " +
                   saved.PasswordError);
            continue;
        }
        // This module is only a carrier for the saved connection, table and statement. The field
        // list is passed as a non-null pointer even when it is empty.
        TDBModule module;
        module.Connection = saved.Connection;
        module.TableName = saved.Table;
        module.SQL = saved.SQL;
        OpenDBSource(module, &saved.Fields);
    }
}

} // namespace lens
