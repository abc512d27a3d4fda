// Reaches the exports of a libktr4qcard_lib.so by full path: the model's test interface and the
// low-level register functions. Opening the path the card library loads from gives the instance
// the card library uses, so a test can drive the model under a running card library.
#pragma once
#include <string>

#include "ktr4qcard_lib.h"
#include "ktr4qcard_model.h"

class TCardModelClient {
public:
    explicit TCardModelClient(const std::string& libraryPath);
    ~TCardModelClient();
    TCardModelClient(const TCardModelClient&) = delete;
    TCardModelClient& operator=(const TCardModelClient&) = delete;

    // False when the library could not be loaded or lacks an export; Error() says why.
    bool Loaded() const { return handle != nullptr; }
    const std::string& Error() const { return error; }

    // The model's test interface (ktr4qcard_model.h).
    decltype(&ktr4qmodel_board_count) boardCount = nullptr;
    decltype(&ktr4qmodel_board_number) boardNumber = nullptr;
    decltype(&ktr4qmodel_set_boards) setBoards = nullptr;
    decltype(&ktr4qmodel_reset) reset = nullptr;
    decltype(&ktr4qmodel_set_manual_clock) setManualClock = nullptr;
    decltype(&ktr4qmodel_advance) advance = nullptr;
    decltype(&ktr4qmodel_time) time = nullptr;
    decltype(&ktr4qmodel_set_signal) setSignal = nullptr;
    decltype(&ktr4qmodel_set_emergency) setEmergency = nullptr;
    decltype(&ktr4qmodel_set_slip) setSlip = nullptr;
    decltype(&ktr4qmodel_axis_state) axisState = nullptr;
    decltype(&ktr4qmodel_interrupt_events) interruptEvents = nullptr;
    decltype(&ktr4qmodel_log_enable) logEnable = nullptr;
    decltype(&ktr4qmodel_log_clear) logClear = nullptr;
    decltype(&ktr4qmodel_log_count) logCount = nullptr;
    decltype(&ktr4qmodel_log_dropped) logDropped = nullptr;
    decltype(&ktr4qmodel_log_entry) logEntry = nullptr;

    // The low-level exports (ktr4qcard_lib.h).
    decltype(&OpenCard_N) openCard = nullptr;
    decltype(&CloseCard_N) closeCard = nullptr;
    decltype(&CloseCard_all) closeAll = nullptr;
    decltype(&GetCardHandle) cardHandle = nullptr;
    decltype(&InW_N) inW = nullptr;
    decltype(&OutW_N) outW = nullptr;
    decltype(&_control_InW_N) controlInW = nullptr;
    decltype(&_control_OutW_N) controlOutW = nullptr;
    decltype(&_control_InB_N) controlInB = nullptr;
    decltype(&_control_OutB_N) controlOutB = nullptr;
    decltype(&_control_InDW_N) controlInDW = nullptr;
    decltype(&_control_OutDW_N) controlOutDW = nullptr;
    decltype(&_hookIRQ) hookIrq = nullptr;
    decltype(&ValidString) validString = nullptr;
    decltype(&GetAxes) getAxes = nullptr;
    decltype(&GetLastDiagnostic) lastDiagnostic = nullptr;

private:
    template <typename F> void Resolve(F& function, const char* name);

    void* handle = nullptr;
    std::string error;
};
