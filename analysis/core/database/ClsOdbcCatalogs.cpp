// The driver manager's own calls, in a source of their own: its headers define names that the
// other sources of the library must not see.
#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lens {

namespace {

// A statement handle of a connection, freed when it goes.
class TOdbcStatement {
public:
    explicit TOdbcStatement(SQLHDBC connection) {
        // A failed allocation leaves the null handle, which the caller checks for and the
        // destructor passes over.
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, connection, &FHandle)))
            FHandle = SQL_NULL_HSTMT;
    }
    ~TOdbcStatement() {
        if (FHandle != SQL_NULL_HSTMT)
            SQLFreeHandle(SQL_HANDLE_STMT, FHandle);
    }
    // A copy would free the same handle twice.
    TOdbcStatement(const TOdbcStatement&) = delete;
    TOdbcStatement& operator=(const TOdbcStatement&) = delete;
    SQLHSTMT Handle() const { return FHandle; }

private:
    SQLHSTMT FHandle = SQL_NULL_HSTMT;
};

std::string InfoText(SQLHDBC connection, SQLUSMALLINT what) {
    char text[1024] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfo(connection, what, text, SQLSMALLINT(sizeof text), &length)))
        return {};
    // The driver reports the full length even when it had to cut the text, so the length is held
    // to the 1023 characters that fit before the closing zero.
    return std::string(text,
                       size_t(std::max<SQLSMALLINT>(0, std::min<SQLSMALLINT>(length, sizeof text - 1))));
}

} // namespace

std::vector<std::string> OdbcDatabaseNames(void* handle) {
    std::vector<std::string> names;
    auto* connection = static_cast<SQLHDBC>(handle);
    if (!connection)
        return names;
    // The driver answers Y when the data source knows catalog names; otherwise no listing is
    // tried.
    if (InfoText(connection, SQL_CATALOG_NAME) == "Y") {
        TOdbcStatement statement(connection);
        // All catalogs together with an empty schema, table and type is the special form of
        // SQLTables that lists just the catalogs, with the name in column 1.
        if (statement.Handle() != SQL_NULL_HSTMT &&
            SQL_SUCCEEDED(SQLTables(statement.Handle(),
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>(SQL_ALL_CATALOGS)), SQL_NTS,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), 0,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), 0,
                                    reinterpret_cast<SQLCHAR*>(const_cast<char*>("")), 0)))
            while (SQL_SUCCEEDED(SQLFetch(statement.Handle()))) {
                char name[1024] = {};
                SQLLEN length = 0;
                // A NULL name reports a negative length and an empty one 0; both are skipped.
                if (SQL_SUCCEEDED(
                        SQLGetData(statement.Handle(), 1, SQL_C_CHAR, name, sizeof name, &length)) &&
                    length > 0)
                    names.emplace_back(name, size_t(std::min<SQLLEN>(length, sizeof name - 1)));
            }
    }
    // Also reached when the listing failed or gave no usable name, so a connected driver can still
    // offer its current database.
    if (names.empty()) {
        const std::string current = InfoText(connection, SQL_DATABASE_NAME);
        if (!current.empty())
            names.push_back(current);
    }
    return names;
}

} // namespace lens
