/*
 * Keeps the fixed text fields, owned choice list and saved state of a property row, and routes
 * change reports to callbacks. The setters go through SetText, which leaves each field terminated.
 * Save and Restore handle the index and the value text together, because ShownText may draw on
 * either.
 */
#include "ClsPropValue.h"

#include <cstring>

TPropValue::TPropValue() {
    Name[0] = Value[0] = Min[0] = Max[0] = Unit[0] = Mask[0] = SaveValue[0] = '\0';
}

TPropValue::~TPropValue() { delete List; }

void TPropValue::SetText(char* field, int fieldSize, const std::string& text) {
    size_t n = std::min(text.size(), static_cast<size_t>(fieldSize - 1));
    // The byte at n is the first one dropped. For Unit, size 10, n starts at 9; a two-byte
    // character in bytes 8 and 9 moves the cut back to 8.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n; // text[n] continues a character: cut before that character starts
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

void TPropValue::Save() {
    SaveItemIndex = ItemIndex;
    std::memcpy(SaveValue, Value, TextSize);
}

void TPropValue::Restore() {
    ItemIndex = SaveItemIndex;
    std::memcpy(Value, SaveValue, TextSize);
}

void TPropValue::CopyFrom(const TPropValue& o) {
    // A self-copy must stop here: deleting List below would free the source list before it is
    // copied.
    if (&o == this)
        return;
    Kind = o.Kind;
    Expanded = o.Expanded;
    Category = o.Category;
    ItemIndex = o.ItemIndex;
    std::memcpy(Name, o.Name, TextSize);
    std::memcpy(Value, o.Value, TextSize);
    std::memcpy(Min, o.Min, TextSize);
    std::memcpy(Max, o.Max, TextSize);
    std::memcpy(Unit, o.Unit, UnitSize);
    std::memcpy(Mask, o.Mask, TextSize);
    Spare1 = o.Spare1;
    delete List;
    List = o.List ? new TPropChoices(*o.List) : nullptr;
    Spare2 = o.Spare2;
    Checked = o.Checked;
    Enabled = o.Enabled;
    Bold = o.Bold;
    MaxLength = o.MaxLength;
    ListIndex = o.ListIndex;
    Visible = o.Visible;
    Greyed = o.Greyed;
    Marker = o.Marker;
    Spare3 = o.Spare3;
    Spare4 = o.Spare4;
    SaveItemIndex = o.SaveItemIndex;
    std::memcpy(SaveValue, o.SaveValue, TextSize);
    FontObject = o.FontObject;
}

TPropValue* TPropValue::Clone() const {
    auto* copy = new TPropValue;
    copy->CopyFrom(*this);
    return copy;
}

TPropChoices& TPropValue::Choices() {
    if (!List)
        List = new TPropChoices;
    return *List;
}

std::string TPropValue::ShownText() const {
    // An index of -1, or one past the end such as 3 in a list of three, falls back to the value
    // text.
    if (List && ItemIndex >= 0 && ItemIndex < static_cast<int>(List->size()))
        return (*List)[static_cast<size_t>(ItemIndex)];
    return Value;
}

TPropChangeResult DispatchPropChange(const TPropChangeEvent& check, const TPropChangeEvent& handler,
                                     TPropValue* sender, int index, TPropChangeType type, void* buff) {
    // Any answer but crSuccess, even crUpdate, becomes a veto and the handler is not called.
    if (check && check(sender, index, type, buff) != crSuccess)
        return crVeto;
    if (handler)
        return handler(sender, index, type, buff);
    return crSuccess;
}

void FreePropList(TPropList& list) {
    for (int i = list.count - 1; i >= 0; --i)
        delete list[i];
    list.Clear();
}
