/*
 * Loads a shared library and fills typed function pointers from its exports. The constructor
 * resolves them in turn, and the first missing one closes the library, which leaves a null handle
 * and an error text.
 */
#include "CardModelClient.h"

#include <dlfcn.h>

// Does nothing once the handle is null, so the constructor can call it in a row unchecked and the
// error names the first missing export. Pointers resolved before that keep their old addresses, so
// use them only while Loaded() is true.
template <typename F> void TCardModelClient::Resolve(F& function, const char* name) {
    if (!handle)
        return;
    function = reinterpret_cast<F>(dlsym(handle, name));
    if (!function) {
        error = std::string("missing export ") + name;
        dlclose(handle);
        handle = nullptr;
    }
}

TCardModelClient::TCardModelClient(const std::string& libraryPath) {
    // RTLD_NOW makes unresolved symbols fail here, not at a later call.
    handle = dlopen(libraryPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* text = dlerror();
        error = text ? text : "cannot load " + libraryPath;
        return;
    }
    Resolve(boardCount, "ktr4qmodel_board_count");
    Resolve(boardNumber, "ktr4qmodel_board_number");
    Resolve(setBoards, "ktr4qmodel_set_boards");
    Resolve(reset, "ktr4qmodel_reset");
    Resolve(setManualClock, "ktr4qmodel_set_manual_clock");
    Resolve(advance, "ktr4qmodel_advance");
    Resolve(time, "ktr4qmodel_time");
    Resolve(setSignal, "ktr4qmodel_set_signal");
    Resolve(setEmergency, "ktr4qmodel_set_emergency");
    Resolve(setSlip, "ktr4qmodel_set_slip");
    Resolve(axisState, "ktr4qmodel_axis_state");
    Resolve(interruptEvents, "ktr4qmodel_interrupt_events");
    Resolve(logEnable, "ktr4qmodel_log_enable");
    Resolve(logClear, "ktr4qmodel_log_clear");
    Resolve(logCount, "ktr4qmodel_log_count");
    Resolve(logDropped, "ktr4qmodel_log_dropped");
    Resolve(logEntry, "ktr4qmodel_log_entry");
    Resolve(openCard, "OpenCard_N");
    Resolve(closeCard, "CloseCard_N");
    Resolve(closeAll, "CloseCard_all");
    Resolve(cardHandle, "GetCardHandle");
    Resolve(inW, "InW_N");
    Resolve(outW, "OutW_N");
    Resolve(controlInW, "_control_InW_N");
    Resolve(controlOutW, "_control_OutW_N");
    Resolve(controlInB, "_control_InB_N");
    Resolve(controlOutB, "_control_OutB_N");
    Resolve(controlInDW, "_control_InDW_N");
    Resolve(controlOutDW, "_control_OutDW_N");
    Resolve(hookIrq, "_hookIRQ");
    Resolve(validString, "ValidString");
    Resolve(getAxes, "GetAxes");
    Resolve(lastDiagnostic, "GetLastDiagnostic");
}

TCardModelClient::~TCardModelClient() {
    // The handle is null after a failed load, so the library is closed only once.
    if (handle)
        dlclose(handle);
}
