// Row operations of a model: owner lookup, shown positions, the working rows and their language.
#include "ClsDeviceBase.h"
#include "ClsPropValue.h"
#include "ClsTrace.h"

// Walks back from parameter n to the nearest list owner and returns the item selected in its
// working row. The result is also 0 for a bad index, outside a list group or without a row, so it
// cannot be told from the first item.
int TDeviceBase::GetOwnerListIndex(int n) const {
    if (n < 0 || n >= Params.count || !Params[n]->ListGroup)
        return 0;
    for (int k = n; k >= 0; --k) {
        const int32_t kind = Params[k]->PropType;
        if (kind == pkListOwner) {
            // Parameter rows start at RowBase: with a RowBase of 9, parameter 4 has row 13.
            const int row = RowBase + k;
            return row < WorkRows.count ? WorkRows[row]->ItemIndex : 0;
        }
        if (kind == pkCategory)
            return 0;
    }
    return 0;
}

int TDeviceBase::IndexOfParam(int row) const {
    // A parameter shown in several list-group blocks has several entries here; the first one is
    // returned.
    for (int i = 0; i < ShownList.Params.count; ++i)
        if (ShownList.Params[i]->RowIndex == row)
            return i;
    return -1;
}

bool TDeviceBase::SetPropSelect() {
    // This compares pointers, not contents. Two empty lists count as the same, while cloned rows
    // differ from their definitions and are made anew even if nothing was edited.
    if (WorkRows.count == PropRows.count) {
        bool same = true;
        for (int i = 0; i < PropRows.count && same; ++i)
            same = WorkRows[i] == PropRows[i];
        if (same)
            return false;
    }
    const auto rowName = [this](const TTList<TPropValue*>& rows) {
        return RowBase < rows.count ? rows[RowBase]->Name : "";
    };
    QV_TRACE(0, "TDeviceBase::SetPropSelect", "SetPropSelect 1 : %d, %d", WorkRows.count, PropRows.count);
    if (OnRowsRenewed)
        OnRowsRenewed(true);
    try {
        for (int i = WorkRows.count - 1; i >= 0; --i) {
            delete WorkRows[i];
            WorkRows.Delete(i);
        }
        QV_TRACE(0, "TDeviceBase::SetPropSelect", "SetPropSelect 2 : %d, %d, %s", WorkRows.count,
                 PropRows.count, rowName(PropRows));
        for (const TPropValue* def : PropRows) {
            // The clone stays owned here until the list has taken it, so a failed Add does not
            // leak it.
            std::unique_ptr<TPropValue> copy(def->Clone());
            if (WorkRows.Add(copy.get()) < 0)
                throw std::bad_alloc();
            copy.release();
        }
    } catch (const std::exception&) {
        QV_TRACE(0, "TDeviceBase::SetPropSelect", "SetPropSelect 3 : %d, %d, %s", WorkRows.count,
                 PropRows.count, rowName(WorkRows));
    }
    if (OnRowsRenewed)
        OnRowsRenewed(false);
    return true;
}

// Removes rows from the end up to and including the last category row. With category, two rows,
// category, three rows, four go and three stay; without a category all go.
void TDeviceBase::DeleteLastPropGroup() {
    if (WorkRows.count == 0)
        return;
    if (OnRowsRenewed)
        OnRowsRenewed(true);
    for (int i = WorkRows.count - 1; i >= 0; --i) {
        // The kind must be read before the row is deleted.
        const bool category = WorkRows[i]->Kind == ptCategory;
        delete WorkRows[i];
        WorkRows.Delete(i);
        if (category)
            break;
    }
    if (OnRowsRenewed)
        OnRowsRenewed(false);
}

void TDeviceBase::SetLocalLanguage(TTList<std::string>* texts) {
    LocalTexts = texts;
    if (!texts || texts->count == 0)
        return;
    // Texts 33 to 40 name the eight unit rows; a shorter list renames what it has.
    const auto rename = [texts](TTList<TPropValue*>& rows) {
        // Row 0 takes text 33; a list of 36 texts renames only rows 0 to 2.
        for (int r = 0; r < UnitRowCount && r < rows.count && 33 + r < texts->count; ++r)
            rows[r]->SetName((*texts)[33 + r]);
    };
    // The definitions are renamed too, so rows that SetPropSelect clones later carry the same
    // names.
    rename(PropRows);
    if (WorkRows.count >= UnitRowCount + 1)
        rename(WorkRows);
}
