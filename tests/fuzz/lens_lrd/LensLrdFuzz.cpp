// Fuzz target of the analysis program's recorder-file reader: the input is a .lrd file of either
// model. A source holds exactly the complete records the file has; every record reads, and the
// file list's lines and the channel list's cells of every channel come out as text.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsChannelCells.h"
#include "ClsFileInfo.h"
#include "ClsLpxReader.h"
#include "ClsRecorderTexts.h"
#include "QVText.h"

namespace {

template <typename TData>
void Check(const lens::TLpxDataFile<TData>& file, size_t size, const std::string& path) {
    using namespace lens;
    const TLpxModel& model = file.Model();
    const int stride = model.RecordHeadBytes + 4 * file.ChannelsInUse();
    Require(file.Records->Count() == (int64_t(size) - model.HeaderBytes) / stride, "every complete record");
    int64_t walked = 0;
    for (const TData& record : *file.Records) {
        for (int slot = 0; slot < TData::Values; ++slot)
            (void)RecorderCodeText(record.ValueAt(slot));
        ++walked;
    }
    Require(walked == file.Records->Count(), "a walk gives every record");
    for (const TInfoLine& line : LpxInfoLines(file))
        Require(IsValidUtf8(line.Text), "information lines are UTF-8");
    TLpxDataList<TData> node;
    node.Header = &file.Header;
    node.Records = file.Records;
    node.Path = path;
    for (int channel = 0; channel < model.Channels; ++channel) {
        node.NodeKind = channel == 0 ? nkFile : nkChannel;
        node.Channel = channel;
        const TDAQData_Info info{model.Type, &node, path};
        for (int column = 0; column < ChannelListColumns; ++column)
            Require(IsValidUtf8(ChannelCell(info, column, 1)), "cells are UTF-8");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lens;
    const std::string path = ScratchFile("input.lrd", {reinterpret_cast<const char*>(data), size});
    const TSourceRead read = ReadLpxFile(path);
    Require(read.Error.empty(), "the recorder files report nothing");
    if (read.Source.LPX160)
        Check(*read.Source.LPX160, size, path);
    if (read.Source.LPX1600)
        Check(*read.Source.LPX1600, size, path);
    Require(read.Ok() == (size >= size_t(GetLpxFileType(path) == stLPX1600 ? LPX1600Model.HeaderBytes
                                                                           : LPX160Model.HeaderBytes)),
            "a source exactly when the header is whole");
    return 0;
}
