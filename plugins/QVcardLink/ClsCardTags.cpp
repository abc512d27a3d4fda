/*
 * Builds the fixed list of the card's tags and turns one sample of its registers into the value of
 * one tag. The list is made once, on the first request, and its order is the tag number by which
 * it is indexed. The value lookup keeps no state: a tag's source, axis and bit say where in the
 * sample to read.
 */
#include "ClsCardTags.h"

#include <iterator>

namespace {

// The position of a name in these arrays is its bit in the register, so a name put in the middle
// shifts all that follow: "cnext" stands at position 9 and reads bit 9 of RR0.
constexpr const char* kRR0[] = {"x-drv", "y-drv", "z-drv", "u-drv", "x-err", "y-err", "z-err", "u-err",
                                "i-drv", "cnext", "zone0", "zone1", "zone2", "bpsc0", "bpsc1"};
constexpr const char* kRR1[] = {"cmp+", "cmp-", "asnd", "cnst", "dsnd", "aasnd", "acnst", "adsnd",
                                "in0",  "in1",  "in2",  "in3",  "lmt+", "lmt-",  "alarm", "emg"};
constexpr const char* kRR2[] = {"slmt+", "slmt-", "hlmt+", "hlmt-", "alarm", "emg"};
constexpr const char* kRR3[] = {"pulse", "p>=c-", "p<c-", "p<c+", "p>=c+", "c-end", "c-sta", "d-end"};
// RR4 holds X in its low byte and Y in its high byte, RR5 Z and U.
constexpr const char* kInputs[] = {"in0", "in1", "in2", "in3", "ex+", "ex-", "inp", "alm"};
constexpr char kLetters[] = {'x', 'y', 'z', 'u'};
constexpr const char* kAxisPrefix[] = {"Xaxis_", "Yaxis_", "Zaxis_", "Uaxis_"};

// Tag numbers follow the order of the calls below: 15 for RR0, 30 per axis from RR1 to RR3 (16 + 6
// + 8), 32 inputs, 12 counters and speeds, 179 in all. A new name needs a larger
// CardLink::TagCount too, or the last entries land past the array's end.
TCardTagTable MakeTable() {
    TCardTagTable table;
    int n = 0;
    auto add = [&](TTagSource source, int axis, int bit, std::string name) {
        table[n++] = TCardTagDef{source, uint8_t(axis), uint8_t(bit), std::move(name)};
    };
    for (int bit = 0; bit < int(std::size(kRR0)); ++bit)
        add(TTagSource::RR0, 0, bit, kRR0[bit]);
    for (int axis = 0; axis < 4; ++axis) {
        const std::string prefix = kAxisPrefix[axis];
        for (int bit = 0; bit < int(std::size(kRR1)); ++bit)
            add(TTagSource::RR1, axis, bit, prefix + kRR1[bit]);
        for (int bit = 0; bit < int(std::size(kRR2)); ++bit)
            add(TTagSource::RR2, axis, bit, prefix + kRR2[bit]);
        for (int bit = 0; bit < int(std::size(kRR3)); ++bit)
            add(TTagSource::RR3, axis, bit, prefix + kRR3[bit]);
    }
    // axis % 2 picks the byte: "y-in2" is bit 1 * 8 + 2 = 10 of RR4, "u-alm" bit 15 of RR5.
    for (int axis = 0; axis < 4; ++axis)
        for (int bit = 0; bit < 8; ++bit)
            add(axis < 2 ? TTagSource::RR4 : TTagSource::RR5, axis, (axis % 2) * 8 + bit,
                std::string(1, kLetters[axis]) + "-" + kInputs[bit]);
    for (int axis = 0; axis < 4; ++axis)
        add(TTagSource::Logical, axis, 0, std::string(kAxisPrefix[axis]) + "LogicPosition");
    for (int axis = 0; axis < 4; ++axis)
        add(TTagSource::Real, axis, 0, std::string(kAxisPrefix[axis]) + "RealPosition");
    for (int axis = 0; axis < 4; ++axis)
        add(TTagSource::Speed, axis, 0, std::string(kAxisPrefix[axis]) + "CurrentVelocity");
    return table;
}

double Bit(uint16_t word, int bit) {
    return (word >> bit) & 1u;
}

} // namespace

const TCardTagTable& CardTagTable() {
    static const TCardTagTable table = MakeTable();
    return table;
}

double CardTagValue(const TCardSample& s, const TCardTagDef& tag) {
    // The mask keeps the index inside the sample's arrays of four.
    const int a = tag.Axis & 3;
    switch (tag.Source) {
    case TTagSource::RR0:
        return Bit(s.RR0, tag.Bit);
    case TTagSource::RR1:
        return Bit(s.RR1[a], tag.Bit);
    case TTagSource::RR2:
        return Bit(s.RR2[a], tag.Bit);
    case TTagSource::RR3:
        return Bit(s.RR3[a], tag.Bit);
    case TTagSource::RR4:
        return Bit(s.RR4, tag.Bit);
    case TTagSource::RR5:
        return Bit(s.RR5, tag.Bit);
    case TTagSource::Logical:
        return s.Logical[a];
    case TTagSource::Real:
        return s.Real[a];
    case TTagSource::Speed:
        return s.Speed[a];
    }
    return 0;
}
