// Fuzz target of the tag-type files (.ptf, .tmf): the input is a file's bytes, read by both kinds.
// A file that reads writes a text that reads back to the same tags, and one that does not read
// leaves no tags and a reason.
#include <cstdint>
#include <string>

#include "../FuzzSupport.h"
#include "ClsTagTypeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (const bool plc : {true, false}) {
        TTagTypeFile file(plc);
        if (!file.Parse(data, size)) {
            Require(file.Entries().empty(), "a file that does not read leaves no tags");
            Require(!file.Error().empty(), "and says why");
            continue;
        }
        const std::vector<TTagTypeEntry> read = file.Entries();
        const std::string text = file.Text(read, "2021.03.05");
        TTagTypeFile again(plc);
        Require(again.Parse(text.data(), text.size()), "a written file reads");
        Require(again.Entries() == read, "and gives the same tags");
    }
    return 0;
}
