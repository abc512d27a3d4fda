// The message-log sender's receiver as the main window installs it: it hands each record on to the
// message window while that window lives. Records come from any thread; the window is taken away
// under the same lock before it is freed, so no record reaches a freed window.
#pragma once
#include <mutex>
#include <string_view>

#include "ClsQzTrace.h"

class TMessageRelay final : public TqzTraceReceiver {
public:
    // Null drops what comes from now on.
    void SetTarget(TqzTraceReceiver* target);
    void ReceiveRecord(std::string_view record) override;

private:
    std::mutex FLock;
    TqzTraceReceiver* FTarget = nullptr;
};
