/*
 * Loads the script runner library into the test process and gives tests their runners, with
 * helpers that turn what a runner does into text. The first call of TScriptHost::Get opens the
 * library and looks up its two entry points; NewRunner creates through one and the deleter of
 * TRunnerPtr deletes through the other. Once attached to a runner, TRecorder appends one line of
 * text per closure call under a lock, and Take hands the lines over and empties the list.
 */
#include "ScriptHostSupport.h"

#include <cstdio>
#include <stdexcept>

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace {

// Starts the trace viewer before any test runs and stops it after the last one.
const bool ViewerListens = TTraceViewer::ListenThroughout();

} // namespace

TScriptHost& TScriptHost::Get() {
    static TScriptHost host = [] {
        TScriptHost h;
        const std::string path = std::string(QV_BIN_DIR).append("/").append(LuaRunnerLibraryPath);
        // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the
        // load and not some later call; RTLD_LOCAL keeps its symbols out of the lookup for
        // libraries loaded afterwards.
        h.Handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!h.Handle)
            ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
        else {
            h.Create = reinterpret_cast<TCreateLuaRunner>(dlsym(h.Handle, "CreateLuaRunner"));
            h.Delete = reinterpret_cast<TDeleteLuaRunner>(dlsym(h.Handle, "DeleteLuaRunner"));
        }
        return h;
    }();
    return host;
}

TRunnerPtr NewRunner() {
    TScriptHost& host = TScriptHost::Get();
    // A failed load is only reported as a test failure, so the pointers can still be null here;
    // the exception ends the test before it calls through one.
    if (!host.Create || !host.Delete)
        throw std::runtime_error("the script runner library is not loaded");
    return TRunnerPtr(host.Create());
}

std::string Fixture(const char* name) {
    return std::string(QV_TEST_DATA_DIR).append("/").append(name);
}

// --- recorder ---

void TRecorder::Attach(QVLua_Runner& runner) {
    // Each closure is bound to this recorder, so the recorder has to outlive the last call the
    // runner makes.
    runner.OnReadItemsNext = QVLua_Runner::TOnReadItemsNext::Of<&TRecorder::OnNext>(this);
    runner.OnItemsOk = QVLua_Runner::TOnItemsOk::Of<&TRecorder::OnOk>(this);
    runner.OnItemsFail = QVLua_Runner::TOnItemsFail::Of<&TRecorder::OnFail>(this);
    runner.OnReadItemsProp = QVLua_Runner::TOnReadItemsProp::Of<&TRecorder::OnProp>(this);
    runner.OnWriteItemsNext = QVLua_Runner::TOnWriteItemsNext::Of<&TRecorder::OnWrite>(this);
}

void TRecorder::OnNext(int step, int function, int address, int quantity) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("next " + std::to_string(step) + " " + std::to_string(function) + " " +
                      std::to_string(address) + " " + std::to_string(quantity));
}

void TRecorder::OnOk(int step, QVLua_Runner::TReadItemsStatus status) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("ok " + std::to_string(step) + " " + std::to_string(status));
}

void TRecorder::OnFail() {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("fail");
}

void TRecorder::OnProp(int size, unsigned char* data, bool advance, int* index) {
    std::lock_guard<std::mutex> hold(FLock);
    FEvents.push_back("prop " + std::to_string(*index) + " " + Hex(data, size) + (advance ? " advance" : ""));
}

void TRecorder::OnWrite(int step, int function, int address, int size, int* indexes, int count, int* data,
                        int indexCount) {
    std::lock_guard<std::mutex> hold(FLock);
    std::string text = "write " + std::to_string(step) + " " + std::to_string(function) + " " +
                       std::to_string(address) + " " + std::to_string(size) + " [";
    // A null index array prints as [], whatever indexCount says.
    for (int i = 0; indexes && i < indexCount; ++i)
        text += (i ? " " : "") + std::to_string(indexes[i]);
    text += "] " + std::to_string(count) + " ";
    // Null data prints as null, which a test can tell from an array of no values, printed as [].
    if (!data) {
        text += "null";
    } else {
        text += "[";
        for (int i = 0; i < count; ++i)
            text += (i ? " " : "") + std::to_string(data[i]);
        text += "]";
    }
    FEvents.push_back(text);
}

std::vector<std::string> TRecorder::Take() {
    std::lock_guard<std::mutex> hold(FLock);
    std::vector<std::string> events;
    // The swap leaves FEvents empty, so the next Take returns only what came after this one.
    events.swap(FEvents);
    return events;
}

// --- guarded buffer ---

std::string Hex(const unsigned char* data, int size) {
    std::string text;
    // Room for two digits and the terminating zero: 0x0A becomes 0A.
    char byte[3];
    for (int i = 0; i < size; ++i) {
        std::snprintf(byte, sizeof(byte), "%02X", data[i]);
        text += byte;
    }
    return text;
}
