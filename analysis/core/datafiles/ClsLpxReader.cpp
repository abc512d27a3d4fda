/*
 * Reads a recorder file in two passes: the first opens it just to tell the model from its leading
 * text, the second opens it again and fills the source type of that model. The header is loaded
 * first, then the record size is worked out and a view is laid over the records.
 */
#include "ClsLpxReader.h"

#include "ClsFieldText.h"

namespace lens {

TSourceType LpxTypeOfText(std::string_view modelText) {
    // char_traits<char> compares as unsigned bytes: the order does not depend on the locale.
    return modelText.compare("LPX1600") > 0 ? stLPX1600 : stLPX160;
}

TSourceType GetLpxFileType(const std::string& path) {
    try {
        TDataFileBlocks file(path);
        uint8_t head[lrd::ModelTextBytes];
        if (file.ReadDirect(0, head, lrd::ModelTextBytes) != lrd::ModelTextBytes)
            return stLPX160;
        return LpxTypeOfText(FieldBytes(head, lrd::ModelTextBytes));
    } catch (const EDataFile&) {
        return stLPX160;
    }
}

namespace {

template <typename TData>
std::unique_ptr<TLpxDataFile<TData>> ReadModel(const TDataFile& file, const std::string& path) {
    auto source = std::make_unique<TLpxDataFile<TData>>();
    const TLpxModel& model = source->Model();
    // A file shorter than its model's header gives a null source, which the caller passes on
    // without an error text.
    if (file->Size() < model.HeaderBytes)
        return nullptr;
    source->Path = path;
    source->Header.resize(size_t(model.HeaderBytes));
    if (file->ReadDirect(0, source->Header.data(), model.HeaderBytes) != model.HeaderBytes)
        return nullptr;
    // Each channel in use adds a 4-byte float: 20 head bytes and 3 channels make 20 + 4 * 3 = 32
    // bytes a record.
    const int stride = model.RecordHeadBytes + 4 * source->ChannelsInUse();
    const int64_t count = (file->Size() - model.HeaderBytes) / stride;
    source->Records = std::make_shared<const TRecordList<TData>>(file, model.HeaderBytes, count, stride);
    return source;
}

} // namespace

TSourceRead ReadLpxFile(const std::string& path) {
    TSourceRead result;
    try {
        // This call swallows its own file errors and answers stLPX160; a file that cannot be
        // opened then throws on the next line.
        const TSourceType type = GetLpxFileType(path);
        auto file = std::make_shared<const TDataFileBlocks>(path);
        if (type == stLPX1600)
            result.Source.LPX1600 = ReadModel<TLPX1600Data>(file, path);
        else
            result.Source.LPX160 = ReadModel<TLPX160Data>(file, path);
    } catch (const EDataFile&) {
        // the recorder files report nothing
    }
    return result;
}

} // namespace lens
