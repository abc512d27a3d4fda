// The data maps of the tests, read by bin/qvmapdump in a process of its own.
#include "../datamap/DataMapPeers.h"
#include "SerialPlayRig.h"

struct TMapReader::TImpl {
    explicit TImpl(const std::vector<std::string>& guids)
        : Dump([&] {
              // The GUIDs follow -r in the caller's order, which is the order Read's index counts
              // in.
              std::vector<std::string> args{"-r"};
              args.insert(args.end(), guids.begin(), guids.end());
              return args;
          }()) {}
    TMapDump Dump;
    std::vector<std::vector<TMapRecord>> Records;
};

TMapReader::TMapReader(const std::vector<std::string>& guids) : Impl(std::make_unique<TImpl>(guids)) {
    Impl->Records.resize(guids.size());
}

TMapReader::~TMapReader() = default;

// Adds what Dump hands over now to the records kept for map i and returns them all, so index 0
// stays the first record seen.
const std::vector<TMapRecord>& TMapReader::Read(int i) {
    std::vector<TRecordLine> lines;
    Impl->Dump.Read(i, lines);
    std::vector<TMapRecord>& all = Impl->Records[std::size_t(i)];
    for (const TRecordLine& line : lines)
        all.push_back(TMapRecord{line.Value, line.Decimals, line.State, line.Text});
    return all;
}

// Counts all records kept so far: one from an earlier read plus one now satisfies a count of 2.
bool TMapReader::WaitRecords(int i, std::size_t count, int ms) {
    return WaitFor([&] { return Read(i).size() >= count; }, ms);
}
