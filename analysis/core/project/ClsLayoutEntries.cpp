/*
 * Writes the identity of a channel, and a grid's font, into a layout's XML and reads them back.
 * WriteDAQInfo and DAQInfoMatches are two sides of one format: they must use the same attribute
 * names and the same source of each value, or a stored channel is no longer found. FindDAQInfo
 * runs the comparison over the channel list, and MissingChannelNote words the message for an entry
 * that found no match.
 */
#include "ClsLayoutEntries.h"

#include <cstring>

#include "ClsChannelCells.h"
#include "ClsColorText.h"
#include "ClsNodeTreeModel.h"
#include "ClsViewText.h"

namespace lens {

namespace {

// A missing or short header gives 0. Writing and matching both go through here, so such a channel
// still agrees with its own stored entry. The bytes are copied because the offset need not be
// aligned for a 32-bit read.
template <typename TData> uint32_t FileIdOf(const TLpxDataList<TData>& n) {
    if (!n.Header || n.Header->size() < size_t(lrd::FileIdOffset + 4))
        return 0;
    uint32_t id = 0;
    std::memcpy(&id, n.Header->data() + lrd::FileIdOffset, 4);
    return id;
}

int32_t H4lsChannelOf(const TH4LS_FileList& f) {
    return f.Address();
}

// The 32-bit integer of an attribute; false when missing or no integer.
bool IntAttribute(pugi::xml_node node, const char* name, int64_t& value) {
    const pugi::xml_attribute a = node.attribute(name);
    if (!a)
        return false;
    const std::optional<int64_t> v = ParseWhole(a.value());
    if (!v)
        return false;
    value = *v;
    return true;
}

// The comparison is done in 64 bits so that an unsigned file id above the signed 32-bit range,
// such as 4000000000, keeps its value instead of turning negative.
bool SameInt(pugi::xml_node node, const char* name, int64_t expected) {
    int64_t v = 0;
    return IntAttribute(node, name, v) && v == expected;
}

bool SameText(pugi::xml_node node, const char* name, const std::string& expected) {
    // In pugixml a missing attribute reads as empty text, so unlike SameInt this matches when the
    // expected text is empty too.
    return expected == node.attribute(name).value();
}

template <typename TData> void WriteLpx(pugi::xml_node info, const TLpxDataList<TData>& n, bool withIndex) {
    info.append_attribute("file").set_value(n.Path.c_str());
    // Only the LPX160 entry carries the index, and DAQInfoMatches asks for it only for that type.
    if (withIndex)
        info.append_attribute("index").set_value(n.Channel);
    info.append_attribute("ch_dataidx").set_value(n.Slot);
    pugi::xml_node p = info.append_child("prjinfo");
    p.append_attribute("ulId").set_value(FileIdOf(n));
    p.append_attribute("Ch").set_value(true);
}

} // namespace

bool WriteDAQInfo(pugi::xml_node daqList, const TDAQData_Info& e) {
    if (!e.Object)
        return false;
    // The type is checked before anything is appended, so a refused entry leaves no empty DAQInfo
    // behind. The Object test above comes first because the accessors' results are dereferenced
    // without a further check.
    if (e.Type != stHostData && e.Type != stLPX160 && e.Type != stLPX1600 && e.Type != stH4LS)
        return false;
    pugi::xml_node info = daqList.append_child("DAQInfo");
    info.append_attribute("type").set_value(e.Type);
    switch (e.Type) {
    case stHostData: {
        const TChData_Info& c = *e.HostChannel();
        info.append_attribute("file").set_value(c.Path.c_str());
        pugi::xml_node h = info.append_child("header");
        h.append_attribute("id").set_value(c.Kind());
        h.append_attribute("address").set_value(c.Address());
        h.append_attribute("Device").set_value(c.DeviceName().c_str());
        h.append_attribute("Name").set_value(c.Name().c_str());
        h.append_attribute("TagName").set_value(c.TagName().c_str());
        // Stored for information: DAQInfoMatches does not compare it, so a changed data type alone
        // does not lose the channel.
        h.append_attribute("DataType").set_value(c.DataType());
        break;
    }
    case stLPX160:
        WriteLpx(info, *e.LPX160(), true);
        break;
    case stLPX1600:
        WriteLpx(info, *e.LPX1600(), false);
        break;
    case stH4LS: {
        const TH4LS_FileList& f = *e.H4LS();
        info.append_attribute("file").set_value(f.Path.c_str());
        // Here Ch holds the file's address and is compared on reading, whereas the recorders write
        // a fixed true under the same name.
        info.append_child("prjinfo").append_attribute("Ch").set_value(H4lsChannelOf(f));
        break;
    }
    default:
        break;
    }
    return true;
}

bool DAQInfoMatches(pugi::xml_node info, const TDAQData_Info& e) {
    // With the types equal, the cases below compare only attributes that WriteDAQInfo writes for
    // that type.
    if (!e.Object || !SameInt(info, "type", e.Type))
        return false;
    switch (e.Type) {
    case stHostData: {
        const TChData_Info& c = *e.HostChannel();
        // Without a header child this is a null node, whose attributes are all missing, so the id
        // comparison fails and nothing matches.
        const pugi::xml_node h = info.child("header");
        return SameText(info, "file", c.Path) && SameInt(h, "id", c.Kind()) &&
               SameInt(h, "address", c.Address()) && SameText(h, "Device", c.DeviceName()) &&
               SameText(h, "Name", c.Name()) && SameText(h, "TagName", c.TagName());
    }
    case stLPX160: {
        const TLPX160DataList& n = *e.LPX160();
        return SameText(info, "file", n.Path) && SameInt(info, "index", n.Channel) &&
               SameInt(info, "ch_dataidx", n.Slot) && SameInt(info.child("prjinfo"), "ulId", FileIdOf(n));
    }
    case stLPX1600: {
        const TLPX1600DataList& n = *e.LPX1600();
        return SameText(info, "file", n.Path) && SameInt(info, "ch_dataidx", n.Slot) &&
               SameInt(info.child("prjinfo"), "ulId", FileIdOf(n));
    }
    case stH4LS: {
        const TH4LS_FileList& f = *e.H4LS();
        return SameText(info, "file", f.Path) && SameInt(info.child("prjinfo"), "Ch", H4lsChannelOf(f));
    }
    default:
        return false;
    }
}

// The node returned still belongs to the model, so the pointer is good only while the model keeps
// that node. When several loaded channels fit, the first one wins.
TTreeNode* FindDAQInfo(const TNodeTreeModel& channels, pugi::xml_node info) {
    auto matches = [&](const TTreeNode* node) {
        // A node without a channel record is passed over.
        const TDAQData_Info* e = Record<TDAQData_Info>(node);
        return e && DAQInfoMatches(info, *e);
    };
    for (const auto& root : channels.TopLevel()) {
        // A root that has children is not tested itself, and the search goes no deeper than those
        // children.
        if (root->Children.empty()) {
            if (matches(root.get()))
                return root.get();
            continue;
        }
        for (const auto& child : root->Children)
            if (matches(child.get()))
                return child.get();
    }
    return nullptr;
}

std::string MissingChannelNote(pugi::xml_node info) {
    const std::string file = info.attribute("file").value();
    std::string channel;
    // A missing or unreadable type becomes -1 and, like an H4LS entry, names only the file. A
    // recorder entry with ch_dataidx 3 and file a.dat reads: the recorder channel of value 3 of
    // "a.dat" is not among the loaded files; it is left out.
    switch (ParseInt(info.attribute("type").value()).value_or(-1)) {
    case stHostData:
        channel =
            std::string("the channel \"") + info.child("header").attribute("TagName").value() + "\" of ";
        break;
    case stLPX160:
    case stLPX1600:
        channel =
            std::string("the recorder channel of value ") + info.attribute("ch_dataidx").value() + " of ";
        break;
    default:
        break;
    }
    return channel + "\"" + file + "\" is not among the loaded files; it is left out.";
}

void WriteFontElement(pugi::xml_node ui, const TGridFont& font) {
    pugi::xml_node f = ui.append_child("Font");
    f.append_attribute("FontName").set_value(font.Name.c_str());
    f.append_attribute("FontSize").set_value(font.Size);
    f.append_attribute("FontColor").set_value(font.Color);
    // Written as text because ReadFontElement accepts only "1" as bold; passing the bool itself
    // would store "true", which reads back as not bold.
    f.append_attribute("FontBold").set_value(font.Bold ? "1" : "0");
}

bool ReadFontElement(pugi::xml_node ui, TGridFont& font) {
    const pugi::xml_node f = ui.child("Font");
    if (!f)
        return false;
    // A missing FontName empties the name, while a missing colour keeps the one font already has.
    // The result is true once the element exists, whatever attributes it lacks.
    font.Name = f.attribute("FontName").value();
    font.Size = ParseInt(f.attribute("FontSize").value()).value_or(10);
    if (const std::optional<TColor> colour = StringToColor(f.attribute("FontColor").value()))
        font.Color = *colour;
    font.Bold = std::strcmp(f.attribute("FontBold").value(), "1") == 0;
    return true;
}

} // namespace lens
