// File names of paths as the file list shows them: the text after the last '/' (or '\' in a
// stored path), and the extension from the last '.' of the name on.
#pragma once
#include <string>
#include <string_view>

namespace lens {

std::string FileNameOf(std::string_view path);
// The extension as it stands, with its dot ("a/b.QDF" gives ".QDF"); empty without one.
std::string ExtensionOf(std::string_view path);

} // namespace lens
