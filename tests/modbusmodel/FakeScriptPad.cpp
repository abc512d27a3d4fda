// A stand-in of the outside script editor: keeps the last text it was given.
#include <string>

#include "QVExport.h"

namespace {
std::string gLastText;
int gReleased = 0;
} // namespace

QV_EXTERN_C void EditLuaScriptText(const char* text) {
    gLastText = text ? text : "";
}
#ifndef QV_FAKE_INCOMPLETE
QV_EXTERN_C void EditLuaScriptFile(const char*) {}
#endif
QV_EXTERN_C void DeleteLuaSynEdit() {
    ++gReleased;
}
QV_EXTERN_C const char* FakeLastText() {
    return gLastText.c_str();
}
QV_EXTERN_C int FakeReleased() {
    return gReleased;
}
