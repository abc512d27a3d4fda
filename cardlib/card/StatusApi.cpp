// One reader per status bit or bit group of RR0 to RR5.
#include "CardCore.h"
#include "QVExport.h"

using namespace ktr4q::card;

namespace {

// RR0, card-wide.
uint16_t Rr0(uint16_t card, uint16_t& rr0) {
    // On failure rr0 keeps the caller's value, so the result must be tested before rr0 is used.
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    rr0 = In(card, KTR4Q_PORT_COMMAND);
    return Store(KTR4Q_OK);
}

// Reads RR0 once and lets f pick its bits; f is not called when the read fails. The groups picked
// below never exceed 7, so an answer of 13 is unmistakably the error.
template <typename F> uint16_t FromRr0(uint16_t card, F f) {
    uint16_t rr0 = 0;
    const uint16_t result = Rr0(card, rr0);
    return result == KTR4Q_OK ? uint16_t(f(rr0)) : result;
}

// One axis, selected first: the register's bits under mask, shifted down; any = 1 when any is set.
uint16_t SelectedBits(uint16_t card, uint16_t axis, uint16_t port, uint16_t mask, bool any) {
    // Checked before any port access, so a bad axis word leaves the current selection as it was.
    if (!OneAxis(axis))
        return Store(KTR4Q_ERR_AXIS);
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    // RR1 to RR3 exist once per axis, so the selection must precede the read. It also stays behind
    // as the new last selected axis.
    Out(card, KTR4Q_PORT_COMMAND, uint16_t(axis | 0x0F));
    const uint16_t value = In(card, port) & mask;
    Store(KTR4Q_OK);
    // Used for groups where only "something is set" matters: with mask 0xFF00, a register of
    // 0x1200 answers 1, not 0x12.
    if (any)
        return value ? 1 : 0;
    int shift = 0;
    // Counts the zero bits below the mask. Mask 0x20 gives shift 5, so a set bit comes back as 1;
    // mask 0xFF gives shift 0 and returns the whole byte. Testing mask itself ends the loop for an
    // empty mask.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return uint16_t(value >> shift);
}

// The last selected axis, no selection.
uint16_t LastSelectedBit(uint16_t card, uint16_t port, int bit) {
    // Reports whichever axis was selected last, by ktr4qcard_set_axis or by any other function
    // that selects. Another such call between selecting and reading changes the axis this answers
    // for.
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    const uint16_t value = In(card, port);
    Store(KTR4Q_OK);
    return (value >> bit) & 1;
}

// The axis's byte of RR4 (X low, Y high) or RR5 (Z low, U high).
uint16_t InputByte(uint16_t card, uint16_t axis) {
    // Callers have already verified the card and that exactly one axis is named. No selection is
    // needed, as RR4 and RR5 carry two axes each: index 2 (Z) reads the low byte of RR5, index 3
    // (U) its high byte.
    const int index = AxisIndex(axis);
    const uint16_t value = In(card, index < 2 ? KTR4Q_PORT_RR4 : KTR4Q_PORT_RR5);
    Store(KTR4Q_OK);
    return (index % 2) ? uint16_t(value >> 8) : uint16_t(value & 0xFF);
}

uint16_t InputBit(uint16_t card, uint16_t axis, int bit) {
    // The axis is tested before the card, the reverse of ktr4qcard_input_status: with both wrong
    // this answers 8 and that one 13.
    if (!OneAxis(axis))
        return Store(KTR4Q_ERR_AXIS);
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    return (InputByte(card, axis) >> bit) & 1;
}

} // namespace

// ---- RR0 ----

QV_EXTERN_C uint16_t ktr4qcard_is_drive(uint16_t card, uint16_t axes) {
    // Shifting the axis word by 8 lines it up with the drive bits 0-3 of RR0: Y is 0x200 and
    // becomes 0x2. With several axes named, one driving axis is enough for 1.
    return FromRr0(card, [&](uint16_t rr0) { return (rr0 & (axes >> 8) & 0xF) != 0; });
}

QV_EXTERN_C uint16_t ktr4qcard_flag_error(uint16_t card, uint16_t axes) {
    // The error bits sit four higher, in bits 4-7, hence the shift by 4: Y, 0x200, becomes 0x20.
    return FromRr0(card, [&](uint16_t rr0) { return (rr0 & (axes >> 4) & 0xF0) != 0; });
}

QV_EXTERN_C uint16_t ktr4qcard_is_idrive(uint16_t card) {
    return FromRr0(card, [](uint16_t rr0) { return (rr0 >> 8) & 1; });
}

QV_EXTERN_C uint16_t ktr4qcard_flag_nextcommand(uint16_t card) {
    return FromRr0(card, [](uint16_t rr0) { return (rr0 >> 9) & 1; });
}

QV_EXTERN_C uint16_t ktr4qcard_is_zone(uint16_t card) {
    // A three-bit number, 0 to 7, not a yes/no flag as the name suggests.
    return FromRr0(card, [](uint16_t rr0) { return (rr0 >> 10) & 7; });
}

QV_EXTERN_C uint16_t ktr4qcard_is_bpstackcounter(uint16_t card) {
    // Bits 13-14 as a count from 0 to 3.
    return FromRr0(card, [](uint16_t rr0) { return (rr0 >> 13) & 3; });
}

QV_EXTERN_C uint16_t ktr4qcard_is_bpdrive(uint16_t card) {
    // Same two bits as ktr4qcard_is_bpstackcounter, but 1 only when the count has reached 3.
    return FromRr0(card, [](uint16_t rr0) { return ((rr0 >> 13) & 3) == 3; });
}

// ---- one axis with selection ----

#define KTR4Q_SELECTED(name, port, mask, any)                                                                \
    QV_EXTERN_C uint16_t name(uint16_t card, uint16_t axis) {                                                \
        return SelectedBits(card, axis, port, mask, any);                                                    \
    }

// Single-bit masks answer 0 or 1 even with any = false, because SelectedBits shifts the bit down.
// ktr4qcard_get_interrupt is the exception that returns a full byte, which can equal an error code
// such as 8 or 13; ktr4qcard_error() tells them apart.
KTR4Q_SELECTED(ktr4qcard_flag_compp, KTR4Q_PORT_RR1, 1u << 0, false)
KTR4Q_SELECTED(ktr4qcard_flag_compm, KTR4Q_PORT_RR1, 1u << 1, false)
KTR4Q_SELECTED(ktr4qcard_flag_aacc, KTR4Q_PORT_RR1, 1u << 2, false)
KTR4Q_SELECTED(ktr4qcard_flag_cons, KTR4Q_PORT_RR1, 1u << 3, false)
KTR4Q_SELECTED(ktr4qcard_flag_dacc, KTR4Q_PORT_RR1, 1u << 4, false)
KTR4Q_SELECTED(ktr4qcard_flag_aacac, KTR4Q_PORT_RR1, 1u << 5, false)
KTR4Q_SELECTED(ktr4qcard_flag_acons, KTR4Q_PORT_RR1, 1u << 6, false)
KTR4Q_SELECTED(ktr4qcard_flag_dacac, KTR4Q_PORT_RR1, 1u << 7, false)
KTR4Q_SELECTED(ktr4qcard_is_stop, KTR4Q_PORT_RR1, 0xFF00, true)
KTR4Q_SELECTED(ktr4qcard_is_error, KTR4Q_PORT_RR2, 0x3F, true)
KTR4Q_SELECTED(ktr4qcard_is_interrupt, KTR4Q_PORT_RR3, 0xFF, true)
KTR4Q_SELECTED(ktr4qcard_get_interrupt, KTR4Q_PORT_RR3, 0xFF, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_pulse, KTR4Q_PORT_RR3, 1u << 0, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_pulseGEcompm, KTR4Q_PORT_RR3, 1u << 1, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_pulseLcompm, KTR4Q_PORT_RR3, 1u << 2, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_pulseLcompp, KTR4Q_PORT_RR3, 1u << 3, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_pulseGEcompp, KTR4Q_PORT_RR3, 1u << 4, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_cend, KTR4Q_PORT_RR3, 1u << 5, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_cstart, KTR4Q_PORT_RR3, 1u << 6, false)
KTR4Q_SELECTED(ktr4qcard_interrupt_enddrive, KTR4Q_PORT_RR3, 1u << 7, false)

// ---- the last selected axis ----

#define KTR4Q_LAST(name, port, bit)                                                                          \
    QV_EXTERN_C uint16_t name(uint16_t card) {                                                               \
        return LastSelectedBit(card, port, bit);                                                             \
    }

KTR4Q_LAST(ktr4qcard_flag_in0, KTR4Q_PORT_RR1, 8)
KTR4Q_LAST(ktr4qcard_flag_in1, KTR4Q_PORT_RR1, 9)
KTR4Q_LAST(ktr4qcard_flag_in2, KTR4Q_PORT_RR1, 10)
KTR4Q_LAST(ktr4qcard_flag_in3, KTR4Q_PORT_RR1, 11)
KTR4Q_LAST(ktr4qcard_flag_limitplus, KTR4Q_PORT_RR1, 12)
KTR4Q_LAST(ktr4qcard_flag_limitminus, KTR4Q_PORT_RR1, 13)
KTR4Q_LAST(ktr4qcard_flag_servoalarm, KTR4Q_PORT_RR1, 14)
KTR4Q_LAST(ktr4qcard_flag_emergency, KTR4Q_PORT_RR1, 15)
KTR4Q_LAST(ktr4qcard_error_slimitplus, KTR4Q_PORT_RR2, 0)
KTR4Q_LAST(ktr4qcard_error_slimitminus, KTR4Q_PORT_RR2, 1)
KTR4Q_LAST(ktr4qcard_error_hlimitplus, KTR4Q_PORT_RR2, 2)
KTR4Q_LAST(ktr4qcard_error_hlimitminus, KTR4Q_PORT_RR2, 3)
KTR4Q_LAST(ktr4qcard_error_servoalarm, KTR4Q_PORT_RR2, 4)
KTR4Q_LAST(ktr4qcard_error_emergency, KTR4Q_PORT_RR2, 5)

// ---- input status ----

QV_EXTERN_C uint16_t ktr4qcard_input_status(uint16_t card, uint16_t axis) {
    // The whole byte is returned, so inputs that happen to read 8 or 13 look like error codes; a
    // last error of KTR4Q_OK confirms data.
    if (CheckCard(card) != KTR4Q_OK)
        return KTR4Q_ERR_NOT_OPEN;
    if (!OneAxis(axis))
        return Store(KTR4Q_ERR_AXIS);
    return InputByte(card, axis);
}

// Each reader fetches the register anew, so several calls do not form one snapshot. For inputs of
// the same moment, take ktr4qcard_input_status once and split the byte.
#define KTR4Q_INPUT(name, bit)                                                                               \
    QV_EXTERN_C uint16_t name(uint16_t card, uint16_t axis) {                                                \
        return InputBit(card, axis, bit);                                                                    \
    }

// Bit numbers count within the axis's own byte, after InputByte has moved it down: for Y, bit 6
// here is bit 14 of RR4.
KTR4Q_INPUT(ktr4qcard_inputstatus_in0, 0)
KTR4Q_INPUT(ktr4qcard_inputstatus_in1, 1)
KTR4Q_INPUT(ktr4qcard_inputstatus_in2, 2)
KTR4Q_INPUT(ktr4qcard_inputstatus_in3, 3)
KTR4Q_INPUT(ktr4qcard_inputstatus_exp, 4)
KTR4Q_INPUT(ktr4qcard_inputstatus_exm, 5)
KTR4Q_INPUT(ktr4qcard_inputstatus_inpos, 6)
KTR4Q_INPUT(ktr4qcard_inputstatus_alarm, 7)
