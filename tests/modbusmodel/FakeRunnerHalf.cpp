// A runner library that lacks DeleteLuaRunner: it must be refused before anything is created.
#include "QVExport.h"

namespace {
int gCreated = 0;
} // namespace

QV_EXTERN_C void* CreateLuaRunner() {
    ++gCreated;
    return nullptr;
}
QV_EXTERN_C int FakeCreated() {
    return gCreated;
}
