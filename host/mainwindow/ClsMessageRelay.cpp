/*
 * Passes records to the current target with the lock held, so SetTarget waits out a running
 * delivery.
 */
#include "ClsMessageRelay.h"

void TMessageRelay::SetTarget(TqzTraceReceiver* target) {
    const std::lock_guard<std::mutex> hold(FLock);
    FTarget = target;
}

void TMessageRelay::ReceiveRecord(std::string_view record) {
    const std::lock_guard<std::mutex> hold(FLock);
    if (FTarget)
        FTarget->ReceiveRecord(record);
}
