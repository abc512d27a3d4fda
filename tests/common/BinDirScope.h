// Points QV_BIN_DIR (the program folder of ProgramFolder()) at a folder while it lives and puts the
// former value back.
#pragma once
#include <cstdlib>
#include <string>

class TBinDirScope {
public:
    explicit TBinDirScope(const std::string& folder) {
        if (const char* saved = std::getenv("QV_BIN_DIR")) {
            Saved = saved;
            HadSaved = true;
        }
        setenv("QV_BIN_DIR", folder.c_str(), 1);
    }
    ~TBinDirScope() {
        if (HadSaved)
            setenv("QV_BIN_DIR", Saved.c_str(), 1);
        else
            unsetenv("QV_BIN_DIR");
    }
    TBinDirScope(const TBinDirScope&) = delete;
    TBinDirScope& operator=(const TBinDirScope&) = delete;

private:
    std::string Saved;
    bool HadSaved = false;
};
