/*
 * Turns the list of loaded sources into DAQData elements and back. Writing branches on the source
 * type: type 5 stores a connection with its password passed through ProtectPassword first, any
 * other type stores just a path. Reading checks that the attributes a type needs are present and
 * drops an element that lacks them, so the result can be shorter than the element list. An
 * unreadable password does not drop its source; it is flagged for the caller instead.
 */
#include "ClsProjectSources.h"

#include "ClsPasswordBox.h"
#include "ClsViewText.h"

namespace lens {

namespace {

// The attributes a database source must have to be read at all. SQL is left out on purpose of the
// check: without it the source is still read, with an empty statement.
constexpr const char* DatabaseAttributes[] = {"Provider", "Server",   "Port", "UserName",
                                              "Password", "Database", "Table"};

} // namespace

bool WriteDataFiles(pugi::xml_node dataFiles, const std::vector<TProjectSource>& sources,
                    std::string* error) {
    for (const TProjectSource& source : sources) {
        pugi::xml_node data = dataFiles.append_child("DAQData");
        data.append_attribute("DAQType").set_value(source.Type);
        if (source.Type != 5) {
            data.append_attribute("file").set_value(source.File.c_str());
            continue;
        }
        std::string stored;
        // Protection comes before the connection attributes are added, so a failure leaves this
        // element with its DAQType alone. Elements of earlier sources are already in the tree by
        // then.
        if (!ProtectPassword(source.Connection.Password, stored, error))
            return false;
        const TDBConnection& c = source.Connection;
        data.append_attribute("Provider").set_value(c.Provider.c_str());
        data.append_attribute("Server").set_value(c.Server.c_str());
        data.append_attribute("Port").set_value(c.Port);
        data.append_attribute("UserName").set_value(c.UserName.c_str());
        data.append_attribute("Password").set_value(stored.c_str());
        data.append_attribute("Database").set_value(c.Database.c_str());
        data.append_attribute("Table").set_value(source.Table.c_str());
        data.append_attribute("SQL").set_value(source.SQL.c_str());
        pugi::xml_node fields = data.append_child("Fields");
        for (const TListedField& field : source.Fields) {
            pugi::xml_node f = fields.append_child("Field");
            f.append_attribute("Field").set_value(field.Field.c_str());
            f.append_attribute("FieldAlias").set_value(field.Alias.c_str());
            f.append_attribute("FieldType").set_value(field.Type);
        }
    }
    return true;
}

std::vector<TProjectSource> ReadDataFiles(pugi::xml_node dataFiles) {
    std::vector<TProjectSource> sources;
    for (pugi::xml_node data : dataFiles.children()) {
        if (data.type() != pugi::node_element)
            continue;
        TProjectSource source;
        // A missing or non-numeric type counts as 0 and is therefore read as a file source, which
        // still needs its file attribute.
        source.Type = ParseInt(data.attribute("DAQType").value()).value_or(0);
        if (source.Type >= 0 && source.Type <= 4) {
            if (!data.attribute("file"))
                continue;
            source.File = data.attribute("file").value();
            sources.push_back(std::move(source));
            continue;
        }
        if (source.Type != 5)
            continue;
        bool whole = true;
        // Tests presence, not content: an empty Password or Table attribute still counts as there.
        for (const char* name : DatabaseAttributes)
            whole = whole && data.attribute(name);
        if (!whole)
            continue;
        TDBConnection& c = source.Connection;
        c.Provider = data.attribute("Provider").value();
        c.Server = data.attribute("Server").value();
        c.Port = ParseInt(data.attribute("Port").value()).value_or(-1);
        c.UserName = data.attribute("UserName").value();
        // Only Unreadable sets the flag; the source is added to the list either way, so its
        // server, table and fields are not lost with the password.
        source.PasswordUnreadable = ReadStoredPassword(data.attribute("Password").value(), c.Password,
                                                       &source.PasswordError) == TStoredPassword::Unreadable;
        c.Database = data.attribute("Database").value();
        source.Table = data.attribute("Table").value();
        source.SQL = data.attribute("SQL").value();
        for (pugi::xml_node field : data.child("Fields").children()) {
            if (field.type() != pugi::node_element)
                continue;
            // Missing names read as empty text and an unreadable type code as 0; the field itself
            // is kept, so the order and number of fields stay as stored.
            source.Fields.push_back({field.attribute("Field").value(), field.attribute("FieldAlias").value(),
                                     ParseInt(field.attribute("FieldType").value()).value_or(0)});
        }
        sources.push_back(std::move(source));
    }
    return sources;
}

} // namespace lens
