#include "LibraryFolder.h"

#include <climits>
#include <dlfcn.h>
#include <link.h>

namespace ktr4q {

// The loader's own record of where the module came from (absolute even when it was opened by a
// relative name), so the working folder at the time of the call plays no part.
std::string LibraryFolder() {
    Dl_info info{};
    link_map* map = nullptr;
    if (dladdr1(reinterpret_cast<void*>(&LibraryFolder), &info, reinterpret_cast<void**>(&map),
                RTLD_DL_LINKMAP) == 0 ||
        map == nullptr)
        return {};
    char origin[PATH_MAX + 1] = {};
    if (dlinfo(map, RTLD_DI_ORIGIN, origin) != 0 || origin[0] != '/')
        return {};
    return origin;
}

} // namespace ktr4q
