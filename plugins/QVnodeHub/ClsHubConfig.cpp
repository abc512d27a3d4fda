// The device plug-in's section of the project file: devices by file name, their units and the
// units' I/Os in use.
#include <pugixml.hpp>
#include <stdexcept>

#include "ClsDeviceBase.h"
#include "ClsDeviceFinder.h"
#include "ClsDeviceUnit.h"
#include "ClsHubUnit.h"
#include "ClsInterface.h"
#include "ClsTrace.h"
#include "FormMsg.h"
#include "NodeHubConst.h"
#include "QVGuid.h"
#include "QVNumText.h"
#include "QVXmlText.h"

using namespace NodeHub;

namespace {

// A number the project must hold; anything else ends the reading.
int32_t RequiredInt(const char* text, const char* what) {
    int32_t value = 0;
    // The exception leaves ReadConfig as a whole; devices already added stay in the list.
    if (!TDeviceFile::TryInt(text, value))
        throw std::invalid_argument(std::string("'") + text + "' is not a valid integer value (" + what +
                                    ")");
    return value;
}

void AddChildInt(pugi::xml_node parent, const char* name, long long value) {
    parent.append_child(name).text().set(value);
}

} // namespace

// Only the file name is stored, not the folder. ReadDeviceElement finds the folder again through
// FindProjectDeviceFile, so the device folders may lie elsewhere when the project is opened.
void ClsInterface::WriteConfig(pugi::xml_node node) {
    for (TMbDevice* d : FDevices) {
        pugi::xml_node device = node.append_child("Device");
        device.append_attribute("File").set_value(DeviceFileName(d->Device->FilePath).c_str());
        for (THubUnit* u : d->Units)
            WriteUnitElement(*u, device.append_child("Unit"));
    }
}

// The attribute and element names are a format shared with ReadUnitElement and ReadIOElement and
// must change on both sides together. The reader identifies the model by ModelName and does not
// read the Model index back.
void ClsInterface::WriteUnitElement(THubUnit& u, pugi::xml_node unit) {
    unit.append_attribute("Address").set_value(static_cast<unsigned>(u.Unit().FAddress));
    unit.append_attribute("Model").set_value(u.Unit().FModelIndex);
    unit.append_attribute("SWVer").set_value(u.Unit().FSWVer);
    unit.append_attribute("HWVer").set_value(u.Unit().FHWVer);
    unit.append_attribute("UseUnit").set_value(u.Unit().FUseUnit ? 1 : 0);
    unit.append_attribute("ModelName").set_value(u.Unit().FModelName.c_str());
    unit.append_attribute("Interval").set_value(static_cast<unsigned>(u.Unit().FInterval));
    unit.append_attribute("UnitName").set_value(u.Unit().FUnitName.c_str());
    unit.append_attribute("FrameInterval").set_value(static_cast<unsigned>(u.Unit().FFrameTime));
    for (int i = 0; i < u.Unit().FIOList.count; ++i) {
        const TIOList& io = *u.Unit().FIOList[i];
        if (io.InUse != 1)
            continue;
        pugi::xml_node e = unit.append_child("IO");
        // The position in the full I/O list is stored, not a running count: with only I/Os 0 and 3
        // in use, the elements carry 0 and 3, and the reader uses them as indexes.
        e.append_attribute("Source").set_value(i);
        AddText(e, "TagName", io.TagName);
        AddText(e, "MapID", io.HasGuid ? GuidToText(io.Guid) : std::string());
        AddText(e, "Unit", io.Unit);
        AddText(e, "UserUnit", io.UserUnit);
        AddText(e, "ScriptVar", io.ScriptName);
        AddText(e, "Description", io.Description);
        AddChildInt(e, "DecimalPoint", io.DecimalPoint);
        AddText(e, "CalcExpress", io.ReadExpression);
        AddText(e, "CalcWExpress", io.WriteExpression);
        AddChildInt(e, "RDecimal", io.ReadDecimals);
        AddChildInt(e, "WDecimal", io.WriteDecimals);
    }
    u.WritePropUIConfig(unit);
}

void ClsInterface::ReadConfig(pugi::xml_node node, TPinReadType type) {
    SetInit();
    // Comments and loose text between the elements are passed over.
    for (pugi::xml_node element : node.children())
        if (element.type() == pugi::node_element)
            ReadDeviceElement(element, type);
}

// A device file that is not found ends the whole reading with an exception, while a file that is
// found but does not load costs only this device and its units.
void ClsInterface::ReadDeviceElement(pugi::xml_node element, TPinReadType type) {
    const std::string file = element.attribute("File").value();
    auto device = NewDevice();
    // Set before the units are read, because ReadUnitElement takes the product name for its
    // messages from the record.
    device->Record = FDeviceData;
    const TDeviceFileFind find = FindProjectDeviceFile(file, FRunMode ? *FRunMode : 0, FBasePath);
    if (!find.Found) {
        QV_TRACE(2, "ClsInterface::ReadConfig", "Not find user device file :  %s, %s",
                 find.LastFolder.c_str(), file.c_str());
        // When the language texts do not reach this entry, the message still names the file, as in
        // " : pump.udv".
        const std::string text =
            (FLangTexts.count > TextMissingUserFile ? FLangTexts[TextMissingUserFile] : std::string()) +
            " : " + file;
        ShowMsgBox(text, "OK");
        throw std::runtime_error(text);
    }
    if (!device->Device->Load(find.Path))
        return;
    GiveDeviceHostObjects(*device);
    TMbDevice* added = device.get();
    // The unique_ptr owns the device until the list has accepted it: a negative result frees the
    // device, and only after success is ownership released.
    if (FDevices.Add(added) < 0)
        return;
    device.release();
    for (pugi::xml_node unit : element.children())
        if (unit.type() == pugi::node_element)
            ReadUnitElement(*added, unit, type);
}

void ClsInterface::ReadUnitElement(TMbDevice& device, pugi::xml_node e, TPinReadType type) {
    // Numbers outside their rows' ranges are refused (one message each, the default kept): the
    // unit is named in the messages as the project names it.
    const char* addressText = e.attribute("Address").value();
    const std::string product = device.Record ? device.Record->ProductName : std::string();
    // For a product "P", the prefix "U" and the address text "3", the label reads "P unit U3";
    // without a product name, the device's file name takes its place.
    const std::string label = (product.empty() ? DeviceFileName(device.Device->FilePath) : product) +
                              " unit " + (UnitPrefix(device) + addressText);
    uint32_t address = DefaultUnitAddress;
    if (const auto value =
            ConfigRange.Number(label, "Unit Address", addressText, UnitAddressMin, UnitAddressMax))
        address = static_cast<uint32_t>(*value);
    // A version that is missing or no number becomes -1, while a missing UseUnit counts as 1, so
    // such a unit is in use.
    const int32_t sw = TextToIntDef(e.attribute("SWVer").value(), -1);
    const int32_t hw = TextToIntDef(e.attribute("HWVer").value(), -1);
    const bool useUnit = TextToIntDef(e.attribute("UseUnit").value(), 1) != 0;
    const std::string modelName = e.attribute("ModelName").value();
    const pugi::xml_attribute interval = e.attribute("Interval");
    const pugi::xml_attribute frame = e.attribute("FrameInterval");

    const TTList<TPropValue*>& rows = device.Device->DAQRows; // "Repeat Interval", "Frame Time"
    // Rows 1 and 2 are addressed by position, so a device whose units carry these attributes needs
    // at least three rows here. The lower limit of the interval comes from the row, the upper one
    // is the fixed IntervalMax.
    uint32_t intervalMs = DefaultInterval;
    if (interval)
        if (const auto value =
                ConfigRange.Number(label, rows[1]->Name, interval.value(), rows[1]->Min, IntervalMax))
            intervalMs = static_cast<uint32_t>(*value);
    auto unit = NewUnit(device, address, hw, sw, -1, modelName, nullptr);
    unit->Unit().FUseUnit = useUnit;
    unit->Unit().FInterval = intervalMs;
    unit->Unit().FUnitName = e.attribute("UnitName").value();
    // Unlike the interval, a missing or refused frame time leaves the value the new unit came
    // with.
    if (frame)
        if (const auto value = ConfigRange.Number(label, *rows[2], frame.value()))
            unit->Unit().FFrameTime = static_cast<uint32_t>(*value);
    THubUnit* u = unit.get();
    // The unit joins the device before its children are read; if the list refuses it, it is freed
    // and its I/O elements are skipped.
    if (device.Units.Add(u) < 0)
        return;
    unit.release();
    for (pugi::xml_node child : e.children()) {
        if (child.type() != pugi::node_element)
            continue;
        // Any element not named RUI is taken as an I/O, whatever its name, and so must have a
        // number as Source.
        if (std::string_view(child.name()) == "RUI")
            u->ReadPropUIConfig(child, type);
        else
            ReadIOElement(*u, child);
    }
    u->Unit().FIOListAnnounced = 1;
}

void ClsInterface::ReadIOElement(THubUnit& unit, pugi::xml_node e) {
    const int32_t source = RequiredInt(e.attribute("Source").value(), "Source");
    // A number outside the I/O list is skipped without a message: with ten I/Os, 0 to 9 are taken
    // and 10 is dropped. A Source that is no number has already ended the reading.
    if (source < 0 || source >= unit.Unit().FIOList.count)
        return;
    TIOList& io = *unit.Unit().FIOList[source];
    io.InUse = 1;
    io.TagName = e.child_value("TagName");
    const pugi::xml_node mapId = e.child("MapID");
    GUID guid;
    // A readable identifier from the project wins, then one the I/O already has, and only then is
    // a new one made. After this step an I/O in use has one in each case.
    if (mapId && GuidFromText(mapId.child_value(), guid)) {
        io.Guid = guid;
        io.HasGuid = true;
    } else if (!io.HasGuid) {
        io.Guid = NewGuid();
        io.HasGuid = true;
    }
    // An empty unit keeps the I/O's present one, whereas tag name, description and expressions are
    // overwritten even by empty text.
    if (const std::string unitText = e.child_value("Unit"); !unitText.empty())
        io.Unit = unitText;
    // Only the presence of the element counts: an empty ScriptVar clears the name, a missing one
    // keeps it.
    if (e.child("ScriptVar"))
        io.ScriptName = e.child_value("ScriptVar");
    io.Description = e.child_value("Description");
    io.DecimalPoint = RequiredInt(e.child_value("DecimalPoint"), "DecimalPoint");
    io.ReadExpression = e.child_value("CalcExpress");
    io.WriteExpression = e.child_value("CalcWExpress");
    io.ReadDecimals = TextToIntDef(e.child_value("RDecimal"), -1);
    io.WriteDecimals = TextToIntDef(e.child_value("WDecimal"), -1);
    QV_TRACE(2, "ClsInterface::ReadIOElement", "%d, %d, %s : IO Use", source, static_cast<int>(io.InUse),
             io.TagName.c_str());
}
