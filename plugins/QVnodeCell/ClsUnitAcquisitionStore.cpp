/*
 * Turns answer bytes, script values and written words into sample records and stores them.
 * SetReadIODataGroupResult decodes by the I/O's type, applies value actions and the read
 * expression, and passes the record to StoreSample, which writes it to the I/O's memory map
 * through saveDAQMM and appends it to the log. Bits take their own ways, as one answer can serve
 * several I/Os; the decoders of such runs return the last index they covered, so that callers can
 * skip it. The number of decimals travels with the record and is kept in the I/O for the views.
 */
#include "ClsUnitAcquisition.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ClsDaqMM.h"
#include "ClsMBParamList.h"
#include "ClsSampleDecode.h"
#include "ClsTrace.h"
#include "QVDateTime.h"

void TUnitAcquisition::saveDAQMM(TAcqIO& io, TDAQData& record) {
    TSampleRecord::MarkTag(io.TagState, record);
    if (io.TagState == 1)
        QV_TRACE(2, "ClsInterface::saveDAQMM", "error tag : %s", io.TagName.c_str());
    else if (io.TagState == 2)
        QV_TRACE(2, "ClsInterface::saveDAQMM", "alarm tag : %s", io.TagName.c_str());
    record.Time = DateTimeNow();
    if (io.Decimals != io.ShownDecimals) {
        // The views format the I/O's values with the decimals its samples carry.
        io.ShownDecimals = io.Decimals;
        // The index comes from the element's place in the list, so io must be a reference into
        // FLink->IOs(); a local copy would give a meaningless number. The decimals are captured by
        // value, as the I/O may change before the posted call runs.
        const int index = static_cast<int>(&io - FLink->IOs().data());
        Post([this, index, decimals = io.Decimals] { FLink->PublishDecimals(index, decimals); });
    }
    // The lock guards the map pointer against being changed between the test and the write.
    // FSamples counts only records that the map accepted.
    std::lock_guard lock(FMapLock);
    if (io.Map && io.Map->SetData(DAQRecordBytes, &record))
        ++FSamples;
}

void TUnitAcquisition::StoreSample(TAcqIO& io, int index, TDAQData& record, bool log) {
    saveDAQMM(io, record);
    if (log)
        FIOAct.Append(index, record);
}

// Decodes the bytes of one I/O and stores the result. Returns the last I/O index covered: index
// itself for a single value or when nothing was stored, a higher one when a run of bits was
// served.
int TUnitAcquisition::SetReadIODataGroupResult(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (index < 0 || index >= static_cast<int>(ios.size()))
        return index;
    TAcqIO& io = ios[static_cast<std::size_t>(index)];
    if (io.Plan.R == 2)
        return DecodeBitRun(index, count, data);
    const TSample sample = TSampleDecode::Decode(io.ParamType, io.ValueInv, data, count);
    TDAQData record;
    switch (sample.Kind) {
    case TSampleKind::None:
        return index;
    case TSampleKind::BitRun:
        return DecodeWordBits(index, count, data);
    case TSampleKind::ByteRun:
        // Each byte becomes a sample of its own for the same I/O, with the expression applied to
        // it. These go straight to saveDAQMM and so do not reach the log.
        for (int i = 0; i < count; ++i) {
            TDAQData byte;
            byte.Value = data[i];
            FExpressions.Apply(io.Expression, io.ReadDecimals, byte);
            io.Decimals = byte.Decimals;
            saveDAQMM(io, byte);
        }
        return index;
    case TSampleKind::Text:
        record.Decimals = DAQTextOnly;
        record.SetText(sample.Text);
        StoreSample(io, index, record);
        return index;
    case TSampleKind::RawBytes:
        // Bytes of another length go to the value actions as they are; no expression applies.
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, 0, data, count);
        StoreSample(io, index, record);
        return index;
    case TSampleKind::Integer:
        // With a parameter, the value actions fill the record from the raw integer; without one,
        // the integer itself is the value. The read expression is applied to the result
        // afterwards.
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, sample.Integer);
        else
            record.Value = static_cast<double>(sample.Integer);
        break;
    case TSampleKind::Number:
    case TSampleKind::Float:
        record.Value = sample.Value;
        break;
    }
    ApplyReadExpression(io, record, sample.Kind == TSampleKind::Float);
    StoreSample(io, index, record);
    return index;
}

// Settles which side gives the number of decimals after an expression was applied. A float sample
// takes those of the I/O; for other samples the I/O takes those of the record, which saveDAQMM
// then publishes if they changed. Without an applied expression both stay as they are.
void TUnitAcquisition::ApplyReadExpression(TAcqIO& io, TDAQData& record, bool floatSample) {
    if (!FExpressions.Apply(io.Expression, io.ReadDecimals, record))
        return;
    if (floatSample)
        record.Decimals = io.Decimals;
    else
        io.Decimals = record.Decimals;
}

// Builds the record that reading the word back would give, without storing it. False means that
// one word is not enough to tell the value, or that its type has no numeric result here.
bool TUnitAcquisition::RecordOfWrittenWord(const TAcqIO& source, uint16_t word, TDAQData& record) {
    // What the decoding needs, apart: the acquisition thread goes on with the I/O itself.
    TAcqIO io;
    io.Param = source.Param;
    io.ModelParams = source.ModelParams;
    io.ParamType = source.ParamType;
    io.ValueInv = source.ValueInv;
    io.BitNo = source.BitNo;
    io.Expression = source.Expression;
    io.ReadDecimals = source.ReadDecimals;
    io.Decimals = source.Decimals;
    if (io.ParamType == dtBit && io.Param && io.Param->W == 1) {
        record.Value = word & 1; // the bit's own coil
        return true;
    }
    if (io.Param && io.Param->Size > 1)
        return false; // the word is only a part of the value
    if (io.ParamType == dtBitGroup || io.ParamType == dtBit) {
        // The bit is picked out of the register: with BitNo 3, the word 0x0008 gives 1. The mask
        // keeps the shift within 16 bits.
        record.Value = (word >> (io.BitNo & 15)) & 1;
        return true;
    }
    // The bytes the device answers for the register the word was written to.
    const uint8_t data[2] = {static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word & 0xFF)};
    const TSample sample = TSampleDecode::Decode(io.ParamType, io.ValueInv, data, 2);
    switch (sample.Kind) {
    case TSampleKind::Integer:
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, sample.Integer);
        else
            record.Value = static_cast<double>(sample.Integer);
        break;
    case TSampleKind::Number:
        record.Value = sample.Value;
        break;
    default:
        return false;
    }
    // Works on the local copy, so a change of decimals does not reach the source I/O.
    ApplyReadExpression(io, record, false);
    return true;
}

std::string TUnitAcquisition::ShownText(const TDAQData& record) {
    // Negative decimals mark a record that is shown by its text. Otherwise the value is printed
    // with at most 18 decimals, so 12.5 with 2 gives 12.50; snprintf cuts whatever exceeds the
    // buffer.
    if (record.Decimals < 0)
        return record.GetText();
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", std::min(record.Decimals, 18), record.Value);
    return text;
}

void TUnitAcquisition::StoreGroup(const std::vector<uint8_t>& bytes, const std::vector<TDAQDataLua>& values,
                                  const std::vector<TIOSourceInfo>& sources, int function, int quantity) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    if (values.empty()) {
        // Where the script says each I/O lies; a place outside the answer is not read. A coil or
        // discrete-input answer holds one bit per address: the offset counts bits.
        const bool bits = TReadPlan::BitKind(function);
        const int count = static_cast<int>(bytes.size());
        const auto outside = [&](const TIOSourceInfo& source) {
            QV_TRACE(3, "ClsInterface::StoreGroup", "%s, io %d outside the answer : %d, %d, %d",
                     Head().c_str(), source.Index, source.Offset, source.Size, count);
        };
        for (const TIOSourceInfo& source : sources) {
            if (bits) {
                if (!StorePackedBit(source.Index, source.Offset, quantity, count, bytes.data()))
                    outside(source);
                continue;
            }
            // Offset counts registers and Size counts bytes: offset 3 with size 4 starts at byte 6
            // and needs an answer of at least 10. The 64-bit type keeps a very large offset from
            // overflowing when doubled.
            const int64_t begin = 2 * static_cast<int64_t>(source.Offset);
            if (source.Offset < 0 || source.Size <= 0 || begin + source.Size > count) {
                outside(source);
                continue;
            }
            SetReadIODataGroupResult(source.Index, source.Size, bytes.data() + begin);
        }
        return;
    }
    // Values decoded by the script name their I/O themselves. An index outside the list is passed
    // over, as is an I/O that is not selected.
    for (const TDAQDataLua& value : values)
        if (value.io_idx >= 0 && value.io_idx < static_cast<int>(ios.size()) &&
            ios[static_cast<std::size_t>(value.io_idx)].Plan.Selected)
            StoreScriptValue(value.io_idx, value);
}

void TUnitAcquisition::StoreScriptValue(int index, const TDAQDataLua& value) {
    TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    TDAQData record;
    record.Value = value.value;
    record.Decimals = value.decimal;
    // The text may fill its array without a closing zero, so its length is bounded by the array's
    // size. The same holds for the unit below.
    record.SetText(std::string_view(value.msg, strnlen(value.msg, sizeof value.msg)));
    record.State = static_cast<uint8_t>(value.comm_ok);
    // The script's unit is used only if the I/O has none yet; one that is already set stays.
    if (io.Unit.empty())
        if (auto unit =
                TUnitScript::UnitText(std::string_view(value.unit, strnlen(value.unit, sizeof value.unit))))
            FIOAct.SetUnit(io, *unit);
    if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
        io.Decimals = record.Decimals;
    StoreSample(io, index, record);
}

// Spreads a discrete-input answer over consecutive I/Os: bit k belongs to the I/O at index + k.
// Without a user group, one I/O is stored and the run ends. With I/Os 4 to 6 in a group and I/O 7
// using another function, 6 is returned.
int TUnitAcquisition::DecodeBitRun(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    int last = index;
    for (int k = 0; index + k < static_cast<int>(ios.size()); ++k) {
        TAcqIO& io = ios[static_cast<std::size_t>(index + k)];
        if (io.Plan.R != 2)
            break;
        StoreBit(index + k, TSampleDecode::DiscreteBit(data, count, k, io.ValueInv));
        last = index + k;
        if (io.Plan.UserGroup == 0)
            break;
    }
    return last;
}

void TUnitAcquisition::DecodeBitGroup(const TUserGroupIO& group, int count, const uint8_t* data) {
    // The request read the first member's table from the group's first address: each member of
    // that table finds its bit at its own distance.
    std::vector<TAcqIO>& ios = FLink->IOs();
    const int32_t function = ios[static_cast<std::size_t>(group.StartIndex)].Plan.R;
    for (int m : group.Members) {
        const TAcqIO& io = ios[static_cast<std::size_t>(m)];
        if (io.Plan.R == function)
            StorePackedBit(m, PackedBitOf(io, io.Plan.Address, group.StartAddress), group.Quantity, count, data);
    }
}

int TUnitAcquisition::PackedBitOf(const TAcqIO& io, int32_t address, int32_t start) {
    // A dtBit I/O lies BitNo places behind its address: address 105 in a request from 100 with
    // BitNo 2 gives bit 7, while another type gives bit 5.
    return address - start + (io.ParamType == dtBit ? io.BitNo : 0);
}

// Returns false and stores nothing if the bit lies outside the answer or the index outside the
// list; the caller decides whether that is worth a trace.
bool TUnitAcquisition::StorePackedBit(int index, int k, int quantity, int count, const uint8_t* data) {
    const int bit = TSampleDecode::PackedBit(data, count, k, quantity);
    if (bit < 0 || index < 0 || index >= static_cast<int>(FLink->IOs().size()))
        return false;
    StoreBit(index, bit);
    return true;
}

void TUnitAcquisition::StoreBit(int index, int bit) {
    TAcqIO& io = FLink->IOs()[static_cast<std::size_t>(index)];
    TDAQData record;
    record.Value = bit;
    if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
        io.Decimals = record.Decimals;
    StoreSample(io, index, record);
}

// Serves all bit I/Os that share one register from a single answer. The run goes from index to the
// first I/O with another type or address, so these I/Os must stand side by side in the list.
int TUnitAcquisition::DecodeWordBits(int index, int count, const uint8_t* data) {
    std::vector<TAcqIO>& ios = FLink->IOs();
    const uint32_t v = TSampleDecode::Word32(data, count);
    const int32_t address = ios[static_cast<std::size_t>(index)].Plan.Address;
    int members = 0;
    for (int i = index; i < static_cast<int>(ios.size()); ++i) {
        TAcqIO& io = ios[static_cast<std::size_t>(i)];
        if (io.ParamType != dtBit || io.Plan.Address != address)
            break;
        // Unselected I/Os count as covered although they are not stored, so the returned index
        // lies behind them as well.
        ++members;
        if (!io.Plan.Selected)
            continue;
        TDAQData record;
        // For the word 0x0005, BitNo 2 gives 1 and BitNo 1 gives 0. The mask keeps the shift below
        // the 32 bits of v.
        const int64_t bit = (v >> (io.BitNo & 31)) & 1;
        if (io.Param)
            FIOAct.RunAction(io, *io.Param, record, bit);
        else
            record.Value = static_cast<double>(bit);
        if (FExpressions.Apply(io.Expression, io.ReadDecimals, record))
            io.Decimals = record.Decimals;
        StoreSample(io, i, record);
    }
    // Three members from index 4 give 6. The max covers a run without members, where index itself
    // is returned instead of the one before it, which would send a caller backwards.
    return index + std::max(members, 1) - 1;
}
