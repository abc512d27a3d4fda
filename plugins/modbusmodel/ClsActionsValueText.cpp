// Multi-register values: the fields of several registers give decimals, messages, IP and MAC texts
// and the range of another parameter.
#include <algorithm>

#include "ClsActions.h"
#include "ClsDeviceBase.h"
#include "ClsTrace.h"
#include "QVFormat.h"

namespace {

// Register k of the raw value, the first register in the most significant position.
uint16_t Register(const TMBParamList& p, int64_t raw, int k) {
    // Rule offsets reach this function as k, so a register outside the value throws, and the
    // caller's loop traces that rule as failed instead of reading foreign bits.
    if (k < 0 || k >= p.Size)
        throw EActionRule("register " + std::to_string(k) + " is outside the " + std::to_string(p.Size) +
                          " registers of " + p.Name);
    // With Size 2, register 0 is shifted by 16 and register 1 by 0; with Size 4, register 0 is
    // shifted by 48.
    const int shift = 16 * (p.Size - 1 - k);
    // A 64-bit shift by 64 or more is undefined, so the leading registers of a value longer than
    // four registers read as 0.
    return shift >= 64 ? 0 : static_cast<uint16_t>(static_cast<uint64_t>(raw) >> shift);
}

// The clamp also keeps out negative digits, which printf would treat as a missing precision and
// print with six decimals.
std::string Fixed(float value, int digits) {
    return QVFormat("%.*f", std::clamp(digits, 0, MaxDecimals), static_cast<double>(value));
}

// The low register holds the first two octets and the high register the last two: 0x010AC0A8 gives
// 192.168.1.10.
std::string IPText(int64_t value) {
    const uint32_t u = static_cast<uint32_t>(value);
    return QVFormat("%u.%u.%u.%u", (u >> 8) & 0xFF, u & 0xFF, (u >> 24) & 0xFF, (u >> 16) & 0xFF);
}

// Three registers give six bytes, any other size eight. The highest byte comes first, so
// 0x001122AABBCC with size 3 becomes 00:11:22:AA:BB:CC.
std::string MACText(int64_t value, int size) {
    const uint64_t u = static_cast<uint64_t>(value);
    const int bytes = size == 3 ? 6 : 8;
    std::string text;
    for (int b = bytes - 1; b >= 0; --b)
        text += QVFormat(b == bytes - 1 ? "%.02X" : ":%.02X", static_cast<unsigned>((u >> (8 * b)) & 0xFF));
    return text;
}

} // namespace

void TParamAction::SetMultiValueText(TMBParamList* p, TParamValue* x, uint32_t, TValueActions* rules,
                                     int instance, bool change, TMBParamList*) {
    if (!p || !x || !rules || !Model || !p->ValueActions || !p->ValueActions->Multi)
        return;
    const bool plain = rules->Mode == 0;
    try {
        TRunScope scope(*this, p->ValueActions);
        const TTList<TActionMulti*>& list = *p->ValueActions->Multi;
        // Outside plain mode, a first rule of kind 0 switches off the whole list, not just itself.
        if (!plain && list.count > 0 && list[0]->Kind == 0)
            return;
        for (int k = 0; k < list.count; ++k) {
            bool stop = false;
            // Each rule has its own try, so a rule that throws is traced and the following rules
            // still run.
            try {
                MultiValueRule(*p, *x, *list[k], plain, instance, change, stop);
            } catch (const std::exception& e) {
                TraceRuleError(plain ? tmFlat : tmOwnerBlock, k, nullptr, p, e);
            }
            if (stop)
                return;
        }
    } catch (const std::exception& e) {
        QV_TRACE(2, "TParamAction::SetMultiValueText", "Multi Value Error : %s, %s", p->Name.c_str(),
                 e.what());
    }
}

void TParamAction::MultiValueRule(TMBParamList& p, TParamValue& x, TActionMulti& m, bool plain, int instance,
                                  bool change, bool& stop) {
    // Kinds 49, 6 and 16 work on the first register as a signed number: 0xFFFF counts as -1.
    const int16_t r0 = static_cast<int16_t>(Register(p, x.RawValue, 0));
    __TParamValues* target = nullptr;
    // Outside plain mode every kind needs an existing target, even those that write only to x.
    if (!plain && (m.Target < 0 || !(target = FindItem(m.Target))))
        return;
    switch (m.Kind) {
    case 49: {
        const TValueActions::TActionDecimalChange& r = Record(m.DecimalChange, m.Kind);
        if (plain) {
            x.Simple = r.Simple != 0 ? 1 : 0;
        } else {
            // A first register of 1234 with Decimal 1 gives "123.4"; the plain run leaves Display
            // alone and passes on only the format.
            x.Display = Fixed(static_cast<float>(r0 / Pow10(r.Decimal)), r.Decimal);
        }
        x.Decimal = r.Decimal;
        return;
    }
    case 16: {
        const TValueActions::TActionValueMsg& r = Record(m.ValueMsg, m.Kind);
        // The first matching message wins because stop ends the list. A miss sets Decimal to 0,
        // overwriting what an earlier rule put there, and lets the next message be tried.
        if (r.Value == r0) {
            x.Decimal = -1;
            x.Display = r.Msg;
            stop = true;
        } else {
            x.Decimal = 0;
        }
        return;
    }
    case 6: {
        const TValueActions::TActionDecimalChange& r = Record(m.DecimalChange, m.Kind);
        // The number of decimals comes from the device itself, in the low byte of the register at
        // Offset: 0x0203 gives 3.
        const int d = Register(p, x.RawValue, r.Offset) & 0xFF;
        if (plain) {
            x.Decimal = d;
            x.Simple = r.Simple != 0 ? 1 : 0;
        } else {
            x.Display = Fixed(static_cast<float>(r0 / Pow10(d)), d);
            x.Decimal = -1;
        }
        return;
    }
    case 23:
        if (plain)
            x.Value = static_cast<int16_t>(Register(p, x.RawValue, Record(m.UnitChange, m.Kind).Offset));
        return;
    // Kinds 48 and 53 run in both modes and read x.Value, not RawValue, so a kind 23 rule earlier
    // in the same plain run changes their input.
    case 48:
        x.Display = IPText(x.Value);
        x.Decimal = -3;
        return;
    case 53:
        x.Display = MACText(x.Value, p.Size);
        x.Decimal = -4;
        return;
    case 17:
        break;
    default:
        return;
    }
    // In plain mode target was never looked up and is still null, so the code below must not be
    // reached.
    if (plain)
        return;
    // Kind 17: the range of the target from this value.
    const TValueActions::TActionIndexChange& r = Record(m.IndexChange, m.Kind);
    // Here stop drops all remaining rules of the list, not only this range.
    if (x.Enable == 0 || x.Enable == 2 || target->Param->ParamTypeOverride == dtList) {
        stop = true;
        return;
    }
    TParamValue& t = *GroupValue(*target, instance);
    const double v = static_cast<double>(x.Value), h = r.Offset;
    // With v = 100 and h = 5, index 0 sets Min to 105; if change is set, a target value of 90 is
    // raised to 105. Index 1 does the same downwards with Max.
    switch (r.Index) {
    case 0:
        t.Min = v + h;
        if (change && t.Value < t.Min)
            t.Value = Trunc(t.Min);
        break;
    case 1:
        t.Max = v + h;
        if (change && t.Value > t.Max)
            t.Value = Trunc(t.Max);
        break;
    // The range is symmetric around zero: v = 50 and h = 10 give -40 to 40.
    case 2:
        t.Min = h - v;
        t.Max = v - h;
        break;
    // Indexes 3 and 4 keep a tenth of the span as distance: v = 100, Span 50 and h = 0 give a Max
    // of 95 or a Min of 105. The target value is not moved.
    case 3:
        t.Max = v - x.Span * 0.1 + h;
        break;
    case 4:
        t.Min = v + x.Span * 0.1 + h;
        break;
    default:
        break;
    }
    // The target takes over the number format of x, so its limits are shown like the value they
    // come from.
    t.Simple = x.Simple;
    t.Decimal = x.Decimal;
    t.RangeSet = 1;
}
