// Fuzz target of a unit's answer decoding and the texts its rows show.
//
// Input: data type, word order, read function, bit number (int32), decimals (int32, also the
// number of a row's choices), simple flag, pattern length and the digit pattern, then the answer.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "../FuzzSupport.h"
#include "ClsMBParamList.h"
#include "ClsValueCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TFuzzInput in(data, size);
    TDecodeSpec spec;
    spec.DataType = in.Byte() % 20;
    spec.ValueInv = in.Byte() % 3;
    spec.ReadFn = in.Byte() % 5;
    spec.BitNo = in.Take<int32_t>();
    const int32_t decimals = in.Take<int32_t>();
    const bool simple = in.Byte() & 1;
    const std::string pattern(in.Bytes(in.Byte() % 16));
    const std::string_view answer = in.Rest();
    const auto* bytes = reinterpret_cast<const uint8_t*>(answer.data());
    const int length = static_cast<int>(answer.size());

    const TDecoded d = TValueCodec::Decode(spec, bytes, length);
    if (d.HasText)
        Require(d.Text.size() <= answer.size(), "a text answer is no longer than the answer");
    const std::string display = d.HasText ? d.Text : "shown";
    if (const auto text = TValueCodec::RowText(spec.DataType, d.Value, decimals, simple, display))
        Require(text->size() <= display.size() + 64, "a row text of bounded length");
    Require(TValueCodec::FormatDecimal(pattern, d.Value).size() <= pattern.size() + 24,
            "a digit pattern text of bounded length");
    Require(TRegisterCodec::BitOf(bytes, length, spec.BitNo) <= 1, "one bit");
    std::vector<int32_t> groups;
    if (TValueCodec::DecodeUserGroups(bytes, length, groups))
        Require(groups.size() == TValueCodec::UserGroupCount, "the whole user-group table");
    Require(TValueCodec::HexText(bytes, length).size() == 2 * answer.size(), "two digits a byte");
    const int choices = static_cast<uint32_t>(decimals) % 40; // the choices of a row: a list's length
    const int choice = TValueCodec::BoolChoice(d.Value, choices, nullptr);
    Require(choice >= -1 && choice < std::max(choices, 1), "a Bool row's choice among its choices");
    TValueCodec::BitChoice(d.Value, choices, spec.BitNo);
    return 0;
}
