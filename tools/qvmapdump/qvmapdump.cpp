// qvmapdump [-r] GUID...: opens the data maps of the GUIDs (with -r from their start) and answers
// commands read line by line from standard input. Each answer ends with the line "end".
//
//   read I             the records written to map I since its last read: "len L", then a "rec" line each
//   newest I           map I's header: "header WRITER RINGSIZE WRITEINDEX", then its newest record
//   begin I / end I    take and give back map I's mutex (block mode): "owner 0|1" / "ok"
//   size I FROM        block mode: "size N", the bytes written after ring position FROM
//   index I OFFSET LEN block mode: "bytes HEX", then a "rec" line for each whole record in them
//   lastbyte I         block mode: "last B";  lastindex I: "index R"
//   open 0|1 / close   open the maps again (1: from their start) / close them: "open N" / "ok"
//
// A record line is "rec TIME VALUE DECIMALS STATE TEXT", the text with \xHH for other bytes.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "ClsReadMapFile.h"
#include "DAQData.h"
#include "QVIOList.h"

namespace {

std::string Escaped(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c > ' ' && c < 0x7F && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void PrintRecords(const unsigned char* bytes, int len) {
    for (int at = 0; bytes && at + DAQRecordBytes <= len; at += DAQRecordBytes) {
        TDAQData record;
        std::memcpy(&record, bytes + at, sizeof record);
        std::printf("rec %.10f %.17g %d %u %s\n", record.Time, record.Value, record.Decimals, record.State,
                    Escaped(record.GetText()).c_str());
    }
}

void PrintBytes(const unsigned char* bytes, int len) {
    std::printf("bytes ");
    for (int i = 0; bytes && i < len; ++i)
        std::printf("%02X", bytes[i]);
    std::printf("\n");
    PrintRecords(bytes, len);
}

void Newest(TReadMapFile& maps, int index) {
    const TDAQMapHeader* header = maps.GetHeader(index);
    if (!header) {
        std::printf("header none\n");
        return;
    }
    std::printf("header %d %d %d\n", header->WriterId, header->RingSize, header->WriteIndex);
    PrintRecords(header->LastWrite, DAQRecordBytes);
}

// Runs one command line; false for "quit".
bool RunCommand(TReadMapFile& maps, const std::string& line) {
    std::istringstream in(line);
    std::string command;
    int index = 0, a = 0, b = 0;
    in >> command >> index >> a >> b;
    if (command == "quit")
        return false;
    try {
        if (command == "read") {
            int len = 0;
            const unsigned char* bytes = maps.GetData(index, len);
            std::printf("len %d\n", len);
            PrintRecords(bytes, len);
        } else if (command == "newest") {
            Newest(maps, index);
        } else if (command == "begin") {
            std::printf("owner %d\n", maps.BeginOwner(index) ? 1 : 0);
        } else if (command == "end") {
            maps.EndOwner(index);
            std::printf("ok\n");
        } else if (command == "size") {
            std::printf("size %d\n", maps.GetUserDataSize(index, a));
        } else if (command == "index") {
            const TDAQMapHeader* header = maps.GetHeader(index);
            const int len = std::clamp(b, 0, header ? header->RingSize : 0); // the channel's cut
            PrintBytes(maps.GetUserIndexData(index, a, b), len);
        } else if (command == "lastbyte") {
            std::printf("last %d\n", maps.GetUserLastData(index));
        } else if (command == "lastindex") {
            std::printf("index %d\n", maps.GetUserLastIndex(index));
        } else if (command == "open") {
            std::printf("open %d\n", maps.Open(index != 0));
        } else if (command == "close") {
            maps.Close();
            std::printf("ok\n");
        } else {
            std::printf("error unknown command\n");
        }
    } catch (const std::exception& e) {
        std::printf("error %s\n", e.what());
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    bool reset = false;
    std::vector<TIOList> ios;
    ios.reserve(argc);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-r") == 0) {
            reset = true;
            continue;
        }
        TIOList io;
        io.HasGuid = GuidFromText(argv[i], io.Guid);
        if (!io.HasGuid) {
            std::fprintf(stderr, "not a GUID: %s\n", argv[i]);
            return 2;
        }
        io.TagName = argv[i];
        io.Access = srtRead;
        ios.push_back(io);
    }
    TReadMapFile maps;
    for (TIOList& io : ios)
        maps.Add(&io);
    std::printf("open %d\nend\n", maps.Open(reset));
    std::fflush(stdout);
    std::string line;
    while (std::getline(std::cin, line) && RunCommand(maps, line)) {
        std::printf("end\n");
        std::fflush(stdout);
    }
    return 0;
}
