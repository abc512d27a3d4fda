/*
 * Turns a password into a text form for storage and back, using libsodium's secret-key encryption
 * with a key file in the user's configuration folder. ProtectPassword reads the key, makes one
 * when the file is missing, and stores the prefix followed by Base64 of nonce, authentication tag
 * and encrypted text. ReadStoredPassword takes the same layout apart but does not create a key,
 * since a new one could not open an old password. Text without the prefix is passed through as a
 * plain password.
 */
#include "ClsPasswordBox.h"

#include <QStandardPaths>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ClsBase64.h"

namespace lens {

namespace {

constexpr size_t KeyBytes = crypto_secretbox_KEYBYTES;
// The message about a wrong key file names 32 bytes, so the constant and that text have to agree.
static_assert(KeyBytes == 32);

// The key, wiped when it goes.
struct TKey {
    unsigned char Bytes[KeyBytes] = {};
    // An ordinary memset before the end of an object's life may be optimized away; sodium_memzero
    // is not.
    ~TKey() { sodium_memzero(Bytes, sizeof Bytes); }
};

bool SodiumReady(std::string* error) {
    // sodium_init gives 0 the first time and 1 when it already ran, so repeated calls are fine;
    // only a negative result is a failure.
    if (sodium_init() >= 0)
        return true;
    if (error)
        *error = "The cipher library cannot be started.";
    return false;
}

std::string KeyError(const std::string& what) {
    return "The password key file " + PasswordKeyPath() + " " + what;
}

// Makes the folder and its parents (mode 0700 for those made here); the last one must end up 0700.
bool MakeKeyFolder(std::string* error) {
    const std::string folder = PasswordKeyFolder();
    // Cuts the path at each slash and at its end: "/a/b" gives "/a", then "/a/b". Starting at 1
    // passes over the root.
    for (size_t at = 1; at <= folder.size(); ++at) {
        if (at != folder.size() && folder[at] != '/')
            continue;
        const std::string part = folder.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
            if (error)
                *error = "The folder " + part + " cannot be made: " + std::strerror(errno);
            return false;
        }
    }
    // EEXIST above is also what mkdir reports for an ordinary file of that name, so the result is
    // checked to be a folder.
    struct stat info {};
    if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        if (error)
            *error = "The folder " + folder + " cannot be made.";
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && chmod(folder.c_str(), 0700) != 0) {
        if (error)
            *error = "The folder " + folder + " cannot be made private: " + std::strerror(errno);
        return false;
    }
    return true;
}

// Missing is kept apart from Failed because only a missing file may lead to a new key. Replacing a
// key that merely could not be read would make the passwords stored with it unreadable.
enum class TKeyRead { Read, Missing, Failed };

TKeyRead ReadKey(TKey& key, std::string* error) {
    const std::string path = PasswordKeyPath();
    // With O_NOFOLLOW a symbolic link in the key's place makes open fail with an error other than
    // ENOENT, so it counts as Failed and no key is made.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT)
            return TKeyRead::Missing;
        if (error)
            *error = KeyError(std::string("cannot be read: ") + std::strerror(errno) + ".");
        return TKeyRead::Failed;
    }
    // One byte more than a key, so a file that is too long shows up as 33 bytes read instead of
    // passing for 32.
    unsigned char buffer[KeyBytes + 1];
    ssize_t total = 0;
    bool failed = false;
    int reason = 0;
    for (;;) {
        const ssize_t n = read(fd, buffer + total, sizeof buffer - size_t(total));
        // A signal can interrupt the read before any data came; it is then simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            failed = true;
            // Saved at once, because close may change errno before the message is built.
            reason = errno;
            break;
        }
        if (n == 0)
            break;
        total += n;
        if (size_t(total) == sizeof buffer)
            break;
    }
    close(fd);
    if (failed) {
        sodium_memzero(buffer, sizeof buffer);
        if (error)
            *error = KeyError(std::string("cannot be read: ") + std::strerror(reason) + ".");
        return TKeyRead::Failed;
    }
    if (size_t(total) != KeyBytes) {
        sodium_memzero(buffer, sizeof buffer);
        if (error)
            *error = KeyError("does not hold a key of 32 bytes; it is left as it is.");
        return TKeyRead::Failed;
    }
    std::memcpy(key.Bytes, buffer, KeyBytes);
    sodium_memzero(buffer, sizeof buffer);
    return TKeyRead::Read;
}

// A new key under a temporary name, linked to the key's name only when none is there.
bool MakeKey(TKey& key, std::string* error) {
    if (!MakeKeyFolder(error))
        return false;
    // The temporary file lies in the key's own folder because link works only within one file
    // system.
    std::string temporary = PasswordKeyFolder() + "/.password.key.XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        if (error)
            *error = KeyError(std::string("cannot be made: ") + std::strerror(errno) + ".");
        return false;
    }
    // Sets the owner-only mode explicitly instead of relying on what mkstemp and the umask give.
    fchmod(fd, 0600);
    randombytes_buf(key.Bytes, KeyBytes);
    // The bytes are flushed before the file gets its final name, so that a reader opening that
    // name finds a whole key.
    const bool written = write(fd, key.Bytes, KeyBytes) == ssize_t(KeyBytes) && fsync(fd) == 0;
    const int reason = errno;
    close(fd);
    if (!written) {
        unlink(temporary.c_str());
        if (error)
            *error = KeyError(std::string("cannot be written: ") + std::strerror(reason) + ".");
        return false;
    }
    // Unlike rename, link fails when the name exists, so a key made by another process in the
    // meantime is not overwritten.
    const bool linked = link(temporary.c_str(), PasswordKeyPath().c_str()) == 0;
    const int linkReason = errno;
    // Removes just the temporary name; after a successful link the file lives on under the key's
    // name.
    unlink(temporary.c_str());
    if (linked)
        return true;
    // ReadKey replaces the random bytes in key with the ones on disk, so both processes encrypt
    // with the same key.
    if (linkReason == EEXIST) // another process made it meanwhile: that key counts
        return ReadKey(key, error) == TKeyRead::Read;
    if (error)
        *error = KeyError(std::string("cannot be made: ") + std::strerror(linkReason) + ".");
    return false;
}

std::string Base64Text(const std::vector<unsigned char>& bytes) {
    std::string text(size_t(Base64EncodeGetRequiredLength(int(bytes.size()))), '\0');
    if (text.empty() || !Base64Encode(bytes.data(), int(bytes.size()), text.data(), int(text.size())))
        return {};
    // The required length counts one character past the text, which is dropped here.
    text.pop_back();
    return text;
}

bool Base64Bytes(const std::string& text, std::vector<unsigned char>& bytes) {
    // The decoder takes an int length and a C string, so an oversized text or one with a zero
    // inside is refused first.
    if (text.empty() || text.size() > size_t(INT_MAX) || text.find('\0') != std::string::npos)
        return false;
    const int size = Base64DecodeGetRequiredLength(int(text.size()), Base64PadCount(text.c_str()));
    if (size <= 0)
        return false;
    bytes.assign(size_t(size), 0);
    return Base64Decode(text.c_str(), bytes.data(), size);
}

} // namespace

std::string PasswordKeyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() +
           "/opKinara/QuorLens";
}

std::string PasswordKeyPath() {
    return PasswordKeyFolder() + "/password.key";
}

bool IsProtectedForm(const std::string& stored) {
    // Searching backwards from position 0 tests the start of the text alone.
    return stored.rfind(ProtectedPrefix, 0) == 0;
}

bool ProtectPassword(const std::string& plain, std::string& stored, std::string* error) {
    stored.clear();
    // An empty password is stored as empty text, without touching or making a key file.
    if (plain.empty())
        return true;
    if (!SodiumReady(error))
        return false;
    TKey key;
    switch (ReadKey(key, error)) {
    case TKeyRead::Read:
        break;
    case TKeyRead::Missing:
        if (!MakeKey(key, error))
            return false;
        break;
    case TKeyRead::Failed:
        return false;
    }
    // One buffer holds nonce (24 bytes), tag (16) and encrypted text: a password of 8 bytes takes
    // 48, which is 64 characters in Base64.
    std::vector<unsigned char> box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size());
    unsigned char* nonce = box.data();
    // A nonce must not be reused with the same key, so each call draws a new one; the same
    // password therefore gives a different text each time.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(box.data() + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(plain.data()), plain.size(), nonce,
                          key.Bytes);
    const std::string text = Base64Text(box);
    if (text.empty()) {
        if (error)
            *error = "The password cannot be protected.";
        return false;
    }
    stored = ProtectedPrefix + text;
    return true;
}

TStoredPassword ReadStoredPassword(const std::string& stored, std::string& password, std::string* error) {
    password.clear();
    if (!IsProtectedForm(stored)) {
        password = stored;
        return TStoredPassword::Plain;
    }
    const auto unreadable = [error](const std::string& why) {
        if (error)
            *error = why;
        return TStoredPassword::Unreadable;
    };
    const char* const NotThisKey =
        "The stored password cannot be read with this user's key: it was protected by another user or "
        "has been changed. Enter the password again.";
    std::vector<unsigned char> box;
    // The length check also keeps the subtraction below, which is unsigned, from wrapping around.
    if (!Base64Bytes(stored.substr(std::strlen(ProtectedPrefix)), box) ||
        box.size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return unreadable(NotThisKey);
    std::string why;
    if (!SodiumReady(&why))
        return unreadable(why);
    TKey key;
    switch (ReadKey(key, &why)) {
    case TKeyRead::Read:
        break;
    case TKeyRead::Missing:
        // Without a key file the text cannot have been protected with a key present here, so the
        // user gets the same advice as for a wrong key.
        return unreadable(NotThisKey);
    case TKeyRead::Failed:
        return unreadable(why);
    }
    std::string plain(box.size() - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
    // Opening checks the tag first, so a wrong key or a changed byte ends here, and password stays
    // empty as cleared at the start.
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                   box.data() + crypto_secretbox_NONCEBYTES,
                                   box.size() - crypto_secretbox_NONCEBYTES, box.data(), key.Bytes) != 0)
        return unreadable(NotThisKey);
    password = std::move(plain);
    return TStoredPassword::Protected;
}

} // namespace lens
