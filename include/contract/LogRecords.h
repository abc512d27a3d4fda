// The log command record of code 18 and the row lists of the comma-separated log, as the host
// hands them to the polling plug-ins.
#pragma once
#include <cstdint>
#include <iosfwd>
#include <string>

#include "TTList.h"

// Log commands (first word of the record).
enum TLogCommandCode : int32_t {
    lcSave = 0,     // stop collecting, write everything, empty the buffers
    lcStart = 1,    // empty the buffers and collect
    lcStop = 2,     // stop collecting; buffers kept
    lcSnapshot = 3, // write everything; buffers kept
    lcNewFile = 4,  // as lcStart
    lcSplit = 5,    // write what is buffered now and drop it
};

inline constexpr int32_t LogFileData = 2; // channel blocks into the stream; other types: row lists

struct TLogDataList;

// Built on the sender's stack; read during the call only.
struct TLogCommandRecord {
    int32_t Command = 0;
    int32_t StorageMode = 0;
    int32_t FileType = 0;
    std::ostream* Stream = nullptr;            // file type 2
    TTList<TLogDataList*>* RowLists = nullptr; // other file types; the host owns the entries
};

#pragma pack(push, 1)
// One row of a channel in the host's log grid.
struct TLogData {
    uint8_t Valid = 0; // 0: the sample had no value; the text is empty
    double Time = 0;
    std::string Text;
};
#pragma pack(pop)

// One channel of the comma-separated log: allocated by the plug-in, owned and freed by the host.
struct TLogDataList {
    void* IO = nullptr; // the plug-in's I/O, not used by the host
    char DeviceName[128] = {};
    int32_t Address = 0;
    char ChannelName[128] = {};
    char TagName[256] = {};
    char Unit[40] = {};
    char Description[512] = {};
    TTList<TLogData> Rows;
};
