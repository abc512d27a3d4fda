/*
 * Plain text cuts that never touch the disk; the extension is sought in the bare name, so "a.b/c"
 * has none.
 */
#include "ClsFileNames.h"

namespace lens {

std::string FileNameOf(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string ExtensionOf(std::string_view path) {
    const std::string name = FileNameOf(path);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

} // namespace lens
