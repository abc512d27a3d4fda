// The tag list window taking 10,000 tags (AddTag with I/O records laid out as a device plug-in
// fills them: ten units of 1,000 I/Os), against a QTreeWidget given 10,000 items with the same 13
// cell texts below one expanded group item, offscreen, in one run. Both windows are shown and lay out and
// paint once at the end; making the window and freeing it are not timed. The runs are repeated and
// interleaved; the last line gives the ratio of the median times.
#include <QApplication>
#include <QTreeView>
#include <QTreeWidget>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchRatio.h"
#include "ClsTagListModel.h"
#include "FormDAQList.h"
#include "QVDeviceTree.h"
#include "QVIOList.h"

namespace {
constexpr int Units = 10;
constexpr int PerUnit = 1000;

// The records a device plug-in keeps: units with their I/O lists.
struct TPlant {
    TPlant() : IOs(Units * PerUnit) {
        const char* const units[] = {"mm", "degC", "bar", "%", "V"};
        for (int u = 0; u < Units; ++u) {
            auto link = std::make_unique<TLinkData>();
            link->Name = "NM" + std::to_string(u + 1);
            Devices.push_back(std::move(link));
        }
        for (int i = 0; i < Units * PerUnit; ++i) {
            TIOList& io = IOs[static_cast<size_t>(i)];
            io.Use = 1;
            io.SourceName = "CH" + std::to_string(i % PerUnit + 1);
            io.SignalType = static_cast<TSignalType>(i % 7 == 0 ? stDigital : stAnalog);
            io.Access = i % 3 == 0 ? srtReadWrite : srtRead;
            io.Unit = units[i % 5];
            io.DataType = patUInt16;
        }
    }
    // What adding left on the records, taken back as a new project would.
    void Reset() {
        for (TIOList& io : IOs) {
            io.TagName.clear();
            io.ScriptName.clear();
            io.HasGuid = false;
            io.InUse = 0;
            io.TagRow = nullptr;
        }
    }
    std::vector<std::unique_ptr<TLinkData>> Devices;
    std::vector<TIOList> IOs;
};

TPlant& Plant() {
    static TPlant plant;
    return plant;
}

void BM_TagListAddTag(benchmark::State& state) {
    TPlant& plant = Plant();
    for (auto _ : state) {
        state.PauseTiming();
        plant.Reset();
        auto window = std::make_unique<TfrmDAQList>();
        window->resize(1200, 600);
        window->show();
        QCoreApplication::processEvents();
        state.ResumeTiming();
        for (int i = 0; i < Units * PerUnit; ++i) {
            TLinkIOData source;
            source.Kind = 1;
            source.Device = plant.Devices[static_cast<size_t>(i / PerUnit)].get();
            source.IO = &plant.IOs[static_cast<size_t>(i)];
            window->AddTag(&source);
        }
        QCoreApplication::processEvents();
        state.PauseTiming();
        if (window->Model().TagCount() != Units * PerUnit)
            state.SkipWithError("not every tag was added");
        window.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Units * PerUnit);
}

void BM_TreeWidgetItems(benchmark::State& state) {
    TPlant& plant = Plant();
    for (auto _ : state) {
        state.PauseTiming();
        auto tree = std::make_unique<QTreeWidget>();
        tree->setColumnCount(TTagListModel::ColumnCount);
        tree->setUniformRowHeights(true);
        tree->resize(1200, 600);
        tree->show();
        auto* group = new QTreeWidgetItem(tree.get(), {QStringLiteral("Standard Tags")});
        group->setExpanded(true);
        QCoreApplication::processEvents();
        QTreeWidgetItem* item = nullptr;
        state.ResumeTiming();
        for (int i = 0; i < Units * PerUnit; ++i) {
            const TIOList& io = plant.IOs[static_cast<size_t>(i)];
            const std::string& unit = plant.Devices[static_cast<size_t>(i / PerUnit)]->Name;
            const QString name = QString::fromStdString(unit + "_" + io.SourceName);
            item = new QTreeWidgetItem(group, {QString::number(i + 1),
                                               QStringLiteral("Meter"),
                                               QString::fromStdString(unit),
                                               QString::fromStdString(io.SourceName),
                                               name,
                                               TTagListModel::SignalText(io.SignalType),
                                               TTagListModel::AccessText(io.Access),
                                               QStringLiteral("Cont"),
                                               QString::fromStdString(io.Unit),
                                               QStringLiteral(", "),
                                               {},
                                               {},
                                               QStringLiteral("0")});
        }
        tree->scrollToItem(item); // the last one in view, as the tag list leaves it
        QCoreApplication::processEvents();
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * Units * PerUnit);
}

BENCHMARK(BM_TagListAddTag)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TreeWidgetItems)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    TRatioReporter reporter;
    if (!RunRatioBenchmarks(argc, argv, 5, reporter))
        return 1;
    reporter.PrintRatio("time of 10,000 tags, tag list / QTreeWidget", "BM_TagListAddTag/iterations:5",
                        "BM_TreeWidgetItems/iterations:5", CpuTimePerIteration);
    benchmark::Shutdown();
    return 0;
}
