// Loads the card library named on the command line, optionally changes to another working folder,
// opens card 0 and prints the result and every loaded object named libktr4qcard_lib.so:
// "open=<result>" then "lowlevel=<path>" lines.
// With "--unload-in-handler <low-level library>": card 0's interrupt callback removes itself and
// holds (at most 500 ms) while the library is unloaded; prints "returned-first=<1|0>", whether the
// callback had returned by the time the unload did.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <mutex>
#include <unistd.h>

#include "ktr4qcard.h"
#include "ktr4qcard_lib.h"
#include "ktr4qcard_model.h"

namespace {

struct THold {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, released = false, returned = false;
    decltype(&_hookIRQ) hook = nullptr;
};
THold hold;

void HoldingCallback(KTR4Q_HANDLE, KTR4Q_INT_RESULT*) {
    hold.hook(0, nullptr);
    std::unique_lock<std::mutex> guard(hold.lock);
    hold.entered = true;
    hold.changed.notify_all();
    hold.changed.wait_for(guard, std::chrono::milliseconds(500), [] { return hold.released; });
    hold.returned = true;
}

template <typename F> F Get(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

int UnloadInHandler(const char* path) {
    void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        std::printf("load=%s\n", dlerror());
        return 3;
    }
    auto outW = Get<decltype(&OutW_N)>(library, "OutW_N");
    auto set = [outW](uint8_t code, int32_t value) {
        outW(0, 12, uint32_t(value) & 0xFFFF);
        outW(0, 14, uint32_t(value) >> 16);
        outW(0, 0, 0x100 | code);
    };
    hold.hook = Get<decltype(&_hookIRQ)>(library, "_hookIRQ");
    Get<decltype(&ktr4qmodel_set_manual_clock)>(library, "ktr4qmodel_set_manual_clock")(1);
    if (!Get<decltype(&OpenCard_N)>(library, "OpenCard_N")(0, nullptr, 0, 0, 0) ||
        hold.hook(0, &HoldingCallback) != 0)
        return 4;
    set(0x04, 100);
    set(0x05, 1000);
    set(0x02, 10);
    set(0x03, 10);
    outW(0, 0, 0x10F);
    outW(0, 2, 0x8000); // interrupt at the end of a drive
    outW(0, 0, 0x120);
    Get<decltype(&ktr4qmodel_advance)>(library, "ktr4qmodel_advance")(10000);
    {
        std::unique_lock<std::mutex> guard(hold.lock);
        if (!hold.changed.wait_for(guard, std::chrono::seconds(10), [] { return hold.entered; }))
            return 6;
    }
    dlclose(library);
    std::unique_lock<std::mutex> guard(hold.lock);
    std::printf("returned-first=%d\n", hold.returned ? 1 : 0);
    std::fflush(stdout);
    hold.released = true;
    hold.changed.notify_all();
    return 0;
}

int PrintLowLevel(dl_phdr_info* info, size_t, void*) {
    if (info->dlpi_name && std::strstr(info->dlpi_name, "libktr4qcard_lib.so"))
        std::printf("lowlevel=%s\n", info->dlpi_name);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--unload-in-handler") == 0)
        return UnloadInHandler(argv[2]);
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
