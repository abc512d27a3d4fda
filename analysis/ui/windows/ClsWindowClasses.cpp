#include "ClsWindowClasses.h"

#include "FormAlarmSpread.h"
#include "FormDBGrid.h"
#include "FormGraph.h"
#include "FormSpread.h"
#include "FormStatistic.h"
#include "FormVerticalGraph.h"

namespace lens {

void TWindowClasses::Register(TWindowKind kind, TWindowClass windowClass) {
    FClasses[int(kind)] = std::move(windowClass);
}

const TWindowClass* TWindowClasses::Find(TWindowKind kind) const {
    const TWindowClass& found = FClasses[int(kind)];
    return found.Create ? &found : nullptr;
}

// Every analysis window unit adds its class here.
void RegisterWindowClasses(TWindowClasses& classes, TfrmMain&) {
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
    statistic.RunCalculate = [](TFormRUI* window, TTList<TDAQData_Info*>* channels, int startIndex,
                                int endIndex) {
        if (auto* w = qobject_cast<TfrmStatistic*>(window))
            w->RunCalculate(channels, startIndex, endIndex);
    };
    classes.Register(TWindowKind::Statistic, std::move(statistic));
}

} // namespace lens
