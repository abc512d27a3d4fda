// Fuzz target of the controller search's identification answers: the input picks a job of every
// family's search (the ASCII family, the Modbus families at each unit address) and hands the
// answer's reader the blocks the port's reader would hand over (a length byte, then as many
// bytes), as the search window's step does; a completed answer's model text is recognised against
// the families' model names from the program folder's device files, and the found jobs are
// described and grouped for the hand-over.
#include <cstdint>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsSearchAnswer.h"
#include "ClsSearchJobs.h"

namespace {
std::vector<TVXSearchInfo> jobs;
std::vector<TSupportDeviceModel> models;
const std::vector<std::string> ports = {"/dev/ttyS0", "/dev/ttyUSB0"};
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TSearchMarks marks;
    for (int m = 0; m < SearchLists::ModelCount; ++m)
        marks.Models.push_back(m);
    marks.Ports = {0, 1};
    marks.Bauds = {0, SearchLists::BaudCount - 1};
    marks.Addresses = {0, 1, SearchLists::AddressCount - 1};
    marks.Parities = {0, 2};
    jobs = BuildSearchJobs(marks);
    Require(!jobs.empty(), "the marks make jobs");
    models = LoadDeviceModels(QV_BIN_DIR "/Device", jobs);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    std::vector<const TVXSearchInfo*> found;
    std::vector<TVXSearchInfo> results;
    results.reserve(8);
    for (int step = 0; step < 8 && in.Left(); ++step) {
        TVXSearchInfo job = jobs[in.Take<uint16_t>() % jobs.size()];
        const bool ascii = job.Model == 0;
        TSearchAnswer answer;
        answer.Begin(ascii, uint8_t(SearchLists::AddressOf(job.Address)));
        bool ended = false;
        while (!ended && in.Left()) {
            const std::string_view block = in.Bytes(in.Byte());
            if (block.empty())
                break; // the step's wait ends without an answer
            ended = answer.Feed(reinterpret_cast<const uint8_t*>(block.data()), int(block.size()));
        }
        Require(answer.Count() >= 0 && answer.Count() <= TSearchAnswer::BufferSize, "the answer stays in its buffer");
        TSearchAnswer::Hex(answer.Buffer(), answer.Count());
        if (!answer.Complete()) {
            Require(answer.ModelText().empty(), "an incomplete answer names no model");
            continue;
        }
        RecogniseAnswer(answer.ModelText(), job, models);
        if (job.Found) {
            results.push_back(job);
            GetSearchText(results.back(), true, ports);
        }
    }
    for (const TVXSearchInfo& r : results)
        found.push_back(&r);
    size_t units = 0;
    for (const TSearchGroup& g : GroupSearchResults(found))
        units += g.Units.size();
    Require(units == found.size(), "every found unit is handed over once");
    return 0;
}
