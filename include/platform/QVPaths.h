// Folders of the program: the program folder, files beside the program, case-blind lookup.
// Paths are UTF-8 texts with '/' separators.
#pragma once
#include <string>
#include <string_view>

// The folder of the running executable, without a trailing '/'; the environment variable
// QV_BIN_DIR, when set and not empty, takes its place (tests).
std::string ProgramFolder();

// A path inside the program folder. rel may use '\' or '/'; every part of it that does not exist
// as written is looked up without regard to case (FindPathNoCase).
std::string ProgramFile(std::string_view rel);

// Where the files kept "beside the program" live (config.ini, templates, layouts, user devices,
// temporary logs): the program folder when files can be created in it, else the user's data
// folder (QStandardPaths::AppDataLocation, created on demand). No trailing '/'.
std::string DataFolder();
// The same rule for another program folder (tests, tools with a folder of their own).
std::string DataFolderOf(std::string_view programFolder);

// A path inside DataFolder(), looked up as ProgramFile does. When the data folder is not the
// program folder and the file is missing there but ships beside the program, the shipped copy is
// copied across first, so it can be read and written at the one path.
std::string DataFile(std::string_view rel);

// The entry of folder whose name equals name without regard to case: the full path, or the empty
// text when there is none. An exact match wins; among several case variants the first in
// name order.
std::string FindNoCase(std::string_view folder, std::string_view name);

// base + "/" + rel with each part of rel resolved by FindNoCase; parts that do not exist are kept
// as written (so the path can name a file still to be created). rel always stays inside base: a
// leading separator is dropped and ".." never climbs above base.
std::string FindPathNoCase(std::string_view base, std::string_view rel);

// A stored path read with either separator: '\' becomes '/', repeated separators collapse (a
// leading pair, as in "\\server\share", stays).
std::string NormalizeStoredPath(std::string_view path);

// The per-user local data folder, "/", sub and "/" (QStandardPaths::GenericDataLocation); the
// folder is created when missing. Empty when the system gives no such folder.
std::string GetLocalAppDataDir(std::string_view sub);
