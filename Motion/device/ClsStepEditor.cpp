/*
 * Shows one step record as rows of a property grid and puts accepted edits back into that record
 * before handing the step number to WriteStep. FRows starts with four fixed rows, and row 4 + k
 * stands for Value[k] of the record; filling, editing and greying all rely on this offset. Show
 * rebuilds the field rows for the step's command and then fills them, while OnChangeProp carries
 * edits the other way. The fixed rows must exist before a step is shown, and the change handler is
 * detached while field rows are rebuilt or refilled. The record is only pointed at, so Forget must
 * run when it is freed.
 */
#include "ClsStepEditor.h"

#include <QLabel>

#include "../function/ClsProfilePoints.h"
#include "ClsValueList.h"
#include "ClsViewText.h"

namespace {

// The caller takes over the new row by adding it to FRows; field rows are deleted again in
// ClearStepFieldRows.
TPropValue* NewRow(TPropType kind, const std::string& name, int category) {
    auto* row = new TPropValue;
    row->Kind = kind;
    row->SetName(name);
    row->Category = category;
    row->Enabled = true;
    return row;
}

// The text of value n in a choice field: 2 gives "Zero Point Home Search" for Home Mode,
// "Compare2" for Compare Port and plain "2" for other fields.
std::string ChoiceEntry(const __TProgEdit& f, int n) {
    static const char* const Homes[4] = {"Home Search", "Limit Home Search", "Zero Point Home Search",
                                         "Torque Home Search"};
    if (f.Name == "Home Mode" && n >= 0 && n <= 3)
        return Homes[n];
    if (f.Name == "Compare Port")
        return "Compare" + std::to_string(n);
    return std::to_string(n);
}

// The word of a level table's entries, and its first drive property row (base drive).
struct TLevelTable {
    // Has to match the field's name in the command table exactly, since both LevelRow and
    // BuildStepRows find the entry by comparing it.
    const char* Caption;
    const char* Word;
    int First;
};
constexpr TLevelTable LevelTables[] = {
    {"Start Speed Level", "Start Speed", 68}, {"Max Speed Level", "Max Speed", 73},
    {"Accel Time Level", "Accel Time", 83},   {"Decel Time Level", "Decel Time", 88},
    {"Delay Time Level", "Delay Time", 78},   {"On Time Level", "On Time", 96},
};

} // namespace

// Levels count from 1 and take consecutive drive rows: level 3 of "Max Speed Level" with no shift
// is 73 + 0 + 3 - 1 = 75. The level itself is not checked here.
int TStepEditor::LevelRow(const std::string& caption, int level) const {
    for (const TLevelTable& t : LevelTables)
        if (caption == t.Caption)
            return t.First + LevelShift + level - 1;
    return -1;
}

// Appends to FRows, so a second call would push the field rows away from index 4. The order
// matters too: Show reaches the index and command rows as Row(1) and Row(2).
void TStepEditor::BuildStepPropList() {
    TPropValue* program = NewRow(ptCategory, "Program", 0);
    TPropValue* index = NewRow(ptEdit, "Program Index", 0);
    index->SetValue("0");
    index->SetMin("0");
    index->SetMax("255");
    index->Greyed = true;
    TPropValue* command = NewRow(ptCombobox, "Command", 0);
    command->Choices();
    command->ItemIndex = 0;
    TPropValue* parameter = NewRow(ptCategory, "Parameter", 1);
    for (TPropValue* row : {program, index, command, parameter})
        FRows.Add(row);
}

// The entries keep the table's order because the picked index is stored directly as the step's
// command code. Without a table the old choices stay.
void TStepEditor::FillCommandChoices() {
    TPropValue* command = Row(2);
    if (!command || !Types)
        return;
    TPropChoices& choices = command->Choices();
    choices.clear();
    for (const TProgType& t : *Types)
        choices.push_back(t.Name);
}

// Detaching removes just the change handler; the enter handler stays set and is replaced at the
// next attach.
void TStepEditor::Attach(bool on) {
    if (!Grid)
        return;
    if (!on) {
        Grid->OnChangeProp = {};
        return;
    }
    // The grid takes a plain function with an object pointer, so the lambda captures nothing and
    // gets the editor back from self.
    Grid->OnChangeProp.Function = [](void* self, TPropValue* row, int index, TPropChangeType type,
                                     void* buffer) {
        return static_cast<TStepEditor*>(self)->OnChangeProp(row, index, type, buffer);
    };
    Grid->OnChangeProp.Object = this;
    Grid->OnEnterIndex = [this](TPropValue* row, int index) { OnEnterIndex(row, index); };
}

void TStepEditor::Refresh() {
    if (Grid)
        Grid->Repaint();
    if (RepaintList)
        RepaintList();
}

// With no record OnChangeProp returns before it touches a step. The rows and the step number stay
// as they were.
void TStepEditor::Forget() {
    FEditStep = nullptr;
}

// A null step still updates the step number and drops the former record, so later edits change
// nothing; the field rows then keep their old contents. The rows must be built for the command
// before they are filled, because filling goes by each row's kind.
void TStepEditor::Show(int node, TProgData* step) {
    if (!Connected || !Connected() || node < 0 || !Grid)
        return;
    FEditNode = node;
    if (TPropValue* index = Row(1))
        index->SetValue(std::to_string(node));
    FEditStep = step;
    if (!step)
        return;
    if (TPropValue* command = Row(2))
        command->ItemIndex = step->Command;
    BuildStepRows(step->Command);
    FillStepRows(*step);
}

// Removes from the end so that the four fixed rows keep their places. Each row leaves the list
// before it is deleted, so FRows holds no dangling pointer.
void TStepEditor::ClearStepFieldRows() {
    while (FRows.count > 4) {
        TPropValue* row = FRows[FRows.count - 1];
        FRows.Delete(FRows.count - 1);
        delete row; // frees its choice list
    }
}

// The grid is cleared and detached first because the rows it shows are about to be freed. A
// command outside the table leaves just the four fixed rows. The new rows carry defaults; the
// record's values come from FillStepRows.
void TStepEditor::BuildStepRows(int command) {
    if (Grid) {
        Grid->Clear();
        Attach(false);
    }
    ClearStepFieldRows();
    if (Types && command >= 0 && command < int(Types->size())) {
        for (const __TProgEdit& f : (*Types)[size_t(command)].Edits) {
            TPropValue* row = nullptr;
            switch (f.Kind) {
            case __TProgEdit::Number:
                row = NewRow(ptEdit, f.Name, 1);
                row->SetValue(std::to_string(f.Default));
                row->SetMin(std::to_string(f.Min));
                row->SetMax(std::to_string(f.Max));
                row->SetUnit(f.Unit);
                break;
            case __TProgEdit::Choice:
                row = NewRow(ptCombobox, f.Name, 1);
                row->SetMin(std::to_string(f.Min));
                row->SetMax(std::to_string(f.Max));
                // Entry 0 stands for Min, so the row's index is the value less Min: for Compare
                // Port (1 to 2) index 0 is "Compare1".
                for (int n = f.Min; n <= f.Max; ++n)
                    row->Choices().push_back(ChoiceEntry(f, n));
                row->ItemIndex = 0;
                break;
            // The limits 1 and 6 also mark the row as a level for IsLevelRow. Five entries name
            // the drive's levels, and the sixth stands for the step's own value.
            case __TProgEdit::Level: {
                row = NewRow(ptCombobox, f.Name, 1);
                row->SetMin("1");
                row->SetMax("6");
                const char* word = "Define";
                for (const TLevelTable& t : LevelTables)
                    if (f.Name == t.Caption)
                        word = t.Word;
                for (int n = 1; n <= 5; ++n)
                    row->Choices().push_back(word + std::to_string(n));
                row->Choices().push_back(Text ? Text(64) : std::string());
                row->ItemIndex = 0;
                break;
            }
            default:
                row = NewRow(ptChkCombo, f.Name, 1);
                row->Choices() = {"OFF", "ON"};
                row->ItemIndex = 0;
                break;
            }
            FRows.Add(row);
        }
    }
    Attach(true);
    if (Grid)
        Grid->SetItem(&FRows, true);
    Refresh();
}

// Levels have no kind of their own among the rows and are told by their limits, so a plain choice
// field must not use the range 1 to 6.
bool TStepEditor::IsLevelRow(const TPropValue& row) {
    return row.Kind == ptCombobox && std::string(row.Min) == "1" && std::string(row.Max) == "6";
}

// The choice counts from 0: 0 to 4 show the drive's value for levels 1 to 5, anything else opens
// the row for the step's own value. Only the display changes here; the record is left to the
// caller.
void TStepEditor::ShowLevelValue(int levelRow, int choice, const std::string& ownValue) {
    TPropValue* level = Row(levelRow);
    TPropValue* value = Row(levelRow + 1);
    if (!level || !value)
        return;
    if (choice >= 0 && choice <= 4) {
        const int row = LevelRow(level->Name, choice + 1);
        value->SetValue(row >= 0 && DriveRow ? DriveRow(row) : std::string());
        value->Greyed = true;
    } else {
        value->SetValue(ownValue);
        value->Greyed = false;
        value->Enabled = true;
    }
}

// Relies on the field order of CMP: Position two rows above the mode, Pulse Width and Pulse Period
// right below it. Mode 3 opens the two pulse rows and greys the position, mode 0 greys all three,
// and modes 1 and 2 leave just the position open.
void TStepEditor::CompareModeRows(int m, int choice) {
    const auto set = [this](int i, bool grey) {
        if (TPropValue* r = Row(i)) {
            r->Greyed = grey;
            if (!grey)
                r->Enabled = true;
        }
    };
    set(m - 2, choice == 0 || choice == 3);
    set(m + 1, choice != 3);
    set(m + 2, choice != 3);
}

void TStepEditor::FillStepRows(const TProgData& step) {
    Attach(false);
    for (int i = 4; i < FRows.count; ++i) {
        TPropValue& row = *FRows[i];
        const int k = i - 4;
        const int32_t p = k < 12 ? step.Value[size_t(k)] : 0;
        if (row.Kind == ptEdit) {
            row.SetValue(std::to_string(p));
        } else if (IsLevelRow(row)) {
            // The record keeps levels as 1 to 6 and the row as 0 to 5: a stored 2 selects entry 1.
            // Skipping the next row afterwards keeps the stored number from overwriting the
            // drive's value shown there.
            row.ItemIndex = p - 1;
            if (i + 1 < FRows.count) {
                ShowLevelValue(i, p - 1, std::to_string(k + 1 < 12 ? step.Value[size_t(k + 1)] : 0));
                ++i; // the value row belongs to the level
            }
        } else if (row.Kind == ptCombobox) {
            row.ItemIndex = p;
            if (std::string(row.Name) == "Compare Mode")
                CompareModeRows(i, p);
        } else if (row.Kind == ptChkCombo) {
            row.ItemIndex = p;
            row.Checked = p != 0;
        }
    }
    Attach(true);
    Refresh();
}

TPropChangeResult TStepEditor::OnChangeProp(TPropValue* row, int index, TPropChangeType type, void*) {
    if (!Connected || !Connected())
        return crInputError;
    if (!FEditStep || !row)
        return crSuccess;
    // An edit never disturbs a running transfer: it is refused and the row keeps its value.
    if (Busy && Busy())
        return crInputError;
    // Rows 0 and 1 and the "Parameter" heading (3) carry no editable data, and other kinds of grid
    // events just repaint.
    const bool counts = index >= 2 && index != 3 &&
                        (type == pcTextCommitted || type == pcChoicePicked || type == pcDoubleClick);
    if (!counts) {
        Refresh();
        return crSuccess;
    }
    TProgData& step = *FEditStep;
    // A new command invalidates the old values, so the field rows are rebuilt with defaults and
    // all twelve slots are read back from them; slots without a row become 0. The command row
    // survives the rebuild as one of the fixed four.
    if (index == 2) {
        step.Command = row->ItemIndex;
        BuildStepRows(step.Command);
        // BuildStepRows has attached the handler again, so it is taken off once more for the
        // changes below.
        Attach(false);
        for (int k = 0; k < 12; ++k) {
            TPropValue* r = Row(4 + k);
            if (!r) {
                step.Value[size_t(k)] = 0;
                continue;
            }
            if (r->Kind == ptEdit) {
                // For the row below a level, ShowLevelValue has already run in the previous round,
                // so the number stored is the one shown for the drive's level 1.
                step.Value[size_t(k)] = LeadingNumber(r->Value);
            } else if (IsLevelRow(*r)) {
                step.Value[size_t(k)] = r->ItemIndex + 1;
                if (Row(5 + k))
                    ShowLevelValue(4 + k, r->ItemIndex, Row(5 + k)->Value);
            } else if (r->Kind == ptCombobox) {
                if (std::string(r->Name) == "Compare Mode")
                    CompareModeRows(4 + k, r->ItemIndex);
                step.Value[size_t(k)] = r->ItemIndex;
            } else if (r->Kind == ptChkCombo) {
                step.Value[size_t(k)] = r->ItemIndex;
                r->Checked = r->ItemIndex != 0;
            }
        }
        Attach(true);
    } else {
        const int k = index - 4;
        if (k < 0 || k >= 12)
            return crSuccess;
        // The limits are read from the row's own texts. With 0 to 255, an entry of 256 returns
        // before the record is touched.
        if (row->Kind == ptEdit) {
            const std::optional<int32_t> value = ParseInt(row->Value);
            const std::optional<int32_t> min = ParseInt(row->Min), max = ParseInt(row->Max);
            // A text that is no whole number is refused like one out of range: nothing is written.
            if (!value || !min || !max || *value < *min || *value > *max)
                return crRangeError;
            step.Value[size_t(k)] = *value;
        } else if (IsLevelRow(*row)) {
            step.Value[size_t(k)] = row->ItemIndex + 1;
            if (TPropValue* next = Row(index + 1)) {
                // Index 5 is level 6, the step's own value: the field's default goes into both
                // record and row, such as 100 for Max Speed. For levels 1 to 5 the drive's value
                // is just displayed and the stored number stays.
                if (row->ItemIndex == 5 && Types && step.Command >= 0 && step.Command < int(Types->size()) &&
                    size_t(k + 1) < (*Types)[size_t(step.Command)].Edits.size()) {
                    const int32_t def = (*Types)[size_t(step.Command)].Edits[size_t(k + 1)].Default;
                    step.Value[size_t(k + 1)] = def;
                    ShowLevelValue(index, 5, std::to_string(def));
                } else {
                    ShowLevelValue(index, row->ItemIndex, next->Value);
                }
            }
        } else if (row->Kind == ptCombobox) {
            if (std::string(row->Name) == "Compare Mode")
                CompareModeRows(index, row->ItemIndex);
            step.Value[size_t(k)] = row->ItemIndex;
        } else if (row->Kind == ptChkCombo) {
            step.Value[size_t(k)] = row->ItemIndex;
            row->Checked = row->ItemIndex != 0;
        }
    }
    // Comes after the record holds the new values; refused edits have returned before this point.
    if (WriteStep)
        WriteStep(FEditNode);
    Refresh();
    return crSuccess;
}

// The label shows limits just for typed fields, such as "0 ~ 10000 msec" after the prefix text for
// Accel Time; fixed rows and rows with choices clear it.
void TStepEditor::OnEnterIndex(TPropValue* row, int index) {
    if (!RangeLabel || !row || (ListHasFocus && !ListHasFocus()))
        return;
    if (index <= 3 || (row->List && !row->List->empty())) {
        RangeLabel->setText({});
        return;
    }
    const std::string text =
        (Text ? Text(345) : std::string()) + " " + row->Min + " ~ " + row->Max + " " + row->Unit;
    RangeLabel->setText(QString::fromStdString(text));
}
