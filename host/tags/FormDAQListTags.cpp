// The tag list's operations on tags: adding, removing, the new project, renames that follow the
// device tree, and the project's DAQList element.
#include <QTreeView>
#include <exception>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "ClsPinUtil.h"
#include "ClsRunUI.h"
#include "ClsTagListModel.h"
#include "ClsTagNames.h"
#include "ClsTagProperties.h"
#include "ClsTagTexts.h"
#include "ClsToolBase.h"
#include "ClsTrace.h"
#include "FormDAQList.h"
#include "FormMsg.h"
#include "QVErrors.h"
#include "QVGuid.h"

// ---- adding

bool TfrmDAQList::IsTagInList(const TLinkIOData* source) const {
    // Compares by the I/O object alone, so a tag counts as present even when the source passed in
    // is another record for the same I/O.
    return source && source->IO && FModel->HasIO(source->IO);
}

// Returns 1 when a row was made and 0 when the source is null, has no I/O or is already listed.
// The row points to the source's own TIOList, so the names and the GUID written here are seen by
// everyone who holds that object.
int TfrmDAQList::AddTag(TLinkIOData* source) {
    if (!source || !source->IO || IsTagInList(source))
        return 0;
    if (OnTagChanged)
        OnTagChanged(this);
    TIOList& io = *source->IO;
    // Script variables are unique among all tags: one that another tag has is replaced too.
    if (io.ScriptName.empty() || FModel->HasScriptName(io.ScriptName)) {
        // The counter is raised before each try, so the first name after SetNew is Tag1. With Tag1
        // and Tag2 already taken, the loop runs on to Tag3.
        std::string name;
        do
            name = "Tag" + std::to_string(++FScriptCounter);
        while (FModel->HasScriptName(name));
        io.ScriptName = name;
    }
    // A GUID that is already there is kept, because the saved project finds the tag again by it
    // (MapID).
    if (!io.HasGuid) {
        io.Guid = NewGuid();
        io.HasGuid = true;
    }
    const std::string prefix = TTagNames::PortPrefix(source->Device);
    const std::string defaultName = TTagNames::DefaultName(source->Device, io);
    // Only an empty or default name gets the port prefix; a name given otherwise stays. With
    // prefix "P_" and default "X" the tag becomes "P_X". RemoveRow puts the default back, so
    // adding the I/O again builds the name afresh.
    if (io.TagName.empty() || io.TagName == defaultName)
        io.TagName = prefix + defaultName;
    TLinkIOData record;
    record.Kind = source->Kind;
    record.Owner = source->Owner;
    record.Device = source->Device;
    record.IO = &io;
    TTagRow* row = FModel->Append(TTagListModel::StandardGroup, record);
    // The row remembers the prefix and address it was named with. OnPortRenamed and
    // OnNodeAddressChanged compare the name with these to find the part they may replace.
    row->Prefix = prefix;
    row->Address = TTagNames::AddressText(source->Device);
    io.TagRow = row;
    PublishCounts();
    SelectAllFilter();
    vst->expand(FModel->GroupIndex(TTagListModel::StandardGroup));
    ScrollToLater(row);
    if (FHMITool)
        FHMITool->SendDAQSourceId(source);
    return 1;
}

// ---- removing

void TfrmDAQList::RemoveRow(TTagRow* row, bool tellTool, bool tellMain) {
    // The name goes back to the default and InUse to 0, which lets the I/O list offer the channel
    // again: its AddChannel refuses channels with InUse 1.
    if (TIOList* io = row->IO) {
        io->TagName = TTagNames::DefaultName(row->Device, *io);
        io->InUse = 0;
    }
    if (FRunUI)
        FRunUI->SetDelDAQSource(static_cast<TLinkIOData*>(row));
    if (tellTool && FHMITool)
        FHMITool->SetDelDAQSource(static_cast<TLinkIOData*>(row));
    if (tellMain && OnDelDAQSource)
        OnDelDAQSource(row);
    // The property panel must let go of the row before it leaves the model.
    if (FProperties->Shown() == row)
        FProperties->Show(nullptr, {});
    // One I/O can have a row in both groups, so the back pointer is cleared only if it points to
    // the row being removed.
    if (row->IO && row->IO->TagRow == row)
        row->IO->TagRow = nullptr;
    // This comes last: the steps above and the listeners they call still read the row.
    FModel->Take(row);
}

// Runs once after a whole batch of RemoveRow calls, so the recount and the two events are not
// repeated for each row.
void TfrmDAQList::AfterRemoval() {
    RecountTags();
    if (OnTagsChanged)
        OnTagsChanged(this);
    if (OnTagChanged)
        OnTagChanged(this);
}

// Looks in both groups and returns 1 in every case, also for a null source or an I/O that has no
// tag. The result therefore doesn't tell whether something was removed.
int TfrmDAQList::RemoveTagOfIO(TLinkIOData* source) {
    if (!source || !source->IO)
        return 1;
    bool removed = false;
    for (int g = 0; g < TTagListModel::GroupCount; ++g)
        if (TTagRow* row = FModel->FindIO(g, source->IO)) {
            RemoveRow(row, true, true);
            removed = true;
        }
    if (removed)
        AfterRemoval();
    return 1;
}

void TfrmDAQList::Delete1Click() {
    if (FRunning)
        return;
    if (OnUserRight && !OnUserRight(UserRightDelete))
        return;
    // The row pointers are collected first, because model indexes no longer fit once rows are
    // taken out. Indexes without a tag row are skipped.
    std::vector<TTagRow*> rows;
    for (const QModelIndex& index : vst->selectionModel()->selectedRows(0))
        if (TTagRow* row = FModel->RowOf(index))
            rows.push_back(row);
    if (rows.empty())
        return;
    using namespace TDAQText;
    if (!MsgBoxOkCancel(Text(DeleteAsk, "Delete the selected tags?").toStdString(),
                        Text(Ok, "OK").toStdString(), Text(Cancel, "Cancel").toStdString(), 1, 0))
        return;
    vst->setUpdatesEnabled(false);
    for (TTagRow* row : rows)
        RemoveRow(row, true, true);
    vst->setUpdatesEnabled(true);
    AfterRemoval();
}

void TfrmDAQList::Clear1Click() {
    if (FRunning)
        return;
    if (OnUserRight && !OnUserRight(UserRightDelete))
        return;
    if (FModel->TagCount() == 0)
        return;
    using namespace TDAQText;
    if (!MsgBoxOkCancel(Text(ClearAsk, "Delete all tags?").toStdString(), Text(Ok, "OK").toStdString(),
                        Text(Cancel, "Cancel").toStdString(), 1, 0))
        return;
    vst->setUpdatesEnabled(false);
    // RemoveRow shrinks the vector being looked at, so the loop takes the last row until the group
    // is empty instead of iterating over it. The tool is told of Standard rows only.
    for (int g = 0; g < TTagListModel::GroupCount; ++g)
        while (!FModel->Rows(g).empty())
            RemoveRow(FModel->Rows(g).back().get(), g == TTagListModel::StandardGroup, true);
    vst->setUpdatesEnabled(true);
    AfterRemoval();
}

void TfrmDAQList::miAllSelectClick() {
    vst->selectAll();
}

// With keep the list stays as it is. Otherwise it is emptied without a question, a rights check or
// a look at FRunning, and neither the tool nor OnDelDAQSource hears of the single rows; FRunUI
// still does.
void TfrmDAQList::SetNew(bool keep) {
    if (keep)
        return;
    vst->setUpdatesEnabled(false);
    // Without the catch, an exception would leave the tree with its updates switched off and skip
    // the resets below.
    try {
        for (int g = 0; g < TTagListModel::GroupCount; ++g)
            while (!FModel->Rows(g).empty())
                RemoveRow(FModel->Rows(g).back().get(), false, false);
    } catch (...) {
        QV_TRACE(2, "TfrmDAQList::SetNew", "set new error : %s", CurrentExceptionText().c_str());
    }
    vst->setUpdatesEnabled(true);
    for (TPinUtil* addOn : {FAdvancedTag.get(), FMbEditor.get()})
        if (addOn->Loaded)
            addOn->init(vst, 0, nullptr, 0, false);
    FModel->Reindex();
    PublishCounts();
    // Numbering restarts at Tag1. Should rows have survived an error above, AddTag still steps
    // over the names they hold.
    FScriptCounter = 0;
    if (OnTagsChanged)
        OnTagsChanged(this);
}

// ---- renames

void TfrmDAQList::OnPortRenamed(void* port) {
    // Any pointer may be reported: only a port at the top of a tag's chain is looked at.
    std::vector<TTagRow*> rows;
    for (const auto& row : FModel->Rows(TTagListModel::StandardGroup))
        if (port && TTagNames::RootPlugin(row->Device) == port)
            rows.push_back(row.get());
    // The first row can answer for all, since the collected rows hang under the same port.
    if (rows.empty() || !TTagNames::FollowsPortRenames(rows.front()->Device))
        return;
    for (TTagRow* row : rows) {
        const std::string prefix = TTagNames::PortPrefix(row->Device);
        if (prefix == row->Prefix || !row->IO)
            continue;
        std::string& name = row->IO->TagName;
        // The port part the tag was named with gives way to the new one; the rest of the name stays.
        if (!row->Prefix.empty() && name.compare(0, row->Prefix.size(), row->Prefix) == 0) {
            name = prefix + name.substr(row->Prefix.size());
            FModel->RowChanged(row);
        }
        // Stored even when the name did not match, so that the next rename is compared with the
        // current port.
        row->Prefix = prefix;
    }
}

void TfrmDAQList::OnNodeAddressChanged(TLinkData* node) {
    if (!node || FModel->Rows(TTagListModel::StandardGroup).empty())
        return;
    if (!TTagNames::FollowsPortRenames(node))
        return;
    const std::string address = TTagNames::AddressText(node);
    // Several tags can belong to one node, so the loop goes on after the first match.
    for (const auto& owned : FModel->Rows(TTagListModel::StandardGroup)) {
        TTagRow* row = owned.get();
        if (row->Device != node || !row->IO)
            continue;
        std::string& name = row->IO->TagName;
        // The closing "_" is part of the comparison: with prefix "P_" and address 1, "P_1_Temp"
        // matches but "P_12_Temp" does not. A change to address 2 gives "P_2_Temp".
        const std::string old = row->Prefix + row->Address + "_";
        if (address != row->Address && name.compare(0, old.size(), old) == 0) {
            name = row->Prefix + address + "_" + name.substr(old.size());
            FModel->RowChanged(row);
        }
        row->Address = address;
    }
}

// ---- the DAQList element

void TfrmDAQList::SaveTags(pugi::xml_node project, pugi::xml_node userTag) {
    pugi::xml_node list = project.append_child("DAQList");
    const char* const groups[TTagListModel::GroupCount] = {"Standard", "Advanced"};
    for (int g = 0; g < TTagListModel::GroupCount; ++g) {
        pugi::xml_node group = list.append_child(groups[g]);
        // Each row writes an element, even one without I/O, whose attributes are then empty.
        // Loading can fall back on an element's position, so leaving one out would shift those
        // after it.
        for (const auto& row : FModel->Rows(g)) {
            pugi::xml_node io = group.append_child("IO");
            // The text from GuidToText is a temporary that lives until the end of this statement;
            // set_value copies it before then.
            io.append_attribute("MapID").set_value(
                row->IO && row->IO->HasGuid ? GuidToText(row->IO->Guid).c_str() : "");
            io.append_attribute("UserUnit").set_value(row->IO ? row->IO->UserUnit.c_str() : "");
        }
    }
    for (TPinUtil* addOn : {FAdvancedTag.get(), FMbEditor.get()})
        if (addOn->Loaded && addOn->Object)
            addOn->Object->WriteConfig(userTag);
}

namespace {
// The stored form of a GUID text, or empty for a text that is none.
std::string CanonicalGuid(const std::string& text) {
    // Both sides of a comparison go through GuidToText, so differently written forms of the same
    // GUID still match.
    GUID guid;
    return GuidFromText(text, guid) ? GuidToText(guid) : std::string();
}
} // namespace

void TfrmDAQList::readProjectIOProperty(int group, pugi::xml_node element) {
    // A row takes the element that names its I/O; otherwise the element at its place, unless that
    // one names another tag of the group.
    std::vector<pugi::xml_node> children;
    std::unordered_map<std::string, pugi::xml_node> byId;
    for (pugi::xml_node child : element.children("IO")) {
        children.push_back(child);
        if (const std::string id = CanonicalGuid(child.attribute("MapID").value()); !id.empty())
            byId.emplace(id, child);
    }
    const TTagListModel::TRows& rows = FModel->Rows(group);
    // These are the GUIDs of the group's own rows. They keep the fallback by position from taking
    // an element that belongs to another row.
    std::unordered_set<std::string> rowIds;
    for (const auto& row : rows)
        if (row->IO && row->IO->HasGuid)
            rowIds.insert(GuidToText(row->IO->Guid));
    for (size_t i = 0; i < rows.size(); ++i) {
        TTagRow* row = rows[i].get();
        // The try is inside the loop, so a row without a usable element is logged and keeps its
        // unit while the others are still read.
        try {
            if (!row->IO)
                continue;
            pugi::xml_node child;
            if (row->IO->HasGuid)
                if (const auto found = byId.find(GuidToText(row->IO->Guid)); found != byId.end())
                    child = found->second;
            // Take rows A and B and a file that holds B alone. Row A finds no A, and the element
            // at its place names B, so it gets nothing and is logged; row B then finds its element
            // by GUID. An element with no valid MapID, or one naming no row here, is accepted by
            // place.
            if (!child && i < children.size()) {
                const std::string id = CanonicalGuid(children[i].attribute("MapID").value());
                if (id.empty() || !rowIds.count(id))
                    child = children[i];
            }
            if (!child)
                throw std::runtime_error("no IO element for row " + std::to_string(i + 1));
            const pugi::xml_attribute unit = child.attribute("UserUnit");
            if (!unit)
                throw std::runtime_error("no UserUnit of row " + std::to_string(i + 1));
            row->IO->UserUnit = unit.value();
        } catch (...) {
            const char* pin = row->Device && row->Device->Pinz ? row->Device->Pinz->GetName() : "";
            QV_TRACE(2, "TfrmDAQList::readProjectIOProperty", "read property error : %s, %s", pin,
                     CurrentExceptionText().c_str());
        }
    }
}

// Fills in units only and creates no rows, so the tags must be in the list beforehand. Without a
// DAQList element the nodes are empty, and each row that has an I/O logs an error.
void TfrmDAQList::LoadTags(pugi::xml_node project, pugi::xml_node userTag) {
    const pugi::xml_node list = project.child("DAQList");
    readProjectIOProperty(TTagListModel::StandardGroup, list.child("Standard"));
    readProjectIOProperty(TTagListModel::AdvancedGroup, list.child("Advanced"));
    for (TPinUtil* addOn : {FAdvancedTag.get(), FMbEditor.get()})
        if (addOn->Loaded && addOn->Object)
            addOn->Object->ReadConfig(userTag, prDevice);
    RecountTags();
    // The units were written straight into the I/O objects, so the model has to be told that its
    // cells changed.
    FModel->AllChanged();
}
