// Fuzz target of the data-map reader on a map another process wrote: the input gives the size of
// the shared object and its content (header and ring), written as a foreign writer would, and the
// reader library opens it and reads it every way a view or the motion module does.
//
// Input: flags (bit 0 keep the header's GUID as it is, else it names the map; bit 1 open with
// reset; bit 2 the writer changes the ring size and write index after the open), the object's
// size (uint16), the block-read position, offset and length, the later ring size and write index
// (int32 each), then the object's content from its first byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "../FuzzSupport.h"
#include "ClsReadMapFile.h"
#include "DAQData.h"
#include "QVGuid.h"
#include "QVIOList.h"
#include "TfisSharedMemory.h"

namespace {

const GUID& MapGuid() {
    static const GUID guid = NewGuid(); // a name of this process's own
    return guid;
}

// Touches the first and the last byte delivered, so that a block reaching past the reader's buffer
// shows; the bytes between are contiguous. (A loop over a ring of megabytes took half a minute
// under the sanitizers.)
unsigned Sum(const unsigned char* bytes, int length) {
    if (length <= 0)
        return 0;
    const volatile unsigned char* touched = bytes; // the loads stay
    return unsigned(touched[0]) + unsigned(touched[length - 1]);
}

struct TBlockRead {
    int32_t From, Offset, Length;
};

// ring: the ring size the reader opened with (its buffer holds one such ring; a foreign process may
// change the header's size later).
void ReadAll(TReadMapFile& reader, const TBlockRead& r, int ring) {
    int len = -1;
    const unsigned char* records = reader.GetData(0, len);
    Require(len >= 0 && len % DAQRecordBytes == 0, "whole value records");
    Require(len == 0 || records, "records where their length says");
    Sum(records, len);
    const TDAQMapHeader* header = reader.GetHeader(0);
    Require(header != nullptr, "an open map has a header");
    Sum(reinterpret_cast<const unsigned char*>(header), sizeof *header);
    if (!reader.BeginOwner(0))
        return;
    reader.GetUserDataSize(0, r.From);
    if (const unsigned char* block = reader.GetUserIndexData(0, r.Offset, r.Length))
        Sum(block, std::clamp(r.Length, 0, ring));
    reader.GetUserLastData(0);
    reader.GetUserLastIndex(0);
    reader.EndOwner(0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    const uint8_t flags = in.Byte();
    const int objectSize = in.Take<uint16_t>() % 8192 + 1;
    const TBlockRead blockRead{in.Take<int32_t>(), in.Take<int32_t>(), in.Take<int32_t>()};
    const int32_t laterRing[2] = {in.Take<int32_t>(), in.Take<int32_t>()};
    const std::string text = GuidToText(MapGuid());

    TfisSharedMemory writer; // the foreign process
    writer.SetShareName(text);
    writer.SetSize(objectSize);
    Require(writer.CreateMemory(), "the map is made");
    auto* view = static_cast<uint8_t*>(writer.MapMemory());
    Require(view != nullptr, "the map is mapped");
    const std::string_view image = in.Rest();
    std::memcpy(view, image.data(), std::min<size_t>(image.size(), objectSize));
    if (!(flags & 1) && objectSize >= int(sizeof(GUID)))
        std::memcpy(view, &MapGuid(), sizeof(GUID));

    TIOList io;
    io.Guid = MapGuid();
    io.HasGuid = true;
    io.Access = srtRead;
    TReadMapFile reader;
    Require(reader.Add(&io) == 0, "the entry is added");
    if (reader.Open(flags & 2) == 1) {
        const TDAQMapHeader* opened = reader.GetHeader(0);
        Require(opened != nullptr, "an open map has a header");
        const int ring = opened->RingSize;
        if ((flags & 4) && objectSize >= int(offsetof(TDAQMapHeader, Zero)))
            std::memcpy(view + offsetof(TDAQMapHeader, RingSize), laterRing, sizeof laterRing);
        ReadAll(reader, blockRead, ring);
    }
    reader.Close();
    writer.CloseMemory();
    return 0;
}
