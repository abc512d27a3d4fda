// The motion module's commands on the card: TKTR4QCARD::ExecuteCommand.
#include "CardAxes.h"
#include "CardLinkConst.h"
#include "ClsKTR4QCARD.h"
#include "ClsTrace.h"
#include "ktr4qcard.h"

namespace {

// The axis (0 X .. 3 U) a single-axis command acts on: the mask's one bit, else the axis index of a
// mask of several bits; -1 when the record names none.
int SingleAxis(const TControlCmd& c) {
    switch (c.AxisMask) {
    case caX:
        return 0;
    case caY:
        return 1;
    case caZ:
        return 2;
    case caU:
        return 3;
    default:
        break;
    }
    if (c.AxisMask >= 3 && c.AxisMask <= 15 && c.AxisIndex >= 0 && c.AxisIndex <= 3)
        return c.AxisIndex;
    return -1;
}

// The axis word of a group command; 0 when the mask names no axis.
uint16_t GroupWord(const TControlCmd& c) {
    return c.AxisMask >= 1 && c.AxisMask <= 15 ? uint16_t(c.AxisMask << 8) : 0;
}

// The axis's entry of a per-axis list; false when the list is shorter.
bool Entry(const TTList<int32_t>& list, int axis, int32_t& value) {
    if (axis < 0 || axis >= list.count)
        return false;
    value = list.items[axis];
    return true;
}

// A 16-bit register value: the low 16 bits.
uint16_t Low16(int32_t value) {
    return uint16_t(uint32_t(value) & 0xFFFF);
}

bool IsSingleAxisCode(int code) {
    switch (code) {
    case ccJogPlus:
    case ccJogMinus:
    case ccMove:
    case ccMoveAbsolute:
    case ccHomeSearch:
    case ccSMove:
    case ccSMoveAbsolute:
    case ccSJogPlus:
    case ccSJogMinus:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TKTR4QCARD::Took(uint16_t result) {
    FConnectState = result == KTR4Q_OK ? 1 : -1;
    return result == KTR4Q_OK;
}

bool TKTR4QCARD::OnCommand(void* card, const TControlCmd* command, int, TControlDoneEvent, int, int) {
    return static_cast<TKTR4QCARD*>(card)->ExecuteCommand(command);
}

bool TKTR4QCARD::ExecuteCommand(const TControlCmd* command) {
    if (!command)
        return false;
    const TControlCmd& c = *command;
    const uint16_t card = uint16_t(FCardID);

    if (!IsSingleAxisCode(c.Code)) {
        const uint16_t group = GroupWord(c);
        switch (c.Code) {
        case ccSlowStop:
        case ccHomeStop:
            return group && Took(ktr4qcard_dstop(card, group));
        case ccClearLogical:
            return group && Took(ktr4qcard_set_lpcounter(card, group, 0));
        case ccClearReal:
            return group && Took(ktr4qcard_set_epcounter(card, group, 0));
        case ccReset:
            return group && Took(ktr4qcard_set_lpcounter(card, group, 0)) &&
                   Took(ktr4qcard_set_epcounter(card, group, 0)) && Took(ktr4qcard_reset(card, group));
        case ccEmergencyStop:
            return Took(ktr4qcard_command(card, KTR4Q_AXIS_ALL, 0x27));
        default:
            return false; // 0 and codes above 15 do nothing
        }
    }

    const int axis = SingleAxis(c);
    if (axis < 0)
        return false;
    const uint16_t word = kAxisWords[axis];
    int32_t acc = 0, dec = 0, start = 0, speed = 0, jerk = 0, decJerk = 0, position = 0;
    const bool speeds = Entry(c.Acc, axis, acc) && Entry(c.DriveSpeed, axis, speed);
    const bool curve =
        speeds && Entry(c.AcAc, axis, jerk) && Entry(c.Dec, axis, dec) && Entry(c.DcAc, axis, decJerk);
    auto missing = [&] {
        QV_TRACE(4, "TKTR4QCARD::ExecuteCommand", "KTR-4Q(ID=%d) command %d: no value for axis %d", FCardID,
                 c.Code, axis);
        return false;
    };

    switch (c.Code) {
    case ccJogPlus:
    case ccJogMinus: {
        if (!speeds || !Entry(c.Dec, axis, dec) || !Entry(c.StartSpeed, axis, start))
            return missing();
        const std::pair<int32_t, uint16_t> settings[] = {
            {acc, 0x02}, {dec, 0x03}, {start, 0x04}, {speed, 0x05}};
        // A refused setting starts no drive with the values of the last one.
        for (const auto& [value, code] : settings)
            if (!Took(ktr4qcard_write_data(card, word, value)) || !Took(ktr4qcard_command(card, word, code)))
                return false;
        return Took(ktr4qcard_command(card, word, c.Code == ccJogPlus ? 0x22 : 0x23));
    }
    case ccMove:
    case ccMoveAbsolute:
        if (!speeds || !Entry(c.Position, axis, position))
            return missing();
        return Took(ktr4qcard_pos_move(card, word, position, Low16(speed), Low16(acc)));
    case ccHomeSearch:
        if (!Entry(c.DriveSpeed, axis, speed))
            return missing();
        // The library first waits, without a time-out, for the axis to stand: a driving axis would
        // hold the main thread there.
        if (ktr4qcard_rr0(card, 0) & (1u << axis)) {
            QV_TRACE(3, "TKTR4QCARD::ExecuteCommand", "KTR-4Q(ID=%d) home search refused: axis %d drives",
                     FCardID, axis);
            return false;
        }
        return Took(ktr4qcard_homesearch_sw(card, word, int16_t(Low16(speed))));
    case ccSMove:
    case ccSMoveAbsolute:
        if (!curve || !Entry(c.Position, axis, position))
            return missing();
        return Took(ktr4qcard_pos_smove(card, word, position, Low16(speed), Low16(acc), Low16(jerk),
                                        Low16(dec), Low16(decJerk)));
    case ccSJogPlus:
    case ccSJogMinus:
        if (!curve)
            return missing();
        return Took(ktr4qcard_pls_smove(card, word,
                                        c.Code == ccSJogPlus ? CardLink::SJogPulses : -CardLink::SJogPulses,
                                        Low16(speed), Low16(acc), Low16(jerk), Low16(dec), Low16(decJerk)));
    default:
        return false;
    }
}
