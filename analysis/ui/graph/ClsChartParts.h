// The parts the analysis program's charts share on QCustomPlot: the time ticker that labels
// day-based date-times by the windows' patterns, the legend whose entries carry a check box that
// shows and hides their series, the clipping of a series to its own axes and the stacked axis
// rectangles of digital series. Main thread only.
#pragma once
#include <QPointer>
#include <QString>
#include <functional>
#include <string>
#include <vector>

#include "ClsChartPlot.h"
#include "ClsTrendRules.h"

class QMenu;
class QToolButton;

namespace lens {

// Labels day-based date-times (never epoch seconds) with the program's pattern formatter; its
// steps are whole time units (seconds, minutes, hours, days) that leave room for the labels. Where
// the pattern would give neighbouring ticks the same text (a date over a span of minutes), each
// label adds the time of day to the step's precision, so that no two ticks read alike. An axis
// that shows no data (SetLabelled false) carries no labels.
class TLensTimeTicker : public QCPAxisTicker {
public:
    explicit TLensTimeTicker(QCPAxis* axis, QString pattern = QStringLiteral("yyyy-MM-dd"));
    void SetPattern(const QString& pattern) { FPattern = pattern; }
    const QString& Pattern() const { return FPattern; }
    void SetLabelled(bool labelled) { FLabelled = labelled; }
    bool Labelled() const { return FLabelled; }
    // The label of a key.
    QString KeyText(double key) const;
    // The label of a tick with the step between ticks (days): the pattern's text, and the time of
    // day beside it when the ticks one step before or after read the same.
    QString TickText(double tick, double step) const;

protected:
    double getTickStep(const QCPRange& range) override;
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override;
    int getSubTickCount(double tickStep) override;

private:
    QPointer<QCPAxis> FAxis;
    QString FPattern;
    double FStep = 0;
    bool FLabelled = true;
};

// A series line that stays quick to draw with a million points in view. Adaptive sampling leaves up
// to four points per pixel column (first, minimum, maximum, last); one wide antialiased polyline
// through them doubles back on itself in every column, and the raster engine's stroke of it grows
// far faster than its length. Where the line holds more than a point per pixel, each segment
// is drawn on its own with flat ends, which covers the same pixels; a sparser line, and any
// painting outside the raster engine (pictures, PDF), is drawn as the one polyline.
class TFastLineGraph : public TSeriesGraph {
public:
    using TSeriesGraph::TSeriesGraph;

protected:
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

// While it lives, a chart's hidden legend shows (each entry naming its line), so that a saved image,
// a copy or a print-out tells its lines apart; the legend goes again after.
class TLegendForOutput {
public:
    explicit TLegendForOutput(QCustomPlot* chart);
    ~TLegendForOutput();
    TLegendForOutput(const TLegendForOutput&) = delete;
    TLegendForOutput& operator=(const TLegendForOutput&) = delete;

private:
    QCustomPlot* FChart;
    bool FShown = false;
};

// The image commands the chart windows share (the drop-down of their image button). A file as BMP,
// or PDF in place of the metafile, under the chosen name with its extension replaced; false, told
// through showError (unset: a message box over owner), when it cannot be written.
bool SaveChartImage(QCustomPlot* chart, const std::string& path, bool metafile, QWidget* owner,
                    const std::function<void(const std::string&)>& showError);
// The chart on the clipboard as a bitmap, or as PDF data with the bitmap beside it.
void CopyChartImage(QCustomPlot* chart, bool metafile);
// The save dialog: the name, and the filter index (0 bitmap, 1 PDF); an empty name when cancelled.
std::string AskChartImageName(QWidget* owner, int& filterIndex);
// The image drop-down: save to file (tag 0), clipboard as bitmap (1) and as metafile (2), and a
// hidden print item (3); each item calls click with its tag. The button opens it.
struct TImageMenu {
    QMenu* Menu = nullptr;
    QAction* SaveRun = nullptr;
    QAction* Bitmap = nullptr;
    QAction* MetaFile = nullptr;
    QAction* Print = nullptr;
};
TImageMenu MakeImageMenu(QWidget* owner, QToolButton* button, const std::function<void(int)>& click);

// The legend's check boxes on or off.
void SetLegendChecks(QCPLegend* legend, bool on);
bool LegendChecks(const QCPLegend* legend);
// The entry of a legend at a chart point, or none; onBox: the point lies on its check box.
TCheckLegendItem* LegendItemAt(QCPLegend* legend, const QPointF& pos, bool* onBox);
// Adds a series' entry to the legend as a TCheckLegendItem.
void AddLegendEntry(QCPLegend* legend, QCPAbstractPlottable* plottable);

// The stacked axis rectangles of digital series under a chart's main rectangle: one per band
// (percent of the plot height from the top; the main rectangle takes the left band), each with a
// value axis from -0.5 to 1.5 and labels at 0 and 1, a key axis that follows the main key axis,
// and a mirror key axis (custom axis 0) above the first one. A chart whose keys run up its left
// axis stands them side by side right of the main rectangle (bands in percent of the width).
class TStackedAxes {
public:
    struct TDigitalAxis {
        QColor Pen;
        QString Label0;
        QString Label1;
        QCPGraph* Series = nullptr; // moved onto the new axes
    };
    explicit TStackedAxes(QCustomPlot* chart, bool vertical = false) : FChart(chart), FVertical(vertical) {}
    // Removes the stacked rectangles (their series go back to the main key and value axes) and
    // builds one per axis; the bands come from DigitalAxisBands.
    void Arrange(const std::vector<TDigitalAxis>& axes, const TDigitalBands& bands, QCPAxis* mainValueAxis);
    void Clear(QCPAxis* mainValueAxis);
    // Every stacked key axis and the mirror take the main key axis' range.
    void SyncKeys();
    // Every stacked value axis back to -0.5 to 1.5.
    void ResetValueRanges();
    const std::vector<QCPAxisRect*>& Rects() const { return FRects; }
    // Custom axis 0: the main rectangle's top axis while no rectangle is stacked, else the first
    // stacked rectangle's top axis.
    QCPAxis* Mirror() const;
    // The layout's stretch of each row: the main rectangle first.
    std::vector<double> RowStretch() const;

private:
    QCPAxis* MainKey() const { return FVertical ? FChart->yAxis : FChart->xAxis; }
    QCPAxis* MainMirror() const { return FVertical ? FChart->yAxis2 : FChart->xAxis2; }
    QCustomPlot* FChart;
    bool FVertical;
    std::vector<QCPAxisRect*> FRects;
    QCPLayoutElement* FGap = nullptr;
    QCPAxisRect* FStrip = nullptr; // the time labels under the stacked rectangles
    TDigitalBands FLastBands;
    QString FSavedLabel; // the main key axis' title while it moves to the last rectangle
};

} // namespace lens
