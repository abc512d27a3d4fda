/*
 * Edits hide flags and user-group choices on the model's own entries and converts them to and from
 * big-endian register bytes. For the mask, Open builds Words, Runs splits them into requests,
 * DecodeRun loads a reply into words and flags, and RunBytes gives the bytes to write. RunBytes
 * reads only Words, so an edit has to change flag and bit together. For the user group, FList
 * holds entry indexes and Checked tells which entries are in it; Block and Decode convert the
 * list. In both models Written copies the current flags over the Prev flags, which ends the marked
 * changes.
 */
#include "ClsMaskModel.h"

#include <algorithm>

#include "ClsDeviceBase.h"
#include "ClsTrace.h"

template <typename Entry> int TEntryGroups<Entry>::GroupCount() const {
    int groups = 0;
    if (FEntries)
        for (const Entry& e : *FEntries)
            groups += e.Type == 0;
    return groups;
}

// Counts items since the last header and keeps the highest count. Header, item, item, header, item
// gives 2.
template <typename Entry> int TEntryGroups<Entry>::MaxItems() const {
    int most = 0;
    int items = -1; // before the first header
    if (FEntries)
        for (const Entry& e : *FEntries) {
            if (e.Type == 0)
                items = 0;
            else if (items >= 0)
                most = std::max(most, ++items);
        }
    return most;
}

// g numbers the headers from 0 and n the items of the wanted group only, since ++n runs only when
// g matches. With the entries header, item, item, header, item, row 1 of group 0 is position 2 and
// row -2 of group 1 is position 3. Row -1 matches nothing.
template <typename Entry> const Entry* TEntryGroups<Entry>::Item(int row, int group, int* index) const {
    if (!FEntries || group < 0)
        return nullptr;
    int g = -1;
    int n = -1;
    for (int i = 0; i < FEntries->count; ++i) {
        const Entry& e = (*FEntries)[i];
        // Written at each step, before any match is known, so after a null result it holds the
        // last position visited. Callers must test the pointer before using it.
        if (index)
            *index = i;
        if (e.Type == 0) {
            ++g;
            n = -1;
            if (g == group && row == -2)
                return &e;
            if (g > group)
                return nullptr;
            continue;
        }
        if (g == group && ++n == row)
            return &e;
    }
    return nullptr;
}

// Searches backwards from the entry itself, so a header is its own header. Positions past the end
// are stepped over, and a negative index gives -1 at once.
template <typename Entry> int TEntryGroups<Entry>::HeaderOf(int index) const {
    for (int i = index; FEntries && i >= 0; --i)
        if (i < FEntries->count && (*FEntries)[i].Type == 0)
            return i;
    return -1;
}

// The member bodies are in this source file, so other units can link only the instantiations named
// here. A further entry type needs its own line.
template class TEntryGroups<TMBParaMaskList>;
template class TEntryGroups<TMBUserGroupList>;

// ---- mask ----

TMaskModel::TMaskModel(TTList<TMBParaMaskList>* entries) : FEntries(entries), FGroups(entries) {}

// Null for any index outside the list, including the -1 of HeaderOf, so results can be passed on
// without a check in between.
TMBParaMaskList* TMaskModel::Entry(int index) const {
    return FEntries && index >= 0 && index < FEntries->count ? &(*FEntries)[index] : nullptr;
}

int TMaskModel::EntryCount() const {
    return FEntries ? FEntries->count : 0;
}

void TMaskModel::Open() {
    Words.clear();
    if (!FEntries)
        return;
    for (TMBParaMaskList& e : *FEntries) {
        e.Hide = 0;
        // Looks the address up in the words collected so far, so items sharing a register get one
        // word. The word starts with all bits set although the flags are 0; the two agree only
        // after DecodeRun or FactoryReset.
        if (e.Type != 0 && WordOf(e.Addr) < 0)
            Words.push_back({e.Addr, 0xFFFF});
    }
    // Runs compares a word only with the one before it, so unsorted addresses would split into
    // needless requests.
    std::sort(Words.begin(), Words.end(), [](const TMBParaMaskAllValue& a, const TMBParaMaskAllValue& b) {
        return a.Address < b.Address;
    });
}

int TMaskModel::WordOf(int32_t address) const {
    for (size_t i = 0; i < Words.size(); ++i)
        if (Words[i].Address == address)
            return static_cast<int>(i);
    return -1;
}

// A word joins the last run when its address is that run's start plus its count. Addresses 100,
// 101 and 105 give {100, 0, 2} and {105, 2, 1}.
std::vector<TMaskRun> TMaskModel::Runs() const {
    std::vector<TMaskRun> runs;
    for (size_t i = 0; i < Words.size(); ++i) {
        if (!runs.empty() && runs.back().Address + runs.back().Count == Words[i].Address) {
            ++runs.back().Count;
            continue;
        }
        runs.push_back({Words[i].Address, static_cast<int>(i), 1});
    }
    return runs;
}

std::vector<uint8_t> TMaskModel::RunBytes(const TMaskRun& run) const {
    std::vector<uint8_t> bytes;
    for (int i = run.First; i < run.First + run.Count && i < static_cast<int>(Words.size()); ++i) {
        bytes.push_back(static_cast<uint8_t>(Words[static_cast<size_t>(i)].Value >> 8 & 0xFF));
        bytes.push_back(static_cast<uint8_t>(Words[static_cast<size_t>(i)].Value & 0xFF));
    }
    return bytes;
}

// The run must come from Runs on the present Words, as its indexes are used unchecked. A short
// reply updates only the words it covers, and an odd last byte is dropped.
void TMaskModel::DecodeRun(const TMaskRun& run, const uint8_t* data, int length) {
    const int words = std::min(length / 2, run.Count);
    for (int i = 0; i < words; ++i) {
        TMBParaMaskAllValue& w = Words[static_cast<size_t>(run.First + i)];
        w.Value = data[2 * i] * 256 + data[2 * i + 1];
        QV_TRACE(0, "TfrmUserGroup::OnProcResultOk", "value %d : %d, %02X, %02X, %02X", run.First + i,
                 w.Address, data[2 * i], data[2 * i + 1], w.Value);
        // Items of one register may stand anywhere in the list, so the whole list is scanned per
        // word. Bytes 01 04 make 0x0104, which hides the items with Bit 2 and Bit 8. Both flags
        // are set because the value is what the device holds; headers keep theirs.
        if (FEntries)
            for (TMBParaMaskList& e : *FEntries)
                if (e.Type != 0 && e.Addr == w.Address)
                    e.Hide = e.PrevHide = (w.Value >> (e.Bit & 15)) & 1;
    }
}

// Changes one bit and leaves the other items of the register alone: Bit 3 switched on turns 0x00F0
// into 0x00F8. An address without a word is ignored.
void TMaskModel::SetBit(const TMBParaMaskList& item, bool on) {
    const int w = WordOf(item.Addr);
    if (w < 0)
        return;
    int32_t& value = Words[static_cast<size_t>(w)].Value;
    const int32_t bit = 1 << (item.Bit & 15);
    value = on ? (value | bit) : (value & ~bit);
    QV_TRACE(0, "TfrmUserGroup::vstMaskMouseDown", "%04X, %d, %d", value, item.Bit, on ? 1 : 0);
}

void TMaskModel::Toggle(int index) {
    TMBParaMaskList* e = Entry(index);
    if (!e)
        return;
    if (e->Type != 0) {
        // A header's flag stands for its whole group, so it is dropped as soon as one item is
        // changed singly. The other items keep their flags and bits.
        if (TMBParaMaskList* header = Entry(FGroups.HeaderOf(index)); header && header->Hide)
            header->Hide = 0;
        e->Hide = !e->Hide;
        SetBit(*e, e->Hide);
        return;
    }
    e->Hide = !e->Hide;
    // The group ends at the next header or at the end of the list. Items take the header's new
    // state, whatever each had before, and only they have bits in Words.
    for (int i = index + 1; i < EntryCount() && Entry(i)->Type != 0; ++i) {
        TMBParaMaskList& item = *Entry(i);
        item.Hide = e->Hide;
        item.PrevHide = 0; // after a whole group the change marks show what the click did
        SetBit(item, item.Hide);
    }
}

// PrevHide stays, so items hidden on the device still differ from Hide until Written is called.
// Bits that belong to no item are cleared too.
void TMaskModel::FactoryReset() {
    if (FEntries)
        for (TMBParaMaskList& e : *FEntries)
            e.Hide = 0;
    for (TMBParaMaskAllValue& w : Words)
        w.Value = 0;
}

void TMaskModel::Written() {
    if (FEntries)
        for (TMBParaMaskList& e : *FEntries)
            e.PrevHide = e.Hide;
}

// Touches this entry only: unlike Toggle, a header does not carry its items along and an item does
// not clear its header.
void TMaskModel::SetHide(int index, bool hide, bool alsoDevice) {
    TMBParaMaskList* e = Entry(index);
    if (!e)
        return;
    e->Hide = hide;
    if (alsoDevice)
        e->PrevHide = hide;
    if (e->Type != 0)
        SetBit(*e, hide);
}

// ---- user group ----

TUserGroupModel::TUserGroupModel(TTList<TMBUserGroupList>* entries, int registers)
    : FEntries(entries), FRegisters(registers), FGroups(entries) {}

TMBUserGroupList* TUserGroupModel::Entry(int index) const {
    return FEntries && index >= 0 && index < FEntries->count ? &(*FEntries)[index] : nullptr;
}

// PrevChecked is kept here; Reset clears it as well.
void TUserGroupModel::Open() {
    FList.clear();
    if (FEntries)
        for (TMBUserGroupList& e : *FEntries)
            e.Checked = 0;
}

// The list stays ordered by priority; an entry goes after every entry of its own priority.
bool TUserGroupModel::Add(int index) {
    TMBUserGroupList* e = Entry(index);
    // Checked is the guard against duplicates, so it must change together with FList.
    if (!e || e->Type == 0 || e->Checked || static_cast<int>(FList.size()) >= FRegisters)
        return false;
    e->Checked = 1;
    // The binary search needs FList sorted by priority, which Move preserves. With priorities 1,
    // 2, 2, 5 a new 2 goes in at position 3.
    const auto at =
        std::upper_bound(FList.begin(), FList.end(), e->Priority,
                         [this](int32_t priority, int i) { return priority < Entry(i)->Priority; });
    FList.insert(at, index);
    return true;
}

bool TUserGroupModel::Remove(int pos) {
    if (pos < 0 || pos >= static_cast<int>(FList.size()))
        return false;
    TMBUserGroupList* e = Entry(FList[static_cast<size_t>(pos)]);
    if (e) {
        // Set even for an entry added since the last write, so that the two flags differ after any
        // removal.
        e->PrevChecked = 1;
        e->Checked = 0;
    }
    FList.erase(FList.begin() + pos);
    return true;
}

// Returns the new position, or pos when nothing moved. As the list is ascending, the test lets
// only equal priorities swap: with 1, 2, 2 the last entry moves up to position 1 and then stays
// there.
int TUserGroupModel::Move(int pos, bool up) {
    const int n = static_cast<int>(FList.size());
    const int other = up ? pos - 1 : pos + 1;
    if (pos < 0 || pos >= n || other < 0 || other >= n)
        return pos;
    const int32_t mine = Entry(FList[static_cast<size_t>(pos)])->Priority;
    const int32_t theirs = Entry(FList[static_cast<size_t>(other)])->Priority;
    if (up ? theirs >= mine : mine >= theirs) {
        std::swap(FList[static_cast<size_t>(pos)], FList[static_cast<size_t>(other)]);
        return other;
    }
    return pos;
}

void TUserGroupModel::Reset() {
    FList.clear();
    if (FEntries)
        for (TMBUserGroupList& e : *FEntries)
            e.Checked = e.PrevChecked = 0;
}

// The size depends on the registers, not the list, so unused registers are overwritten with 0.
// Three registers and the single code 0x0102 give 01 02 00 00 00 00.
std::vector<uint8_t> TUserGroupModel::Block() const {
    std::vector<uint8_t> bytes(static_cast<size_t>(std::max(FRegisters, 0)) * 2, 0);
    for (size_t i = 0; i < FList.size() && 2 * i + 1 < bytes.size(); ++i) {
        const int32_t code = Entry(FList[i])->Value;
        bytes[2 * i] = static_cast<uint8_t>(code >> 8 & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(code & 0xFF);
    }
    return bytes;
}

int TUserGroupModel::FindCode(int32_t code) const {
    for (int i = 0; FEntries && i < FEntries->count; ++i)
        if ((*FEntries)[i].Type != 0 && (*FEntries)[i].Value == code)
            return i;
    return -1;
}

int TUserGroupModel::SetCodes(const std::vector<int32_t>& codes) {
    FList.clear();
    if (FEntries)
        for (TMBUserGroupList& e : *FEntries)
            e.Checked = e.PrevChecked = 0;
    int left = 0;
    for (int32_t code : codes) {
        // 0 marks an unused register, so it is skipped even if an item had that value.
        const int i = code == 0 ? -1 : FindCode(code);
        if (i < 0 || Entry(i)->Checked)
            continue; // unknown, empty or named twice
        // Headers, unknown codes and duplicates are already sorted out, so Add can fail here only
        // because the list is full.
        if (!Add(i)) {
            ++left;
            continue;
        }
        // The loaded codes count as the stored state and show no change.
        Entry(i)->PrevChecked = 1;
    }
    return left;
}

// Bytes 00 05 00 00 00 07 give the codes 5, 0 and 7, of which SetCodes drops the 0. An odd last
// byte is ignored.
int TUserGroupModel::Decode(const uint8_t* data, int length) {
    std::vector<int32_t> codes;
    for (int i = 0; i + 1 < length; i += 2)
        codes.push_back(data[i] * 256 + data[i + 1]);
    return SetCodes(codes);
}

void TUserGroupModel::Written() {
    if (FEntries)
        for (TMBUserGroupList& e : *FEntries)
            e.PrevChecked = e.Checked;
}
