// A runner library that lacks DeleteLuaRunner: the model must refuse and free it.
#include "QVExport.h"

QV_EXTERN_C void* CreateLuaRunner() {
    return nullptr;
}
