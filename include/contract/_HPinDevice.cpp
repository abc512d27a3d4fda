/*
 * Fills fixed character fields and reads the header of a device definition from XML into a plain
 * record. Load parses the file and picks one header element, and LoadVersion copies that element's
 * values into the fields. The XML document lives only inside Load, so the texts are copied out
 * before it returns. Assign carries a loaded header over to another record.
 */
#include "_HPinDevice.h"

#include <cstring>
#include <pugixml.hpp>
#include <string_view>

#include "ClsTrace.h"
#include "QVNumText.h"
#include "QVText.h"

int AssignCharBuf(char* buffer, int length, const std::string& text) {
    if (!buffer || length <= 0)
        return 0;
    // The bounded length check comes first because the comparison reads up to a NUL; a field
    // filled to its last byte has none and is rewritten.
    if (strnlen(buffer, static_cast<size_t>(length)) < static_cast<size_t>(length) && text == buffer)
        return 0;
    std::memset(buffer, 0, static_cast<size_t>(length));
    // At most length - 1 bytes are copied, so the last zero from the memset ends the text: a field
    // of 32 holds 31 bytes.
    std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<size_t>(length - 1)));
    return 1;
}

TDeviceXMLData::TDeviceXMLData(QObject* owner) : Owner(owner) {}

// Owner and Details are plain pointers and are not freed here.
TDeviceXMLData::~TDeviceXMLData() = default;

bool TDeviceXMLData::Load(const std::string& path) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_file(path.c_str());
    if (!parsed) {
        QV_TRACE(2, "TDeviceXMLData::Load", "XML Load Error 2");
        return false;
    }
    const pugi::xml_node root = doc.document_element();
    // Two layouts are accepted: versions grouped under Version, of which the first child is read,
    // or a single Params element. An empty Version counts as success and leaves the fields as they
    // were.
    if (const pugi::xml_node versions = root.child("Version")) {
        const pugi::xml_node first = versions.first_child();
        return first ? LoadVersion(path, first) : true;
    }
    return LoadVersion(path, root.child("Params"));
}

namespace {
// Appends the kinds of one Supported child ("8;9"), then -1; a piece that is not a number gives -1.
void AppendSupported(TTList<TDeviceID>& list, std::string_view text) {
    size_t start = 0;
    // A start equal to the size still gives a valid empty piece, which is skipped: "8;" yields 8,
    // then the end mark.
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view piece = text.substr(start, end - start);
        if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos)
            list.Add(TextToIntDef(piece, -1));
        start = end + 1;
    }
    list.Add(-1);
}
} // namespace

// A missing element reads as empty text in pugixml, so a null header gives empty texts and the
// default numbers.
bool TDeviceXMLData::LoadVersion(const std::string& path, pugi::xml_node header) {
    const pugi::xml_node file = header.child("File");
    Descript = TextFromLegacy(file.child_value("Descript"));
    CreateDate = TextFromLegacy(file.child_value("CreateDate"));
    FileCreation = TextFromLegacy(file.child_value("FileCreation"));
    ModifyDate = TextFromLegacy(file.child_value("ModifyDate"));
    Modify = TextFromLegacy(file.child_value("Modify"));
    Revision = TextFromLegacy(file.child_value("Revision"));
    File = path;

    const pugi::xml_node device = header.child("Device");
    const auto number = [&device](const char* name, int32_t def) {
        return TextToIntDef(device.child_value(name), def);
    };
    Vendor = TextFromLegacy(device.child_value("Vendor"));
    ProductName = TextFromLegacy(device.child_value("ProductName"));
    MajorRev = TextFromLegacy(device.child_value("MajorRev"));
    MinorRev = TextFromLegacy(device.child_value("MinorRev"));
    MaxAddress = number("MaxAddress", 1);
    MaxDevice = number("MaxDevice", 1);
    VirtualDevice = number("VirtualDevice", 0);
    SelfRegister = number("SelfRegister", 0);
    IsDevXML = number("IsDevXML", 0);
    OnlyDev = number("OnlyDev", 0);
    PreDef = TextFromLegacy(device.child_value("PreDef"));
    ManualModelCheck = number("ManualModelCheck", 0);
    StartAddress = number("StartAddress", 0);
    AutoUnit = number("AutoUnit", 0);
    AutoLoading = number("AutoLoading", 0);
    DLLUnit = number("DLLUnit", 0);
    DLLUnitFile = TextFromLegacy(device.child_value("DLLUnitFile"));

    if (const pugi::xml_node icon = header.child("ICON").first_child())
        ICON = icon.child_value(); // Base64: no code page

    Supported.Clear();
    // Children "8;9" and "12" give 8, 9, -1, 12, -1.
    for (const pugi::xml_node kinds : device.child("Supported").children())
        AppendSupported(Supported, kinds.child_value());
    return true;
}

void TDeviceXMLData::Assign(const TDeviceXMLData& s) {
    // Without this check the loop at the end would add to the list it walks, and growth could move
    // the block under it.
    if (&s == this)
        return;
    File = s.File;
    Descript = s.Descript;
    CreateDate = s.CreateDate;
    FileCreation = s.FileCreation;
    ModifyDate = s.ModifyDate;
    Modify = s.Modify;
    Revision = s.Revision;
    Vendor = s.Vendor;
    ProductName = s.ProductName;
    MajorRev = s.MajorRev;
    MinorRev = s.MinorRev;
    MaxAddress = s.MaxAddress;
    MaxDevice = s.MaxDevice;
    VirtualDevice = s.VirtualDevice;
    SelfRegister = s.SelfRegister;
    IsDevXML = s.IsDevXML;
    OnlyDev = s.OnlyDev;
    ManualModelCheck = s.ManualModelCheck;
    StartAddress = s.StartAddress;
    ReservedText = s.ReservedText;
    AutoUnit = s.AutoUnit;
    AutoLoading = s.AutoLoading;
    DLLUnit = s.DLLUnit;
    DLLUnitFile = s.DLLUnitFile;
    ICON = s.ICON;
    PreDef = s.PreDef;
    // The target's own entries stay in front: 5, -1 followed by a source of 8, -1 becomes 5, -1,
    // 8, -1.
    for (const TDeviceID kind : s.Supported)
        Supported.Add(kind);
}
