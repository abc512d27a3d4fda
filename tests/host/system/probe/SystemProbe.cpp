// Probe plug-ins of the device tree's tests, built on the generic shell: each records every command
// code it receives (and its configuration calls) for its test to read back. One source, four
// libraries: a link (PROBE_ROLE 1), a device plug-in with units (0), a self-registering plug-in
// that provides two models, and a virtual device that asks for its utility window.
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "../../../common/ProbeLog.h"
#include "ClsPinzInterface.h"
#include "PinzQV.h"
#include "QVDeviceTree.h"
#include "QVExport.h"
#include "QVUnitMenuInfo.h"

namespace {
// These three belong to the loaded library, not to an interface object, so a setting holds for all
// its instances until a test changes it.
int Refuse = 0;           // answer code 1 with 1 (the definition did not load)
int SelectAnswer = 0;     // the answer of code 5 (a selection)
bool MaskOffered = false; // code 48 hands out the mask record

// One unit as the probe keeps it. Node is the identity that later commands use to find it again;
// it is null for a unit read from a configuration.
struct TProbeUnit {
    std::string Name;
    void* Node = nullptr;
    std::string Address = "probe unit";
    int32_t State = 0;
    int32_t Errors = 0;
    int32_t* ErrorCell = &Errors;
    double Progress = 0;
    bool Use = true;
};

// One device with its units. After ReadConfig only File and the units are known; Node and Record
// follow with pcmDeviceList.
struct TProbeDevice {
    std::string File;
    void* Node = nullptr;
    TDeviceXMLData* Record = nullptr;
    std::vector<TProbeUnit> Units;
};

void Line(const std::string& text) {
    ProbeLines().push_back(text);
}

// The mask bar's record: each button's argument is recorded as "mask <argument>".
TUnitMenuInfo& MaskRecord() {
    // Static because Command hands out its address, which must stay valid after the call. The two
    // arguments are plain numbers carried in pointers, so the buttons record "mask 4" and "mask
    // 5".
    static TUnitMenuInfo record{
        [](void*, void* argument) { Line("mask " + std::to_string(intptr_t(argument))); }, nullptr, 1,
        reinterpret_cast<void*>(4), reinterpret_cast<void*>(5)};
    return record;
}

std::string FileName(const std::string& path) {
    // Accepts both kinds of slash; a path without any is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The probe's side of the plug-in interface. Each call is logged first and then carried out on
// Devices, a simple copy of what the tree has added, so that later questions about addresses,
// states and paths get consistent answers.
class ClsInterface : public TPinzInterface {
public:
    void BuildPropPage() override {
        AddProp(ptCategory, "General");
        AddProp(ptEdit, "Name", PROBE_NAME);
    }

    void ReadConfig(pugi::xml_node node, TPinReadType) override {
        Line("ReadConfig");
        // Reading replaces the earlier devices instead of adding to them, so loading twice leaves
        // no duplicates.
        Devices.clear();
        for (pugi::xml_node d : node.children("Device")) {
            TProbeDevice device;
            device.File = d.attribute("Path").value();
            for (pugi::xml_node u : d.children("Unit")) {
                TProbeUnit unit;
                unit.Name = u.attribute("Name").value();
                // A unit without the attribute counts as used, since 1 is the default.
                unit.Use = u.attribute("Use").as_int(1) != 0;
                device.Units.push_back(unit);
            }
            Devices.push_back(device);
        }
    }

    // Writes exactly what ReadConfig reads back: path, unit name and use flag. Nodes, states and
    // errors exist only at run time and are not stored.
    void WriteConfig(pugi::xml_node node) override {
        Line("WriteConfig");
        for (const TProbeDevice& d : Devices) {
            pugi::xml_node e = node.append_child("Device");
            e.append_attribute("Path").set_value(d.File.c_str());
            for (const TProbeUnit& u : d.Units) {
                pugi::xml_node ue = e.append_child("Unit");
                ue.append_attribute("Name").set_value(u.Name.c_str());
                ue.append_attribute("Use").set_value(u.Use ? 1 : 0);
            }
        }
    }

    int Connect(void* argument) override {
        if (PROBE_KIND == 913 && argument) {
            // For this kind the argument is read as two machine words: a number and a window
            // handle, of which only the presence is logged. The words 3 and 0 give "Connect 3
            // none".
            const auto* block = static_cast<const uintptr_t*>(argument);
            Line("Connect " + std::to_string(block[0]) + " " + (block[1] ? "window" : "none"));
        } else {
            Line("Connect");
        }
        // pcmStatus hands out the address of State, so whoever holds it sees the change without a
        // further command.
        for (TProbeDevice& d : Devices)
            for (TProbeUnit& u : d.Units)
                u.State = 1;
        return 1;
    }
    void Disconnect() override {
        Line("Disconnect");
        for (TProbeDevice& d : Devices)
            for (TProbeUnit& u : d.Units)
                u.State = 0;
    }
    bool DAQRun(TDaqRunType) override { return true; }

    void Command(TPinDevice& c) override {
        // Logged before the switch, so refused and unhandled codes appear too. The code comes
        // first on the line because the host's Codes reads the leading number; the text follows
        // only for the three commands listed.
        Line(std::to_string(c.Code) + (c.Code == pcmUsePin || c.Code == pcmAddUnit || c.Code == pcmRename
                                           ? " " + c.Text
                                           : std::string()));
        switch (c.Code) {
        case pcmSelectObject:
            c.Value = SelectAnswer;
            return;
        case pcmPropertyPage:
            if (MaskOffered)
                c.Param3 = &MaskRecord();
            return;
        case pcmAddDevice:
            // A refused device is not stored, so adding a unit to it later fails as well, unless
            // another device has the same file name.
            if (Refuse) {
                c.Value = 1;
                return;
            }
            if (auto* record = static_cast<TDeviceXMLData*>(c.Param2))
                Devices.push_back({record->File, c.Param1, record, {}});
            return;
        case pcmAddUnit:
            // The unit goes to the device with the record's file name; without such a device the
            // answer is 1.
            if (TProbeDevice* d = DeviceOfFile(static_cast<TDeviceXMLData*>(c.Param2))) {
                TProbeUnit unit;
                unit.Name = c.Text;
                unit.Node = c.Param1;
                d->Units.push_back(unit);
                return;
            }
            c.Value = 1;
            return;
        case pcmDeleteObject:
            Delete(c.Param1);
            return;
        case pcmDevicePaths:
            if (auto* list = static_cast<TTList<std::string>*>(c.Param3))
                for (const TProbeDevice& d : Devices)
                    list->Add(d.File);
            return;
        case pcmDeviceList:
            if (auto* pairs = static_cast<TTList<TDeviceRecordPair>*>(c.Param3))
                for (int i = 0; i < pairs->count && i < static_cast<int>(Devices.size()); ++i) {
                    Devices[size_t(i)].Record = (*pairs)[i].Record;
                    Devices[size_t(i)].Node = (*pairs)[i].Node;
                }
            return;
        case pcmUnitInfo:
            UnitInfo(c);
            return;
        case pcmAddress:
            // A link has one address for the whole line, so the node is ignored. For a device
            // plug-in an unknown node leaves Param3 as it was.
            if (PROBE_ROLE == 1)
                c.Param3 = &LinkAddress;
            else if (TProbeUnit* u = UnitOfNode(c.Param1))
                c.Param3 = &u->Address;
            return;
        case pcmStatus:
            if (PROBE_ROLE == 1)
                c.Param3 = &Owner->Connected;
            else if (TProbeUnit* u = UnitOfNode(c.Param1))
                c.Param3 = &u->State;
            return;
        case pcmErrorCount:
            if (TProbeUnit* u = UnitOfNode(c.Param1))
                c.Param3 = &u->Errors;
            return;
        case pcmProgress:
            if (TProbeUnit* u = UnitOfNode(c.Param1))
                c.Param3 = &u->Progress;
            return;
        case pcmUsePin:
            if (TProbeUnit* u = UnitOfNode(c.Param1))
                u->Use = c.Text != "0";
            return;
        case pcmUtilityWindow:
            if (PROBE_KIND == 913)
                c.Value = 6;
            return;
        case pcmDeviceLibraryClosure:
            if (PROBE_KIND == 912 && c.Param3)
                Register(*static_cast<const TAddDeviceNodeEvent*>(c.Param3));
            return;
        default:
            return;
        }
    }

private:
    TProbeDevice* DeviceOfFile(const TDeviceXMLData* record) {
        for (TProbeDevice& d : Devices)
            if (record && FileName(d.File) == FileName(record->File))
                return &d;
        return nullptr;
    }
    TProbeUnit* UnitOfNode(void* node) {
        for (TProbeDevice& d : Devices)
            for (TProbeUnit& u : d.Units)
                if (node && u.Node == node)
                    return &u;
        return nullptr;
    }
    void Delete(void* node) {
        for (auto d = Devices.begin(); d != Devices.end(); ++d) {
            if (d->Node == node) {
                Devices.erase(d);
                // Erasing invalidates the iterators, so the search ends at once. A device takes
                // its units with it.
                return;
            }
            for (auto u = d->Units.begin(); u != d->Units.end(); ++u)
                if (u->Node == node) {
                    d->Units.erase(u);
                    return;
                }
        }
    }
    void UnitInfo(TPinDevice& c) {
        auto* list = static_cast<TTList<TPinUnitInfo>*>(c.Param3);
        if (!list)
            return;
        for (TProbeDevice& d : Devices) {
            if (d.Node != c.Param1)
                continue;
            for (TProbeUnit& u : d.Units) {
                TPinUnitInfo info;
                info.Address = u.Name;
                info.Node = &u.Node;
                // The address is given, not the value, so that Connect and Disconnect show in the
                // tree without a new query.
                info.ConnectState = &u.State;
                info.UnitPinState = &u.ErrorCell;
                info.ModelName = &u.Address;
                info.Progress = &u.Progress;
                info.UseUnit = u.Use;
                list->Add(info);
            }
        }
    }
    void Register(const TAddDeviceNodeEvent& add) {
        for (const char* product : {"Probe Model A", "Probe Model B"}) {
            // The header lives for one turn of the loop, so the address passed to the callback is
            // good only during that call.
            TDeviceXMLData header;
            header.Vendor = "Probe Works";
            header.ProductName = product;
            header.File = std::string("registered/") + product;
            header.MaxAddress = 4;
            header.Supported.Add(911);
            // The -1 closes the run, which makes 911 the one path of this model.
            header.Supported.Add(-1);
            add(&header, true, false);
        }
    }

    std::vector<TProbeDevice> Devices;
    std::string LinkAddress = "probe line";
};

std::unique_ptr<TPinzInterface> MakeInterface() {
    return std::make_unique<ClsInterface>();
}
} // namespace

// The host finds this function by name with dlsym and casts it to int (*)(char*, int), so the
// unmangled name and the signature must stay in step with TSystemHost::ProbeLines.
QV_EXTERN_C int SystemProbeLog(char* out, int size) {
    return TakeProbeLines(out, size);
}

QV_EXTERN_C void SystemProbeRefuse(int refuse) {
    Refuse = refuse;
}

QV_EXTERN_C void SystemProbeSelection(int answer, int mask) {
    SelectAnswer = answer;
    MaskOffered = mask != 0;
}

const TPinzLibrary& PinzLibrary() {
    // Static, since a reference to it is returned. Kind, name and role come from the build's
    // macros, which is how one source yields different plug-ins.
    static const TPinzLibrary library{
        .KindID = PROBE_KIND,
        .Name = PROBE_NAME,
        .Description = "Device tree probe",
        .TypeText = "Device tree probe",
        .Date = "2024.01.01",
        .Category = 0,
        .TreeRole = PROBE_ROLE,
        .Placement = PinzEveryPlacement,
        .CreateInterface = MakeInterface,
    };
    return library;
}
