/*
 * Makes the process's one project state holder on first request and keeps it until Free, so a
 * pointer from Instance must not outlive Free.
 */
#include "ClsPrjWatchdog.h"

#include <memory>

namespace {
std::unique_ptr<TPrjWatchdog>& Holder() {
    static std::unique_ptr<TPrjWatchdog> holder;
    return holder;
}
} // namespace

TPrjWatchdog* TPrjWatchdog::Instance() {
    std::unique_ptr<TPrjWatchdog>& holder = Holder();
    if (!holder)
        holder.reset(new TPrjWatchdog);
    return holder.get();
}

void TPrjWatchdog::Free() {
    Holder().reset();
}

void TPrjWatchdog::SetOpened(const std::string& path) {
    State = psOpened;
    ProjectPath = path;
}
