// The controller search's candidates and jobs: the families with their texts, the combinations to
// try in their order, the families' model names read from the device files, the description of a
// job, and the groups the found units are handed over in.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TVXSearchInfo {
    int32_t Model = 0;
    int32_t Port = 0;
    int32_t Baud = 0;
    int32_t Address = 0; // index: the unit address less 1; 0 for the ASCII family
    int32_t Parity = 0;
    bool Found = false;
    std::string ModelText;
};

struct TSupportDeviceModel {
    int32_t Model = 0;
    std::vector<std::string> Names;
};

// The found units of one device to add: consecutive results of one port, model, baud rate and parity.
struct TSearchGroup {
    int32_t Model = 0;
    int32_t Port = 0;
    int32_t Baud = 0;
    int32_t Parity = 0;
    std::vector<int> Units; // unit addresses
};

namespace SearchLists {
constexpr int ModelCount = 7, AddressCount = 31, BaudCount = 5, ParityCount = 5;
extern const char* const Models[ModelCount];     // the list's names, also the library names
extern const char* const ShortNames[ModelCount]; // the device files' Descript; "" for the ASCII family
extern const int BaudRates[BaudCount];
extern const char* const Parities[ParityCount];
inline int AddressOf(int index) {
    return index + 1;
}
// Families 5 and 6 share one job per port.
inline bool SharedPerPort(int model) {
    return model == 5 || model == 6;
}
} // namespace SearchLists

// The ticked rows of the five lists, by index in list order.
struct TSearchMarks {
    std::vector<int> Models, Ports, Bauds, Addresses, Parities;
};

// The jobs in their order: model, port, parity, baud rate, then address.
std::vector<TVXSearchInfo> BuildSearchJobs(const TSearchMarks& marks);

// The model names of the families the jobs search, from the folder's *.dev files (in name order):
// a file yields at most one record, for the first job's family whose short name equals its
// Descript. Files that are not well-formed or lack the elements are skipped.
std::vector<TSupportDeviceModel> LoadDeviceModels(const std::string& folder,
                                                  const std::vector<TVXSearchInfo>& jobs);

// The job found or not by the model text of its completed answer: the ASCII family's by any text,
// a Modbus family's by a text that holds one of its model names (kept trimmed).
void RecogniseAnswer(const std::string& text, TVXSearchInfo& job, const std::vector<TSupportDeviceModel>& models);

// "model, port, baud, parity[, NodeN][, model text]"; the port's text by its position.
std::string GetSearchText(const TVXSearchInfo& job, bool withAddress, const std::vector<std::string>& ports);

// The longest the jobs from index from on take, in ms, when no unit answers: each step waits for
// the answer and for the repeat's (stepWaitMs each) and then the pause (pauseMs); an ASCII job has
// up to four steps, of which repeatsDone of the first job are behind.
int64_t SearchTimeMs(const std::vector<TVXSearchInfo>& jobs, size_t from, int repeatsDone, int stepWaitMs,
                     int pauseMs);
// A duration for the user: "2 h 11 min", "3 min 5 s", "45 s".
std::string DurationText(int64_t ms);

// The hand-over's groups of the results, in result order.
std::vector<TSearchGroup> GroupSearchResults(const std::vector<const TVXSearchInfo*>& results);
