// A database source: one table of one connection, with a record per field, and the source's own
// connection module. Built from a connected module (its statement's columns become the fields) or
// from the fields a project file lists. Main thread only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ClsDBModule.h"
#include "DAQData.h"

namespace lens {

// A field of a database source; the database list also uses it for its source rows (kind 0).
struct TDBData_Info {
    int32_t NodeKind = 1; // 1 a field; 0 a source row of the database list
    std::string SourceName;
    std::string Table;
    std::string FieldName;
    std::string Alias;
    int32_t FieldType = ftUnknown;
    std::string Description;
    TDBModule* Module = nullptr; // the source's; not owned
    TDBConnection Connection;    // copies of the source's settings
    std::string ConnectionTable;
    std::string ConnectionDescription;
    TDAQData Record;
};

// One database source of the source list.
struct TDBData_List {
    bool Shown = false;
    TDBConnection Connection;
    std::string Table;
    std::string Description;
    std::vector<std::unique_ptr<TDBData_Info>> Fields;
    std::string Name; // provider ":" file-name part of the database
    std::unique_ptr<TDBModule> Module;
};

// A field as a project file lists it.
struct TListedField {
    std::string Field;
    std::string Alias;
    int32_t Type = ftUnknown;
};

// "provider:name" where name is the text after the database's last path separator.
std::string DBSourceName(const std::string& provider, const std::string& database);

// The source of a module: a module of its own copies the given one (reconnects, EDatabase on
// failure), then the fields are the listed ones, or without a list those of the copied statement.
// With a list and no plain SELECT copied, the statement becomes the SELECT of the listed fields
// from the module's table (EDatabase when the database lacks the table or a field).
std::unique_ptr<TDBData_List> BuildDBSource(const TDBModule& given, const std::vector<TListedField>* listed);

// The file list's lines under a source: "Provider : " and so on.
std::vector<std::string> DBSourceLines(const TDBData_List& source);

} // namespace lens
