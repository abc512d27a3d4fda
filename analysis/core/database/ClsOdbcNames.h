// The ODBC names the connections use: the data sources of the current user (the sections of the
// user's unixODBC file: $ODBCINI, else .odbc.ini in the home folder), the drivers installed for
// the system and the user (odbcinst.ini), the texts of an ODBC connection string, and the
// databases a connection's driver names.
#pragma once
#include <string>
#include <vector>

namespace lens {

// The user's data-source file.
std::string UserDataSourceFile();
// The data-source names of the current user, in file order; empty when the file is missing.
std::vector<std::string> UserDataSourceNames();
// The installed drivers' names: the system's odbcinst.ini ($ODBCSYSINI and $ODBCINSTINI, else
// /etc/odbcinst.ini), then the user's .odbcinst.ini.
std::vector<std::string> InstalledOdbcDrivers();
// The first installed driver whose name holds the provider name as a word (without regard to
// case), one that also holds the preferred word first; empty when none does.
std::string FindOdbcDriver(const std::string& provider, const std::string& preferred = {});
// The databases an ODBC connection (Qt's handle of it) can give: the catalogs its driver lists,
// or, where it lists none, the one it is connected to; empty when it gives neither.
std::vector<std::string> OdbcDatabaseNames(void* connection);
// A data-source name ODBC accepts: not empty, at most 32 characters, none of []{}(),;?*=!@\.
bool IsValidDataSourceName(const std::string& name);
// A value of a connection string: as it is when plain, else in braces with "}" doubled.
std::string OdbcValue(const std::string& value);

} // namespace lens
