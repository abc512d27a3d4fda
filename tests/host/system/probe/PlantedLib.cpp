// A library planted in a project folder's Plugin/ folder under a plug-in's name. It must never be
// loaded: the moment anything does, it writes the marker file named by QV_PLANTED_MARKER.
#include <cstdio>
#include <cstdlib>

namespace {
__attribute__((constructor)) void MarkLoaded() {
    if (const char* path = std::getenv("QV_PLANTED_MARKER"))
        if (FILE* marker = std::fopen(path, "w")) {
            std::fputs("loaded\n", marker);
            std::fclose(marker);
        }
}
} // namespace

extern "C" __attribute__((visibility("default"))) void* CreatePinzInstance(void*, void*, int, bool, void*) {
    return nullptr;
}
extern "C" __attribute__((visibility("default"))) void DeletePinzInstance(void*) {}
