// Constants of the graph view plug-in: identity, property rows, defaults, limits and tables.
#pragma once
#include <cstdint>

namespace PlotPane {
inline constexpr int32_t KindID = 1002;
inline constexpr const char* Name = "Line Graph";
inline constexpr const char* Version = "1.5.2.35";
inline constexpr const char* Description = "Line Graph Plugin Library";
inline constexpr const char* TypeText = "Line Graph";
inline constexpr const char* Date = "2010.03.04";
inline constexpr int32_t Category = 2;
inline constexpr int32_t TreeRole = 1;
inline constexpr int MaxChild = -1;
inline constexpr const char* LanguageSection = "_1002";
inline constexpr const char* IconResource = ":/QVplotPane/icon.png";
inline constexpr const char* FormCaption = "Line Graph";
inline constexpr const char* FormHeader = " Line Graph";

// Rows of the property page.
enum Row { rowGeneral = 0, rowName = 1, rowAbout = 2, rowID = 3, rowConfig = 4, rowInterval = 5 };
inline constexpr int PropertyCount = 6;
inline constexpr int PropertyTextBase = 50; // language texts 50 to 55 name the rows
// Language texts of the hints: how tags come into the graph, and a drag of tags while running.
inline constexpr int txEmptyGraph = 98;
inline constexpr int txStopToAdd = 99;
// Texts 100 to 107: the information form (caption, tabs, header, labels).
inline constexpr int InfoFormTextBase = 100;
inline constexpr const char* IntervalDefault = "1000";
inline constexpr int IntervalDefaultMs = 1000;

// Every series keeps at most this many points; the oldest go first.
inline constexpr int MaxSeriesPoints = 1000000;
// A trimmed time-mode series keeps at least this many points.
inline constexpr int MinTrimmedPoints = 5;

// Start values of a row's extremes.
inline constexpr double NoMaximum = -999999999.0;
inline constexpr double NoMinimum = 999999999.0;

// Series colours of new rows (0x00BBGGRR), by position mod 9.
inline constexpr int32_t RowColors[9] = {0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF00FF, 0x0000FF,
                                         0x4080FF, 0xC0C0C0, 0xFF8080, 0xFF0000};
inline constexpr int32_t RowColor(int position) {
    return RowColors[((position % 9) + 9) % 9];
}

// Default widths of the tag list's columns 0 to 9.
inline constexpr int ColumnCount = 10;
inline constexpr int ColumnWidths[ColumnCount] = {50, 20, 40, 100, 180, 70, 60, 70, 70, 70};

// Colours of the data cell while it blinks.
inline constexpr int32_t BlinkLinked = 16744703;   // pink
inline constexpr int32_t BlinkUnlinked = 12632256; // silver

inline constexpr int ListMinHeight = 40;
inline constexpr int ListDesignHeight = 88;
inline constexpr int MenuHeight = 23;
inline constexpr int FlowLabelMinLeft = 40;
} // namespace PlotPane
