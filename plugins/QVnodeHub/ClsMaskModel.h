// The parameter mask and the user parameter group of a model as the mask form edits them: the
// mask words (one per register address of the mask items, a set bit hides a parameter) and the
// user-group list (the codes the device keeps in its user-group registers, ordered by priority).
// The entries are the model's lists; only their flags change. No widgets, main thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TTList.h"

struct TMBParaMaskList;
struct TMBUserGroupList;

struct TMBParaMaskAllValue {
    int32_t Address = 0;
    int32_t Value = 0; // the low 16 bits
};

// Consecutive register addresses of the mask words: one request each.
struct TMaskRun {
    int32_t Address = 0; // the first register
    int First = 0;       // the first word of the run
    int Count = 0;
};

// Walks the entries by group: a header opens a group, the items up to the next header are its
// rows. Entries before the first header belong to no group.
template <typename Entry> class TEntryGroups {
public:
    explicit TEntryGroups(const TTList<Entry>* entries = nullptr) : FEntries(entries) {}
    int GroupCount() const;
    int MaxItems() const; // items of the largest group
    // Row -2: the group's header; row n >= 0: its n-th item. Null when there is none; index gets
    // the entry's position in the list.
    const Entry* Item(int row, int group, int* index = nullptr) const;
    // The header of the entry's group, or -1.
    int HeaderOf(int index) const;

private:
    const TTList<Entry>* FEntries;
};

class TMaskModel {
public:
    static constexpr int MaxWords = 50;

    explicit TMaskModel(TTList<TMBParaMaskList>* entries = nullptr);

    // Words {address, 0xFFFF} per distinct item address, ascending; every hide flag cleared.
    void Open();
    // False when the model has more words than the block holds.
    bool Fits() const { return static_cast<int>(Words.size()) <= MaxWords; }
    const TEntryGroups<TMBParaMaskList>& Groups() const { return FGroups; }
    TMBParaMaskList* Entry(int index) const;
    int EntryCount() const;

    // The runs of consecutive addresses, and one run's words as bytes, high byte first.
    std::vector<TMaskRun> Runs() const;
    std::vector<uint8_t> RunBytes(const TMaskRun& run) const;
    // The words of a read run: each word's bit gives the hide and device-hide flags of its items.
    void DecodeRun(const TMaskRun& run, const uint8_t* data, int length);

    // A press on an item (its hide flag inverts; a hidden header of its group is shown again) or on
    // a header (the whole group follows it).
    void Toggle(int index);
    // Every flag cleared, every word 0; nothing is sent.
    void FactoryReset();
    // The flags now on the device.
    void Written();
    // Sets an entry's hide flag and its word's bit (file opening); device hide follows.
    void SetHide(int index, bool hide, bool alsoDevice);
    int WordOf(int32_t address) const;

    std::vector<TMBParaMaskAllValue> Words;

private:
    void SetBit(const TMBParaMaskList& item, bool on);

    TTList<TMBParaMaskList>* FEntries;
    TEntryGroups<TMBParaMaskList> FGroups;
};

class TUserGroupModel {
public:
    static constexpr int MaxRegisters = 50;

    TUserGroupModel(TTList<TMBUserGroupList>* entries = nullptr, int registers = 0);

    // An empty list, every assigned flag cleared.
    void Open();
    bool Fits() const { return FRegisters > 0 && FRegisters <= MaxRegisters; }
    int Registers() const { return FRegisters; }
    const TEntryGroups<TMBUserGroupList>& Groups() const { return FGroups; }
    TMBUserGroupList* Entry(int index) const;

    // The list in device order: entry indexes, by priority (equal priorities in the user's order).
    const std::vector<int>& List() const { return FList; }
    // Adds an item that is not in the list yet; false when the list is full or it cannot be added.
    bool Add(int index);
    // Takes the list entry at position pos out (its change mark shows).
    bool Remove(int pos);
    // Moves the entry at pos before (up) or after (down) its neighbour of equal or lower priority.
    int Move(int pos, bool up);
    // Reset all and factory reset: an empty list, no flags.
    void Reset();
    // The registers from the list (high byte first), num registers, zeros after the list.
    std::vector<uint8_t> Block() const;
    // The codes read from the device: the first item of each known code joins the list; 0 and
    // unknown codes are skipped; codes beyond the number of registers are left out (counted).
    int Decode(const uint8_t* data, int length);
    // The codes of a file in order; the same rules. Returns the codes left out for lack of room.
    int SetCodes(const std::vector<int32_t>& codes);
    void Written();
    int FindCode(int32_t code) const;

private:
    TTList<TMBUserGroupList>* FEntries;
    int FRegisters;
    TEntryGroups<TMBUserGroupList> FGroups;
    std::vector<int> FList;
};
