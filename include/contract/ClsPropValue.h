// One row of a property page, the editor kinds and the change protocol between a grid and the
// owner of its rows. Builders create items with new and delete them; an item owns its choice list.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "TTList.h"

enum TPropType : int32_t {
    ptCategory = 0,
    ptRunOut = 1,
    ptBool = 2,
    ptEdit = 3,
    ptCombobox = 4,
    ptReadEdit = 5,
    ptReadRunOut = 6,
    ptColorEdit = 7,
    ptLimitColor = 8,
    ptComboEdit = 9,
    ptDateTime = 10,
    ptChkEdit = 11,
    ptChkCombo = 12,
    ptReadList = 13,
    ptMaskEdit = 14,
};

// Why the grid reports a change.
enum TPropChangeType : int32_t {
    pcTextCommitted = 0,
    pcChoicePicked = 1,
    pcValueButton = 2,
    pcDoubleClick = 3,
    pcDialogFollowUp = 6,
    pcListOpening = 8,
};

// The owner's answer to a change report.
enum TPropChangeResult : int32_t {
    crVeto = -1, // the grid's own value when CheckPropChange refuses
    crSuccess = 0,
    crInputError = 1,
    crRangeError = 2,
    crShowAbout = 3,
    crUpdate = 4,
    crWaitIn = 5,
    crColorDlg = 6,
    crListAbsent = 7,
    crListChange = 8,
    crSuccessUpdate = 9,
    crListOpen = 10, // lets a list open; undoes a pick
};

using TPropChoices = std::vector<std::string>;

struct TPropValue {
    static constexpr int TextSize = 256;
    static constexpr int UnitSize = 10;

    TPropValue();
    ~TPropValue();
    TPropValue(const TPropValue&) = delete;
    TPropValue& operator=(const TPropValue&) = delete;

    TPropType Kind = ptCategory;
    bool Expanded = true;
    int32_t Category = 0;
    int32_t ItemIndex = -1; // current choice; -1: the value text is the value
    char Name[TextSize];
    char Value[TextSize];
    char Min[TextSize];
    char Max[TextSize];
    char Unit[UnitSize];
    char Mask[TextSize]; // ptMaskEdit: edit mask; other kinds: first character is the password character
    int32_t Spare1 = 0;
    TPropChoices* List = nullptr; // owned
    uint8_t Spare2 = 0;
    bool Checked = false;
    bool Enabled = true;
    bool Bold = false;
    int32_t MaxLength = TextSize;
    int32_t ListIndex = 0; // position in its list; the grid rewrites it
    bool Visible = true;
    bool Greyed = false;
    bool Marker = false;
    uint8_t Spare3 = 0;
    int32_t Spare4 = 0;
    int32_t SaveItemIndex = -1;
    char SaveValue[TextSize];
    // The font object of an item whose owner answers crListAbsent (a font run); not owned.
    void* FontObject = nullptr;

    void Save();
    void Restore();
    // Copies every field; the copy gets a choice list of its own.
    void CopyFrom(const TPropValue& other);
    TPropValue* Clone() const;

    // Copies text into a fixed field, cut to the field's size less one (never inside a UTF-8
    // character), always terminated.
    static void SetText(char* field, int fieldSize, const std::string& text);
    void SetName(const std::string& s) { SetText(Name, TextSize, s); }
    void SetValue(const std::string& s) { SetText(Value, TextSize, s); }
    void SetMin(const std::string& s) { SetText(Min, TextSize, s); }
    void SetMax(const std::string& s) { SetText(Max, TextSize, s); }
    void SetUnit(const std::string& s) { SetText(Unit, UnitSize, s); }
    void SetMask(const std::string& s) { SetText(Mask, TextSize, s); }
    // The list, created on first use.
    TPropChoices& Choices();
    // The current choice text, or the value text when no choice is selected.
    std::string ShownText() const;
};

using TPropList = TTList<TPropValue*>;

// The scratch record a grid passes with list picks and double-clicks on the list kinds. An owner
// that answers crListChange stores the new item list in NewList; the grid clears it before each report.
struct TPropChangeBuffer {
    int32_t Word0 = 0;
    TPropList* NewList = nullptr;
};

// The change callback: a bound method {function, object}, compared by both.
struct TPropChangeEvent {
    using Fn = TPropChangeResult (*)(void* object, TPropValue* sender, int index, TPropChangeType type,
                                     void* buff);
    Fn Function = nullptr;
    void* Object = nullptr;

    explicit operator bool() const { return Function != nullptr; }
    TPropChangeResult operator()(TPropValue* sender, int index, TPropChangeType type, void* buff) const {
        return Function(Object, sender, index, type, buff);
    }
    bool operator==(const TPropChangeEvent&) const = default;
};

// The dispatcher every change report of a grid goes through: a non-zero check is a veto (-1),
// else the handler's answer, else success.
TPropChangeResult DispatchPropChange(const TPropChangeEvent& check, const TPropChangeEvent& handler,
                                     TPropValue* sender, int index, TPropChangeType type, void* buff);

// Deletes every item of a list the caller built, from the end, then clears the list.
void FreePropList(TPropList& list);
