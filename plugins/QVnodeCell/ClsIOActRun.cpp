// The value actions of a unit's freshly read values.
#include <cmath>
#include <cstring>

#include "ClsIOAct.h"
#include "ClsMBParamList.h"
#include "ClsTrace.h"
#include "ClsUnitLink.h"
#include "ClsUnitNames.h"
#include "ClsValueActions.h"

namespace {
enum : uint32_t { ActDecimal = 6, ActStatusWord = 9, ActValueMessage = 14 };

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

void TClsIOAct::RunAction(TAcqIO& io, const TMBParamList& param, TDAQData& record, int64_t raw) {
    int d = io.Decimals;
    record.Value = static_cast<double>(raw);
    const TValueActions* actions = param.ValueActions;
    if (!actions) {
        io.Decimals = d;
        return;
    }
    switch (param.ActionKind) {
    case ActDecimal:
        if (actions->DecimalChange && actions->DecimalChange->count > 0) {
            const auto& change = (*actions->DecimalChange)[0];
            d = record.Decimals = change.Decimal;
            if (change.Simple)
                record.Value = static_cast<double>(static_cast<uint32_t>(raw & 0xFFFFFFFF));
            else
                setIOPOWData(record, d, raw);
        }
        break;
    case ActStatusWord: {
        const uint32_t w = static_cast<uint32_t>(raw & 0xFFFFFFFF);
        d = record.Decimals = static_cast<int>(w & 3);
        const int status = static_cast<int>((w >> 2) & 3);
        setIOPOWData(record, d, static_cast<int16_t>(w >> 16));
        std::memset(record.Text, 0, 10);
        if (const char* word = RangeWord(status)) {
            record.SetText(word);
            record.Decimals = DAQTextInPlaceOfValue;
        }
        const int group = static_cast<int>((w >> 4) & 63);
        const int index = static_cast<int>((w >> 10) & 63);
        {
            // The log thread reads the unit text when it writes a channel.
            std::lock_guard lock(FLock);
            io.Unit = TUnitNames::Name(group, index);
        }
        QV_TRACE(0, "TClsIOAct::RunAction", "action unit_status_decimal : %4X, %4.2f, status %d, decimal %d, %s, %d, %d",
                 w, record.Value, status, d, record.Text, group, index);
        break;
    }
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
