// Tag-type files: a unit's manual tags (.tmf) or PLC tags (.ptf) as XML, UTF-8. The document
// element ParamSet (in the XML Schema instance namespace) holds Params with its CreateDate and one
// IOList per tag. Reading is all or nothing: a file that does not read leaves no entries.
#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "QVListValue.h"
#include "TTList.h"

struct TIOList;
struct TPLCTagData;

// The tag's value list of the unit's own, made empty when the tag has none or shares one.
using TOwnValueList = std::function<TTList<TListTypeValue>*(TIOList& tag)>;

// A field's text as a whole decimal number; 0 when it is not one.
int32_t TagTypeNumber(const std::string& text);

// One tag as a file and the tag editors hold it: the record's PLC fields and the tag's own.
struct TTagTypeEntry {
    std::string Source;
    std::string TagName;
    int32_t Station = 0;
    std::string Device;
    int32_t Address = 0;
    int32_t Access = 0;    // TSourceRWType
    int32_t ParamType = 0; // TParamType
    int32_t ByteOrder = 0; // 0 Normal, 1 Inverse, 2 Customize
    std::string Unit;
    int32_t Decimals = 0;
    std::string Description;
    // Whether the entry sets the tag's value list (to List, which may be empty).
    bool HasList = false;
    std::vector<TListTypeValue> List;

    // The entry of a record and its tag.
    static TTagTypeEntry Of(const TPLCTagData& record);
    // Stores the entry into a record and its tag; a list with entries goes into the tag's own list,
    // none (or an empty one) leaves the tag without a value list.
    void ApplyTo(TPLCTagData& record, const TOwnValueList& ownList) const;
    bool operator==(const TTagTypeEntry& other) const;
};

class TTagTypeFile {
public:
    // plc: the PLC file form (Device and Address of every tag).
    explicit TTagTypeFile(bool plc) : FPLC(plc) {}

    // Reads a file; false with Error() set when it cannot be read, is not well-formed XML or an
    // Item's Name or Value does not read. Entries() then holds nothing.
    bool Load(const std::string& path);
    bool Parse(const void* data, std::size_t size);
    const std::vector<TTagTypeEntry>& Entries() const { return FEntries; }
    std::vector<TTagTypeEntry> TakeEntries() { return std::move(FEntries); }

    // The file text of the records, dated createDate ("yyyy.mm.dd").
    std::string Text(const TTList<TPLCTagData*>& records, const std::string& createDate) const;
    std::string Text(const std::vector<TTagTypeEntry>& entries, const std::string& createDate) const;
    // Writes the records to path whole (or not at all); false with Error() set.
    bool Save(const std::string& path, const TTList<TPLCTagData*>& records, const std::string& createDate);

    const std::string& Error() const { return FError; }
    // Today as "yyyy.mm.dd".
    static std::string Today();

    // The filter of the file dialogs and the default extension.
    const char* Filter() const { return FPLC ? "PLC Tag File (*.ptf)" : "Tag File (*.tmf)"; }
    const char* Extension() const { return FPLC ? "ptf" : "tmf"; }

private:
    bool FPLC;
    std::vector<TTagTypeEntry> FEntries;
    std::string FError;
};
