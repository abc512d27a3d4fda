// The reader of the H4LS data files (.h4d): the 32-byte header kept whole and the 3-byte items as
// a view over the file (one or two trailing bytes ignored).
#pragma once
#include <string>

#include "ClsSourceRead.h"

namespace lens {

TSourceRead ReadH4LSFile(const std::string& path);

} // namespace lens
