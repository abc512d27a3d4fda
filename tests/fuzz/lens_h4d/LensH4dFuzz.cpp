// Fuzz target of the analysis program's H4LS reader: the input is a .h4d file. A source holds one
// item per complete 3 bytes after its header, every item reads, and its lines and cells are text.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsChannelCells.h"
#include "ClsFileInfo.h"
#include "ClsH4lsReader.h"
#include "QVText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lens;
    const std::string path = ScratchFile("input.h4d", {reinterpret_cast<const char*>(data), size});
    const TSourceRead read = ReadH4LSFile(path);
    Require(read.Ok() == (size >= 32), "a source exactly when the header is whole");
    Require(read.Ok() != !read.Error.empty(), "a source or an error");
    if (!read.Ok())
        return 0;
    TH4LS_FileList& file = *read.Source.H4LS;
    Require(file.Items->Count() == int64_t(size - 32) / 3, "every complete item");
    int64_t walked = 0;
    for (const TH4LSData& item : *file.Items) {
        (void)item.Value();
        ++walked;
    }
    Require(walked == file.Items->Count(), "a walk gives every item");
    for (const TInfoLine& line : H4lsInfoLines(file))
        Require(IsValidUtf8(line.Text), "information lines are UTF-8");
    file.NodeKind = nkChannel;
    const TDAQData_Info info{stH4LS, &file, path};
    for (int column = 0; column < ChannelListColumns; ++column)
        Require(IsValidUtf8(ChannelCell(info, column, 1)), "cells are UTF-8");
    return 0;
}
