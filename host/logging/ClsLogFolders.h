// The folders of the log files in the user's documents: the product folder of the run mode with
// TempLog/ (temporary data files), Device/User/ (the user's device definitions) and Message/ (the
// daily message logs). Never the process's current folder.
#pragma once
#include <cstdint>
#include <string>

class TLogFolders {
public:
    // The folder word of a run mode: 0 "Quorvista", 1 to 3 "opVestral", 10 "opKinara",
    // 11 "opLumiro", 14 "opTrevane", 15 "opSkelda", any other "Quorvista".
    static const char* ProductWord(int32_t runMode);
    // The user's documents folder (QStandardPaths::DocumentsLocation); when the system gives none,
    // the per-user data folder. No trailing '/'.
    static std::string DocumentsFolder();
    // Documents folder + "/" + product word + "/", created when missing; empty when it cannot be made.
    static std::string ProductFolder(int32_t runMode);
    // A folder below the product folder, with a trailing '/', created (with parents) when missing;
    // empty when it cannot be made.
    static std::string SubFolder(int32_t runMode, const std::string& rel);
    // Creates folder and its parents; false when it cannot be made (or is no folder).
    static bool MakeFolder(const std::string& folder);
};
