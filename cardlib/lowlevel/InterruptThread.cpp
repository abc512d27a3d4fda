#include "InterruptThread.h"

#include <system_error>

namespace ktr4q {

bool TInterruptThread::Start(TWait wait, TWake wake, TInterruptHandler handler, TAfter after) {
    Stop();
    shared = std::make_shared<TShared>();
    shared->wait = std::move(wait);
    shared->wake = std::move(wake);
    shared->handler = std::move(handler);
    shared->after = std::move(after);
    try {
        thread = std::thread(Run, shared);
    } catch (const std::system_error&) {
        shared.reset();
        return false;
    }
    return true;
}

void TInterruptThread::Stop() {
    if (!thread.joinable())
        return;
    shared->stop = true;
    shared->wake();
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach(); // called from the handler: the thread ends when it returns
    else
        thread.join();
    shared.reset();
}

void TInterruptThread::Run(std::shared_ptr<TShared> shared) {
    KTR4Q_INT_RESULT record{};
    while (!shared->stop && shared->wait(record)) {
        if (shared->stop)
            break;
        shared->handler(record);
        if (shared->stop)
            break;
        if (shared->after)
            shared->after();
    }
}

} // namespace ktr4q
