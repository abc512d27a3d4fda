// The reader of the host's data log files (.qdf). A file of the current layout is opened with its
// channel headers only: each channel's records stay in the file as a view. Files of the two older
// layouts are converted into memory once, in steps that can be followed and cancelled. A file cut
// short, or whose record count is negative or runs past its end, keeps every complete channel and
// record and says where its data ends; so does one whose data turns into zeros. A file whose header
// is not a data file's (its version or log time out of every data file's range) or that holds more
// channel blocks than a data file has is refused with what is wrong.
#pragma once
#include <string>

#include "ClsSourceRead.h"

namespace lens {

struct TQdfProbe {
    std::string Error; // the file cannot be opened or holds no header
    double Version = 0;
    qdf::TLayout Layout = qdf::TLayout::Oldest;
    int64_t Size = 0;
    bool Ok() const { return Error.empty(); }
};

// The header's version and the record layout it decides (with the first channel's first records
// for versions other than the host's).
TQdfProbe ProbeQDFFile(const std::string& path);
// The whole file as a source; control (may be null) follows and cancels the conversion of older
// layouts.
TSourceRead ReadQDFFile(const std::string& path, TReadControl* control = nullptr);

} // namespace lens
