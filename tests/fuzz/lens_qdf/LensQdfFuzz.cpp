// Fuzz target of the analysis program's host data-log reader: the input is a .qdf file. Whatever it
// holds, the reader gives a source or an error, never trusts a count past the file's end, and every
// channel it keeps can be walked to its end and shown in the file list and the channel list.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsChannelCells.h"
#include "ClsFileInfo.h"
#include "ClsQdfReader.h"
#include "QVText.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lens;
    const std::string path = ScratchFile("input.qdf", {reinterpret_cast<const char*>(data), size});
    const TSourceRead read = ReadQDFFile(path);
    Require(read.Ok() != !read.Error.empty(), "a source or an error");
    if (!read.Ok())
        return 0;
    const TChData_List& source = *read.Source.HostData;
    const int bytes = qdf::RecordBytes(source.Layout);
    int64_t inFile = qdf::FileHeaderBytes;
    for (const TInfoLine& line : QdfInfoLines(source))
        Require(IsValidUtf8(line.Text), "information lines are UTF-8");
    for (const auto& channel : source.Channels) {
        Require(channel->Records != nullptr, "every channel has its record list");
        const int64_t held = channel->RecordsHeld();
        Require(held >= 0 && held <= (int64_t(size) - qdf::FileHeaderBytes) / bytes,
                "no record beyond the file");
        int64_t walked = 0;
        for (const TDAQData& record : *channel->Records) {
            (void)record;
            ++walked;
        }
        Require(walked == held, "a walk gives every record");
        inFile += qdf::ChannelHeaderBytes + held * bytes;
        TChData_Info node = *channel;
        node.NodeKind = nkChannel;
        const TDAQData_Info info{stHostData, &node, path};
        for (int column = 0; column < ChannelListColumns; ++column)
            Require(IsValidUtf8(ChannelCell(info, column, 1)), "cells are UTF-8");
    }
    if (source.Layout == qdf::TLayout::Current)
        Require(inFile <= int64_t(size), "the kept channels lie within the file");
    return 0;
}
