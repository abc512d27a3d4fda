// A scripted unit's element in the project file: Unit (interval, name, frame time, IO type, use),
// one Tag per tag (station, address, device) with its IO fields.
#include <cctype>
#include <stdexcept>

#include "ClsScriptUnit.h"
#include "QVNumText.h"
#include "QVXmlText.h"
#include "SerialPlayConst.h"

namespace {

// A whole number that must be one: decimal, "$" or "0x" hexadecimal, blanks around allowed;
// anything else is a conversion error.
int32_t StrictInt(const std::string& text) {
    std::size_t at = 0, end = text.size();
    while (at < end && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
    while (end > at && std::isspace(static_cast<unsigned char>(text[end - 1])))
        --end;
    bool negative = false;
    // The sign comes before the base prefix, so "-$10" reads as -16, while "$-10" fails on the "-"
    // as a digit.
    if (at < end && (text[at] == '-' || text[at] == '+'))
        negative = text[at++] == '-';
    int base = 10;
    // A lone "$" gets past here but then has no digits and is refused at the end. A lone "0x" is
    // too short for the hexadecimal branch, so it fails on the "x" as a decimal digit.
    if (at < end && text[at] == '$') {
        base = 16;
        ++at;
    } else if (end - at > 2 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X')) {
        base = 16;
        at += 2;
    }
    int64_t value = 0;
    bool digits = false;
    for (; at < end; ++at) {
        const int c = std::tolower(static_cast<unsigned char>(text[at]));
        const int digit = c >= '0' && c <= '9'                 ? c - '0'
                          : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                               : -1;
        // The limit is tested before the multiplication. The old value is at most 2^32 here, so
        // times 16 plus 15 stays far inside 64 bits however long the text is.
        if (digit < 0 || value > (int64_t(1) << 32))
            throw std::invalid_argument("'" + text + "' is not a valid integer value");
        value = value * base + digit;
        digits = true;
    }
    if (negative)
        value = -value;
    // Empty or blank text ends here, having no digits. Hexadecimal may use all 32 bits, decimal
    // must fit a signed number: "$FFFFFFFF" passes, "4294967295" does not.
    if (!digits || value < INT32_MIN || value > (base == 16 ? int64_t(UINT32_MAX) : int64_t(INT32_MAX)))
        throw std::invalid_argument("'" + text + "' is not a valid integer value");
    // Going through the unsigned type keeps the low 32 bits, so "$FFFFFFFF" becomes -1 and
    // "$80000000" the smallest int32_t.
    return static_cast<int32_t>(static_cast<uint32_t>(value));
}

std::string Child(pugi::xml_node node, const char* name) {
    return node.child_value(name);
}

} // namespace

// Merges a Unit element into this unit: a Tag whose Source is already known updates that tag,
// another one makes a new tag. Tags the element does not mention stay. Interval, FrameInterval and
// each DecimalPoint must hold a number, since a missing one reads as empty text and StrictInt
// throws.
void TScriptUnit::ReadConfig(pugi::xml_node unit) {
    FInterval = StrictInt(unit.attribute("Interval").value());
    FFrameTime = StrictInt(unit.attribute("FrameInterval").value());
    FName = unit.attribute("UnitName").value();
    // The number is checked but not stored: a malformed IOType throws, a missing one is accepted.
    // WriteConfig takes the type from the device instead.
    if (pugi::xml_attribute type = unit.attribute("IOType"))
        StrictInt(type.value());
    // A file without UseUnit means the unit is in use.
    FUse = true;
    if (pugi::xml_attribute use = unit.attribute("UseUnit"))
        FUse = StrictInt(use.value()) != 0;
    int position = 0;
    for (pugi::xml_node element : unit.children()) {
        if (element.type() != pugi::node_element)
            continue;
        const pugi::xml_node io = element.child("IO");
        const std::string source = Child(io, "Source");
        TPLCTagData* record = nullptr;
        // The source name is the key and the first match wins, so two elements with the same
        // Source end up in one record, the later one overwriting the earlier.
        for (TPLCTagData* candidate : FTagData)
            if (candidate->Tag && candidate->Tag->SourceName == source) {
                record = candidate;
                break;
            }
        const bool fresh = record == nullptr;
        if (fresh) { // both lists take the new tag at once, so they stay parallel whatever follows
            TIOList* tag = CreateIO(position);
            FTags.Add(tag);
            record = NewRecord(tag);
            FTagData.Add(record);
        }
        TIOList& tag = *record->Tag;
        record->Station = TextToIntDef(element.attribute("Station").value(), 0);
        record->Address = TextToIntDef(element.attribute("Address").value(), 0);
        record->Device = element.attribute("Device").value();
        tag.InUse = TextToIntDef(Child(io, "Use"), 0);
        // Source, access and type are taken from the file just once, when the tag is made. A tag
        // that was already there keeps its own access and types even if the element says
        // otherwise.
        if (fresh) {
            tag.SourceName = source;
            tag.Access = static_cast<TSourceRWType>(TextToIntDef(Child(io, "RWType"), 0));
            tag.ParamType = static_cast<TParamType>(TextToIntDef(Child(io, "VarType"), 0));
            tag.DataType = tag.ParamType;
        }
        // The script name changes only if the element is present; an empty ScriptVar element does
        // clear it.
        if (const pugi::xml_node script = io.child("ScriptVar"))
            tag.ScriptName = script.child_value();
        GUID guid;
        // A readable MapID replaces the tag's GUID. Without one the tag keeps the GUID it has, and
        // gets a new one only if it has none, so reading again does not change its identity.
        if (io.child("MapID") && GuidFromText(Child(io, "MapID"), guid)) {
            tag.Guid = guid;
            tag.HasGuid = true;
        } else if (!tag.HasGuid) {
            tag.Guid = NewGuid();
            tag.HasGuid = true;
        }
        tag.TagName = Child(io, "TagName");
        // An empty Unit leaves the tag's unit as it is, unlike TagName and Description, which are
        // overwritten even with empty text.
        if (const std::string text = Child(io, "Unit"); !text.empty())
            tag.Unit = text;
        tag.Description = Child(io, "Description");
        tag.Decimals = StrictInt(Child(io, "DecimalPoint"));
        tag.ReadExpression = Child(io, "CalcExpress");
        tag.WriteExpression = Child(io, "CalcWExpress");
        // -1 stands in when the decimals are missing or unreadable, so 0 remains a value the file
        // can set.
        tag.ReadDecimals = TextToIntDef(Child(io, "RDecimal"), -1);
        tag.WriteDecimals = TextToIntDef(Child(io, "WDecimal"), -1);
        // The current byte order is both kept when the element is missing and used as the default
        // when its text is not a number.
        if (const pugi::xml_node order = io.child("ByteOrder"))
            tag.ByteOrder = TextToIntDef(order.child_value(), tag.ByteOrder);
        // Counts Tag elements, matched ones included, so CreateIO gets the element's place in the
        // file and not the length of the list.
        ++position;
    }
    // The device gets its times last, after all tags have been read; a conversion error above
    // leaves before the device is touched.
    FDevice->SetFrametime(FFrameTime);
    FDevice->SetIOInterval(FInterval);
}

// Appends the Unit element that ReadConfig reads back, with numbers as decimal text so that
// StrictInt and TextToIntDef take them.
void TScriptUnit::WriteConfig(pugi::xml_node device) const {
    pugi::xml_node unit = device.append_child("Unit");
    unit.append_attribute("Interval").set_value(std::to_string(FInterval).c_str());
    unit.append_attribute("UnitName").set_value(FName.c_str());
    unit.append_attribute("FrameInterval").set_value(FFrameTime);
    unit.append_attribute("IOType").set_value(FDevice->IOWizardType());
    unit.append_attribute("UseUnit").set_value(FUse ? "1" : "0");
    for (const TPLCTagData* record : FTagData) {
        // A record without a tag has no IO fields to write and is left out whole, its station and
        // address included.
        if (!record->Tag)
            continue;
        const TIOList& tag = *record->Tag;
        pugi::xml_node element = unit.append_child("Tag");
        element.append_attribute("Station").set_value(std::to_string(record->Station).c_str());
        element.append_attribute("Address").set_value(std::to_string(record->Address).c_str());
        element.append_attribute("Device").set_value(record->Device.c_str());
        pugi::xml_node io = element.append_child("IO");
        AddText(io, "Source", tag.SourceName);
        AddText(io, "RWType", std::to_string(tag.Access));
        AddText(io, "VarType", std::to_string(tag.ParamType));
        AddText(io, "TagName", tag.TagName);
        AddText(io, "Use", std::to_string(tag.InUse));
        // A tag without a GUID gets an empty MapID element, so the element's presence alone does
        // not mean there is an identity.
        AddText(io, "MapID", tag.HasGuid ? GuidToText(tag.Guid) : std::string());
        AddText(io, "Unit", tag.Unit);
        AddText(io, "ScriptVar", tag.ScriptName);
        AddText(io, "ByteOrder", std::to_string(tag.ByteOrder));
        AddText(io, "Description", tag.Description);
        AddText(io, "DecimalPoint", std::to_string(tag.Decimals));
        AddText(io, "CalcExpress", tag.ReadExpression);
        AddText(io, "CalcWExpress", tag.WriteExpression);
        AddText(io, "RDecimal", std::to_string(tag.ReadDecimals));
        AddText(io, "WDecimal", std::to_string(tag.WriteDecimals));
    }
}
