// Moving a finished data file to its final name without ever leaving a half-written final file:
// within one file system a rename over the final name; across file systems a copy to a temporary
// name in the target folder, flushed to disk and then renamed over the final name, and only then is
// the source removed.
#pragma once
#include <string>

class TLogFileMove {
public:
    // Moves from to to, replacing an existing file; false with the reason, and from left in place.
    static bool Move(const std::string& from, const std::string& to, std::string* error = nullptr);
    // The copy path of Move, also within one file system (tests).
    static bool CopyOver(const std::string& from, const std::string& to, std::string* error = nullptr);
    // Flushes a folder's entries to disk.
    static void SyncFolder(const std::string& folder);
};
