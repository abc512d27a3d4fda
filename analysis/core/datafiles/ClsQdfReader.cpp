/*
 * Checks a host data file's header, decides its record layout and walks its channel blocks.
 * ProbeQDFFile stops after the layout; ReadQDFFile goes on and lets TQdfRead append channels to
 * the source until the data ends, is damaged or the user cancels. Records of the current layout
 * stay in the file as views, those of the older two are converted into memory. Damage goes with a
 * usable source, whereas Error and Cancelled come without one.
 */
#include "ClsQdfReader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ClsFileNames.h"
#include "ClsLittleEndian.h"
#include "ClsTrace.h"

namespace lens {

using namespace qdf;

namespace {

// A number with a comma between groups of three digits.
std::string Bytes(int64_t n) {
    const std::string digits = std::to_string(n);
    const size_t sign = digits[0] == '-' ? 1 : 0;
    std::string text(digits, 0, sign);
    for (size_t i = sign; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234567 gets one before
        // the 2 and one before the 5, giving "1,234,567". The test on sign keeps one from standing
        // before the first digit, as in "-,123".
        if (i > sign && (digits.size() - i) % 3 == 0)
            text += ',';
        text += digits[i];
    }
    return text;
}

// Why a header is not a data file's, or empty.
std::string HeaderError(const std::string& name, const uint8_t* header) {
    const double version = LeF64(header + VersionOffset), logTime = LeF64(header + LogTimeOffset);
    char number[64];
    // Written as a negated range so that a NaN, which fails every comparison, is refused too. The
    // log time below is tested the same way, with its upper limit excluded.
    if (!(version >= LowestVersion && version <= HighestVersion)) {
        std::snprintf(number, sizeof number, "%.6g", version);
        return "The file \"" + name +
               "\" is not a data file of the host: its header gives the file version " + number +
               ", where a data file has a version from 1 to 100000.";
    }
    if (!(logTime >= EarliestLogTime && logTime < LatestLogTime)) {
        std::snprintf(number, sizeof number, "%.6g", logTime);
        return "The file \"" + name + "\" is not a data file of the host: its header gives the log time " +
               number + ", which is no date from the year 1900 to 9999.";
    }
    return {};
}

// A channel header of zeros only: no channel block, whatever the file's size.
bool AllZero(const uint8_t* bytes, size_t count) {
    return std::all_of(bytes, bytes + count, [](uint8_t b) { return b == 0; });
}

// The first records of the first channel decide the layout of files not of the host's version.
TLayout DetectLayout(const TDataFileBlocks& file, double version) {
    // The host's own version settles the layout without reading a channel.
    if (version == HostVersion)
        return TLayout::Current;
    uint8_t header[ChannelHeaderBytes];
    if (file.ReadDirect(FileHeaderBytes, header, ChannelHeaderBytes) != ChannelHeaderBytes)
        return TLayout::Oldest;
    // Telling the layouts apart takes two records to compare; with fewer the answer is Oldest.
    if (LeI32(header + CountOffset) <= 1)
        return TLayout::Oldest;
    // Version 3000 proposes records of 57 bytes, version 2000 records of 35.
    const TLayout proposal = version >= FirstLongRecordVersion ? TLayout::Current : TLayout::Older;
    const int size = RecordBytes(proposal);
    uint8_t records[2 * 57];
    if (file.ReadDirect(FileHeaderBytes + ChannelHeaderBytes, records, 2 * size) != 2 * size)
        return TLayout::Oldest;
    // The proposal holds only if the second record's time, read at the proposed record size, is
    // later than the first's. Equal times, or a NaN in either, fall back to Oldest.
    return LeF64(records) < LeF64(records + size) ? proposal : TLayout::Oldest;
}

// An older or oldest record as the current one.
TDAQData Convert(const uint8_t* p, TLayout layout, const TDAQData& fresh) {
    // Starting from fresh gives the fields that the old layouts lack a defined value, such as a
    // TextRef of 0.
    TDAQData record = fresh;
    record.Time = LeF64(p + RecordTimeOffset);
    record.Value = LeF64(p + RecordValueOffset);
    record.Decimals = LeI32(p + RecordDecimalsOffset);
    std::memset(record.Text, 0, sizeof record.Text);
    // A text that fills all 10 bytes has no zero to end it, so the search is bounded and all 10
    // are taken; the memset above has already zeroed what follows.
    const void* zero = std::memchr(p + RecordTextOffset, 0, ShortTextBytes);
    const size_t n =
        zero ? size_t(static_cast<const uint8_t*>(zero) - (p + RecordTextOffset)) : ShortTextBytes;
    std::memcpy(record.Text, p + RecordTextOffset, n);
    record.State = p[ShortStateOffset] != 0 ? 1 : 0;
    // An oldest record is 31 bytes long, so offset 31 would already be the next record.
    if (layout == TLayout::Older)
        record.TextRef = LeU32(p + OlderPointerOffset);
    return record;
}

// One pass over a file's channel blocks. It holds the source by reference and appends to it, so
// the source must outlive it. Run returns false only on cancelling; a refused file also returns
// true, so Error() has to be asked afterwards.
class TQdfRead {
public:
    TQdfRead(TDataFile file, TChData_List& source, TReadControl* control)
        : FFile(std::move(file)), FSource(source), FSteps(control), FName(FileNameOf(FFile->Path())) {}

    // Reads the channel blocks; false when cancelled.
    bool Run(std::string& damage) {
        const int64_t size = FFile->Size();
        FSteps.SetTotal(size);
        const int size32 = RecordBytes(FSource.Layout);
        // Where the next block would begin if every channel filled its stated count; it decides
        // when the loop ends. In the current layout it equals at. In the older one at can lag
        // behind: with a count of 10 and 4 records before an empty slot, at moves 2605 + 4 * 35 =
        // 2745 bytes and nominal 2605 + 10 * 35 = 2955.
        int64_t nominal = FileHeaderBytes;
        int64_t at = FileHeaderBytes; // where the next channel header is read
        TDAQData fresh;
        fresh.TextRef = 0;
        while (nominal > 0 && nominal < size) {
            const int number = int(FSource.Channels.size()) + 1;
            if (at > size - ChannelHeaderBytes) {
                damage = "The file \"" + FName + "\" ends inside the header of channel " +
                         std::to_string(number) + " (byte " + Bytes(at) + " of " + Bytes(size) +
                         "); the channels before it are shown.";
                return true;
            }
            if (int64_t(FSource.Channels.size()) >= MaxChannels) {
                FError = "The file \"" + FName + "\" holds more than " + Bytes(MaxChannels) +
                         " channel blocks, more than a data file of the host has; it is not opened.";
                return true;
            }
            auto channel = std::make_unique<TChData_Info>();
            FFile->Read(at, channel->Header.data(), ChannelHeaderBytes);
            channel->Path = FFile->Path();
            channel->NodeKind = nkFile;
            // Zeros would otherwise pass as a channel with no records, and a zeroed stretch would
            // turn into one empty channel per 2605 bytes.
            if (AllZero(channel->Header.data(), channel->Header.size())) {
                damage = "The file \"" + FName + "\" holds only zeros from byte " + Bytes(at) + " of " +
                         Bytes(size) + " on, where channel " + std::to_string(number) +
                         " would begin; the channels before it are shown.";
                return true;
            }
            at += ChannelHeaderBytes;
            if (FSource.Layout == TLayout::Oldest && channel->Kind() < 0)
                return true; // the end marker
            const int64_t count = channel->RecordCount();
            // Complete records that the rest of the file can hold. It cannot be negative, since
            // the header just read was checked to end within the file.
            const int64_t fit = (size - at) / size32;
            if (count < 0) {
                channel->Records = std::make_shared<TDAQRecords>();
                FSource.Channels.push_back(std::move(channel));
                damage = "Channel " + std::to_string(number) + " of \"" + FName + "\" gives " +
                         std::to_string(count) + " as its record count; the data ends there (byte " +
                         Bytes(at) + " of " + Bytes(size) + ").";
                return true;
            }
            if (FSource.Layout == TLayout::Current) {
                // The record list does not check its range against the file, so it is given only
                // the records that are really there.
                const int64_t held = std::min(count, fit);
                channel->Records = std::make_shared<TDAQRecords>(FFile, at, held, size32);
                FSource.Channels.push_back(std::move(channel));
                if (held < count) {
                    QV_TRACE(2, "TfrmDataFiles::ReadQDFFile", "qdf read error : %d/%d", int(held),
                             int(count));
                    damage = CutMessage(number, count, held, at + held * size32, size);
                    return true;
                }
                at += count * size32;
                nominal = at;
                continue;
            }
            // Older layouts: converted into memory.
            std::vector<TDAQData> records;
            // Bounded by what fits, so that a damaged count in the billions does not reserve
            // memory the file could never fill.
            records.reserve(size_t(std::min(count, fit)));
            bool cut = false;
            uint8_t raw[35];
            for (int64_t k = 0; k < count; ++k) {
                // Asked before the first record and then once every RecordsPerStep records. The
                // current layout never gets here, so it neither reports steps nor can be
                // cancelled.
                if ((k % TReadSteps::RecordsPerStep) == 0 && FSteps.Step(at))
                    return false;
                if (at > size - size32) {
                    cut = true;
                    break;
                }
                FFile->Read(at, raw, size32);
                if (FSource.Layout == TLayout::Older && LeF64(raw + RecordTimeOffset) < OlderFirstTime)
                    break; // this slot and every later one of the channel read the same bytes: dropped
                records.push_back(Convert(raw, FSource.Layout, fresh));
                at += size32;
            }
            // A cut channel is dropped in the oldest layout, while the older one keeps its
            // complete records further down.
            if (cut && FSource.Layout == TLayout::Oldest) {
                QV_TRACE(2, "TfrmDataFiles::ReadQDFFile", "read old version error : %d/%d, %d/%d",
                         int(records.size()), int(FSource.Channels.size()), int(nominal), int(size));
                damage = CutMessage(number, count, int64_t(records.size()), at, size) +
                         " In this old layout the cut channel is left out.";
                return true;
            }
            channel->Records = std::make_shared<TDAQRecords>(std::move(records));
            // Taken now because the channel is moved away on the next line and the message still
            // needs the number.
            const int64_t held = channel->RecordsHeld();
            FSource.Channels.push_back(std::move(channel));
            if (cut) {
                damage = CutMessage(number, count, held, at, size);
                return true;
            }
            // Advances by the stated count, even when the loop stopped early at an empty slot.
            nominal += ChannelHeaderBytes + count * size32;
        }
        return true;
    }

    // Why the whole file is refused (too many channels), or empty.
    const std::string& Error() const { return FError; }

private:
    std::string CutMessage(int number, int64_t count, int64_t held, int64_t end, int64_t size) const {
        return "The file \"" + FName + "\" ends inside the records of channel " + std::to_string(number) +
               ": " + Bytes(held) + " of its " + Bytes(count) +
               " records are complete (its data ends at byte " + Bytes(end) + " of " + Bytes(size) + ").";
    }

    // Must stay declared before FName: the constructor moves the file in here and then takes the
    // name from FFile, as its parameter is empty by then.
    TDataFile FFile;
    TChData_List& FSource;
    TReadSteps FSteps;
    std::string FName;
    std::string FError;
};

} // namespace

TQdfProbe ProbeQDFFile(const std::string& path) {
    TQdfProbe probe;
    try {
        TDataFileBlocks file(path);
        probe.Size = file.Size();
        uint8_t header[FileHeaderBytes];
        if (file.ReadDirect(0, header, FileHeaderBytes) != FileHeaderBytes) {
            probe.Error = "The file \"" + FileNameOf(path) + "\" holds " + Bytes(file.Size()) +
                          " bytes, fewer than the " + Bytes(FileHeaderBytes) + " bytes of its header.";
            return probe;
        }
        // Size and Version are filled in even if the header is refused next; Layout then keeps its
        // default.
        probe.Version = LeF64(header + VersionOffset);
        probe.Error = HeaderError(FileNameOf(path), header);
        if (!probe.Error.empty())
            return probe;
        probe.Layout = DetectLayout(file, probe.Version);
    } catch (const EDataFile& error) {
        probe.Error = error.what();
    }
    return probe;
}

TSourceRead ReadQDFFile(const std::string& path, TReadControl* control) {
    TSourceRead result;
    try {
        auto file = std::make_shared<const TDataFileBlocks>(path);
        auto source = std::make_unique<TChData_List>();
        source->Path = path;
        if (file->ReadDirect(0, source->Header.data(), FileHeaderBytes) != FileHeaderBytes) {
            result.Error = "The file \"" + FileNameOf(path) + "\" holds " + Bytes(file->Size()) +
                           " bytes, fewer than the " + Bytes(FileHeaderBytes) + " bytes of its header.";
            return result;
        }
        result.Error = HeaderError(FileNameOf(path), source->Header.data());
        if (!result.Error.empty())
            return result;
        // Must be set before Run, which takes its record size and its branches from it.
        source->Layout = DetectLayout(*file, source->Version());
        TQdfRead read(file, *source, control);
        if (!read.Run(result.Damage)) {
            result.Cancelled = true;
            // A cancelled read reports neither damage nor a source; the channels read so far go
            // with the local source.
            result.Damage.clear();
            return result;
        }
        if (!read.Error().empty()) {
            result.Error = read.Error();
            result.Damage.clear();
            return result;
        }
        // Damage may be set here too: the source then holds what could be read before the data
        // ended.
        result.Source.HostData = std::move(source);
    } catch (const EDataFile& error) {
        result.Error = error.what();
        result.Damage.clear();
    } catch (const std::bad_alloc&) {
        // Converting a large file of an older layout can use up memory; that becomes an error text
        // and not an exception for the caller.
        result.Error = "The file \"" + FileNameOf(path) + "\" does not fit in memory.";
        result.Damage.clear();
    }
    return result;
}

} // namespace lens
