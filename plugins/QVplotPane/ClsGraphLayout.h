// The graph window's layout in its node of the project file, as a plain record: geometry,
// settings, colour bands, limit lines, list columns and the rows (bound again by the MapID of their
// I/O). Reals are written with "." and read with "." or ","; a value that does not convert takes
// its default and is noted. The window applies the record (TfrmViewer::ApplyLayout). No widgets.
#pragma once
#include <cstdint>
#include <optional>
#include <pugixml.hpp>
#include <string>
#include <vector>

#include "ClsGraphConfig.h"
#include "ClsViewLayout.h"
#include "PlotPaneConst.h"

// A row of the layout ("DAQ").
struct TGraphLayoutRow {
    int32_t Axis = 0;            // 0 left, 1 right
    std::optional<TColor> Color; // absent or no colour: the row colour of its place
    int32_t FlowLeft = PlotPane::FlowLabelMinLeft;
    bool HasMapID = false;
    std::string MapID;
    bool HasGuid = false; // rows of a graph in a design host
    std::string Guid;
    TTagAddress Address; // an older layout's rows: neither MapID nor GUID
    // Notes of its values: FlowLeft and Color; the address's numbers, which count when the row is
    // searched by its address; Axis, which counts once the row is bound.
    std::vector<std::string> Problems;
    std::vector<std::string> AddressProblems;
    std::vector<std::string> BoundProblems;
};

struct TGraphLayout {
    // Reads a view's node; what is absent takes its default.
    static TGraphLayout Read(pugi::xml_node node);
    // Appends the layout's elements to a view's node.
    void Write(pugi::xml_node node) const;

    TWindowLayout Window;
    bool ListView = false;
    int32_t ListHeight = 0; // 0 or less: the list keeps its height
    int32_t XAxisMode = xmTime;
    // Buffer mode.
    double XMin = 0;
    double XMax = 0;
    std::string XTitle;
    // Time mode (Hour and Min are written in both).
    int32_t Hour = 0;
    int32_t Min = 0;
    int32_t Sec = 0;
    int32_t Format_Idx = 0;
    std::string Format; // empty: the text of Format_Idx
    double LeftMin = -50;
    double LeftMax = 200;
    // Two groups that end at their first value that does not convert; absent: the window keeps its
    // own.
    std::optional<double> RightMin;
    std::optional<double> RightMax;
    std::optional<bool> LeftAxisAutomatic;
    std::optional<bool> RightAxisAutomatic;
    std::optional<std::string> LeftAxisTitle;
    std::optional<std::string> RightAxisTitle;
    std::optional<bool> LeftInverted;
    std::optional<bool> RightInverted;
    std::optional<double> LeftGrid;
    std::optional<double> RightGrid;
    int32_t DIAxis = 30;
    int32_t LineThick = 1;
    bool ShowPoint = true;
    int32_t PointStyle = 0;
    int32_t PointSize = 2;
    bool ShowData = false;
    bool ShowTagName = false;
    bool ShowTagCheck = true;
    bool ShowFlowTagName = false;
    bool ShowFlowTagValue = true;
    int32_t ThemeIndex = 0;
    TAuxLine Aux[AuxLineCount];
    int32_t Interval = 1000;
    int32_t ColumnWidths[PlotPane::ColumnCount] = {};
    std::vector<TGraphLayoutRow> Rows;
    std::vector<TQVColorBand> Bands;
    // Notes of the values above the rows, and of the bands', in reading order.
    std::vector<std::string> Problems;
    std::vector<std::string> BandProblems;
};
