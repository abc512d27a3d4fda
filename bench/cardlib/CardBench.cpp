// Register reads through the card library on the software card model (the build tree's
// config.ini selects it): single reads, the reads of one sampling step of the card plug-in, and the
// plug-in's whole sampling step with every tag mapped.
#include <benchmark/benchmark.h>

#include "CardLinkConst.h"
#include "CardModelClient.h"
#include "ClsKTR4QCARD.h"
#include "QVGuid.h"
#include "ktr4qcard.h"

namespace {

constexpr uint16_t kAxes[4] = {KTR4Q_AXIS_X, KTR4Q_AXIS_Y, KTR4Q_AXIS_Z, KTR4Q_AXIS_U};

// Card 0 open; with driving set, all four axes in a continuous drive on the steady clock.
class TOpenCard {
public:
    explicit TOpenCard(bool driving) {
        model.reset();
        ok = ktr4qcard_open(0, nullptr) == KTR4Q_OK;
        if (ok && driving)
            ktr4qcard_cmove(0, KTR4Q_AXIS_ALL, 3000);
    }
    ~TOpenCard() {
        ktr4qcard_close_all();
        model.reset();
    }
    TCardModelClient model{KTR4Q_LOW_LIBRARY};
    bool ok = false;
};

void BM_InwReads(benchmark::State& state) {
    TOpenCard card(state.range(0) != 0);
    if (!card.ok) {
        state.SkipWithError("card 0 did not open");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ktr4qcard_inw(0, KTR4Q_PORT_COMMAND));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InwReads)->ArgName("driving")->Arg(0)->Arg(1);

// The reads of one sampling step: RR0, RR1-RR3 of each axis, RR4, RR5, and the logical and real
// positions and the current speed of each axis.
void BM_SamplingStep(benchmark::State& state) {
    TOpenCard card(state.range(0) != 0);
    if (!card.ok) {
        state.SkipWithError("card 0 did not open");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ktr4qcard_rr0(0, 0));
        for (uint16_t axis : kAxes) {
            benchmark::DoNotOptimize(ktr4qcard_rr1(0, axis));
            benchmark::DoNotOptimize(ktr4qcard_rr2(0, axis));
            benchmark::DoNotOptimize(ktr4qcard_rr3(0, axis));
        }
        benchmark::DoNotOptimize(ktr4qcard_rr4(0, 0));
        benchmark::DoNotOptimize(ktr4qcard_rr5(0, 0));
        for (uint16_t axis : kAxes)
            benchmark::DoNotOptimize(ktr4qcard_get_logicalposition(0, axis));
        for (uint16_t axis : kAxes)
            benchmark::DoNotOptimize(ktr4qcard_get_encoderposition(0, axis));
        for (uint16_t axis : kAxes)
            benchmark::DoNotOptimize(ktr4qcard_get_currentvelocity(0, axis));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SamplingStep)->ArgName("driving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The card plug-in's 10 ms step (TKTR4QCARD::TimerDAQTimer) with all 179 tags in data maps: the
// reads above, then one value record appended to each map under its mutex.
void BM_PluginSamplingStep(benchmark::State& state) {
    TCardModelClient model{KTR4Q_LOW_LIBRARY};
    model.reset();
    TKTR4QCARD card(0);
    if (!card.Connect()) {
        state.SkipWithError("card 0 did not open");
        return;
    }
    if (state.range(0) != 0)
        ktr4qcard_cmove(0, KTR4Q_AXIS_ALL, 3000);
    for (int i = 0; i < card.Tags().count; ++i) {
        TIOList* io = card.Tags()[i];
        io->Guid = NewGuid();
        io->HasGuid = true;
        io->InUse = 1;
        if (!card.addRunIO(i)) {
            state.SkipWithError("a data map could not be made");
            return;
        }
    }
    for (auto _ : state)
        card.TimerDAQTimer();
    state.SetItemsProcessed(state.iterations() * CardLink::TagCount);
    card.Disconnect();
    model.reset();
}
BENCHMARK(BM_PluginSamplingStep)->ArgName("driving")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
