// The accounts the login action checks: users.ini beside the program, section [Users], one line a
// user, "id=pbkdf2-sha256$ITERATIONS$SALT$HASH$ROLE" (salt and hash in Base64, a salt per user).
// No account is built in. A password is only derived and compared, in constant time; it is never
// kept, and the caller's copy is wiped by the check.
#pragma once
#include <QString>
#include <string>
#include <vector>

class TUserAccounts {
public:
    static constexpr const char* FileName = "users.ini";
    static constexpr const char* Section = "Users";
    static constexpr const char* Scheme = "pbkdf2-sha256";
    static constexpr int MinIterations = 100000;
    // More than this would keep the window frozen while it derives.
    static constexpr int MaxIterations = 10000000;

    struct TAccount {
        std::string Id;
        int Iterations = 0;
        QByteArray Salt;
        QByteArray Hash;
        std::string Role;
    };

    // Reads path; a missing file has no accounts. Lines that do not hold a usable account are
    // skipped and named in Problems().
    explicit TUserAccounts(const std::string& path);
    // The accounts file beside the program.
    static std::string FilePath();

    bool Empty() const { return FAccounts.empty(); }
    const std::vector<TAccount>& Accounts() const { return FAccounts; }
    // "<id>: <why>" for every skipped line; never a salt or hash.
    const std::vector<std::string>& Problems() const { return FProblems; }

    // Whether the password is the account's (the id without regard to case, as INI keys are); the
    // role of the account on success. password is overwritten and emptied either way.
    bool Verify(const QString& id, QString& password, std::string* role = nullptr) const;

    // One account line's value; false (with why) when it is not usable.
    static bool ParseValue(const std::string& value, TAccount& account, std::string* why);

private:
    std::vector<TAccount> FAccounts;
    std::vector<std::string> FProblems;
};
