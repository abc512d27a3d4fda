// The property grid with 2,000 items: frames per second while it scrolls and repaints, and the
// cost of handing it a new list. Runs offscreen unless a platform is chosen.
#include <QApplication>
#include <QWheelEvent>
#include <benchmark/benchmark.h>
#include <memory>

#include "ClsValueList.h"

namespace {
constexpr int ItemCount = 2000;

// Categories of 19 rows each, of the common kinds.
void Fill(TPropList& list) {
    const TPropType kinds[] = {ptEdit, ptCombobox, ptColorEdit, ptChkEdit, ptRunOut, ptReadEdit};
    for (int i = 0; i < ItemCount; ++i) {
        auto* item = new TPropValue;
        item->Kind = i % 20 == 0 ? ptCategory : kinds[i % 6];
        item->SetName("Property " + std::to_string(i));
        item->SetValue(std::to_string(i * 7));
        item->SetUnit("ms");
        if (item->Kind == ptCombobox || item->Kind == ptColorEdit) {
            item->Choices() = {"clRed", "clLime", "clBlue"};
            item->ItemIndex = i % 3;
        }
        list.Add(item);
    }
}

struct TShownGrid {
    TShownGrid() {
        Fill(Items);
        Grid.resize(320, 600);
        Grid.show();
        Grid.SetItem(&Items, true);
        QCoreApplication::processEvents();
    }
    ~TShownGrid() {
        Grid.Clear();
        FreePropList(Items);
    }
    TPropList Items;
    TClsValueList Grid;
};

void BM_GridScrollPaint(benchmark::State& state) {
    TShownGrid shown;
    const int rowHeight = shown.Grid.RowHeight();
    int step = 0;
    for (auto _ : state) {
        // One row further down per frame, back to the top at the end.
        QWheelEvent wheel(QPointF(50, 50), QPointF(50, 50), {}, {0, step++ % 500 < 480 ? -120 : 120},
                          Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&shown.Grid, &wheel);
        shown.Grid.repaint();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["rowHeight"] = rowHeight;
}
BENCHMARK(BM_GridScrollPaint)->Unit(benchmark::kMicrosecond);

void BM_GridPaint(benchmark::State& state) {
    TShownGrid shown;
    shown.Grid.SetItemIndex(ItemCount / 2);
    for (auto _ : state)
        shown.Grid.repaint();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_GridPaint)->Unit(benchmark::kMicrosecond);

void BM_GridSetItem(benchmark::State& state) {
    TShownGrid shown;
    TPropList other;
    Fill(other);
    bool flip = false;
    for (auto _ : state) {
        shown.Grid.SetItem(flip ? &shown.Items : &other, true);
        flip = !flip;
    }
    shown.Grid.Clear();
    FreePropList(other);
}
BENCHMARK(BM_GridSetItem)->Unit(benchmark::kMicrosecond);
} // namespace
