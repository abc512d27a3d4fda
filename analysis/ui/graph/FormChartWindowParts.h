// The widgets both chart windows (trend and database chart) are built of: the tool bar over the
// chart, the chart pane with its page scroll bar, the line list under it in a splitter, and the
// list's colour pick. Main thread only.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <QString>

class QAction;
class QBoxLayout;
class QColor;
class QLineEdit;
class QObject;
class QScrollBar;
class QSplitter;
class QToolButton;
class QWidget;
class TChartPlot;

namespace lens {

class TLensTreeView;
class TNodeTreeModel;
struct TDAQData_Info;

struct TChartWindowParts {
    QToolButton* btnSaveImage = nullptr;
    QToolButton* btnSetCfg = nullptr;
    QToolButton* btnShowList = nullptr;     // down: the list shows
    QToolButton* LMDSpeedButton1 = nullptr; // cursor mode
    QToolButton* LMDSpeedButton2 = nullptr; // remove all lines
    QToolButton* btnDelCh = nullptr;
    QToolButton* btnPrint = nullptr;
    TChartPlot* Chart1 = nullptr;
    QScrollBar* sbData = nullptr; // pages through the data; hidden until there are pages
    QSplitter* Splitter1 = nullptr;
    TLensTreeView* vst = nullptr;
    QLineEdit* Edit1 = nullptr; // off-screen, takes the keys
    // The chart menu's toggles that config.ini keeps.
    QAction* ShowTagName1 = nullptr;
    QAction* ShowTagVisible1 = nullptr;
    QAction* ShowPoint1 = nullptr;

    // The tool bar's panel with its seven buttons, for the caller's column.
    QWidget* BuildToolBar(QWidget* parent);
    // The splitter and, in its first pane, the chart; then underChart (may be null) and sbData
    // below it, or right of it when the time runs up (vertical).
    void BuildChartPane(QWidget* client, bool vertical, QWidget* underChart);
    // The line list in the splitter's second pane, its columns (caption, width; 0 keeps the width),
    // the splitter into column, Edit1; filter watches Edit1, the chart and the list's viewport.
    void BuildLineList(QWidget* client, QBoxLayout* column, TNodeTreeModel* model,
                       const std::vector<std::pair<QString, int>>& columns, QObject* filter);
    // The list button shows and hides the list; changed is told after.
    void ConnectListButton(QObject* context, const std::function<void()>& changed);
    // A double click on a row's colour cell (column 1): the colour dialog; a chosen colour goes
    // into the row's entry, apply draws its series with it, and the chart and list repaint.
    void ConnectColourPick(QWidget* owner, TNodeTreeModel* model,
                           const std::function<void(TDAQData_Info&, const QColor&)>& apply);

    // The three toggles as the file holds them; the point toggle's state.
    bool LoadTrendOptions(const std::string& iniPath);
    // False when the file could not be written.
    bool SaveTrendOptions(const std::string& iniPath) const;
    // The image drop-down: tag 0 asks a name (ask, else the save dialog; filter index 0 bitmap,
    // 1 PDF) and saves it, 1 and 2 copy the chart as a bitmap and as a metafile.
    void RunImageCommand(int tag, QWidget* owner, const std::function<std::string(int& filterIndex)>& ask,
                         const std::function<void(const std::string& path, bool metafile)>& save);
};

} // namespace lens
