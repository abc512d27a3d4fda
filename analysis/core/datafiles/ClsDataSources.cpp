/*
 * Decodes header fields of the loaded sources on demand and owns the sources once they are loaded.
 * The getters read little-endian numbers and fixed-width texts at set offsets in the raw header
 * copy, so nothing decoded is stored. The recorder getters are templates over the record type,
 * with Model supplying the offsets that differ between models. TDataSources keeps each source as
 * an untyped pointer beside a type tag; Add, Clear and the node accessors pick the cast by that
 * tag, so tag and pointer must always agree.
 */
#include "ClsDataSources.h"

#include "ClsFieldText.h"
#include "ClsLittleEndian.h"

namespace lens {

using namespace qdf;

// ---- host data
int32_t TChData_Info::Kind() const {
    return LeI32(Header.data() + KindOffset);
}
int32_t TChData_Info::Address() const {
    return LeI32(Header.data() + AddressOffset);
}
std::string TChData_Info::DeviceName() const {
    // FieldText stops at the first zero byte, or takes the full width when there is none, so a
    // text that fills its field needs no terminator.
    return FieldText(Header.data() + DeviceOffset, ChannelTextBytes);
}
std::string TChData_Info::Name() const {
    return FieldText(Header.data() + NameOffset, ChannelTextBytes);
}
std::string TChData_Info::TagName() const {
    return FieldText(Header.data() + TagNameOffset, ChannelTextBytes);
}
std::string TChData_Info::Unit() const {
    return FieldText(Header.data() + UnitOffset, ChannelTextBytes);
}
std::string TChData_Info::Description() const {
    return FieldText(Header.data() + ChannelDescriptionOffset, ChannelDescriptionBytes);
}
int32_t TChData_Info::IOKind() const {
    return LeI32(Header.data() + IOKindOffset);
}
int32_t TChData_Info::DataType() const {
    return LeI32(Header.data() + DataTypeOffset);
}
int32_t TChData_Info::HeaderDecimals() const {
    return LeI32(Header.data() + DecimalsOffset);
}
int32_t TChData_Info::RecordCount() const {
    return LeI32(Header.data() + CountOffset);
}

double TChData_List::Version() const {
    return LeF64(Header.data() + VersionOffset);
}
double TChData_List::LogTime() const {
    return LeF64(Header.data() + LogTimeOffset);
}
std::string TChData_List::Title() const {
    return FieldText(Header.data() + TitleOffset, HeaderTextBytes);
}
std::string TChData_List::Company() const {
    return FieldText(Header.data() + CompanyOffset, HeaderTextBytes);
}
std::string TChData_List::Worker() const {
    return FieldText(Header.data() + WorkerOffset, HeaderTextBytes);
}
std::string TChData_List::Description() const {
    return FieldText(Header.data() + DescriptionOffset, HeaderTextBytes);
}

// ---- recorders
const TLpxModel LPX160Model{stLPX160, "LPX160", 1464, 12, 648, 68, TLPX160Data::HeadBytes, 8, 8,
                            16,       17,       18,   20, 8,   72};
// The 16 entries of 32 bytes run from 560 to 1072, within the 2482 header bytes; the four float32
// ranges fill bytes 16 to 31 of an entry.
const TLpxModel LPX1600Model{stLPX1600, "LPX1600", 2482, 16, 560, 32, TLPX1600Data::HeadBytes, 4, 8,
                             12,        13,        14,   16, 4,   48};

// Both specialisations must stand before the members that call Model are instantiated at the end
// of this section.
template <> const TLpxModel& TLpxDataFile<TLPX160Data>::Model() const {
    return LPX160Model;
}
template <> const TLpxModel& TLpxDataFile<TLPX1600Data>::Model() const {
    return LPX1600Model;
}

template <typename TData> std::string TLpxDataFile<TData>::ModelText() const {
    return FieldText(Header.data() + lrd::ModelTextOffset, lrd::ModelTextBytes);
}
template <typename TData> uint32_t TLpxDataFile<TData>::FileId() const {
    return LeU32(Header.data() + lrd::FileIdOffset);
}
template <typename TData> uint32_t TLpxDataFile<TData>::StartTime() const {
    return LeU32(Header.data() + lrd::StartTimeOffset);
}
template <typename TData> uint32_t TLpxDataFile<TData>::DataVersion() const {
    return LeU32(Header.data() + lrd::DataVersionOffset);
}
template <typename TData> uint16_t TLpxDataFile<TData>::LogInterval() const {
    return LeU16(Header.data() + lrd::LogIntervalOffset);
}

// Decodes one table entry; Header must already hold the model's full HeaderBytes. A channel
// outside the table gives an entry with only its number set and InUse false. For LPX1600, channel
// 2 starts at 560 + 2 * 32 = 624 and its high range is read at 624 + 16 + 4 = 644.
template <typename TData> TLpxChannel TLpxDataFile<TData>::Channel(int channel) const {
    const TLpxModel& m = Model();
    TLpxChannel c;
    c.Channel = channel;
    if (channel < 0 || channel >= m.Channels)
        return c;
    const uint8_t* e = Header.data() + m.ChannelTableOffset + channel * m.ChannelEntryBytes;
    // Only the exact value 1 counts as in use.
    c.InUse = LeU32(e) == 1;
    c.TagName = FieldText(e + m.TagNameOffset, size_t(m.TagNameBytes));
    c.InputType = e[m.InputTypeOffset];
    c.Unit = e[m.UnitOffset];
    c.Decimals = e[m.DecimalsOffset];
    // The order of these pointers is the order of the values in the file; changing it would swap
    // ranges and scales without an error.
    double* range[] = {&c.LowRange, &c.HighRange, &c.LowScale, &c.HighScale};
    for (int i = 0; i < 4; ++i) {
        const uint8_t* p = e + m.RangeOffset + i * m.RangeBytes;
        *range[i] = m.RangeBytes == 8 ? LeF64(p) : double(LeF32(p));
    }
    return c;
}

// Decodes the whole table again on each call, so a caller that needs the number in a loop should
// keep it.
template <typename TData> int TLpxDataFile<TData>::ChannelsInUse() const {
    int used = 0;
    for (int i = 0; i < Model().Channels; ++i)
        used += Channel(i).InUse ? 1 : 0;
    return used;
}

// The member bodies are in this source file only, so other units link against these two
// instantiations; a further record type needs its own line here.
template struct TLpxDataFile<TLPX160Data>;
template struct TLpxDataFile<TLPX1600Data>;

// ---- H4LS
double TH4LS_FileList::Version() const {
    return LeF64(Header.data() + h4d::VersionOffset);
}
int32_t TH4LS_FileList::Address() const {
    return LeI32(Header.data() + h4d::AddressOffset);
}
int32_t TH4LS_FileList::Interval() const {
    return LeI32(Header.data() + h4d::IntervalOffset);
}
int32_t TH4LS_FileList::Num() const {
    return LeI32(Header.data() + h4d::NumOffset);
}
// The first byte counts years from 2000, so 24 gives 2024; the other five are passed on unchecked.
static std::array<int, 6> SixBytes(const uint8_t* p) {
    return {2000 + p[0], p[1], p[2], p[3], p[4], p[5]};
}
std::array<int, 6> TH4LS_FileList::Start() const {
    return SixBytes(Header.data() + h4d::StartOffset);
}
std::array<int, 6> TH4LS_FileList::End() const {
    return SixBytes(Header.data() + h4d::EndOffset);
}

// ---- nodes and the list
int32_t TDAQData_Info::NodeKind() const {
    // A record without an object answers -1 here, before the accessors' results are dereferenced
    // below.
    if (!Object)
        return -1;
    switch (Type) {
    case stHostData:
        return HostChannel()->NodeKind;
    case stLPX160:
        return LPX160()->NodeKind;
    case stLPX1600:
        return LPX1600()->NodeKind;
    case stH4LS:
        return H4LS()->NodeKind;
    default:
        return -1;
    }
}

bool TDAQData_Info::IsChannel() const {
    return (Type == stHostData || Type == stLPX160 || Type == stLPX1600 || Type == stH4LS) &&
           NodeKind() == nkChannel;
}

// The first member that is set decides. With none set the answer is still stH4LS, so Empty is the
// way to tell that case apart.
TSourceType TLoadedSource::Type() const {
    return HostData ? stHostData : LPX160 ? stLPX160 : LPX1600 ? stLPX1600 : Database ? stDatabase : stH4LS;
}

// Takes over the source: the pointer leaves its unique_ptr and belongs to the list from then on.
// The tests below run in the same order as those in Type, which keeps tag and object in step.
TDAQData_List TDataSources::Add(TLoadedSource source) {
    TDAQData_List entry;
    entry.Type = source.Type();
    if (source.HostData)
        entry.Object = source.HostData.release();
    else if (source.LPX160)
        entry.Object = source.LPX160.release();
    else if (source.LPX1600)
        entry.Object = source.LPX1600.release();
    else if (source.Database)
        entry.Object = source.Database.release();
    else
        entry.Object = source.H4LS.release();
    // A negative result means the entry was not stored. Nothing owns the released object at this
    // point, so it is deleted through its real type, which a void pointer needs for its destructor
    // to run, before the exception leaves.
    if (FEntries.Add(entry) < 0) {
        switch (entry.Type) {
        case stHostData:
            delete static_cast<TChData_List*>(entry.Object);
            break;
        case stLPX160:
            delete static_cast<TLPX160DataFile*>(entry.Object);
            break;
        case stLPX1600:
            delete static_cast<TLPX1600DataFile*>(entry.Object);
            break;
        case stDatabase:
            delete static_cast<TDBData_List*>(entry.Object);
            break;
        default:
            delete static_cast<TH4LS_FileList*>(entry.Object);
        }
        throw std::bad_alloc();
    }
    return entry;
}

// Record lists that are shared elsewhere outlive this, but plain pointers into a source do not, so
// nodes holding them must be dropped first.
void TDataSources::Clear() {
    for (int i = FEntries.count - 1; i >= 0; --i) {
        const TDAQData_List& entry = FEntries[i];
        switch (entry.Type) {
        case stHostData: {
            auto* source = static_cast<TChData_List*>(entry.Object);
            // A vector does not promise the order in which it destroys its elements, so the
            // channels are popped one by one.
            while (!source->Channels.empty())
                source->Channels.pop_back(); // last first
            delete source;
            break;
        }
        case stLPX160:
            delete static_cast<TLPX160DataFile*>(entry.Object);
            break;
        case stLPX1600:
            delete static_cast<TLPX1600DataFile*>(entry.Object);
            break;
        case stH4LS:
            delete static_cast<TH4LS_FileList*>(entry.Object);
            break;
        case stDatabase: {
            auto* source = static_cast<TDBData_List*>(entry.Object);
            // The field records go while the rest of the database source still exists.
            source->Fields.clear();
            delete source;
            break;
        }
        default:
            break;
        }
    }
    // The entries hold plain pointers that are now dangling; emptying the list keeps a second
    // Clear, such as the destructor's, from freeing them again.
    FEntries.Clear();
}

} // namespace lens
