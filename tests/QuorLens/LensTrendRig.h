// The time-trend charts' test rig: a chart in a work space with the file list and the channel
// list its drops come from, and fixture files of every source kind.
#pragma once
#include <QApplication>
#include <QMouseEvent>
#include <QScrollArea>
#include <QWheelEvent>
#include <cmath>
#include <filesystem>

#include "ClsChartPlot.h"
#include "ClsLensTreeView.h"
#include "ClsProgramConfig.h"
#include "ClsTrendSeries.h"
#include "FormDAQList.h"
#include "FormDataFiles.h"
#include "FormGraph.h"
#include "FormVerticalGraph.h"
#include "LensDataFiles.h"
#include "LensFixture.h"

namespace lens::trendrig {

using namespace lensdata;

constexpr double Second = 1.0 / 86400.0;

// 10:00:00 of the fixtures' day plus seconds.
inline double At10(double seconds) {
    return DayTime(7200 + seconds);
}

// The chart in a work space, with the file list and the channel list its drops come from; its
// config.ini is a program-folder copy's.
class TTrendRig {
public:
    TTrendRig() {
        Box.setWidget(new QWidget);
        Box.resize(1000, 700);
        Files.ShowMessage = [](const std::string&) {};
    }
    ~TTrendRig() {
        delete Chart;
        Chart = nullptr;
    }
    TfrmGraph& Open(bool vertical = false) {
        Chart = vertical ? new TfrmVerticalGraph(&Box) : new TfrmGraph(&Box);
        Chart->setLocals(Texts);
        TWindowServices services;
        services.Config = &Palette;
        services.Windows = &Windows;
        services.DataCalculate = [this](TFormRUI* window, TTList<TDAQData_Info*>* channels, int end,
                                        int start) {
            Calls.push_back({window, channels ? channels->count : -1, end, start});
        };
        Chart->TakeServices(services);
        Box.show();
        Chart->resize(900, 600);
        Chart->show();
        QApplication::processEvents();
        Chart->Chart1->replot();
        return *Chart;
    }
    std::string File(const std::string& name) const { return (Folder.path / name).string(); }
    void Load(const std::string& path) {
        const std::string ext = std::filesystem::path(path).extension().string();
        if (ext == ".qdf")
            ASSERT_TRUE(Files.OpenQDFFile(path));
        else if (ext == ".lrd")
            ASSERT_TRUE(Files.OpenLpxFile(path));
        else
            ASSERT_TRUE(Files.OpenH4LSFile(path));
        List.SetDataList(Files.Sources.Entries());
    }
    // Selects the channel nodes whose tag-name cell (or file name for H4LS) is one of names, in
    // tree order, and drops them on the chart.
    void Drop(const std::vector<std::string>& tags) {
        QItemSelectionModel* selection = List.vst->selectionModel();
        selection->clearSelection();
        for (TTreeNode* node : List.Model->InTreeOrder()) {
            const auto* info = Record<TDAQData_Info>(node);
            const std::string tag = TrendCell(*info, 3, 1, false, {});
            const std::string name =
                info->H4LS() ? std::filesystem::path(info->H4LS()->Path).filename().string() : "";
            for (const std::string& wanted : tags)
                if ((info->IsChannel() && tag == wanted) || (!name.empty() && name == wanted))
                    selection->select(List.Model->IndexOf(node),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        Chart->AddChannels(List.vst);
        QApplication::processEvents();
        Chart->Chart1->replot();
    }
    void DropFileNode() {
        QItemSelectionModel* selection = List.vst->selectionModel();
        selection->clearSelection();
        selection->select(List.Model->IndexOf(List.Model->TopLevel().front().get()),
                          QItemSelectionModel::Select | QItemSelectionModel::Rows);
        Chart->AddChannels(List.vst);
    }

    struct TCall {
        TFormRUI* Window;
        int Channels;
        int End;
        int Start;
    };
    TTempFolder Folder{"qv-lens-trend-"};
    TProgramCopy Program;
    TBinDirScope Bin{Program.Path()};
    QScrollArea Box;
    TfrmDataFiles Files;
    TfrmDAQList List;
    TProgramConfig Palette;
    TTList<TFormRUI*> Windows;
    TTList<std::string> Texts;
    std::vector<TCall> Calls;
    TfrmGraph* Chart = nullptr;
};

// A host log of an analogue channel, a DI and a DO channel with state names, and their records.
inline std::string WriteHostLog(const std::string& path) {
    TQdfFile f;
    TQdfChannel ai;
    ai.TagName = "PT-101";
    ai.Unit = "bar";
    ai.Records = {{At10(0), 1.5, 1, "", 1},  {At10(10), 2.5, 1, "", 2},  {At10(20), 9.0, -1, "Err", 2},
                  {At10(30), 7.0, 1, "", 0}, {At10(40), 3.25, 2, "", 1}, {At10(50), 0, -2, "OPEN", 1},
                  {At10(300), 4.0, 1, "", 1}};
    f.Channels.push_back(ai);
    for (int k = 0; k < 2; ++k) {
        TQdfChannel di;
        di.TagName = k == 0 ? "DI-1" : "DO-2";
        di.IOKind = k == 0 ? 2 : 3;
        di.ValueList = {{0, "Off"}, {1, "Run"}};
        di.Records = {{At10(0), 0, 0, "", 1}, {At10(15), 1.7, -1, "", 2}, {At10(45), 0, 0, "", 1}};
        f.Channels.push_back(di);
    }
    f.Write(path);
    return path;
}

inline std::string WriteRecorder(const std::string& path, bool lpx1600) {
    TLpxFile f;
    f.LPX1600 = lpx1600;
    f.ModelText = lpx1600 ? "LPX1600 Rev2" : "LPX160";
    f.Channels.resize(lpx1600 ? 16 : 12);
    f.Channels[0].InUse = true;
    f.Channels[0].TagName = lpx1600 ? "R16-A" : "R160-A";
    f.Channels[0].Unit = lpx1600 ? 74 : 0;
    f.Channels[0].InputType = 20;
    // 2026-03-14 10:00:00 as seconds since 2000
    const uint32_t t0 = uint32_t((46095.0 + 10.0 / 24.0 - 36526.0) * 86400.0 + 0.5);
    f.StartTime = t0;
    const float values[] = {12.5f, -240000000.0f, -230000000.0f, 20.0f};
    for (int i = 0; i < 4; ++i) {
        TLpxRecord r;
        r.Time = t0 + uint32_t(i * 20);
        r.Values = {values[i]};
        f.Records.push_back(r);
    }
    f.Write(path);
    return path;
}

inline std::string WriteH4ls(const std::string& path) {
    TH4lsFile f;
    const uint8_t start[6] = {5, 3, 4, 5, 6, 7};
    std::copy(start, start + 6, f.Start);
    f.Values = {0x0102, 0x0010, 0x0200};
    f.Write(path);
    return path;
}

// A host log, both recorder models and an H4LS file in the file list.
inline void LoadAllKinds(TTrendRig& rig) {
    rig.Load(WriteHostLog(rig.File("plant.qdf")));
    rig.Load(WriteRecorder(rig.File("r160.lrd"), false));
    rig.Load(WriteRecorder(rig.File("r1600.lrd"), true));
    rig.Load(WriteH4ls(rig.File("line.h4d")));
}

inline void Mouse(QWidget* widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                  Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

inline void Wheel(QWidget* widget, int delta, Qt::KeyboardModifiers modifiers) {
    const QPoint pos(widget->width() / 2, widget->height() / 2);
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

inline int KeyPixel(const TfrmGraph& chart, double key) {
    return int(std::lround(chart.Chart1->xAxis->coordToPixel(key)));
}

} // namespace lens::trendrig
