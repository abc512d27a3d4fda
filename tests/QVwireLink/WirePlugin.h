// The real QVwireLink library and the pass-through library loaded for the plug-in tests, and a wait
// that runs the main thread's queue (the port hands status and pass-through work to it).
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "PinzLoader.h"
#include "TcpRecorder.h"
#include "_HPinDevice.h"

// One plug-in library, loaded for the life of the object.
class TPluginLib {
public:
    explicit TPluginLib(const std::string& name);
    ~TPluginLib();
    TPluginLib(const TPluginLib&) = delete;
    TPluginLib& operator=(const TPluginLib&) = delete;

    struct TDelete {
        TDeletePinzInstance Delete;
        void operator()(TPinzQV* object) const { Delete(object); }
    };
    using TObject = std::unique_ptr<TPinzQV, TDelete>;
    // A new object with its information form (and so its interface); null when refused.
    TObject Create(TPinzQV* parent, TTreeNodeType type, bool noForm = false);
    bool Loaded() const { return module != nullptr; }

private:
    void* module = nullptr;
    TPinzEntries entries;
};

// Runs the main thread's events until condition holds; false when the bound passes first.
bool PumpUntil(const std::function<bool()>& condition, int boundMs = WaitBoundMs);
// Wakes a PumpUntil on the main thread so it checks its condition again (any thread).
void WakePump();

// A message log whose records also wake the pump.
class TPumpedLog : public TMessageLog {
public:
    void ReceiveRecord(std::string_view record) override {
        TMessageLog::ReceiveRecord(record);
        WakePump();
    }
};
