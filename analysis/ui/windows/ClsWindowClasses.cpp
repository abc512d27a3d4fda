#include "ClsWindowClasses.h"

namespace lens {

void TWindowClasses::Register(TWindowKind kind, TWindowClass windowClass) {
    FClasses[int(kind)] = std::move(windowClass);
}

const TWindowClass* TWindowClasses::Find(TWindowKind kind) const {
    const TWindowClass& found = FClasses[int(kind)];
    return found.Create ? &found : nullptr;
}

// Every analysis window unit adds its class here.
void RegisterWindowClasses(TWindowClasses&, TfrmMain&) {}

} // namespace lens
