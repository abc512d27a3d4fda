/*
 * Loads accounts from an INI section and checks passwords against their stored PBKDF2 hashes. The
 * constructor passes each value to ParseValue, which either yields a complete account or gives the
 * reason kept in FProblems. Verify then works on the loaded accounts alone, so later edits of the
 * file need a new object.
 */
#include "ClsUserAccounts.h"

#include <QCryptographicHash>
#include <QPasswordDigestor>

#include "ClsIniFile.h"
#include "QVPaths.h"

namespace {

constexpr int MinSaltBytes = 8;
// Verify derives as many bytes as are stored, so a very short hash would be matched by many
// passwords.
constexpr int MinHashBytes = 16;

bool Base64(const std::string& text, QByteArray& bytes) {
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(text),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    bytes = *decoded;
    return true;
}

// Every byte is looked at whatever the first difference: the time tells nothing of the hash.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    // volatile makes each step a real read and write, so the compiler can't leave the loop early.
    volatile unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference = difference | static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

// Overwrites first, since clear alone would release the buffer with its contents still in it.
void Wipe(QByteArray& bytes) {
    bytes.fill('\0');
    bytes.clear();
}

} // namespace

TUserAccounts::TUserAccounts(const std::string& path) {
    const TIniFile ini(path);
    for (const std::string& id : ini.ReadSection(Section)) {
        TAccount account;
        std::string why;
        if (ParseValue(ini.ReadString(Section, id, ""), account, &why)) {
            account.Id = id;
            FAccounts.push_back(std::move(account));
        } else {
            FProblems.push_back(id + ": " + why);
        }
    }
}

std::string TUserAccounts::FilePath() {
    return DataFile(FileName);
}

bool TUserAccounts::ParseValue(const std::string& value, TAccount& account, std::string* why) {
    const auto fail = [why](const char* text) {
        if (why)
            *why = text;
        return false;
    };
    // scheme$iterations$salt$hash$role; the role is the rest.
    std::vector<std::string> parts;
    size_t start = 0;
    // Only the first four separators cut, so "a$b$c$d$e$f" gives parts a, b, c, d and the role
    // "e$f". The fourth separator must be there, but the role after it may be empty.
    while (parts.size() < 4) {
        const size_t end = value.find('$', start);
        if (end == std::string::npos)
            return fail("not scheme$iterations$salt$hash$role");
        parts.push_back(value.substr(start, end - start));
        start = end + 1;
    }
    if (parts[0] != Scheme)
        return fail("not pbkdf2-sha256");
    bool number = false;
    // toInt also reports failure for empty text and for numbers too large for an int.
    const int iterations = QString::fromStdString(parts[1]).toInt(&number);
    if (!number || iterations < MinIterations || iterations > MaxIterations)
        return fail("iterations not between 100000 and 10000000");
    // Filled apart from the caller's account, which therefore stays unchanged on every failure.
    TAccount read;
    read.Iterations = iterations;
    if (!Base64(parts[2], read.Salt) || read.Salt.size() < MinSaltBytes)
        return fail("salt not Base64 of 8 bytes or more");
    if (!Base64(parts[3], read.Hash) || read.Hash.size() < MinHashBytes)
        return fail("hash not Base64 of 16 bytes or more");
    read.Role = value.substr(start);
    // Replaces the whole account, Id included; that is why the constructor sets Id only
    // afterwards.
    account = std::move(read);
    return true;
}

bool TUserAccounts::Verify(const QString& id, QString& password, std::string* role) const {
    QByteArray secret = password.toUtf8();
    password.fill(QChar(0));
    password.clear();
    const TAccount* found = nullptr;
    // The first match wins if two ids differ only in case.
    for (const TAccount& account : FAccounts)
        if (QString::fromStdString(account.Id).compare(id, Qt::CaseInsensitive) == 0) {
            found = &account;
            break;
        }
    bool match = false;
    // An empty password never matches, even if the stored hash was made from one.
    if (found && !secret.isEmpty()) {
        QByteArray derived = QPasswordDigestor::deriveKeyPbkdf2(
            QCryptographicHash::Sha256, secret, found->Salt, found->Iterations, found->Hash.size());
        match = SameBytes(derived, found->Hash);
        Wipe(derived);
    }
    Wipe(secret);
    if (match && role)
        *role = found->Role;
    return match;
}
