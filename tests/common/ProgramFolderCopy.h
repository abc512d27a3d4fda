// A program folder made from the build's for one test or benchmark: Plugin/ (with links to the
// build's plug-ins and views, or empty), an empty tools/, lang/ linked, config.ini and Device/
// copied, and links to the libraries the plug-ins load from beside the program.
#pragma once
#include <filesystem>

inline void MakeProgramFolderCopy(const std::filesystem::path& bin, const std::filesystem::path& root,
                                  bool plugins) {
    namespace fs = std::filesystem;
    fs::create_directories(root / "Plugin");
    fs::create_directories(root / "tools");
    if (plugins)
        for (const fs::directory_entry& e : fs::directory_iterator(bin / "Plugin"))
            if (e.is_regular_file())
                fs::create_symlink(e.path(), root / "Plugin" / e.path().filename());
    fs::create_directory_symlink(bin / "lang", root / "lang");
    fs::copy_file(bin / "config.ini", root / "config.ini");
    fs::copy(bin / "Device", root / "Device", fs::copy_options::recursive);
    for (const fs::directory_entry& e : fs::directory_iterator(bin))
        if (e.is_regular_file() && e.path().extension() == ".so")
            fs::create_symlink(e.path(), root / e.path().filename());
}
