// Reading of parameter definitions and of their rules.
#include <pugixml.hpp>
#include <sstream>

#include "ClsDeviceBase.h"
#include "ClsTrace.h"

using DF = TDeviceFile;

namespace {

// A value-list Data must be an integer.
int32_t StrictChildInt(const pugi::xml_node& node, const char* name) {
    const std::string text = DF::ChildText(node, name);
    int32_t v = 0;
    // Text that is no integer is refused here with the text and the element name in the message,
    // where DF::ChildInt would be handed a default to use instead.
    if (!DF::TryInt(text, v))
        DF::Fail(node, std::string("\"") + text + "\" of " + name + " is not a valid integer");
    return v;
}

// Optional attribute that must be an integer when present.
int32_t OptStrictInt(const pugi::xml_node& node, const char* name, int32_t def) {
    return DF::HasAttr(node, name) ? DF::AttrInt(node, name) : def;
}

// The default stands in for a missing attribute only; an attribute that is present but empty gives
// an empty string.
std::string OptText(const pugi::xml_node& node, const char* name, const char* def) {
    const pugi::xml_attribute a = node.attribute(name);
    return a ? std::string(a.value()) : std::string(def);
}

bool IsIntegerType(int32_t t) {
    return (t >= dtInt8 && t <= dtUInt32) || (t >= dtInt24 && t <= dtUInt64);
}

// Splits the text at white space and reads each piece as hexadecimal, adding the "0x" itself, so
// "01 0A ff" gives the bytes 1, 10 and 255. Earlier content of data is dropped first, so an empty
// text leaves an empty list.
void ReadWData(const std::string& text, TTList<unsigned char>& data) {
    data.Clear();
    size_t i = 0;
    while (i < text.size()) {
        const size_t b = text.find_first_not_of(" \t\r\n", i);
        if (b == std::string::npos)
            break;
        const size_t e = text.find_first_of(" \t\r\n", b);
        const std::string piece = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        // Only the low eight bits are kept: a piece "1FF" is 511 and is stored as 255. The
        // fallback 0 still adds a byte, so the pieces behind an unreadable one keep their
        // positions.
        data.Add(static_cast<unsigned char>(DF::IntDef("0x" + piece, 0) & 0xFF));
        i = e == std::string::npos ? text.size() : e;
    }
}

// Stop: 1 (every write goes ahead), or the values that do under a mask:
// <Stop Mask="0xFF00">0x0500 0x0700</Stop>.
void ReadStop(const pugi::xml_node& stop, TMBParamList& p) {
    // Both mask fields are emptied before the form is known, so the plain form without a Mask
    // attribute cannot leave an earlier mask or value list in the parameter.
    p.StopMask = 0;
    p.StopValues.clear();
    if (!DF::HasAttr(stop, "Mask")) {
        // A parameter without a Stop element also ends up here: pugixml gives an empty text for a
        // null node, and the fallback 0 leaves StopItem at 0.
        p.StopItem = DF::IntDef(stop.child_value(), 0) != 0 ? 1 : 0;
        return;
    }
    const int32_t mask = DF::AttrInt(stop, "Mask");
    // The mask has to fit one 16-bit register and must have at least one bit set; the later cast
    // to uint16_t depends on this range.
    if (mask <= 0 || mask > 0xFFFF)
        DF::Fail(stop, "the stop mask " + std::to_string(mask) + " is no mask of a register");
    std::istringstream words(stop.child_value());
    std::string word;
    while (words >> word) {
        int32_t v = 0;
        // A value with a bit outside the mask could never equal a masked register value. Under
        // 0xFF00, 0x0500 passes, while 0x0501 leaves 0x0001 after the test and is refused. As the
        // mask is at most 0xFFFF, each value that passes also fits uint16_t.
        if (!DF::TryInt(word, v) || v < 0 || (v & ~mask) != 0)
            DF::Fail(stop, "the stop value \"" + word + "\" is no value under the mask");
        p.StopValues.push_back(static_cast<uint16_t>(v));
    }
    if (p.StopValues.empty())
        DF::Fail(stop, "a stop mask without values");
    // Mask and flag are set last, once there is at least one accepted value, so a StopMask other
    // than 0 goes with a filled StopValues.
    p.StopMask = static_cast<uint16_t>(mask);
    p.StopItem = 1;
}

} // namespace

// PropType decides what is read and whether the list group stays open. A list owner opens one,
// execute and register parameters hand the state on unchanged, and any other kind closes it. The
// caller therefore has to pass each result to the next parameter in document order: owner,
// register, register, category returns true, true, true, false. Entries are appended to p, so it
// should be a fresh parameter.
bool TDeviceBase::ReadParam(const pugi::xml_node& node, TMBParamList& p, bool groupOpen) {
    p.PropType = DF::ChildInt(node, "PropType", 0);
    p.Name = DF::ChildText(node, "Name");
    p.Visible = DF::ChildInt(node, "Visible", 1) != 0 ? 1 : 0;
    switch (p.PropType) {
    case pkListOwner:
        p.ParamType = DF::ChildInt(node, "ParamType", 0);
        // The values of a list owner are addresses and are stored relative to the start address:
        // Data 1100 with a start address of 1000 becomes 100. DevInfo must already be filled with
        // the header when parameters are read.
        for (const pugi::xml_node& e : DF::Elements(node.child("List")))
            p.AddListValue(DF::ChildText(e, "Name"), StrictChildInt(e, "Data") - DevInfo->StartAddress);
        p.DefaultNo = DF::ChildInt(node, "Default", 0);
        return true;
    case pkExecute:
        p.ExecutePath = DF::ChildText(node, "ExecutePath");
        // An empty path is accepted; one that is given must pass as a bare file name, so a device
        // file cannot name a program in another folder.
        if (!p.ExecutePath.empty() && !DF::IsPlainFileName(p.ExecutePath))
            DF::Fail(node, "ExecutePath \"" + p.ExecutePath + "\" is not a plain file name");
        p.Description = DF::ChildText(node, "Description");
        p.FormMode = DF::ChildInt(node, "FormMode", 0);
        return groupOpen;
    case pkRegister:
    case pkRegisterNoIO:
        ReadRegisterSet(node, p, groupOpen);
        return groupOpen;
    default:
        return false;
    }
}

void TDeviceBase::ReadRegisterSet(const pugi::xml_node& node, TMBParamList& p, bool groupOpen) {
    const int32_t address = DF::ChildInt(node, "Address", 0);
    // Inside a list group the address is kept as written, since the owner's list values have
    // already had the start address taken off. With a start address of 1000, Address 1010 outside
    // a group is stored as 10, and Address 10 inside a group stays 10.
    p.Address = groupOpen ? address : address - DevInfo->StartAddress;
    p.R = DF::ChildInt(node, "R", 0);
    p.W = DF::ChildInt(node, "W", 0);
    p.Size = DF::ChildInt(node, "Size", 0);
    ReadWData(DF::ChildText(node, "WData"), p.WData);
    p.AddrUpDown = DF::ChildInt(node, "AddrUpDown", 0);
    p.ParamType = DF::ChildInt(node, "ParamType", 0);
    p.SigType = TMBParamList::NormaliseSigType(DF::ChildInt(node, "SigType", 0));
    p.UserGroup = DF::ChildInt(node, "UserGroup", 0);
    // This has to come before ReadTypeValues, which looks at ValueActions and ActionKind to decide
    // whether and how the Action element is read.
    p.SetValueAct(static_cast<uint32_t>(DF::ChildInt(node, "ValueAct", 0)));
    p.CheckRange = DF::ChildInt(node, "CheckRange", 1) != 0 ? 1 : 0;
    p.DAQRunReading = DF::ChildInt(node, "DAQRunReading", 0);
    ReadStop(node.child("Stop"), p);
    p.SetModbusNo();
    // GetOwnerListIndex relies on this mark: it searches for an owner only for parameters that
    // carry it.
    p.ListGroup = groupOpen ? 1 : 0;
    ReadTypeValues(node, p);
    p.Description = DF::ChildText(node, "Description");
}

// ParamType selects the branch, and each branch reads only the elements its type has; fields of
// other types keep the values p came with. A type that fits no branch reads nothing and raises no
// error.
void TDeviceBase::ReadTypeValues(const pugi::xml_node& node, TMBParamList& p) {
    const int32_t t = p.ParamType;
    // These are the rules that belong to the parameter as a whole, read from its own Action child.
    // List and bool types do not use this; there each list entry carries its own rules.
    const auto readOwnActions = [&] {
        if (p.ValueActions && p.ActionKind != 0)
            ReadAction(node.child("Action"), *p.ValueActions, p);
    };
    if (IsIntegerType(t)) {
        // Types below dtInt16 keep the ValueInv the parameter came with; from dtInt16 on a missing
        // element means 1.
        if (t >= dtInt16)
            p.ValueInv = DF::ChildInt(node, "ValueInv", 1);
        p.Min.Display = DF::ChildText(node, "Min");
        p.Max.Display = DF::ChildText(node, "Max");
        // For integers an empty limit becomes "0", while an empty Default or Data stays empty. The
        // float branch below leaves its limits empty as well.
        if (p.Min.Display.empty())
            p.Min.Display = "0";
        if (p.Max.Display.empty())
            p.Max.Display = "0";
        p.Default.Display = DF::ChildText(node, "Default");
        p.Unit = DF::ChildText(node, "Unit");
        p.Data = DF::ChildText(node, "Data");
        p.AutoDecimal = DF::ChildInt(node, "AutoDecimal", 0) != 0 ? 1 : 0;
        readOwnActions();
    } else if (t == dtFloat || t >= 20) {
        p.Min.Display = DF::ChildText(node, "Min");
        p.Max.Display = DF::ChildText(node, "Max");
        p.Default.Display = DF::ChildText(node, "Default");
        p.Decimal = BoundDecimals(node.child("Decimal"), p.Name, DF::ChildInt(node, "Decimal", 0));
        p.AutoDecimal = DF::ChildInt(node, "AutoDecimal", 0) != 0 ? 1 : 0;
        p.Unit = DF::ChildText(node, "Unit");
        p.Data = DF::ChildText(node, "Data");
    } else if (t == dtBitGroup) {
        p.Min.Display = DF::ChildText(node, "Min");
        p.Max.Display = DF::ChildText(node, "Max");
        if (node.child("ValueAct")) {
            p.SetValueAct(static_cast<uint32_t>(DF::ChildInt(node, "ValueAct", 0)));
            if (node.child("Action"))
                readOwnActions();
        }
        ReadBits(node, p);
    } else if (t == dtString) {
        p.Default.Display = DF::ChildText(node, "Default");
        readOwnActions();
    } else if (t == dtList || t == dtBool) {
        for (const pugi::xml_node& e : DF::Elements(node.child("List"))) {
            p.AddListValue(DF::ChildText(e, "Name"), StrictChildInt(e, "Data"));
            // AddListValue appends, so the last entry is the one just made, and the Action child
            // of this list element goes into that entry's own rules.
            ReadAction(e.child("Action"), *p.ValueList[p.ValueList.count - 1].Actions, p);
        }
        p.DefaultNo = DF::ChildInt(node, "Default", 0);
        p.Data = DF::ChildText(node, "Data");
    }
}

void TDeviceBase::ReadBits(const pugi::xml_node& node, TMBParamList& p) {
    int i = 0;
    for (const pugi::xml_node& b : DF::Elements(node.child("Bits"))) {
        // The test stands before the access to Bits[i], so surplus elements end the loop with a
        // trace message instead of running past the array. The bits read so far are kept.
        if (i == TMBParamList::BitCount) {
            QV_TRACE(3, "TDeviceBase::ReadParam", "bit group %s has more than %d bits; the rest is not read",
                     p.Name.c_str(), TMBParamList::BitCount);
            break;
        }
        TMBBitItem& bit = p.Bits[i];
        bit.Name = DF::ChildText(b, "Name");
        // Bits are numbered from 0 in document order, used or not: a third element without a name
        // becomes "Bit 2".
        if (bit.Name.empty())
            bit.Name = "Bit " + std::to_string(i);
        bit.Use = DF::ChildInt(b, "Use", 0) != 0 ? 1 : 0;
        bit.Off = DF::ChildText(b, "Off");
        bit.On = DF::ChildText(b, "On");
        bit.Default = DF::ChildInt(b, "Default", 0) != 0 ? 1 : 0;
        bit.Description = DF::ChildText(b, "Description");
        ++i;
    }
}

// Each child is read by the action kind of the parameter, not by its own element name, so all
// children of one Action have the same form. Rules are appended to what is already there. A null
// action node has no children and adds nothing.
void TDeviceBase::ReadAction(const pugi::xml_node& action, TValueActions& rules, const TMBParamList& p) {
    if (DF::HasAttr(action, "Mode")) {
        rules.Mode = DF::IntDef(action.attribute("Mode").value(), 0);
        // GroupMode counts only together with Mode 1; with another mode the attribute is passed
        // over and the field keeps its value.
        if (rules.Mode == 1 && DF::HasAttr(action, "GroupMode"))
            rules.GroupMode = DF::IntDef(action.attribute("GroupMode").value(), 0);
    }
    for (const pugi::xml_node& c : DF::Elements(action)) {
        switch (p.ActionKind) {
        case 3:
        case 15:
            rules.AddEnDi(DF::AttrInt(c, "Prop"), DF::AttrInt(c, "Enable") != 0);
            break;
        case 4:
            rules.AddListChange(DF::AttrInt(c, "Prop"));
            // The list entries belong to the change just added, which is the last one. The test
            // covers the case that no list change exists after the call.
            if (rules.ListChange && rules.ListChange->count > 0)
                for (const pugi::xml_node& e : DF::Elements(c.child("List")))
                    (*rules.ListChange)[rules.ListChange->count - 1].List.push_back(
                        {DF::AttrText(e, "name"), DF::OptInt(e, "value", 0)});
            break;
        case 5:
            rules.AddUnitChange(DF::AttrInt(c, "Prop"), DF::AttrText(c, "Unit"));
            break;
        case 6: {
            // Prop is read in a statement of its own because C++ leaves the order of arguments in
            // a call open; this way a bad Prop is met before a bad Decimal.
            const int32_t target = DF::AttrInt(c, "Prop");
            const int32_t decimal = BoundDecimals(c, p.Name, DF::AttrInt(c, "Decimal"));
            rules.AddDecimalChange(target, OptStrictInt(c, "Simple", 0), decimal);
            break;
        }
        case 7:
            rules.AddFormatChange(DF::AttrInt(c, "Prop"), DF::AttrText(c, "Format1"),
                                  DF::AttrText(c, "Format2"));
            break;
        case 11: {
            const int32_t target = DF::AttrInt(c, "Prop");
            // The Mode attribute decides which record the multi-action holds. Without a returned
            // record the child is skipped and the loop goes on with the next one.
            if (TValueActions::TActionMulti* m = rules.AddMulti(target, DF::AttrInt(c, "Mode")))
                ReadMultiAction(c, p, *m);
            break;
        }
        case 12:
            rules.AddIndexChange(DF::AttrInt(c, "Prop"), 0);
            break;
        case 13: {
            const int32_t target = DF::AttrInt(c, "Prop");
            const int32_t mode = DF::AttrInt(c, "RWMode");
            rules.AddRWMode(target, mode, OptStrictInt(c, "Priority", 0));
            break;
        }
        case 14: {
            const int32_t target = DF::AttrInt(c, "Prop");
            const int32_t value = DF::AttrInt(c, "Value");
            rules.AddValueMsg(target, DF::AttrText(c, "Msg"), value);
            break;
        }
        default:
            // The kind is the same for all children, so the first one is enough to leave the whole
            // function when the kind has no rules to read.
            return;
        }
    }
}

// The first record present in m decides which attributes are read, so the caller must have created
// it through AddMulti beforehand. A multi-action with none of these records is left as it is.
void TDeviceBase::ReadMultiAction(const pugi::xml_node& c, const TMBParamList& p,
                                  TValueActions::TActionMulti& m) {
    if (m.EnDi) {
        m.EnDi->Enable = DF::AttrIntOr(c, "Enable", 0) != 0 ? 1 : 0;
    } else if (m.ListChange) {
        m.ListChange->ListType = DF::OptInt(c, "ListType", 0);
        // Here the entries are direct children of the action element, whereas action kind 4 keeps
        // them one level deeper in a List element.
        for (const pugi::xml_node& e : DF::Elements(c))
            m.ListChange->List.push_back({DF::AttrText(e, "name"), DF::AttrIntOr(e, "value", 0)});
    } else if (m.UnitChange) {
        m.UnitChange->Offset = DF::OptInt(c, "Offset", 0);
        m.UnitChange->AddrOffset = DF::OptInt(c, "AddrOffset", 0);
        m.UnitChange->Unit = OptText(c, "Unit", "0");
    } else if (m.DecimalChange) {
        m.DecimalChange->Simple = DF::OptInt(c, "Simple", 0);
        m.DecimalChange->Decimal = BoundDecimals(c, p.Name, DF::AttrIntOr(c, "Decimal", 0));
        m.DecimalChange->Offset = DF::OptInt(c, "Offset", 0);
        m.DecimalChange->AddrOffset = DF::OptInt(c, "AddrOffset", 0);
    } else if (m.IndexChange) {
        // Offset is read only along with Index; an Offset standing alone is ignored.
        if (DF::HasAttr(c, "Index")) {
            m.IndexChange->Index = DF::AttrIntOr(c, "Index", 0);
            m.IndexChange->Offset = DF::OptInt(c, "Offset", 0);
        }
    } else if (m.Condition) {
        TValueActions::TActionConditionEnDi& r = *m.Condition;
        r.pIndex = DF::AttrIntOr(c, "pIndex", 0);
        r.sIndex = OptText(c, "sIndex", "");
        // Without a usable sIndex the text is built from the single index, so pIndex 12 gives
        // "12/".
        if (r.sIndex.empty())
            r.sIndex = std::to_string(r.pIndex) + "/";
        r.Enable = DF::AttrIntOr(c, "Enable", 0) != 0 ? 1 : 0;
        r.Condition = DF::AttrText(c, "Condition");
        r.Group = OptText(c, "Group", "");
    } else if (m.TextCheck) {
        m.TextCheck->Text = DF::AttrText(c, "Text");
    } else if (m.ValueMsg) {
        m.ValueMsg->Value = DF::AttrIntOr(c, "Value", 0);
        m.ValueMsg->Msg = DF::AttrText(c, "Msg");
        m.ValueMsg->Priority = DF::OptInt(c, "Priority", 0);
    } else if (m.Range && std::distance(c.attributes_begin(), c.attributes_end()) >= 3) {
        // An error in a range is traced and goes no further, so the rest of the parameter is still
        // read. Fields assigned before the error keep their new values.
        try {
            ReadRange(c, *m.Range);
        } catch (const std::exception& e) {
            QV_TRACE(2, "TDeviceBase::ReadMultiAction", "Device Read Parameter Error 2 : %s, %s",
                     p.Name.c_str(), e.what());
        }
    }
}

void TDeviceBase::ReadRange(const pugi::xml_node& c, TValueActions::TActionMinMaxRange& r) {
    // A missing attribute always gives "0". An attribute that is present but empty stays empty for
    // the first range and becomes "0" for the second and third, as the flag in the calls below
    // says.
    const auto text = [&](const char* name, bool emptyIsZero) {
        const pugi::xml_attribute a = c.attribute(name);
        const std::string v = a ? a.value() : "0";
        return emptyIsZero && v.empty() ? std::string("0") : v;
    };
    r.pIndex = DF::OptInt(c, "pIndex", -1);
    r.sIndex = OptText(c, "sIndex", "");
    r.PropMode = DF::OptInt(c, "PropMode", 0);
    r.UnitIndex = OptText(c, "UnitIndex", "0");
    r.Simple = DF::OptInt(c, "Simple", 0);
    r.Simple2 = DF::OptInt(c, "Simple2", 0);
    r.Simple3 = DF::OptInt(c, "Simple3", 0);
    r.Decimal = DF::OptInt(c, "Decimal", 0);
    r.Decimal2 = DF::OptInt(c, "Decimal2", 0);
    r.Decimal3 = DF::OptInt(c, "Decimal3", 0);
    r.Min1 = text("Min1", false);
    r.Max1 = text("Max1", false);
    r.Use1 = DF::OptInt(c, "Use1", 0);
    r.Min2 = text("Min2", true);
    r.Max2 = text("Max2", true);
    r.Use2 = DF::OptInt(c, "Use2", 0);
    r.Min3 = text("Min3", true);
    r.Max3 = text("Max3", true);
    // Without the attribute Use3 keeps the value the record was made with, unlike Use1 and Use2,
    // which fall back to 0.
    if (DF::HasAttr(c, "Use3"))
        r.Use3 = DF::OptInt(c, "Use3", 0);
    int32_t* bounds[] = {&r.Min_1, &r.Max_1, &r.Min_2, &r.Max_2, &r.Min_3, &r.Max_3};
    const char* names[] = {"Min_1", "Max_1", "Min_2", "Max_2", "Min_3", "Max_3"};
    // Reading stops at the first missing name, so the bounds must be given without gaps: with
    // Min_1, Max_1 and Max_2 but no Min_2, Max_2 is not read.
    for (int i = 0; i < 6 && DF::HasAttr(c, names[i]); ++i)
        *bounds[i] = DF::OptInt(c, names[i], 0);
}
