/*
 * Keeps one slot of closures per window kind, so that code holding only a kind can create and
 * drive the matching window. Apart from Create, the closures take a base class pointer, cast it
 * back to their own window type and do nothing, or return false, for another type. Steps that a
 * kind does not set stay empty, so a caller has to test a closure before calling it.
 */
#include "ClsWindowClasses.h"

#include "FormAlarmSpread.h"
#include "FormDBGraph.h"
#include "FormDBGraphConfig.h"
#include "FormDBGrid.h"
#include "FormDBList.h"
#include "FormGraph.h"
#include "FormMain.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "FormVerticalGraph.h"

namespace lens {

void TWindowClasses::Register(TWindowKind kind, TWindowClass windowClass) {
    // The kind is the index and is not range checked, so it must lie between 0 and WindowKindCount
    // - 1. Registering a kind again replaces its class.
    FClasses[int(kind)] = std::move(windowClass);
}

const TWindowClass* TWindowClasses::Find(TWindowKind kind) const {
    const TWindowClass& found = FClasses[int(kind)];
    // Create marks a slot as filled. The pointer leads into this table, so it must not outlive it.
    return found.Create ? &found : nullptr;
}

// Every analysis window unit adds its class here.
void RegisterWindowClasses(TWindowClasses& classes, TfrmMain& main) {
    TWindowClass chart;
    chart.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmDBGraph(owner); };
    // The main window is captured by reference, so these closures must not be called after it is
    // gone.
    chart.Settings = [&main](TFormRUI* window) {
        auto* w = qobject_cast<TfrmDBGraph*>(window);
        if (!w)
            return false;
        w->ConfigDialog()->LoadTimeFields(*main.frmDBList->Model);
        w->ConfigDialog()->ShowTimeField(w->Config.TimeField);
        return w->ConfigDialog()->exec() == QDialog::Accepted;
    };
    chart.ApplySettings = [](TFormRUI* window) {
        if (auto* w = qobject_cast<TfrmDBGraph*>(window))
            w->ApplyConfig();
    };
    chart.Loaded = [&main](TFormRUI* window) {
        if (auto* w = qobject_cast<TfrmDBGraph*>(window))
            w->ConfigDialog()->LoadTimeFields(*main.frmDBList->Model);
    };
    classes.Register(TWindowKind::DBGraph, std::move(chart));

    TWindowClass spread;
    spread.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmSpread(owner); };
    classes.Register(TWindowKind::Spread, std::move(spread));

    TWindowClass graph;
    graph.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmGraph(owner); };
    classes.Register(TWindowKind::Graph, std::move(graph));

    TWindowClass vertical;
    vertical.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmVerticalGraph(owner); };
    classes.Register(TWindowKind::VerticalGraph, std::move(vertical));

    TWindowClass grid;
    grid.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmDBGrid(owner); };
    classes.Register(TWindowKind::DBGrid, std::move(grid));

    TWindowClass alarms;
    alarms.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmAlarmSpread(owner); };
    classes.Register(TWindowKind::AlarmSpread, std::move(alarms));

    TWindowClass statistic;
    statistic.Create = [](QScrollArea* owner) -> TFormRUI* { return new TfrmStatistic(owner); };
    // The start index precedes the end index here, the reverse of TDataCalculate; forwarding from
    // there has to swap them.
    statistic.RunCalculate = [](TFormRUI* window, TTList<TDAQData_Info*>* channels, int startIndex,
                                int endIndex) {
        if (auto* w = qobject_cast<TfrmStatistic*>(window))
            w->RunCalculate(channels, startIndex, endIndex);
    };
    classes.Register(TWindowKind::Statistic, std::move(statistic));
}

} // namespace lens
