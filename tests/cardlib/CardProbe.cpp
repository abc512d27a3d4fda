// Loads the card library named on the command line, optionally changes to another working folder,
// opens card 0 and prints the result and every loaded object named libktr4qcard_lib.so:
// "open=<result>" then "lowlevel=<path>" lines.
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "ktr4qcard.h"

namespace {

int PrintLowLevel(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "libktr4qcard_lib.so"))
        std::printf("lowlevel=%s\n", info->dlpi_name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("load=%s\n", dlerror());
        return 3;
    }
    auto open = reinterpret_cast<decltype(&ktr4qcard_open)>(dlsym(library, "ktr4qcard_open"));
    if (!open)
        return 4;
    if (argc == 3 && chdir(argv[2]) != 0)
        return 5;
    std::printf("open=%u\n", unsigned(open(0, nullptr)));
    dl_iterate_phdr(PrintLowLevel, nullptr);
    return 0;
}
