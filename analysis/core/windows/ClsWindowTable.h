// The analysis windows the main window creates, and what each is given: its language texts, the
// main window's services it needs and its image in the windows list. The window classes
// themselves register with the main window (ClsWindowClasses); a kind without a class has its
// button disabled.
#pragma once

#include "ClsLensLocals.h"

namespace lens {

enum class TWindowKind : int { Spread, Graph, VerticalGraph, AlarmSpread, Statistic, DBGrid, DBGraph };
inline constexpr int WindowKindCount = 7;

struct TWindowRow {
    TWindowKind Kind;
    const char* Name;
    TLensSection Texts;
    bool HasSecondTexts; // the database grid also takes the DBConfig texts
    TLensSection SecondTexts;
    bool GetsConfig;        // the program settings (chart colours)
    bool GetsWindows;       // the main window's window list
    bool GetsDataCalculate; // the Data Calculate closure
    bool GetsLocals;        // the language component itself
    int ListImage;          // the image of its windows-list node
    bool SettingsFirst;     // its settings dialog is shown before it joins the lists
};

const TWindowRow& WindowRow(TWindowKind kind);

} // namespace lens
