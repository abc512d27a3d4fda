// Open, close, identification, raw register access and the forwarders to the low-level library.
#include <chrono>
#include <cstring>
#include <thread>

#include "CardCore.h"
#include "QVExport.h"

using namespace ktr4q::card;

namespace {

// Callers never receive this text as it stands: ktr4qcard_driver_id hands it out with every bit
// inverted.
constexpr char kDriverId[] = "opKinara KTR-4Q motion card driver and library";
// sizeof counts the terminating zero, hence the minus one. Callers size their buffers from the
// header constant, so a changed text must be matched there or the build stops here.
static_assert(sizeof kDriverId - 1 == KTR4QCARD_DRIVER_ID_LENGTH, "the header states the text's length");

// Start-up values of every axis, written after the reset.
void WriteStartValues(uint16_t card) {
    // The results of the writes below are not looked at, so ktr4qcard_open reports success once
    // the card itself has opened.
    constexpr uint16_t all = KTR4Q_AXIS_ALL;
    // 0x8F00 is the reset bit 0x8000 joined with the four axis bits 0xF00, the same word
    // ktr4qcard_reset builds for all axes.
    Out(card, KTR4Q_PORT_COMMAND, 0x8F00);
    std::this_thread::sleep_for(std::chrono::microseconds(10)); // the card settles after the reset
    // Low byte 0x0F selects the named axes for the register writes that follow. With all four
    // selected, one write each to RR1, RR2 and RR3 serves every axis.
    Out(card, KTR4Q_PORT_COMMAND, all | 0x0F);
    Out(card, KTR4Q_PORT_RR1, 0);
    Out(card, KTR4Q_PORT_RR2, 0);
    Out(card, KTR4Q_PORT_RR3, 0);
    Out(card, KTR4Q_PORT_RR4, 0);
    // Default interpolation assignment: 0x24 is binary 10 01 00, so bits 0-1 hold 0 (X), bits 2-3
    // hold 1 (Y) and bits 4-5 hold 2 (Z).
    Out(card, KTR4Q_PORT_RR5, 0x24);
    Setting(card, all, 0x0D, 8, TData::HighFirst);      // acceleration counter offset
    Setting(card, all, 0x00, 8000000, TData::LowFirst); // range
    Setting(card, all, 0x01, 101, TData::Low16);        // jerk
    Setting(card, all, 0x0E, 101, TData::Low16);        // deceleration rate
    Setting(card, all, 0x02, 1000, TData::Low16);       // acceleration
    Setting(card, all, 0x03, 1000, TData::Low16);       // deceleration
    Setting(card, all, 0x04, 1000, TData::Low16);       // initial speed
    Setting(card, all, 0x05, 4000, TData::Low16);       // drive speed
    Setting(card, all, 0x06, 100000, TData::HighFirst); // output pulses
    Setting(card, all, 0x09, 0, TData::HighFirst);      // logical position counter
}

// Write to a register that exists once per axis. The selection stays in force afterwards, so it
// also decides which axis the last-selected readers in StatusApi.cpp report.
uint16_t SelectAndWrite(uint16_t card, uint16_t axes, uint16_t port, uint16_t value) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // Must come before the write, which would otherwise land on whichever axis was selected
    // earlier. For X the word is 0x100 | 0x0F = 0x10F.
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x0F));
    Out(card, port, value);
    return Store(KTR4Q_OK);
}

// Data and error code share the 16-bit result: a register holding 13 looks like
// KTR4Q_ERR_NOT_OPEN. The stored KTR4Q_OK is what marks the value as data.
uint16_t SelectAndRead(uint16_t card, uint16_t axes, uint16_t port) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x0F));
    const uint16_t value = In(card, port);
    Store(KTR4Q_OK);
    return value;
}

// Makes no selection of its own, which suits the command port and the registers shared by all
// axes.
uint16_t CheckedWrite(uint16_t card, uint16_t port, uint16_t value) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    Out(card, port, value);
    return Store(KTR4Q_OK);
}

uint16_t CheckedRead(uint16_t card, uint16_t port) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    const uint16_t value = In(card, port);
    Store(KTR4Q_OK);
    return value;
}

} // namespace

// ---- open, close, identification ----

QV_EXTERN_C uint16_t ktr4qcard_open(uint16_t card, KTR4Q_INT_CALLBACK callback) {
    // Has to succeed before Bound() is used, because the table is dereferenced below without a
    // null test.
    if (LoadCardLib() <= 0)
        return Store(KTR4Q_ERR_OPEN);
    if (!Bound()->openCard(card, callback, 0, 0, 0))
        return Store(KTR4Q_ERR_OPEN);
    // Only reached with an open card; a failed open writes nothing to the ports.
    WriteStartValues(card);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_close(uint16_t card) {
    const TLowLevel* ll = Bound();
    // closeCard may be absent from the loaded library, so the pointer is tested too. Only an
    // answer of exactly 1 counts as closed, whereas ktr4qcard_close_all accepts anything but 0.
    if (!ll || !ll->closeCard || ll->closeCard(card) != 1)
        return Store(KTR4Q_ERR_OPEN);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_close_all(void) {
    const TLowLevel* ll = Bound();
    if (!ll || ll->closeAll() == 0)
        return Store(KTR4Q_ERR_OPEN);
    return Store(KTR4Q_OK);
}

// Answers 11 for a closed card, not the 13 of the checked functions, and skips Store so that a
// pending error code survives the query.
QV_EXTERN_C uint16_t ktr4qcard_check_valid_id(uint16_t card) {
    return CardOpen(card) ? KTR4Q_OK : KTR4Q_ERR_OPEN;
}

QV_EXTERN_C uint16_t ktr4qcard_driver_id(char* buffer) {
    if (!buffer)
        return KTR4Q_ERR_RANGE;
    // 'o' is 0x6F and goes out as 0x90; the caller inverts again to read it. Plain ASCII never
    // inverts to 0, so the zero written after the loop is the only one in the buffer.
    for (size_t i = 0; i < KTR4QCARD_DRIVER_ID_LENGTH; ++i)
        buffer[i] = char(~uint8_t(kDriverId[i]));
    buffer[KTR4QCARD_DRIVER_ID_LENGTH] = 0;
    return KTR4Q_OK;
}

QV_EXTERN_C uint16_t ktr4qcard_error(void) {
    return LastError();
}

// ---- register access ----

QV_EXTERN_C uint16_t ktr4qcard_outw(uint16_t card, uint16_t port, uint16_t value) {
    if (port > 15)
        return Store(KTR4Q_ERR_PORT);
    Out(card, port, value);
    return Store(KTR4Q_OK);
}

QV_EXTERN_C uint16_t ktr4qcard_inw(uint16_t card, uint16_t port) {
    if (port > 15)
        return Store(KTR4Q_ERR_PORT);
    const uint16_t value = In(card, port);
    Store(KTR4Q_OK);
    return value;
}

// The axis word takes bits 8-11 and the code the low byte: X with code 0x20 gives 0x120. A code
// reaching into bits 8-11 would address further axes.
QV_EXTERN_C uint16_t ktr4qcard_command(uint16_t card, uint16_t axes, uint16_t code) {
    return CheckedWrite(card, KTR4Q_PORT_COMMAND, uint16_t(axes | code));
}

// The way to choose the axis for the status functions that take only a card.
QV_EXTERN_C uint16_t ktr4qcard_set_axis(uint16_t card, uint16_t axes) {
    return CheckedWrite(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x0F));
}

// Unlike ktr4qcard_open, this neither waits for the card to settle nor writes the start values
// again.
QV_EXTERN_C uint16_t ktr4qcard_reset(uint16_t card, uint16_t axes) {
    return CheckedWrite(card, KTR4Q_PORT_COMMAND, uint16_t(axes | 0x8000));
}

QV_EXTERN_C uint16_t ktr4qcard_wwr1(uint16_t card, uint16_t axes, uint16_t value) {
    return SelectAndWrite(card, axes, KTR4Q_PORT_RR1, value);
}

QV_EXTERN_C uint16_t ktr4qcard_wwr2(uint16_t card, uint16_t axes, uint16_t value) {
    return SelectAndWrite(card, axes, KTR4Q_PORT_RR2, value);
}

QV_EXTERN_C uint16_t ktr4qcard_wwr3(uint16_t card, uint16_t axes, uint16_t value) {
    return SelectAndWrite(card, axes, KTR4Q_PORT_RR3, value);
}

// The axis word is ignored: WR4 is shared by the axes, so the current selection is left alone.
QV_EXTERN_C uint16_t ktr4qcard_wwr4(uint16_t card, uint16_t, uint16_t value) {
    return CheckedWrite(card, KTR4Q_PORT_RR4, value);
}

QV_EXTERN_C uint16_t ktr4qcard_wwr5(uint16_t card, uint16_t, uint16_t value) {
    return CheckedWrite(card, KTR4Q_PORT_RR5, value);
}

QV_EXTERN_C uint16_t ktr4qcard_write_data(uint16_t card, uint16_t, int32_t value) {
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // Going through uint32_t keeps the shift free of sign extension: -2 is 0xFFFFFFFE and is
    // written as 0xFFFF and 0xFFFE. Only the data ports are filled; no command is issued here.
    Out(card, KTR4Q_PORT_DATA_HIGH, uint16_t(uint32_t(value) >> 16));
    Out(card, KTR4Q_PORT_DATA_LOW, uint16_t(uint32_t(value) & 0xFFFF));
    return Store(KTR4Q_OK);
}

// Reading the command port yields RR0. It is card-wide, so the axis word is ignored and nothing is
// selected.
QV_EXTERN_C uint16_t ktr4qcard_rr0(uint16_t card, uint16_t) {
    const uint16_t value = In(card, KTR4Q_PORT_COMMAND);
    Store(KTR4Q_OK);
    return value;
}

QV_EXTERN_C uint16_t ktr4qcard_rr1(uint16_t card, uint16_t axes) {
    return SelectAndRead(card, axes, KTR4Q_PORT_RR1);
}

QV_EXTERN_C uint16_t ktr4qcard_rr2(uint16_t card, uint16_t axes) {
    return SelectAndRead(card, axes, KTR4Q_PORT_RR2);
}

QV_EXTERN_C uint16_t ktr4qcard_rr3(uint16_t card, uint16_t axes) {
    return SelectAndRead(card, axes, KTR4Q_PORT_RR3);
}

QV_EXTERN_C uint16_t ktr4qcard_rr4(uint16_t card, uint16_t) {
    return CheckedRead(card, KTR4Q_PORT_RR4);
}

QV_EXTERN_C uint16_t ktr4qcard_rr5(uint16_t card, uint16_t) {
    return CheckedRead(card, KTR4Q_PORT_RR5);
}

// ---- forwarders (the last error stays as it is) ----

QV_EXTERN_C KTR4Q_HANDLE OpenCard_N(int card, KTR4Q_INT_CALLBACK callback, uint32_t a, uint32_t b,
                                    uint32_t c) {
    // Passes the three extra arguments through, where ktr4qcard_open sends zeros. No start values
    // are written on this path, and the raw handle is returned.
    if (LoadCardLib() <= 0)
        return nullptr;
    return Bound()->openCard(card, callback, a, b, c);
}

QV_EXTERN_C int CloseCard_N(int card) {
    const TLowLevel* ll = Bound();
    return ll && ll->closeCard ? ll->closeCard(card) : 0;
}

QV_EXTERN_C int CloseCard_all(void) {
    const TLowLevel* ll = Bound();
    return ll ? ll->closeAll() : 0;
}

// A 0 may be register content or an unbound library, and the last error does not tell which, since
// forwarders leave it untouched.
QV_EXTERN_C uint16_t InW_N(int card, uint32_t port) {
    const TLowLevel* ll = Bound();
    return ll ? ll->inW(card, port) : 0;
}

QV_EXTERN_C void OutW_N(int card, uint32_t port, uint32_t value) {
    // While the library is not bound the write is dropped silently.
    if (const TLowLevel* ll = Bound())
        ll->outW(card, port, value);
}

QV_EXTERN_C int SetInterrupt_N(int card, KTR4Q_INT_CALLBACK callback) {
    const TLowLevel* ll = Bound();
    // The -1 covers both an unbound library and one without hookIrq.
    return ll && ll->hookIrq ? ll->hookIrq(card, callback) : -1;
}

QV_EXTERN_C const char* ValidString(void) {
    const TLowLevel* ll = Bound();
    return ll && ll->validString ? ll->validString() : nullptr;
}

QV_EXTERN_C int GetAxes(void) {
    const TLowLevel* ll = Bound();
    return ll && ll->getAxes ? ll->getAxes() : 0;
}

QV_EXTERN_C const char* GetLastDiagnostic(void) {
    const TLowLevel* ll = Bound();
    return ll && ll->lastDiagnostic ? ll->lastDiagnostic() : nullptr;
}
