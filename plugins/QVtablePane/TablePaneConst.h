// Constants of the grid view plug-in: identity, property rows, defaults, columns, colours and the
// numbers of its language texts.
#pragma once
#include <cstdint>

namespace TablePane {
inline constexpr int32_t KindID = 1015;
inline constexpr const char* Name = "Grid";
inline constexpr const char* Version = "1.0.0.1";
inline constexpr const char* Description = "Grid Plugin Library";
inline constexpr const char* TypeText = "Grid";
inline constexpr const char* Date = "2009.04.08";
inline constexpr int32_t Category = 2;
inline constexpr int32_t TreeRole = 1;
inline constexpr int MaxChild = -1;
inline constexpr const char* LanguageSection = "_1005";
inline constexpr const char* IconResource = ":/QVtablePane/icon.png";
inline constexpr const char* FormCaption = "Grid";
inline constexpr const char* FormHeader = " Grid";

// Rows of the property page.
enum Row {
    rowGeneral = 0,
    rowName = 1,
    rowAbout = 2,
    rowLeft = 3,
    rowTop = 4,
    rowWidth = 5,
    rowHeight = 6,
    rowID = 7,
    rowConfig = 8,
    rowInterval = 9
};
inline constexpr int PropertyCount = 10;
inline constexpr const char* IntervalDefault = "1000";
inline constexpr int IntervalDefaultMs = 1000;

// Columns of the grid.
enum Column {
    colNo = 0,
    colDevice = 1,
    colTagName = 2,
    colTime = 3,
    colValue = 4,
    colUnit = 5,
    colMax = 6,
    colMin = 7,
    colAverage = 8,
    colPeakToPeak = 9
};
inline constexpr int ColumnCount = 10;
inline constexpr const char* ColumnCaptions[ColumnCount] = {"No",   "Device", "Tag Name", "Time",    "Value",
                                                            "Unit", "Max",    "Min",      "Average", "P-P"};
inline constexpr int ColumnWidths[ColumnCount] = {40, 60, 150, 170, 90, 50, 70, 70, 70, 70};
// Widths a layout's column element takes when its text is no number.
inline constexpr int LayoutColumnWidths[ColumnCount] = {40, 150, 170, 70, 50, 70, 70, 70, 70, 70};
// Language texts of the column captions (-1: none).
inline constexpr int ColumnTexts[ColumnCount] = {1, 15, 2, 10, 3, 9, 4, 5, 6, -1};

// Start values of a row's statistics.
inline constexpr double NoMaximum = -999999999.0;
inline constexpr double NoMinimum = 999999999.0;

inline constexpr int RowHeight = 20;
inline constexpr int WordBitRowHeight = 40;
inline constexpr int HeaderHeight = 20;
inline constexpr int AlarmIntervalMs = 1000;
inline constexpr int CellUpdateIntervalMs = 100;
// An updated time cell keeps its highlight this long.
inline constexpr int UpdateHighlightMs = 300;

// Colours (0x00RRGGBB).
inline constexpr uint32_t GridBackground = 0x808080;  // clGray
inline constexpr uint32_t AlternateRow = 0x373737;    // 55 55 55
inline constexpr uint32_t UpdatedTimeCell = 0x5F5F5F; // 95 95 95
inline constexpr uint32_t BlinkLinked = 0xFF80FF;
inline constexpr uint32_t BlinkUnlinked = 0xC0C0C0; // silver
inline constexpr uint32_t UnlinkedText = 0xC0C0C0;
inline constexpr uint32_t ValueText = 0xFFFF00; // yellow
inline constexpr uint32_t LampOn = 0xFFFF00;
inline constexpr uint32_t LampOff = 0xC0C0C0;
inline constexpr uint32_t BitsIdle = 0x292929; // 41 41 41
inline constexpr uint32_t BitSetWritable = 0xFF0000;
inline constexpr uint32_t BitSetReadOnly = 0x00FF00; // lime
inline constexpr uint32_t HeaderText = 0x000080;     // navy

// Language texts of section _1005.
enum Text {
    txCaption = 0,
    txDeleteSelected = 7,
    txDeleteAll = 8,
    txShowUpdate = 11,
    txInitValues = 12,
    txMoveUp = 13,
    txMoveDown = 14,
    txGeneral = 16,
    txName = 17,
    txAbout = 18,
    txConfig = 20,
    txInterval = 21,
    txOk = 22,
    txCancel = 23,
    txBitTitle = 24,
    txDecLabel = 25,
    txHexLabel = 26,
    txAddAgain = 27,
    txRowColour = 28,
    txDefaultRowColour = 29,
    txColumnSelect = 30,
    txNotWhole = 31,
    txOutOfRange = 32,
    txNotInList = 33,
    txNotNumber = 34,
    txBitRange = 35,
    txEmptyGrid = 36, // how tags come into the grid
    txStopToAdd = 37, // a drag of tags while running
    txLampWrite = 38, // where a lamp's state is written
    txLeft = 39,      // 39 to 42: the placement rows
    txTop = 40,
    txWidth = 41,
    txHeight = 42,
    txInfoForm = 43, // 43 to 50: the information form (caption, tabs, header, labels)
    txBytes = 51,    // 51 to 53: the bit editor's byte fields and their box
    txLowByte = 52,
    txHighByte = 53,
};
} // namespace TablePane
