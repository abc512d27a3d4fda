// The row record of the host's tag list, TLinkIOData: a link to an I/O that a device plug-in owns
// and to the device-tree node of its device. The host owns every record; plug-ins only borrow them.
#pragma once
#include <cstdint>

#include "QVDeviceTree.h"

struct TIOList;

// Kinds of a tag-list row.
enum TLinkIOKind : int32_t {
    likIO = 1,    // an I/O entry
    likGroup = 2, // a group folder ("Standard Tags", "Advanced Tags")
};

struct TLinkIOData {
    int32_t Kind = 0;
    void* Owner = nullptr;       // group rows: their tree node; tag rows: the adder's source word
    TLinkData* Device = nullptr; // the device-tree record of the device owning the I/O; null for groups
    TIOList* IO = nullptr;       // for group rows a record that only carries the caption
    int32_t Spare = 0;
};
