/*
 * Opens an H4LS file, copies its header into the source and lays a record view over the rest; a
 * short or unreadable file leaves the source empty and sets Error.
 */
#include "ClsH4lsReader.h"

#include "ClsFileNames.h"

namespace lens {

TSourceRead ReadH4LSFile(const std::string& path) {
    TSourceRead result;
    try {
        auto file = std::make_shared<const TDataFileBlocks>(path);
        auto source = std::make_unique<TH4LS_FileList>();
        if (file->ReadDirect(0, source->Header.data(), h4d::HeaderBytes) != h4d::HeaderBytes) {
            result.Error = "The file \"" + FileNameOf(path) + "\" holds " + std::to_string(file->Size()) +
                           " bytes, fewer than the 32 bytes of its header.";
            return result;
        }
        source->Path = path;
        // The header was read in full, so this is not negative; 40 bytes give (40 - 32) / 3 = 2
        // items.
        const int64_t count = (file->Size() - h4d::HeaderBytes) / h4d::ItemBytes;
        source->Items =
            std::make_shared<const TRecordList<TH4LSData>>(file, h4d::HeaderBytes, count, h4d::ItemBytes);
        result.Source.H4LS = std::move(source);
    } catch (const EDataFile& error) {
        result.Error = error.what();
    }
    return result;
}

} // namespace lens
