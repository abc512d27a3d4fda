// One row of the graph window's tag list (TLinkIOData2): the tag it shows, its series and flow
// label on the chart, and what the data path keeps of its newest samples. Main thread only.
#pragma once
#include <QPersistentModelIndex>
#include <cstdint>
#include <string>

#include "PlotPaneConst.h"

class QCPGraph;
class QCPItemText;
struct TLinkIOData;
struct TIOList;

using TColor = int32_t;

// Points beyond a limit line drawn in its change colour over the row's series: the segments into
// those points and their marks.
struct TChangeOverlay {
    QCPGraph* Line = nullptr;
    QCPGraph* Marks = nullptr;
    bool InRun = false; // the last point took this change colour
};

// Each view plug-in has a row record of this name; its own namespace keeps the two apart in one
// process.
namespace PlotPane {
struct TLinkIOData2 {
    TLinkIOData* Source = nullptr;    // the host's tag-list record, borrowed
    int Node = 0;                     // position in the list
    QPersistentModelIndex SourceNode; // the host tree item the tag came from, or none
    QCPGraph* Series = nullptr;       // owned through the chart: removed with the row
    TChangeOverlay Changes[2];        // upper, lower
    QCPItemText* FlowLabel = nullptr; // owned through the chart
    int32_t LinkState = 0;
    std::string TimeText;
    std::string ValueText;
    double Maximum = PlotPane::NoMaximum;
    double Minimum = PlotPane::NoMinimum;
    int32_t ExtremeDecimals = 0;
    std::string SampleText;
    int32_t SampleDecimals = 0;
    // The row holds a sample read in this run: false before the first, after a record without
    // a sample and while its device reports a communication error.
    bool Sampled = false;
    bool Alarm = false;
    bool LabelPlaced = false;
    int32_t ReaderIndex = 0;
    int32_t CachedActive = 0;
    TColor Color = 0;
    int32_t Axis = 0; // 0 left, 1 right
    std::string DeviceText;
    bool Checked = true;  // the row's check box
    bool Digital = false; // the series was created for a digital tag (steps)
    int FlowLeft = PlotPane::FlowLabelMinLeft;

    TIOList* IO() const;
    bool HasValueList() const;
    bool ExtremesUnset() const { return Maximum == PlotPane::NoMaximum; }
    // A number read in this run: value-list texts show only such a sample.
    bool HasValue() const { return Sampled && SampleDecimals != -1 && SampleDecimals != -2; }
};
} // namespace PlotPane
using PlotPane::TLinkIOData2;
