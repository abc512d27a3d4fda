// The property sheet of a model: eight unit rows, then one row per parameter; bit groups become
// one parameter and one row per used bit.
#include <memory>

#include "ClsDeviceBase.h"
#include "ClsPropValue.h"

namespace {

// The row belongs to the caller until Append hands it to a list. ItemIndex -1 means no choice is
// selected.
std::unique_ptr<TPropValue> NewRow(TPropType kind, const std::string& name, int32_t category) {
    auto r = std::make_unique<TPropValue>();
    r->Kind = kind;
    r->SetName(name);
    r->Category = category;
    r->Enabled = true;
    r->ItemIndex = -1;
    return r;
}

void Append(TTList<TPropValue*>& rows, std::unique_ptr<TPropValue> row) {
    // The count before adding is the position the row is about to take.
    row->ListIndex = rows.count;
    if (rows.Add(row.get()) < 0)
        throw std::bad_alloc();
    // The list keeps a raw pointer, so ownership is dropped only after Add has succeeded; on
    // failure the row is still freed here.
    row.release();
}

// Inserts before index; at the end of the list it appends.
template <typename T> void InsertAt(TTList<T>& list, int index, const T& value) {
    // The two calls report failure differently: Add by a negative index, Insert by false.
    if (index >= list.count ? list.Add(value) < 0 : !list.Insert(index, value))
        throw std::bad_alloc();
}

} // namespace

void TDeviceBase::BuildPropSheet() {
    struct TFixed {
        TPropType Kind;
        const char* Name;
        const char* Value;
        const char* Unit;
        const char* Min;
        const char* Max;
    };
    // The table and UnitRowCount must change together: a missing entry would be zero-filled and
    // give a row with null texts.
    static const TFixed rows[UnitRowCount] = {
        {ptCategory, "General", "", "", "", ""},
        {ptEdit, "Device Name", "", "", "", ""},
        {ptEdit, "Unit Address", "", "", "", ""},
        {ptReadEdit, "Model Name", "", "", "", ""},
        {ptEdit, "Repeat Interval", "1000", "msec", "0", ""},
        {ptEdit, "Frame Time", "30", "msec", "4", "5000"},
        {ptEdit, "Unit Name", "", "", "", ""},
        {ptReadEdit, "Version", "", "", "", ""},
    };
    for (const TFixed& f : rows) {
        auto r = NewRow(f.Kind, f.Name, 0);
        r->SetValue(f.Value);
        r->SetUnit(f.Unit);
        r->SetMin(f.Min);
        r->SetMax(f.Max);
        Append(PropRows, std::move(r));
    }
    // Offset from a parameter's position to its row: with the list empty at the start it is 8, so
    // parameter 3 has row 11.
    RowBase = PropRows.count;
}

// Walks Params while AddParamRow may change it, so the count is read again on each pass and i is
// moved by the call. A list owner becomes the owner of the parameters after it, until the next
// owner or a category heading.
void TDeviceBase::BuildParamRows() {
    BuildPropSheet();
    TMBParamList* owner = nullptr;
    for (int i = 0; i < Params.count; ++i) {
        const int first = i;
        AddParamRow(Params[i], Params, i);
        // Every record now standing at first..i (a bit group leaves one per used bit) gets its owner.
        for (int k = first; k <= i; ++k) {
            TMBParamList* p = Params[k];
            if (p->PropType == pkListOwner)
                owner = p;
            else if (p->PropType == pkCategory)
                owner = nullptr;
            else
                p->Owner = owner;
        }
    }
}

void TDeviceBase::AddParamRow(TMBParamList* p, TTList<TMBParamList*>& list, int& pos) {
    // A new row joins the category of the row before it. Unit rows have 0, so the first heading
    // gets 1 and the parameters below it also get 1.
    const int32_t c = PropRows.count > 0 ? PropRows[PropRows.count - 1]->Category : 0;
    const bool bitGroup = p->ParamType == dtBitGroup;
    // A heading or execute entry stays one row even when its type says bit group.
    if (bitGroup && p->PropType != pkCategory && p->PropType != pkExecute) {
        AddBitRows(p, list, pos, c);
        return;
    }
    auto r = NewRow(ptEdit, p->Name, c);
    r->Visible = p->Visible != 0;
    if (p->PropType == pkCategory) {
        r->Kind = ptCategory;
        r->Category = c + 1;
    } else if (p->PropType == pkExecute) {
        r->Kind = ptRunOut;
        r->SetValue(p->Description);
    } else if (p->ParamType == dtList || p->ParamType == dtBool) {
        // A list is read-only just when the register can be read but not written. With neither R
        // nor W it stays editable, unlike the plain rows below, which need W or pkRegisterNoIO.
        const bool editable = p->PropType == pkRegisterNoIO || p->W != 0 || p->R == 0;
        r->Kind = editable ? ptCombobox : ptReadList;
        r->Bold = p->PropType == pkListOwner;
        TPropChoices& choices = r->Choices();
        for (const TListTypeValue& e : p->ValueList)
            choices.push_back(e.Name);
        int32_t selected = 0;
        // Data holds the selected position as a number; text that does not convert, such as an
        // empty one, falls back to DefaultNo.
        r->ItemIndex = TDeviceFile::TryInt(p->Data, selected) ? selected : static_cast<int32_t>(p->DefaultNo);
    } else {
        r->Kind = p->PropType == pkRegisterNoIO || p->W != 0 ? ptEdit : ptReadEdit;
        r->SetUnit(p->Unit);
        r->SetValue(p->Data.empty() ? p->Default.Display : p->Data);
        if (p->ParamType == dtString)
            r->MaxLength = 2 * p->Size;
    }
    Append(PropRows, std::move(r));
}

// Replaces the group's record with one record per used bit, in bit order, in the parameter list
// and, if the group stood there, in IOList. One row is appended for each new record, so records
// and rows keep matching positions.
void TDeviceBase::AddBitRows(TMBParamList* p, TTList<TMBParamList*>& list, int& pos, int category) {
    const int i = pos;
    // k remembers the group's place in IOList before it is removed, so the bits can take over that
    // place; -1 means it was not listed.
    const int k = p->IOMark ? IOList.IndexOf(p) : -1;
    if (k >= 0)
        IOList.Delete(k);
    list.Delete(i);
    if (FBitGroups.Add(p) < 0) { // keeps the group's rule set, which its bit records share
        delete p;
        throw std::bad_alloc();
    }
    const bool asIO = p->PropType != pkRegisterNoIO && k >= 0;
    int n = 0;
    TMBParamList* last = nullptr;
    for (int b = 0; b < TMBParamList::BitCount; ++b) {
        const TMBBitItem& bit = p->Bits[b];
        if (!bit.Use)
            continue;
        auto r = NewRow(p->W != 0 ? ptCombobox : ptReadList, bit.Name, category);
        // Choice 0 is the Off text and 1 the On text, matching the values 0 and 1 given to the
        // record below.
        r->Choices() = {bit.Off, bit.On};
        r->Enabled = false;
        r->ItemIndex = bit.Default;
        r->Visible = p->Visible != 0;

        auto rec = std::make_unique<TMBParamList>();
        rec->ListGroup = p->ListGroup;
        rec->PropType = p->PropType;
        rec->UserGroup = p->UserGroup;
        rec->Name = bit.Name;
        if (p->PropType != pkRegisterNoIO) {
            rec->Address = p->Address;
            rec->R = p->R;
            rec->W = p->W;
        }
        rec->SigType = 1;
        rec->ParamType = dtBit;
        rec->Size = p->Size;
        rec->BitNo = b;
        rec->Visible = p->Visible;
        rec->ActionKind = p->ActionKind;
        rec->ShareActions(p->ValueActions);
        rec->AddListValue(bit.Off, 0);
        rec->AddListValue(bit.On, 1);
        rec->SetModbusNo();
        // Inserted at i + n, the bits keep their order: a group at 5 with bits 0, 3 and 7 in use
        // fills positions 5, 6 and 7. The record is released only once the list holds it.
        InsertAt(list, i + n, rec.get());
        last = rec.release();
        if (asIO) {
            last->IOMark = 1;
            // A bit in the IO list is shown read-only, even if the group is writable.
            r->Kind = ptReadList;
            InsertAt(IOList, k + n, last);
        }
        Append(PropRows, std::move(r));
        ++n;
    }
    // Just the last bit record carries the number of used bits; with bits 0, 3 and 7 in use, the
    // record of bit 7 gets 3.
    if (last)
        last->UsedBits = n;
    // Leaves pos on the last new record, so the caller's ++i reaches the next parameter. With no
    // used bit pos becomes i - 1, and the parameter that moved into the gap is handled next.
    pos = i + n - 1;
}
