// Entries of the language sections the tag list, the I/O list and their dialogs read, and the one
// way they read them: an entry that is missing or empty leaves the designed text.
#pragma once
#include <QString>
#include <string>

#include "TTList.h"

// The "DAQList" section: the tag list window, its property rows and the two expression dialogs.
namespace TDAQText {
enum : int {
    RowGeneral = 0, // property rows 0 to 6 are entries 0 to 6
    RowDescription = 7,
    NoOutput = 8,  // the logger's "nothing to write into"
    Overwrite = 9, // the logger's overwrite question
    AllSelect = 10,
    DeleteAsk = 11,
    Ok = 12,
    Cancel = 13,
    StandardTags = 14,
    AdvancedTags = 15, // also the DAQ-tools menu item
    DAQTools = 17,
    RowScriptName = 19,
    RowWrite = 20,
    RowValue = 21,
    RowCalculation = 22,
    Decimals = 23, // the dialogs' decimal labels
    ColumnExpression = 24,
    DialogOk = 30,
    DialogCancel = 31,
    ExpressionCaption = 41,
    ReadLabel = 43,
    WriteLabel = 44,
    ExampleLabel = 45,
    DescriptionLabel = 46,
    Test = 47,
    Clear = 48,
    NameLabel = 49,
    Templates = 50,
    Result = 51,
    ClearAsk = 53,
    Save = 56,
    Invalid = 57,
    NotUse = 58,
    Apply = 59,
    Close = 60,
    Add = 61,
    Del = 62,
    ClearAll = 63,
    // Texts of this section that the numbered ones above do not give. The Read Mode column and the
    // calculation row take entries of their own: 51 and 23 are the dialogs' result and decimals.
    Caption = 64,
    FilterType = 65,
    FilterCount = 66,
    FilterAll = 67,
    FilterSignal = 68,
    ColumnNumber = 69, // columns 0 to 5 are entries 69 to 74
    ColumnUnit = 75,
    ColumnDescription = 76,
    Delete = 77,
    ClearTags = 78,
    Range = 79,
    ColumnReadMode = 80,
    RowExpression = 81,
    WriteNotNumber = 82, // the message box of a refused write from the Value row
    WriteOutOfRange = 83,
    WriteNotInList = 84,
};
}

// The "IOList" section.
namespace TIOText {
enum : int {
    Caption = 0,
    ColumnDevice = 1,
    ColumnSource = 2, // also the search box's placeholder
    Add = 4,
    ColumnInterface = 5,
    ExpandAll = 6,
    CollapseAll = 7,
    OnlyUsable = 8,
    WaitTitle = 9,
    WaitText = 10,
};
}

// Entry n of a section, or the designed text when the entry is missing or empty.
inline QString SectionText(const TTList<std::string>* texts, int entry, const char* designed) {
    if (texts && entry >= 0 && entry < texts->count && !(*texts)[entry].empty())
        return QString::fromStdString((*texts)[entry]);
    return QString::fromUtf8(designed);
}
