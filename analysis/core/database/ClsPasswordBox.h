// Database passwords as the project files store them. A password is protected with a random key of
// the user (32 bytes, made the first time a value is protected, in the file password.key of the
// user's configuration folder of the program, file mode 0600 in a folder of mode 0700) by
// authenticated encryption with a fresh nonce per value; the stored form is the prefix "qlpw1:"
// and the Base64 of nonce and ciphertext. A stored text without the prefix is the plain password
// of an older file. A key file that exists but cannot be read, or does not hold 32 bytes, is
// reported and never replaced: every value protected with it would be lost. The key and the
// passwords never reach a trace or a message.
#pragma once
#include <string>

namespace lens {

// $XDG_CONFIG_HOME (else ~/.config) + "/opKinara/QuorLens": the program's own configuration
// folder, the same for every process of the user.
std::string PasswordKeyFolder();
std::string PasswordKeyPath();

inline constexpr const char* ProtectedPrefix = "qlpw1:";
bool IsProtectedForm(const std::string& stored);

// The stored form of a password (empty for an empty password). False with the reason when the
// key cannot be made or read; stored is then empty.
bool ProtectPassword(const std::string& plain, std::string& stored, std::string* error);

enum class TStoredPassword {
    Plain,     // a text of an older file: it is the password
    Protected, // decrypted with the user's key
    Unreadable // protected, but not with this key, or changed: no password
};
// The password of a stored text; password is empty and error says why when it is unreadable.
TStoredPassword ReadStoredPassword(const std::string& stored, std::string& password, std::string* error);

} // namespace lens
