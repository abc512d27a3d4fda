// The folder the calling shared library was loaded from, as an absolute path without a trailing '/'.
#pragma once
#include <string>

namespace ktr4q {

// Folder of the module that holds this code; empty when the loader cannot tell.
std::string LibraryFolder();

} // namespace ktr4q
