// The model's test interface, exported by libktr4qcard_lib.so.
#include "../CardLibrary.h"
#include "ModelBus.h"
#include "QVExport.h"
#include "ktr4qcard_model.h"

using ktr4q::model::TModelBus;

namespace {

// Null when the library has no model back end; the callers below turn that into their own failure
// value.
TModelBus* Model() {
    return ktr4q::TCardLibrary::Instance().Model();
}

// Runs f on the model and passes its result on, or returns -1 without calling f when there is no
// model. Callers therefore cannot tell a missing model from an argument the model refused.
template <typename F> int WithModel(F f) {
    TModelBus* model = Model();
    return model ? f(*model) : -1;
}

} // namespace

// Without a model there are no boards, so this gives 0 and not -1.
QV_EXTERN_C int ktr4qmodel_board_count(void) {
    TModelBus* model = Model();
    return model ? model->BoardCount() : 0;
}

QV_EXTERN_C int ktr4qmodel_board_number(int board) {
    return WithModel([&](TModelBus& m) { return m.BoardNumber(board); });
}

// Replaces the board list; fails while a board is open or when a number is above 15. A count of 0
// is valid, needs no array and leaves an empty list.
QV_EXTERN_C int ktr4qmodel_set_boards(int count, const uint16_t* numbers, const uint8_t* interrupts) {
    // Checked before the loop, which reads count elements from the caller's arrays.
    if (count < 0 || count > 16 || (count > 0 && !numbers))
        return -1;
    std::vector<ktr4q::TModelBoard> boards;
    for (int i = 0; i < count; ++i)
        boards.push_back({numbers[i], interrupts ? interrupts[i] != 0 : true});
    return WithModel([&](TModelBus& m) { return m.SetBoards(boards); });
}

QV_EXTERN_C int ktr4qmodel_reset(void) {
    return WithModel([](TModelBus& m) { return m.Reset(); });
}

QV_EXTERN_C int ktr4qmodel_set_manual_clock(int manual) {
    return WithModel([&](TModelBus& m) { return m.SetManualClock(manual != 0); });
}

QV_EXTERN_C int ktr4qmodel_advance(uint64_t microseconds) {
    return WithModel([&](TModelBus& m) { return m.Advance(microseconds); });
}

// The result is unsigned and has no error value: 0 also stands for a missing model.
QV_EXTERN_C uint64_t ktr4qmodel_time(void) {
    TModelBus* model = Model();
    return model ? model->Time() : 0;
}

QV_EXTERN_C int ktr4qmodel_set_signal(int board, int axis, int signal, int on) {
    return WithModel([&](TModelBus& m) { return m.SetSignal(board, axis, signal, on != 0); });
}

QV_EXTERN_C int ktr4qmodel_set_emergency(int board, int on) {
    return WithModel([&](TModelBus& m) { return m.SetEmergency(board, on != 0); });
}

QV_EXTERN_C int ktr4qmodel_set_slip(int board, int axis, double fraction) {
    return WithModel([&](TModelBus& m) { return m.SetSlip(board, axis, fraction); });
}

QV_EXTERN_C int ktr4qmodel_axis_state(int board, int axis, KTR4QMODEL_AXIS* state) {
    // Tested here because the lambda turns the pointer into a reference.
    if (!state)
        return -1;
    return WithModel([&](TModelBus& m) { return m.AxisState(board, axis, *state); });
}

// Gives 0 for a missing model and for an unknown board alike.
QV_EXTERN_C uint32_t ktr4qmodel_interrupt_events(int board) {
    TModelBus* model = Model();
    return model ? model->InterruptEvents(board) : 0;
}

QV_EXTERN_C int ktr4qmodel_log_enable(int on) {
    return WithModel([&](TModelBus& m) { return m.LogEnable(on != 0); });
}

QV_EXTERN_C int ktr4qmodel_log_clear(void) {
    return WithModel([](TModelBus& m) { return m.LogClear(); });
}

QV_EXTERN_C uint32_t ktr4qmodel_log_count(void) {
    TModelBus* model = Model();
    return model ? model->LogCount() : 0;
}

QV_EXTERN_C uint32_t ktr4qmodel_log_dropped(void) {
    TModelBus* model = Model();
    return model ? model->LogDropped() : 0;
}

// Copies one entry out; -1 for a null pointer, a missing model or an index at or beyond the log
// count, which leaves the caller's entry unchanged.
QV_EXTERN_C int ktr4qmodel_log_entry(uint32_t index, KTR4QMODEL_ACCESS* entry) {
    if (!entry)
        return -1;
    return WithModel([&](TModelBus& m) { return m.LogEntry(index, *entry); });
}
