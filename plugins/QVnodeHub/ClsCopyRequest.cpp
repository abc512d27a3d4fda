/*
 * Turns one step of a copy script into a ready Modbus write, or into a refusal with its reason.
 * Build first singles out the user-group step, then chooses by function code between a single
 * value, packed coils and packed registers. Positions are checked against the flat list before a
 * parameter is read through them, and GetParamData supplies the numbers for single and register
 * writes. Callers must look at Ok first, since a refused request leaves its other fields at their
 * defaults.
 */
#include "ClsCopyRequest.h"

#include "ClsMBParamList.h"
#include "ClsParamValue.h"
#include "ClsTrace.h"

namespace {
bool Inside(const TTList<TParamValue*>& flat, int p) {
    // The range test has to come first, as it guards the element access; a null entry or one
    // without a parameter counts as outside.
    return p >= 0 && p < flat.count && flat[p] && flat[p]->Param;
}

TCopyRequest Refused(std::string why) {
    TCopyRequest r;
    r.Error = std::move(why);
    return r;
}

// A register high byte first; bytes past the buffer are dropped.
void Put16(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
    // Each byte is tested on its own, so a two-register parameter that begins in the step's last
    // register loses its second word instead of writing past the buffer.
    if (at < bytes.size())
        bytes[at] = static_cast<uint8_t>(v >> 8 & 0xFF);
    if (at + 1 < bytes.size())
        bytes[at + 1] = static_cast<uint8_t>(v & 0xFF);
}
} // namespace

bool TCopyRequestBuilder::GetParamData(const TTList<TParamValue*>& flat, int p, int32_t& value) {
    value = 0;
    if (!Inside(flat, p)) {
        QV_TRACE(2, "TfrmPropCopy::getParamData", "Fail to Param : position %d outside the %d values", p,
                 flat.count);
        return false;
    }
    const TMBParamList& param = *flat[p]->Param;
    if (param.ParamType != dtBit) {
        // Only the low 32 bits survive: 0x100000005 becomes 5.
        value = static_cast<int32_t>(static_cast<uint32_t>(flat[p]->Value));
        return true;
    }
    // A register write replaces all its bits, so the neighbours are gathered too. The start is
    // found by arithmetic, which relies on bit n standing n places after bit 0. For position 5
    // with BitNo 2 the walk starts at 3; bits 0 to 3 holding 1, 0, 1, 1 give 1 + 4 + 8 = 13.
    int q = std::max(p - param.BitNo, 0);
    int last = -1;
    uint32_t sum = 0;
    for (; q < flat.count && Inside(flat, q); ++q) {
        const TMBParamList& b = *flat[q]->Param;
        // A bit number that does not rise marks the next register's bits; the limit of 31 keeps
        // the shift below within 32 bits.
        if (b.ParamType != dtBit || b.BitNo <= last || b.BitNo > 31)
            break;
        sum |= static_cast<uint32_t>(flat[q]->Value & 1) << b.BitNo;
        last = b.BitNo;
    }
    value = static_cast<int32_t>(sum);
    return true;
}

TCopyRequest TCopyRequestBuilder::Build(const TCopyStep& s, const TTList<TParamValue*>& flat,
                                        const std::vector<int32_t>& userGroups) {
    const int named = s.Positions ? s.PositionCount : 0;
    // Unnamed places yield -1, which Inside rejects.
    auto position = [&s, named](int i) { return i < named ? s.Positions[i] : -1; };
    TCopyRequest r;
    // Tested before the function code, so a leading -1 makes any step a user-group write, whatever
    // its Function and Size.
    if (s.PositionCount > 0 && s.Positions && s.Positions[0] == -1) {
        if (userGroups.size() > static_cast<size_t>(UserGroupRegisters))
            return Refused("the user group holds " + std::to_string(userGroups.size()) +
                           " entries; the block takes " + std::to_string(UserGroupRegisters));
        r.Ok = r.Block = r.UserGroup = true;
        r.Type = 2;
        // The block has a fixed size of 60 bytes; registers without an entry go out as zero.
        r.Bytes.assign(2 * UserGroupRegisters, 0);
        for (size_t i = 0; i < userGroups.size(); ++i)
            Put16(r.Bytes, 2 * i, static_cast<uint32_t>(userGroups[i]));
        r.Length = static_cast<int>(r.Bytes.size());
        return r;
    }
    switch (s.Function) {
    case 5:
    case 6: {
        int32_t v = 0;
        if (s.DataCount == 0 || !s.Data) {
            if (!GetParamData(flat, position(0), v))
                return Refused("step position " + std::to_string(position(0)) + " names no parameter");
        } else if (s.Function == 6) {
            v = s.Data[0];
        }
        r.Ok = true;
        r.Type = s.Function == 5 ? 1 : 2;
        // Function 6 keeps 16 bits: 70000 is sent as 4464 and -1 as 65535.
        r.Value = s.Function == 5 ? static_cast<uint16_t>(v & 0xFF) : static_cast<uint16_t>(v & 0xFFFF);
        if (s.Function == 6 && s.DataCount > 0 && Inside(flat, position(0)))
            QV_TRACE(2, "TfrmPropCopy::OnWriteItemsNext", "Param:%s = %d",
                     flat[position(0)]->Param->Name.c_str(), s.Data[0]);
        return r;
    }
    case 15: {
        if (s.Size <= 0 || s.Size > MaxCoils)
            return Refused("a coil step of " + std::to_string(s.Size) + " coils (1 to " +
                           std::to_string(MaxCoils) + ")");
        // The write thread copies up to length bytes from the buffer.
        r.Bytes.assign(static_cast<size_t>(s.Size), 0);
        if (s.DataCount == 0) {
            for (int j = 0; j < s.Size; ++j) {
                if (j >= named)
                    break; // the script named no more coils: the rest stays off
                const int p = position(j);
                if (!Inside(flat, p))
                    return Refused("step position " + std::to_string(p) + " names no parameter");
                const TParamValue& v = *flat[p];
                QV_TRACE(2, "TfrmPropCopy::OnWriteItemsNext", "Param:%s = %d, %d, %d", v.Param->Name.c_str(),
                         int(uint32_t(v.Value)), int(uint64_t(v.Value) >> 32), v.Param->Size);
                // Coils are packed lowest bit first: coil 10 sets bit 2 of byte 1. Zero and
                // negative values leave the coil off.
                if (v.Value > 0)
                    r.Bytes[static_cast<size_t>(j / 8)] |= static_cast<uint8_t>(1u << (j % 8));
            }
        }
        r.Ok = r.Block = true;
        r.Type = 1;
        // Counts coils, not bytes: 10 coils occupy just the first 2 bytes of the buffer.
        r.Length = s.Size;
        return r;
    }
    case 16: {
        if (s.Size <= 0 || s.Size > MaxRegisters)
            return Refused("a register step of " + std::to_string(s.Size) + " registers (1 to " +
                           std::to_string(MaxRegisters) + ")");
        r.Bytes.assign(static_cast<size_t>(2 * s.Size), 0);
        if (s.DataCount == 0) {
            // Runs apart from k, because a parameter may take several registers: sizes 1, 2, 1
            // land at registers 0, 1 and 3, and a step of 4 is then full.
            int reg = 0;
            for (int k = 0; k < s.Size && reg < s.Size; ++k) {
                if (k >= named)
                    break; // the script named no more parameters: the rest stays zero
                const int p = position(k);
                int32_t v = 0;
                if (!GetParamData(flat, p, v))
                    return Refused("step position " + std::to_string(p) + " names no parameter");
                const TMBParamList& param = *flat[p]->Param;
                const uint32_t u = static_cast<uint32_t>(v);
                if (param.Size == 1) {
                    Put16(r.Bytes, size_t(2 * reg), u & 0xFFFF);
                } else if (param.Size == 2) {
                    // For 0x00012345, ValueInv 1 sends 0001 2345; otherwise the words go out as
                    // 2345 0001.
                    const bool highFirst = param.ValueInv == 1;
                    Put16(r.Bytes, size_t(2 * reg), highFirst ? u >> 16 : u & 0xFFFF);
                    Put16(r.Bytes, size_t(2 * reg + 2), highFirst ? u & 0xFFFF : u >> 16);
                }
                // At least one register is taken, so a size of 0 still moves the cursor on.
                reg += std::max(param.Size, 1);
            }
        } else {
            for (int l = 0; l < s.DataCount && l < s.Size; ++l) {
                const int p = position(l);
                if (!Inside(flat, p))
                    return Refused("step position " + std::to_string(p) + " names no parameter");
                const TParamValue& v = *flat[p];
                QV_TRACE(2, "TfrmPropCopy::OnWriteItemsNext", "Param:%s = %d, %d, %d", v.Param->Name.c_str(),
                         s.Data ? s.Data[l] : 0, v.Param->Size, v.Param->ValueInv);
                if (v.Param->Size == 1 || v.Param->Size == 2)
                    Put16(r.Bytes, size_t(2 * l), static_cast<uint32_t>(v.Value) & 0xFFFF);
            }
        }
        r.Ok = r.Block = true;
        r.Type = 2;
        r.Length = static_cast<int>(r.Bytes.size());
        return r;
    }
    default:
        return Refused("function code " + std::to_string(s.Function) + " is not a write of a parameter copy");
    }
}
