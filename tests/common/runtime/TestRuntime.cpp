// Linked into every test program: the folder is made while the program starts.
#include "../TestRuntime.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

pid_t Maker = 0;
char Made[256] = "";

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
        // A test process started by another test process (a crash or a child run of the same
        // program) makes its folder inside its parent's: what a crash leaves goes with the parent's.
        std::string pattern = "/tmp/qv-test-runtime-XXXXXX";
        const char* inherited = std::getenv("XDG_RUNTIME_DIR");
        if (inherited && std::strncmp(inherited, "/tmp/qv-test-runtime-", 21) == 0 &&
            std::strlen(inherited) + 24 < sizeof Made && std::filesystem::is_directory(inherited))
            pattern = std::string(inherited) + "/qv-test-runtime-XXXXXX";
        if (!mkdtemp(pattern.data()))
            return std::string("/tmp");
        std::memcpy(Made, pattern.c_str(), pattern.size() + 1);
        Maker = getpid();
        std::atexit(RemoveMade);
        setenv("XDG_RUNTIME_DIR", pattern.c_str(), 1);
        return pattern;
    }();
    return dir;
}
