// The value actions of a unit's freshly read values.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "ClsDeviceFile.h"
#include "ClsIOAct.h"
#include "ClsMBParamList.h"
#include "ClsTrace.h"
#include "ClsUnitLink.h"
#include "ClsUnitNames.h"
#include "ClsValueActions.h"

namespace {
// These are values of a parameter's ActionKind; RunAction leaves the plain raw value in the record
// for any other kind.
enum : uint32_t { ActDecimal = 6, ActStatusWord = 9, ActMulti = 11, ActValueMessage = 14 };
// What one item of a multi action does.
enum : int32_t {
    MultiUnit = 5,
    MultiDecimal = 6,
    MultiMessage = 16,
    MultiValueRegister = 23,
    MultiBitDecimal = 31,
    MultiReadMode = 50
};

// Register k of a parameter of size registers, its first register in the highest bits of raw;
// registers outside the parameter read 0.
uint16_t Register(int64_t raw, int size, int k) {
    // raw holds at most four registers, so k from 4 on reads 0 even when size is larger.
    if (k < 0 || k >= size || k >= 4)
        return 0;
    // With size 2 and raw 0x00010002, register 0 is shifted down by 16 bits and gives 1, and
    // register 1 is not shifted and gives 2.
    return static_cast<uint16_t>((static_cast<uint64_t>(raw) >> ((size - 1 - k) * 16)) & 0xFFFF);
}

// Big-endian word i of a group answer; words past its end read 0.
uint16_t Word(const uint8_t* data, int count, int i) {
    // The test is on the low byte of the word, so a trailing odd byte never makes half a word:
    // with count 5, words 0 and 1 exist and word 2 reads 0.
    if (!data || i < 0 || 2 * i + 1 >= count)
        return 0;
    return static_cast<uint16_t>(data[2 * i] << 8 | data[2 * i + 1]);
}

// The model's parameter at offset from this one (counted backwards from the last register).
const TMBParamList* Neighbour(const TAcqIO& io, const TMBParamList& param, int offset) {
    if (!io.ModelParams)
        return nullptr;
    // When the address names the last register, ParamIndex is the last one too, so the count
    // starts at the parameter's first register: index 10 with size 2 gives position 9 for offset 0
    // and 10 for offset 1. Otherwise offset 1 from index 10 is 11.
    const int position =
        param.AddrUpDown == 1 ? param.ParamIndex - param.Size + offset + 1 : param.ParamIndex + offset;
    if (position < 0 || position >= io.ModelParams->count)
        return nullptr;
    return (*io.ModelParams)[position];
}

// Status 0 has no word, and the null tells the caller to keep the number.
const char* RangeWord(int status) {
    switch (status) {
    case 1:
        return "HHHH";
    case 2:
        return "LLLL";
    case 3:
        return "BURN";
    default:
        return nullptr;
    }
}
} // namespace

// Puts value / 10^power in the record, using only the low 32 bits as a signed number: 1234 with
// power 2 becomes 12.34. A negative power is no count of decimals, so the record then shows an
// error text and its Value stays as it was.
void TClsIOAct::setIOPOWData(TDAQData& record, int power, int64_t value) {
    const int32_t low = static_cast<int32_t>(static_cast<uint32_t>(value & 0xFFFFFFFF));
    if (power < 0) {
        record.Decimals = DAQTextOnly;
        record.SetText("conv error");
        QV_TRACE(4, "TClsIOAct::setIOPOWData", "conversion error : %d, %d", power, low);
        return;
    }
    record.Value = low / std::pow(10.0, power);
}

void TClsIOAct::SetUnit(TAcqIO& io, const std::string& unit) {
    // The log thread reads the unit text when it writes a channel.
    std::lock_guard lock(FLock);
    io.Unit = unit;
}

// Turns the raw integer into the record's value, text and decimals by the parameter's action. d
// collects the decimals and goes back into the I/O at the end, so they also serve as the starting
// point of the next read. data and count are the group answer, used only by the multi action.
void TClsIOAct::RunAction(TAcqIO& io, const TMBParamList& param, TDAQData& record, int64_t raw,
                          const uint8_t* data, int count) {
    int d = io.Decimals;
    // The unscaled number is the result whenever no action below replaces it.
    record.Value = static_cast<double>(raw);
    const TValueActions* actions = param.ValueActions;
    if (!actions) {
        io.Decimals = d;
        return;
    }
    switch (param.ActionKind) {
    case ActDecimal:
        if (actions->DecimalChange && actions->DecimalChange->count > 0) {
            // Only the first entry of the list counts.
            const auto& change = (*actions->DecimalChange)[0];
            d = record.Decimals = change.Decimal;
            // A simple change sets the decimals without dividing and takes the low 32 bits as
            // unsigned, so raw -1 becomes 4294967295. Otherwise raw 235 with one decimal becomes
            // 23.5.
            if (change.Simple)
                record.Value = static_cast<double>(static_cast<uint32_t>(raw & 0xFFFFFFFF));
            else
                setIOPOWData(record, d, raw);
        }
        break;
    case ActStatusWord: {
        const uint32_t w = static_cast<uint32_t>(raw & 0xFFFFFFFF);
        // The word packs decimals in bits 0-1, status in bits 2-3, unit group in bits 4-9, unit
        // index in bits 10-15 and the signed value in bits 16-31. For 0x00FA0401 that is one
        // decimal, status 0, group 0, index 1 and value 250, so the record gets 25.0.
        d = record.Decimals = static_cast<int>(w & 3);
        const int status = static_cast<int>((w >> 2) & 3);
        setIOPOWData(record, d, static_cast<int16_t>(w >> 16));
        std::memset(record.Text, 0, 10);
        if (const char* word = RangeWord(status)) {
            record.SetText(word);
            // Only the record is marked as text; d keeps the numeric decimals, so the I/O does not
            // inherit the marker.
            record.Decimals = DAQTextInPlaceOfValue;
        }
        const int group = static_cast<int>((w >> 4) & 63);
        const int index = static_cast<int>((w >> 10) & 63);
        SetUnit(io, TUnitNames::Name(group, index));
        QV_TRACE(0, "TClsIOAct::RunAction",
                 "action unit_status_decimal : %4X, %4.2f, status %d, decimal %d, %s, %d, %d", w,
                 record.Value, status, d, record.Text, group, index);
        break;
    }
    case ActMulti:
        RunMulti(io, param, record, raw, data, count, d);
        break;
    case ActValueMessage:
        if (actions->ValueMsg)
            for (const auto& message : *actions->ValueMsg)
                if (static_cast<int64_t>(message.Value) == raw) {
                    record.SetText(message.Msg);
                    record.Decimals = DAQTextInPlaceOfValue;
                    break;
                }
        break;
    default:
        break;
    }
    io.Decimals = d;
}

// Runs the items in list order over shared state: the current word, the formed number and the
// decimals d. An item therefore sees what the earlier ones left, and reordering the list changes
// the result. d is a reference, so RunAction stores the final decimals in the I/O.
void TClsIOAct::RunMulti(TAcqIO& io, const TMBParamList& param, TDAQData& record, int64_t raw,
                         const uint8_t* data, int count, int& d) {
    const TValueActions& actions = *param.ValueActions;
    if (!actions.Multi)
        return;
    // raw has room for four registers, and a size below 1 would leave no first register to start
    // from.
    const int size = std::clamp(param.Size, 1, 4);
    const auto reg = [&](int k) { return Register(raw, size, k); };
    const bool plain = actions.Mode != 0;        // the registers of raw, whatever data holds
    const bool grouped = !plain && data;         // the words of a group answer
    int16_t word = static_cast<int16_t>(reg(0)); // the current value word
    bool formed = false;                         // a value register item formed number
    int64_t number = 0;
    for (const TValueActions::TActionMulti* item : *actions.Multi) {
        if (!item)
            continue;
        switch (item->Kind) {
        case MultiMessage: {
            const auto* message = item->ValueMsg.get();
            if (!message)
                break;
            // In a group answer a message can match only after a value register item has formed
            // the number; before that there is nothing to compare.
            const bool match =
                grouped ? formed && static_cast<int64_t>(message->Value) == number : message->Value == word;
            if (match) {
                record.Value = grouped ? static_cast<double>(number) : word;
                record.SetText(message->Msg);
                record.Decimals = DAQTextInPlaceOfValue;
                // A matching message ends the whole list, so later items cannot overwrite its
                // text.
                return;
            }
            break;
        }
        case MultiDecimal: {
            const auto* change = item->DecimalChange.get();
            if (!change)
                break;
            if (plain) {
                // Decimal -1 means that the decimals are read from the low byte of another
                // register and applied to the current word. A fixed count scales the whole raw
                // value instead.
                if (change->Decimal == -1) {
                    d = record.Decimals = reg(change->Offset) & 0xFF;
                    setIOPOWData(record, d, word);
                } else {
                    d = record.Decimals = change->Decimal;
                    setIOPOWData(record, d, raw);
                }
            } else if (grouped) {
                // Only the decimals are set here; a value register item later in the list does the
                // scaling with them.
                d = record.Decimals =
                    change->AddrOffset > -1 ? Word(data, count, change->AddrOffset) : change->Decimal;
            } else {
                d = record.Decimals = change->AddrOffset > -1 ? reg(change->Offset) & 0xFF : change->Decimal;
                setIOPOWData(record, d, word);
            }
            break;
        }
        case MultiUnit: {
            const auto* unit = item->UnitChange.get();
            if (!unit)
                break;
            const int index = grouped ? Word(data, count, unit->AddrOffset) : reg(unit->Offset) & 0xFF;
            // The unit's name comes from the value list of a neighbouring parameter, with the
            // register's content as index. An index past that list leaves the unit unchanged.
            const TMBParamList* other = Neighbour(io, param, unit->Offset);
            if (other && index < other->ValueList.count)
                SetUnit(io, other->ValueList[index].Name);
            break;
        }
        case MultiValueRegister: {
            const auto* unit = item->UnitChange.get();
            if (!unit)
                break;
            if (plain) {
                word = static_cast<int16_t>(reg(unit->Offset));
                setIOPOWData(record, d, word);
            } else if (grouped) {
                // The lower word comes first in the answer: words 1 and 2 form 0x00020001, which
                // is 131073. The result is taken as signed 32-bit.
                const uint32_t low = Word(data, count, unit->AddrOffset);
                const uint32_t high = Word(data, count, unit->AddrOffset + 1);
                number = static_cast<int32_t>(high << 16 | low);
                formed = true;
                setIOPOWData(record, record.Decimals, number);
            } else {
                // The current word is shown before the item's register replaces it, so the new
                // word takes effect only in later items.
                setIOPOWData(record, record.Decimals, word);
                word = static_cast<int16_t>(reg(unit->Offset));
            }
            break;
        }
        case MultiBitDecimal: {
            const auto* range = item->Range.get();
            if (!plain || !range)
                break;
            // Max1 lists bit positions. The first one equal to the parameter's bit number ends the
            // search, and the decimals change only if the value so far equals UnitIndex; entries
            // that are not integers are skipped.
            for (std::string_view bit : TValueActions::Items(range->Max1, ',')) {
                int32_t position = 0;
                if (!TDeviceFile::TryInt(bit, position) || position != param.BitNo)
                    continue;
                if (record.Value == TDeviceFile::IntDef(range->UnitIndex, 0))
                    d = record.Decimals = TDeviceFile::IntDef(range->Min2, 0);
                break;
            }
            break;
        }
        case MultiReadMode:
            // User groups copy ReadMode when they are planned, so a group under way keeps the old
            // mode until the next planning.
            if (plain && item->Range)
                io.Plan.ReadMode = item->Range->PropMode;
            break;
        default:
            break;
        }
    }
}
