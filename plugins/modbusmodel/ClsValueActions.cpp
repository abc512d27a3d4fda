/*
 * Stores the rules of one action kind and splits the list texts that rules are written in. SetKind
 * must come first: it creates the one list that belongs to the kind, and the Add methods fill
 * their list only if it exists. A multi-action repeats the scheme on a smaller scale, with a kind
 * of its own that selects a single sub-record. The static parsers keep no state and can be used
 * without a rule set.
 */
#include "ClsValueActions.h"

#include <algorithm>
#include <initializer_list>

#include "ClsDeviceFile.h"

namespace {

bool In(int32_t kind, std::initializer_list<int32_t> kinds) {
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

bool IsRangeKind(int32_t k) {
    return In(k, {13, 14, 25, 27, 28, 29, 31, 32, 33, 45, 46, 47, 50, 51}) || (k >= 36 && k <= 43);
}

} // namespace

// Setting the same kind again keeps the sub-record and its contents. A kind not named below ends
// up with no sub-record.
void TValueActions::TActionMulti::SetKind(int32_t kind) {
    if (kind == Kind)
        return;
    Kind = kind;
    Clear();
    if (kind == 3) {
        EnDi = std::make_unique<TActionEnDi>();
        // Enabling is the default for a multi-action, while the bare record starts at 0.
        EnDi->Enable = 1;
    } else if (kind == 4) {
        ListChange = std::make_unique<TActionListChange>();
        // Replaces the record's default of 0, which would be a valid parameter index.
        ListChange->Target = -1;
    } else if (In(kind, {5, 23, 35})) {
        UnitChange = std::make_unique<TActionUnitChange>();
    } else if (In(kind, {6, 49})) {
        DecimalChange = std::make_unique<TActionDecimalChange>();
    } else if (kind == 7) {
        FormatChange = std::make_unique<TActionFormatChange>();
    } else if (kind == 8) {
        ReadTogether = std::make_unique<TActionReadTogether>();
    } else if (In(kind, {11, 17, 18, 20, 30, 44})) {
        IndexChange = std::make_unique<TActionIndexChange>();
    } else if (In(kind, {12, 19, 21, 22, 24, 26})) {
        Condition = std::make_unique<TActionConditionEnDi>();
    } else if (IsRangeKind(kind)) {
        Range = std::make_unique<TActionMinMaxRange>();
    } else if (kind == 15) {
        TextCheck = std::make_unique<TActionTextCheck>();
    } else if (In(kind, {16, 34})) {
        ValueMsg = std::make_unique<TActionValueMsg>();
    }
}

void TValueActions::TActionMulti::Clear() {
    EnDi.reset();
    ListChange.reset();
    UnitChange.reset();
    DecimalChange.reset();
    FormatChange.reset();
    ReadTogether.reset();
    IndexChange.reset();
    Condition.reset();
    Range.reset();
    TextCheck.reset();
    ValueMsg.reset();
}

// These kinds are numbered apart from those of TActionMulti: 12 makes index changes here but a
// condition there, and 14 makes messages here but a range there. Setting the current kind again
// keeps its rules.
void TValueActions::SetKind(uint32_t kind) {
    if (kind == Kind)
        return;
    Kind = kind;
    Clear();
    switch (kind) {
    case 3:
    case 15:
        EnDi = std::make_unique<TTList<TActionEnDi>>();
        break;
    case 4:
        ListChange = std::make_unique<TTList<TActionListChange>>();
        break;
    case 5:
        UnitChange = std::make_unique<TTList<TActionUnitChange>>();
        break;
    case 6:
        DecimalChange = std::make_unique<TTList<TActionDecimalChange>>();
        break;
    case 7:
        FormatChange = std::make_unique<TTList<TActionFormatChange>>();
        break;
    case 8:
        ReadTogether = std::make_unique<TTList<TActionReadTogether>>();
        break;
    case 11:
        Multi = std::make_unique<TTList<TActionMulti*>>();
        break;
    case 12:
        IndexChange = std::make_unique<TTList<TActionIndexChange>>();
        break;
    case 13:
        RWMode = std::make_unique<TTList<TActionRWMode>>();
        break;
    case 14:
        ValueMsg = std::make_unique<TTList<TActionValueMsg>>();
        break;
    // Other kinds have no list, so every Add call does nothing until the kind changes.
    default:
        break;
    }
}

// Multi holds plain pointers, so its objects are deleted before the list goes. Kind is left
// unchanged, and SetKind with that same kind would then make no new list; Empty is the call for
// refilling.
void TValueActions::Clear() {
    if (Multi)
        for (int i = Multi->count - 1; i >= 0; --i)
            delete (*Multi)[i];
    EnDi.reset();
    ListChange.reset();
    UnitChange.reset();
    DecimalChange.reset();
    FormatChange.reset();
    ReadTogether.reset();
    Multi.reset();
    IndexChange.reset();
    RWMode.reset();
    ValueMsg.reset();
}

// Like the other Add methods, drops the rule silently when the current kind has no such list. The
// braces fill the record by position, so they depend on the field order in the header.
void TValueActions::AddEnDi(int32_t target, bool enable) {
    if (EnDi)
        EnDi->Add({0, target, static_cast<uint8_t>(enable ? 1 : 0)});
}

void TValueActions::AddListChange(int32_t target) {
    if (!ListChange)
        return;
    // Starts with list type 0 and no entries of its own.
    TActionListChange rule;
    rule.Target = target;
    ListChange->Add(rule);
}

void TValueActions::AddUnitChange(int32_t target, const std::string& unit) {
    if (UnitChange)
        UnitChange->Add({0, target, 0, unit, 0});
}

void TValueActions::AddDecimalChange(int32_t target, int32_t simple, int32_t decimal) {
    if (DecimalChange)
        DecimalChange->Add({0, target, 0, simple, decimal, 0});
}

void TValueActions::AddFormatChange(int32_t target, const std::string& format1, const std::string& format2) {
    if (FormatChange)
        FormatChange->Add({0, target, format1, format2});
}

// Gives null when the kind is not 11 or the list refuses the object. Otherwise the list owns it,
// and the caller may fill in the sub-record through the pointer but must not delete it.
TValueActions::TActionMulti* TValueActions::AddMulti(int32_t target, int32_t kind) {
    if (!Multi)
        return nullptr;
    auto multi = std::make_unique<TActionMulti>();
    multi->Target = target;
    multi->SetKind(kind);
    if (Multi->Add(multi.get()) < 0)
        return nullptr;
    return multi.release();
}

void TValueActions::AddIndexChange(int32_t target, int32_t index) {
    if (IndexChange)
        IndexChange->Add({0, target, index, 0});
}

// The record keeps the priority before the mode, the reverse of the parameter order here.
void TValueActions::AddRWMode(int32_t target, int32_t rwMode, int32_t priority) {
    if (RWMode)
        RWMode->Add({0, target, priority, rwMode});
}

// The record keeps the value before the message, again unlike the parameters.
void TValueActions::AddValueMsg(int32_t target, const std::string& msg, int32_t value) {
    if (ValueMsg)
        ValueMsg->Add({0, target, value, msg, 0});
}

// "3/x/12/7" gives 3, -1 and 12: the bad item keeps its place, and the unterminated 7 is left out.
std::vector<int64_t> TValueActions::IndexList(std::string_view text) {
    std::vector<int64_t> items;
    for (std::string_view item : Items(text, '/'))
        items.push_back(TDeviceFile::IntDef(item, -1));
    return items;
}

// The items are views into the caller's text, which must outlive them. Empty items are kept, so
// "a,,b," gives three.
std::vector<std::string_view> TValueActions::Items(std::string_view text, char terminator) {
    std::vector<std::string_view> items;
    for (size_t end = text.find(terminator); end != std::string_view::npos; end = text.find(terminator)) {
        items.push_back(text.substr(0, end));
        // Dropping the item together with its terminator makes the next search start at the
        // following item.
        text.remove_prefix(end + 1);
    }
    return items;
}

// "12/1,14," gives 12 with number 1, then 14 without a slash. Slash tells "14" from "14/", since
// Number is empty for both. Only the first slash splits, so "1/2/3" gives 1 and "2/3".
std::vector<TValueActions::TPairText> TValueActions::PairItems(std::string_view text) {
    std::vector<TPairText> pairs;
    for (std::string_view item : Items(text, ',')) {
        const size_t slash = item.find('/');
        if (slash == std::string_view::npos)
            pairs.push_back({item, {}, false});
        else
            pairs.push_back({item.substr(0, slash), item.substr(slash + 1), true});
    }
    return pairs;
}

namespace {

template <typename T> void EmptyList(std::unique_ptr<TTList<T>>& list) {
    if (list)
        list->Clear();
}

} // namespace

// The multi-actions are deleted first because clearing their list drops only the pointers. Kind
// and the lists stay, so the Add methods work again at once.
void TValueActions::Empty() {
    if (Multi)
        for (int i = Multi->count - 1; i >= 0; --i)
            delete (*Multi)[i];
    EmptyList(EnDi);
    EmptyList(ListChange);
    EmptyList(UnitChange);
    EmptyList(DecimalChange);
    EmptyList(FormatChange);
    EmptyList(ReadTogether);
    EmptyList(Multi);
    EmptyList(IndexChange);
    EmptyList(RWMode);
    EmptyList(ValueMsg);
}
