// The exports of libktr4qcard_lib.so.
#include <thread>

#include "CardLibrary.h"
#include "Diagnostic.h"
#include "QVExport.h"
#include "ktr4qcard_lib.h"

using ktr4q::TCardLibrary;
using ktr4q::TSpace;

namespace {
TCardLibrary& Cards() {
    return TCardLibrary::Instance();
}
} // namespace

// The three unnamed arguments are accepted and ignored, so only the card number and the callback
// affect the open.
QV_EXTERN_C KTR4Q_HANDLE OpenCard_N(int card, KTR4Q_INT_CALLBACK callback, uint32_t, uint32_t, uint32_t) {
    return Cards().Open(card, callback);
}

QV_EXTERN_C int CloseCard_N(int card) {
    return Cards().Close(card);
}

QV_EXTERN_C int CloseCard_all(void) {
    return Cards().CloseAll();
}

QV_EXTERN_C KTR4Q_HANDLE GetCardHandle(int card) {
    return Cards().Handle(card);
}

QV_EXTERN_C uint16_t InW_N(int card, uint32_t port) {
    return uint16_t(Cards().Read(card, TSpace::Registers, port, 2));
}

// Only the low 16 bits of the value go out: 0x12345 is written as 0x2345.
QV_EXTERN_C void OutW_N(int card, uint32_t port, uint32_t value) {
    Cards().Write(card, TSpace::Registers, port, 2, value & 0xFFFF);
}

QV_EXTERN_C uint16_t _control_InW_N(int card, uint32_t offset) {
    return uint16_t(Cards().Read(card, TSpace::Control, offset, 2));
}

QV_EXTERN_C void _control_OutW_N(int card, uint32_t offset, uint32_t value) {
    Cards().Write(card, TSpace::Control, offset, 2, value & 0xFFFF);
}

QV_EXTERN_C uint8_t _control_InB_N(int card, uint32_t offset) {
    return uint8_t(Cards().Read(card, TSpace::Control, offset, 1));
}

// A byte write keeps the low 8 bits, so 0x1FF goes out as 0xFF.
QV_EXTERN_C void _control_OutB_N(int card, uint32_t offset, uint32_t value) {
    Cards().Write(card, TSpace::Control, offset, 1, value & 0xFF);
}

QV_EXTERN_C uint32_t _control_InDW_N(int card, uint32_t offset) {
    return Cards().Read(card, TSpace::Control, offset, 4);
}

QV_EXTERN_C void _control_OutDW_N(int card, uint32_t offset, uint32_t value) {
    Cards().Write(card, TSpace::Control, offset, 4, value);
}

QV_EXTERN_C int _hookIRQ(int card, KTR4Q_INT_CALLBACK callback) {
    return Cards().Hook(card, callback);
}

QV_EXTERN_C const char* ValidString(void) {
    static const char text[] = "KTR-4Q";
    return text;
}

QV_EXTERN_C int GetAxes(void) {
    return 4;
}

// The returned pointer belongs to the calling thread: it stays valid while that thread lives, and
// that thread's next call overwrites the text. Other threads calling at the same time have buffers
// of their own.
QV_EXTERN_C const char* GetLastDiagnostic(void) {
    thread_local char copy[KTR4Q_DIAGNOSTIC_LENGTH + 1];
    const std::string text = ktr4q::LastDiagnostic();
    text.copy(copy, KTR4Q_DIAGNOSTIC_LENGTH);
    // std::string::copy writes no terminator, so the zero is set here, at the text's end or in the
    // extra last byte of the array.
    copy[std::min<size_t>(text.size(), KTR4Q_DIAGNOSTIC_LENGTH)] = 0;
    return copy;
}
