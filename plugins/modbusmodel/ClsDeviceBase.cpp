/*
 * Reads the XML description of a Modbus device into a TDeviceBase and builds the lists through
 * which its parameters are shown, identified and read at connect. Load fills a fresh object
 * through ReadModel, settles which script text counts, and only then swaps the content in, so a
 * failed load leaves the present model in place. The reading order matters: the header gives the
 * start address that later addresses are reduced by, and the I/O list and the pairs refer to
 * parameters already read. Params owns its entries, while the I/O, shown, identification and
 * connect lists only point at them.
 */
#include "ClsDeviceBase.h"

#include <utility>
#include <vector>

#include <pugixml.hpp>

#include "ClsPropValue.h"
#include "ClsQzTrace.h"
#include "ClsTrace.h"
#include "QVPaths.h"

using DF = TDeviceFile;

namespace {

// Only the count, capacity and item pointer change hands, so no element is copied and owned
// pointers keep exactly one owner.
template <typename T> void SwapList(TTList<T>& a, TTList<T>& b) {
    std::swap(a.count, b.count);
    std::swap(a.capacity, b.capacity);
    std::swap(a.items, b.items);
}

// Entry i of UI describes entry i of Params, so both halves have to move together.
void SwapPair(TParamUIList& a, TParamUIList& b) {
    SwapList(a.Params, b.Params);
    SwapList(a.UI, b.UI);
}

// Going from the back keeps the remaining indexes valid, and each Delete removes the last entry
// without shifting others.
template <typename T> void DeleteAll(TTList<T*>& list) {
    for (int i = list.count - 1; i >= 0; --i) {
        delete list[i];
        list.Delete(i);
    }
}

// A library or script a device file names may only be a plain name inside the program's folders.
std::string PlainName(const pugi::xml_node& at, const char* what, const std::string& name) {
    // An empty name passes, as it stands for no file at all; any other name that is not plain
    // makes the load fail.
    if (!name.empty() && !DF::IsPlainFileName(name))
        DF::Fail(at, std::string(what) + " \"" + name + "\" is not a plain file name");
    return name;
}

} // namespace

// Lives only during one Load and owns nothing. BuildPairs turns the two lists into IdentList and
// ConnectList.
struct TDeviceBase::TLoadWork {
    TTList<TMBParamList*> W1; // parameters of action kind 1 (identification)
    TTList<TMBParamList*> W2; // parameters of action kind 2 (read at connect)
};

// DevInfo and both ParamChk entries exist from the start, so the readers can write through them
// without a null check.
TDeviceBase::TDeviceBase(void* owner)
    : DevInfo(std::make_unique<TDevInfo>()), FOwner(owner) {
    ParamChk[0] = std::make_unique<TMBParamList>();
    ParamChk[1] = std::make_unique<TMBParamList>();
}

TDeviceBase::~TDeviceBase() {
    Clear();
    ReleaseLuaDll();
}

int TDeviceBase::Load(const std::string& path, const pugi::xml_node& model) {
    if (!DF::FileExists(path))
        return 0;
    QV_TRACE(0, "TDeviceBase::Load", "MbDevice : Load 1");
    // The model is read into a fresh one and taken over only when it was read whole.
    TDeviceBase fresh(FOwner);
    // The fresh object does the reading, so it needs the log for messages sent on the way, such as
    // those of BoundDecimals.
    fresh.MsgLog = MsgLog;
    TLoadWork work;
    try {
        fresh.ReadModel(path, model, work);
        fresh.SettleScript();
    } catch (const std::exception& e) {
        // The error text goes to this object, not the fresh one, which is destroyed on return
        // together with everything read so far.
        FLoadError = e.what();
        QV_TRACE(2, "TDeviceBase::Load", "XML Load Error 1, %s", e.what());
        if (MsgLog)
            MsgLog->Send(2, "MBM Device XML", "XML Load Error 1, " + FLoadError);
        return 0;
    } catch (...) {
        FLoadError = "XML Load Error 2";
        QV_TRACE(2, "TDeviceBase::Load", "XML Load Error 2");
        return 0;
    }
    // From here fresh holds the former model and frees it on return, so pointers to former
    // parameters or rows must not be used after a successful Load.
    SwapContent(fresh);
    FLoadError.clear();
    // The new content carries the texts of its own file, so the local language has to be applied
    // again after the swap.
    if (LocalTexts)
        SetLocalLanguage(LocalTexts);
    // Without a LUA_SUPPORT element the file has not said what the script supports, so the script
    // itself is probed, after the swap has put it in place.
    if (!HasLuaSupport)
        ProbeScript();
    return 1;
}

// ReadHeader must precede ReadDeviceLists, which subtracts StartAddress. ReadParams must precede
// ReadIOList, which checks its indexes against Params, and BuildPairs comes last because it sorts
// by the marks ReadIOList sets.
void TDeviceBase::ReadModel(const std::string& path, const pugi::xml_node& model, TLoadWork& work) {
    ReadIdentification(model);
    ReadHeader(path, model);
    const pugi::xml_node icon = model.child("ICON");
    if (icon.first_child())
        Icon = DF::NodeText(icon.first_child());
    ReadScript(model);
    ReadDeviceLists(model.child("Device"));
    const std::vector<pugi::xml_node> checks = DF::Elements(model.child("ParamChk"));
    // Any number of elements other than two is ignored as a whole.
    if (checks.size() == 2) {
        ReadParam(checks[0], *ParamChk[0], false);
        ReadParam(checks[1], *ParamChk[1], false);
        // ParamChk[1] is not part of Params and so never appears in ShownList; BuildPairs can take
        // it only through its rule for a single unlisted parameter.
        if (ParamChk[1]->ActionKind == 1)
            work.W1.Add(ParamChk[1].get());
        else if (ParamChk[1]->ActionKind == 2)
            work.W2.Add(ParamChk[1].get());
    }
    ReadParams(model, work);
    ReadIOList(model.child("IOList"));
    BuildParamRows();
    BuildPairs(work);
}

void TDeviceBase::ReadIdentification(const pugi::xml_node& model) {
    if (DF::HasAttr(model, "HWVer"))
        HWVer = DF::IntDef(model.attribute("HWVer").value(), 0);
    if (DF::HasAttr(model, "SWVer"))
        SWVer = DF::IntDef(model.attribute("SWVer").value(), 0);
    if (DF::HasAttr(model, "Check"))
        Check = model.attribute("Check").value();
    // Without Num the Versions list stays empty and only the single SWVer and HWVer fields count.
    if (!DF::HasAttr(model, "Num"))
        return;
    const int n = DF::IntDef(model.attribute("Num").value(), 1);
    // The attributes without a number form the first pair. Num = 3 then adds SWVer2 with HWVer2
    // and SWVer3 with HWVer3, three entries in all.
    Versions.Add({SWVer, HWVer});
    for (int i = 2; i <= n; ++i) {
        const std::string k = std::to_string(i);
        const int32_t sw = DF::AttrIntOr(model, ("SWVer" + k).c_str(), 0);
        const int32_t hw = DF::AttrIntOr(model, ("HWVer" + k).c_str(), 0);
        Versions.Add({sw, hw});
    }
}

void TDeviceBase::ReadHeader(const std::string& path, const pugi::xml_node& model) {
    TDevInfo& h = *DevInfo;
    const pugi::xml_node file = model.child("File");
    h.FilePath = path;
    h.Descript = DF::ChildText(file, "Descript");
    h.CreateDate = DF::ChildText(file, "CreateDate");
    h.FileCreation = DF::ChildText(file, "FileCreation");
    h.ModifyDate = DF::ChildText(file, "ModifyDate");
    h.Modify = DF::ChildText(file, "Modify");
    h.Revision = DF::ChildText(file, "Revision");
    const pugi::xml_node dev = model.child("Device");
    h.Vendor = DF::ChildText(dev, "Vendor");
    h.ProductName = DF::ChildText(dev, "ProductName");
    h.MajorRev = DF::ChildText(dev, "MajorRev");
    h.MinorRev = DF::ChildText(dev, "MinorRev");
    h.MaxAddress = DF::ChildInt(dev, "MaxAddress", 1);
    PreDef = DF::ChildText(dev, "PreDef");
    h.ManualModelCheck = DF::ChildInt(dev, "ManualModelCheck", 0);
    h.ParameterCopy = DF::ChildInt(dev, "ParameterCopy", 0);
    h.ParameterMask = DF::ChildInt(dev, "ParameterMask", 0);
    // Masks, user groups and write ranges subtract this value from their addresses, so it has to
    // be known before they are read.
    h.StartAddress = DF::ChildInt(dev, "StartAddress", 0);
    h.ReadAllIO = DF::ChildInt(dev, "ReadAllIO", 0);
    h.FrameInterval = DF::ChildInt(dev, "FrameInterval", 30);
    h.DefaultPrx = DF::ChildText(dev, "DefaultPrx");
    h.AutoUnit = DF::ChildInt(dev, "AutoUnit", 0);
    h.AutoLoading = DF::ChildInt(dev, "AutoLoading", 0);
    h.DLLUnit = DF::ChildInt(dev, "DLLUnit", 0);
    // The name is checked while loading, so a path in this element rejects the device file.
    h.DLLUnitFile = PlainName(dev.child("DLLUnitFile"), "DLLUnitFile", DF::ChildText(dev, "DLLUnitFile"));
}

// Collects both script sources, the linked file name and the embedded text, without choosing
// between them; SettleScript does that later.
void TDeviceBase::ReadScript(const pugi::xml_node& model) {
    const pugi::xml_node lua = model.child("LUA");
    LuaFile.clear();
    if (const pugi::xml_attribute link = lua.attribute("FileLink")) {
        const std::string name = PlainName(lua, "LUA FileLink", link.value());
        if (!name.empty()) {
            LuaFile = ProgramFile("Device/" + name);
        }
    }
    if (lua.first_child()) {
        std::string text = DF::NodeText(lua.first_child());
        const size_t b = text.find_first_not_of(" \t\r\n");
        text =
            b == std::string::npos ? std::string() : text.substr(b, text.find_last_not_of(" \t\r\n") - b + 1);
        // Undecodable text is only traced and counts as no embedded script. The load fails over it
        // only if a linked file is also named and cannot be read.
        if (!DF::DecodeBase64(text, LuaText)) {
            LuaText.clear();
            QV_TRACE(3, "TDeviceBase::ReadScript", "embedded script is no Base64 text (%zu characters)",
                     text.size());
        }
    }
    const pugi::xml_node support = model.child("LUA_SUPPORT");
    // The presence of the element counts, not its flags: an element with every flag off still
    // keeps Load from probing the script.
    HasLuaSupport = support ? 1 : 0;
    if (support) {
        Support_ReadItems = DF::AttrBool(support, "Support_ReadItems");
        Support_IOsAll = DF::AttrBool(support, "Support_IOsAll");
        Support_IORead = DF::AttrBool(support, "Support_IORead");
        Support_RxBuff = DF::AttrBool(support, "Support_RxBuff");
        Support_WriteItems = DF::AttrBool(support, "Support_WriteItems");
    }
}

void TDeviceBase::ReadDeviceLists(const pugi::xml_node& dev) {
    DF::ReadSupported(dev.child("Supported"), Supported);
    ModbusTCPPriority = DF::IntDef(dev.child("ModbusTCP").attribute("PRIORITY").value(), 0);
    SyncProp.Clear();
    // An entry that gives no number is kept as -1, so the following entries keep their positions.
    for (const pugi::xml_node& c : DF::Elements(dev.child("SyncProp")))
        SyncProp.Add(DF::IntDef(DF::NodeText(c), -1));
    ActProp.Clear();
    for (const pugi::xml_node& c : DF::Elements(dev.child("ActProp")))
        ActProp.Add(DF::IntDef(DF::NodeText(c), -1));
    Masks.Clear();
    if (const pugi::xml_node mask = dev.child("Mask"))
        ReadMask(mask);
    if (const pugi::xml_node group = dev.child("UserGroup"))
        ReadUserGroup(group);
    ModelNames.Clear();
    const pugi::xml_node names = dev.child("ModelList");
    ModelAdapt = DF::OptInt(names, "Adapt", 0) != 0 ? 1 : 0;
    for (const pugi::xml_node& c : DF::Elements(names))
        ModelNames.Add(DF::NodeText(c));
    for (const pugi::xml_node& c : DF::Elements(dev.child("Model"))) {
        auto info = std::make_unique<TMBModelInfo>();
        ReadModelInfo(c, *info);
        // Ownership passes to the list only once Add has accepted the pointer; otherwise the
        // unique_ptr still frees it.
        if (ModelInfos.Add(info.get()) >= 0)
            info.release();
    }
    // All elements are read into the same object and each replaces the Details of the one before,
    // so the last one stands.
    for (const pugi::xml_node& c : DF::Elements(dev.child("ModelAll")))
        ReadModelInfo(c, ModelAll);
    ReadWriteRanges(dev.child("DirectWrite"), 2, DirectWrites);
    const pugi::xml_node broadcast = dev.child("Broadcast");
    // -1 stands for no broadcast address and is set first, so it remains when the element is
    // absent.
    BroadcastAddress = -1;
    if (broadcast) {
        BroadcastAddress = DF::AttrInt(broadcast, "Address");
        if (BroadcastAddress < 0 || BroadcastAddress > 255)
            DF::Fail(broadcast,
                     "the broadcast address " + std::to_string(BroadcastAddress) + " is no slave address");
    }
    ReadWriteRanges(broadcast, 3, BroadcastWrites);
}

// The kind passed in is the default for entries without a Kind and also selects the family: below
// 3 only kinds 1 and 2 are accepted, otherwise only 3 and 4. With StartAddress 1, a range from 100
// to 110 is stored as 99 to 109.
void TDeviceBase::ReadWriteRanges(const pugi::xml_node& parent, int32_t kind, TTList<TWriteRange>& ranges) {
    ranges.Clear();
    const int32_t start = DevInfo->StartAddress;
    for (const pugi::xml_node& c : DF::Elements(parent)) {
        TWriteRange r;
        r.Kind = DF::HasAttr(c, "Kind") ? DF::AttrInt(c, "Kind") : kind;
        r.Start = DF::AttrInt(c, "Start") - start;
        r.End = DF::AttrInt(c, "End") - start;
        const bool direct = kind < 3;
        // Stop has a meaning only for broadcast ranges; direct ranges keep 0 even if the attribute
        // is present.
        r.Stop = !direct && DF::HasAttr(c, "Stop") && DF::AttrInt(c, "Stop") != 0 ? 1 : 0;
        // The check runs on the reduced addresses. Both ends belong to the range, so Start equal
        // to End is one valid address.
        if (r.End < r.Start || r.Start < 0 || r.End > 0xFFFF ||
            (direct ? r.Kind != 1 && r.Kind != 2 : r.Kind != 3 && r.Kind != 4))
            DF::Fail(c, "a write range of kind " + std::to_string(r.Kind) + " from " +
                            std::to_string(r.Start) + " to " + std::to_string(r.End));
        ranges.Add(r);
    }
}

bool TDeviceBase::InRanges(const TTList<TWriteRange>& ranges, int kind, int address, int count) {
    return RangeOf(ranges, kind, address, count) != nullptr;
}

// The whole block must fit into one range; adjoining ranges are not joined. In a range from 10 to
// 19, address 15 fits with count 5 (last address 19) but not with 6. The pointer leads into the
// list and is valid only while the list is unchanged.
const TWriteRange* TDeviceBase::RangeOf(const TTList<TWriteRange>& ranges, int kind, int address, int count) {
    if (count < 1)
        return nullptr;
    for (const TWriteRange& r : ranges)
        if (r.Kind == kind && address >= r.Start && address + count - 1 <= r.End)
            return &r;
    return nullptr;
}

void TDeviceBase::ReadMask(const pugi::xml_node& mask) {
    const int32_t start = DevInfo->StartAddress;
    // -1 marks a missing attribute here and in the next two fields. The address is made relative
    // before it is stored, the other two are taken as they are.
    MaskAddr = DF::HasAttr(mask, "MbAddr") ? DF::IntDef(mask.attribute("MbAddr").value(), 0) - start : -1;
    MaskOpen = DF::HasAttr(mask, "Password") ? DF::IntDef(mask.attribute("Password").value(), 0) : -1;
    MaskClose = DF::HasAttr(mask, "AccessEnd") ? DF::IntDef(mask.attribute("AccessEnd").value(), 0) : -1;
    for (const pugi::xml_node& c : DF::Elements(mask)) {
        TMBParaMaskList m;
        m.Type = DF::AttrIntOr(c, "Type", 0);
        m.FullName = DF::AttrText(c, "FullName");
        m.DevName = DF::AttrText(c, "DevName");
        // Entries of type 0 carry only names, so Addr and Bit keep their initial values.
        if (m.Type != 0) {
            m.Addr = DF::AttrInt(c, "Addr") - start;
            m.Bit = DF::AttrInt(c, "Bit");
        }
        Masks.Add(m);
    }
}

void TDeviceBase::ReadUserGroup(const pugi::xml_node& group) {
    UserGroupStart = DF::AttrInt(group, "start_addr") - DevInfo->StartAddress;
    UserGroupNum = DF::AttrInt(group, "num");
    for (const pugi::xml_node& c : DF::Elements(group)) {
        TMBUserGroupList g;
        g.Type = DF::AttrIntOr(c, "Type", 0);
        g.FullName = DF::AttrText(c, "FullName");
        g.DevName = DF::AttrText(c, "DevName");
        // Value and Priority are read only for a type other than 0, in the same way as the address
        // of a mask entry.
        if (g.Type != 0) {
            g.Value = DF::AttrIntOr(c, "Value", 0);
            g.Priority = DF::AttrIntOr(c, "Priority", 0);
        }
        UserGroups.Add(g);
    }
}

namespace {

// Mode decides which arrays are filled: 1 a list of numbers, 2 pairs of name and value text, 3 the
// decimal mode and digits in Values[0] and Values[1].
void ReadActEntries(const pugi::xml_node& node, TAct& act) {
    // The entry arrays have a fixed size, so this is asked before each write. Callers leave their
    // loop on false, which gives one message per list.
    const auto take = [&](const pugi::xml_node& e) {
        if (act.Count < TAct::MaxEntries)
            return true;
        QV_TRACE(3, "TDeviceBase::ReadModelInfo", "more than %d entries in %s; the rest is not read",
                 TAct::MaxEntries, DF::Where(e).c_str());
        return false;
    };
    if (act.Mode == 1) {
        for (const pugi::xml_node& e : DF::Elements(node.child("List"))) {
            if (!take(e))
                break;
            act.Values[act.Count++] = DF::IntDef(DF::NodeText(e), 0);
        }
    } else if (act.Mode == 2) {
        for (const pugi::xml_node& e : DF::Elements(node.child("List"))) {
            if (!take(e))
                break;
            act.Names[act.Count] = DF::ChildText(e, "name");
            // Count moves on only with the second half, so a name and its value share one index.
            act.ValueTexts[act.Count++] = DF::ChildText(e, "value");
        }
    } else if (act.Mode == 3) {
        // Count is not raised in this mode; readers have to go by Mode and the two fixed slots.
        const pugi::xml_node dec = node.child("Decimal");
        act.Values[0] = DF::ChildInt(dec, "mode", 0);
        act.Values[1] = DF::ChildInt(dec, "decimal", 0);
    }
}

} // namespace

void TDeviceBase::ReadModelInfo(const pugi::xml_node& rule, TMBModelInfo& info) {
    info.Name = DF::AttrText(rule, "Name");
    info.Type = DF::AttrIntOr(rule, "Type", 0);
    info.Details = std::make_unique<TTList<TMBModelInfo::TDetail>>();
    for (const pugi::xml_node& d : DF::Elements(rule)) {
        TMBModelInfo::TDetail detail;
        detail.Name = DF::AttrText(d, "Name");
        detail.ActMode = DF::OptInt(d, "ActMode", 0);
        // With ActMode 0 no action list is created and Actions stays null.
        if (detail.ActMode != 0) {
            detail.Mode = DF::AttrIntOr(d, "Mode", 0);
            detail.Actions = std::make_shared<TTList<TAct>>();
            for (const pugi::xml_node& a : DF::Elements(d)) {
                TAct act;
                act.Index = DF::AttrIntOr(a, "Index", 0);
                act.Mode = DF::AttrIntOr(a, "Mode", 0);
                ReadActEntries(a, act);
                // The number of decimals is limited here because the message needs the file path,
                // which the free function above does not have.
                if (act.Mode == 3)
                    act.Values[1] = BoundDecimals(a.child("Decimal").child("decimal"),
                                                  "index " + std::to_string(act.Index), act.Values[1]);
                detail.Actions->Add(act);
            }
        }
        info.Details->Add(detail);
    }
}

void TDeviceBase::ReadParams(const pugi::xml_node& model, TLoadWork& work) {
    bool group = false;
    for (const pugi::xml_node& c : DF::Elements(model.child("Param"))) {
        auto p = std::make_unique<TMBParamList>();
        // Whether a parameter belongs to a group depends on those before it, so the result of each
        // call is fed into the next and the file order must be kept.
        group = ReadParam(c, *p, group);
        TMBParamList* added = p.get();
        if (Params.Add(added) < 0)
            throw std::bad_alloc();
        // Until Add has succeeded the unique_ptr owns the parameter, so a failed read or Add does
        // not leak it.
        p.release();
        if (added->PropType != pkRegister)
            continue;
        if (added->ActionKind == 1)
            work.W1.Add(added);
        else if (added->ActionKind == 2)
            work.W2.Add(added);
        else if (added->ActionKind == 11 && added->ValueActions && added->ValueActions->Multi)
            for (TValueActions::TActionMulti* m : *added->ValueActions->Multi) {
                if (m->Kind != 1 && m->Kind != 2)
                    continue;
                // The parameter just read is already counted, so a rule may name itself or an
                // earlier one: while parameter 5 is read, targets 0 to 5 are valid. A later one
                // makes the load fail.
                if (m->Target < 0 || m->Target >= Params.count)
                    DF::Fail(c, "multi-action target " + std::to_string(m->Target) + " is outside the " +
                                    std::to_string(Params.count) + " parameters read so far");
                (m->Kind == 1 ? work.W1 : work.W2).Add(Params[m->Target]);
            }
    }
}

// An index listed again names the same I/O: it is kept once, at its first place.
void TDeviceBase::ReadIOList(const pugi::xml_node& ioList) {
    for (const pugi::xml_node& c : DF::Elements(ioList)) {
        const int32_t v = DF::IntDef(DF::NodeText(c), -1);
        // A negative index, or text that gives no number, is skipped quietly, while an index past
        // the end makes the load fail.
        if (v < 0)
            continue;
        if (v >= Params.count)
            DF::Fail(c, "I/O index " + std::to_string(v) + " is outside the " + std::to_string(Params.count) +
                            " parameters");
        // IOMark doubles as the record of what was already listed, and AddShown later uses it to
        // choose between IOUIList and NonIOList.
        if (Params[v]->IOMark) {
            QV_TRACE(3, "TDeviceBase::ReadIOList",
                     "%s: I/O index %d (%s) is listed more than once; it is kept once",
                     DevInfo->FilePath.c_str(), static_cast<int>(v), Params[v]->Name.c_str());
            continue;
        }
        Params[v]->IOMark = 1;
        IOList.Add(Params[v]);
    }
}

// Runs once per parameter and block, so a parameter in a group of several blocks gets several
// entries. Each entry keeps its own ShownPos, whereas ListPos in the parameter ends up at the last
// one.
void TDeviceBase::AddShown(int j, int ownerIndex, int address, const std::string& blockName) {
    TMBParamList* p = Params[j];
    p->ParamIndex = j;
    p->RowIndex = RowBase + j;
    p->ListPos = ShownList.Params.count;
    TParamUI ui;
    ui.OwnerIndex = ownerIndex;
    ui.ParamIndex = j;
    ui.Address = address;
    ui.BlockName = blockName;
    ui.ShownPos = ShownList.Params.count;
    ShownList.Add(p, ui);
    (p->IOMark ? IOUIList : NonIOList).Add(p, ui);
}

int32_t TDeviceBase::BoundDecimals(const pugi::xml_node& node, const std::string& param,
                                   int32_t decimals) const {
    // Only the upper limit is applied; smaller numbers, negative ones included, are returned
    // unchanged.
    if (decimals <= MaxDecimals)
        return decimals;
    const std::string text = DevInfo->FilePath + ": parameter " + param + ", " + DF::Where(node) + ": " +
                             std::to_string(decimals) + " decimals are more than " +
                             std::to_string(MaxDecimals) + "; " + std::to_string(MaxDecimals) + " are used";
    QV_TRACE(3, "TDeviceBase::Load", "%s", text.c_str());
    if (MsgLog)
        MsgLog->Send(3, "MBM Device XML", text);
    return MaxDecimals;
}

// Walks the parameters in file order with a small state: a list owner opens a group and supplies
// its blocks, a category closes it. ShownList must be finished before the identification and
// connect lists are filled, because they look up their display data there.
void TDeviceBase::BuildPairs(TLoadWork& work) {
    ShownList.Clear();
    NonIOList.Clear();
    IOUIList.Clear();
    struct TBlock {
        std::string Name;
        int32_t Offset;
    };
    std::vector<TBlock> blocks;
    bool group = false;
    // AddShown reaches only the parameters that are shown, so the indexes are first given to all
    // of them.
    for (int i = 0; i < Params.count; ++i) {
        Params[i]->ParamIndex = i;
        Params[i]->RowIndex = RowBase + i;
    }
    for (int i = 0; i < Params.count; ++i) {
        const TMBParamList* p = Params[i];
        if (p->PropType == pkListOwner) {
            group = true;
            for (const TListTypeValue& e : p->ValueList)
                blocks.push_back({e.Name, e.Value});
        } else if (p->PropType == pkCategory) {
            group = false;
            blocks.clear();
        } else if (p->PropType == pkRegister || p->PropType == pkRegisterNoIO) {
            // Outside a group a register is shown once, at its own address and with owner index
            // -1.
            if (!group) {
                AddShown(i, -1, p->Address, std::string());
                continue;
            }
            // The first register of a group takes in everything up to the next category and
            // repeats it for each block. With block offsets 0 and 100, a parameter at address 5 is
            // shown at 5 and 105.
            int j = i;
            for (; j < Params.count && Params[j]->PropType != pkCategory; ++j)
                for (size_t k = 0; k < blocks.size(); ++k)
                    AddShown(j, static_cast<int>(k), blocks[k].Offset + Params[j]->Address, blocks[k].Name);
            // The loop's own increment then lands on the category, which must still be visited to
            // close the group.
            i = j - 1;
        }
    }
    const auto fill = [this](TTList<TMBParamList*>& w, TParamUIList& pair) {
        pair.Clear();
        for (TMBParamList* p : w) {
            // IndexOf finds the first entry, so a parameter repeated over several blocks is taken
            // with the address of its first block.
            const int at = ShownList.Params.IndexOf(p);
            if (at >= 0)
                pair.Add(p, ShownList.UI[at]);
        }
        // A single parameter that is not shown, such as ParamChk[1], still gets an entry, with
        // ParamIndex -1 as it has no row. If several are listed and none is shown, the pair stays
        // empty.
        if (w.count == 1 && pair.Params.count == 0) {
            TParamUI ui;
            ui.OwnerIndex = 0;
            ui.ParamIndex = -1;
            ui.Address = w[0]->Address;
            ui.DefaultText = w[0]->Default.Display;
            pair.Add(w[0], ui);
        }
    };
    fill(work.W1, IdentList);
    fill(work.W2, ConnectList);
}

// A readable linked file wins over the embedded script and replaces its text. ScriptKind tells the
// outcome: 1 for the file, 2 for the embedded text, 0 for no script.
void TDeviceBase::SettleScript() {
    ScriptKind = 0;
    std::string content;
    if (!LuaFile.empty() && DF::ReadWholeFile(LuaFile, content)) {
        LuaText = std::move(content);
        ScriptKind = 1;
        return;
    }
    // This is thrown inside the try of Load, so a model whose only script cannot be read is
    // rejected as a whole.
    if (!LuaFile.empty() && LuaText.empty())
        throw EDeviceFileError("script file not found: " + LuaFile);
    if (!LuaFile.empty())
        QV_TRACE(3, "TDeviceBase::Load", "script file not found, the embedded script is used: %s",
                 LuaFile.c_str());
    if (!LuaText.empty())
        ScriptKind = 2;
}

// The lists that merely point at parameters are emptied before DeleteAll frees the parameters, so
// none of them is left holding a dangling pointer.
void TDeviceBase::Clear() {
    IOList.Clear();
    ShownList.Clear();
    NonIOList.Clear();
    IOUIList.Clear();
    IdentList.Clear();
    ConnectList.Clear();
    DeleteAll(Params);
    DeleteAll(FBitGroups);
    DeleteAll(WorkRows);
    DeleteAll(PropRows);
    ModelNames.Clear();
    DeleteAll(ModelInfos);
    ModelAll.Details.reset();
    DirectWrites.Clear();
    BroadcastWrites.Clear();
    BroadcastAddress = -1;
}

// Each field that ReadModel or SettleScript fills has to be swapped here; one left out would keep
// its former value and the loaded one would vanish with the fresh object. The log, the error text
// and the local texts belong to the object, not the model, and stay.
void TDeviceBase::SwapContent(TDeviceBase& o) {
    std::swap(SWVer, o.SWVer);
    std::swap(HWVer, o.HWVer);
    std::swap(Check, o.Check);
    std::swap(PreDef, o.PreDef);
    std::swap(Icon, o.Icon);
    std::swap(LuaText, o.LuaText);
    std::swap(LuaFile, o.LuaFile);
    SwapList(Supported, o.Supported);
    SwapList(SyncProp, o.SyncProp);
    SwapList(ActProp, o.ActProp);
    std::swap(ModelAdapt, o.ModelAdapt);
    // IdentList or ConnectList may point at ParamChk[1], so the check parameters must change sides
    // together with those lists.
    std::swap(ParamChk, o.ParamChk);
    std::swap(Support_ReadItems, o.Support_ReadItems);
    std::swap(Support_WriteItems, o.Support_WriteItems);
    std::swap(Support_IOsAll, o.Support_IOsAll);
    std::swap(Support_IORead, o.Support_IORead);
    std::swap(Support_RxBuff, o.Support_RxBuff);
    std::swap(DevInfo, o.DevInfo);
    SwapList(PropRows, o.PropRows);
    SwapList(WorkRows, o.WorkRows);
    SwapList(Params, o.Params);
    SwapList(IOList, o.IOList);
    SwapList(ModelInfos, o.ModelInfos);
    SwapList(Versions, o.Versions);
    std::swap(ModelAll.Name, o.ModelAll.Name);
    std::swap(ModelAll.Type, o.ModelAll.Type);
    std::swap(ModelAll.Details, o.ModelAll.Details);
    SwapList(ModelNames, o.ModelNames);
    SwapPair(ShownList, o.ShownList);
    SwapPair(NonIOList, o.NonIOList);
    SwapPair(IOUIList, o.IOUIList);
    SwapPair(IdentList, o.IdentList);
    SwapPair(ConnectList, o.ConnectList);
    std::swap(ScriptKind, o.ScriptKind);
    std::swap(HasLuaSupport, o.HasLuaSupport);
    std::swap(ModbusTCPPriority, o.ModbusTCPPriority);
    std::swap(MaskAddr, o.MaskAddr);
    std::swap(MaskOpen, o.MaskOpen);
    std::swap(MaskClose, o.MaskClose);
    SwapList(Masks, o.Masks);
    std::swap(UserGroupStart, o.UserGroupStart);
    std::swap(UserGroupNum, o.UserGroupNum);
    SwapList(UserGroups, o.UserGroups);
    // RowIndex in each parameter was computed from this base, so it has to travel with Params.
    std::swap(RowBase, o.RowBase);
    SwapList(FBitGroups, o.FBitGroups);
    SwapList(DirectWrites, o.DirectWrites);
    std::swap(BroadcastAddress, o.BroadcastAddress);
    SwapList(BroadcastWrites, o.BroadcastWrites);
}
