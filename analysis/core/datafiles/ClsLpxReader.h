// The reader of the recorders' record files (.lrd): the model told from the first 32 bytes, the
// model's header kept whole, and the records as a view over the file (20 or 27 head bytes and one
// float per channel in use; bytes after the last complete record are ignored).
#pragma once
#include <string>
#include <string_view>

#include "ClsSourceRead.h"

namespace lens {

// stLPX1600 when the model text (up to its first zero, within 32 bytes) sorts after "LPX1600" in
// byte order, else stLPX160 (also for a file that cannot be read or holds fewer than 32 bytes).
TSourceType GetLpxFileType(const std::string& path);
TSourceType LpxTypeOfText(std::string_view modelText);
// A failure reports nothing (Error stays empty).
TSourceRead ReadLpxFile(const std::string& path);

} // namespace lens
