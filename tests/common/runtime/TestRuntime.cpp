// Linked into every test program: the folder is made while the program starts.
#include "../TestRuntime.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

pid_t Maker = 0;
char Made[sizeof "/tmp/qv-test-runtime-XXXXXX"] = "";

void RemoveMade() {
    if (getpid() != Maker || Made[0] == 0)
        return;
    std::error_code ignored;
    std::filesystem::remove_all(Made, ignored);
}

const std::string& MadeAtStart = TestRuntimeDir();

} // namespace

const std::string& TestRuntimeDir() {
    static const std::string dir = [] {
        char folder[] = "/tmp/qv-test-runtime-XXXXXX";
        if (!mkdtemp(folder))
            return std::string("/tmp");
        std::memcpy(Made, folder, sizeof folder);
        Maker = getpid();
        std::atexit(RemoveMade);
        setenv("XDG_RUNTIME_DIR", folder, 1);
        return std::string(folder);
    }();
    return dir;
}
