/*
 * Runs one motion card through its access library: edits of the axis page become register writes,
 * and a timer turns register reads into records for the host. Acquisition can start only after
 * Connect has opened the card; a start gives each selected tag a shared-memory map and a writer,
 * then starts the timer. Stopping goes the other way, timer first and maps last, and both
 * Disconnect and the destructor stop before they close the card. Page rows and tags are found by
 * position, so the order in which they are built matters.
 */
#include "ClsKTR4QCARD.h"

#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "CardAxes.h"
#include "CardLinkConst.h"
#include "ClsCardTags.h"
#include "ClsDaqMM.h"
#include "ClsSharedMem.h"
#include "ClsTrace.h"
#include "DAQData.h"
#include "QVDeviceTree.h"
#include "QVGuid.h"
#include "ktr4qcard.h"

using namespace CardLink;

namespace {

constexpr char kAxisLetters[4] = {'X', 'Y', 'Z', 'U'};

// The card's interrupt callback: it may run on the access layer's interrupt thread, so it touches
// nothing.
void NoInterrupt(KTR4Q_HANDLE, KTR4Q_INT_RESULT*) {}

// The rows of an axis block with their defaults.
struct TAxisRowDef {
    const char* Name;
    const char* Value;
};
// A row's position here is its ar... number, by which SetterOf and WriteParameter choose the
// register, so the order must match those constants.
constexpr TAxisRowDef kAxisRows[AxisRows] = {
    {"", ""}, // category, named per axis
    {"Range", "800000"},
    {"S Curve Enable", "OFF"},
    {"AcAc", "100"},
    {"DcAc", "100"},
    {"Acc", "100"},
    {"Dec", "100"},
    {"Start Speed", "1000"},
    {"Drive Speed", "1000"},
    {"Pulse", "100000"},
    {"Center", "0"},
    {"EndPoint", "0"},
    {"DecPoint", "0"},
    {"LpCounter", "0"},
    {"EpCounter", "0"},
    {"CompPlus", "0"},
    {"CompMinus", "0"},
    {"Accoffset", "8"},
};

// The card library's setter of an axis row, and whether its register is 16 bits wide.
struct TSetter {
    uint16_t (*Call)(uint16_t card, uint16_t axes, int32_t value);
    bool Narrow;
};

// Pulse and EndPoint go through the same library call. The category and S-curve rows get no
// setter: the first holds no value, and WriteParameter handles the second by itself.
TSetter SetterOf(int row) {
    switch (row) {
    case arRange:
        return {ktr4qcard_set_range, false};
    case arAcAc:
        return {ktr4qcard_set_acac, true};
    case arDcAc:
        return {ktr4qcard_set_dcac, true};
    case arAcc:
        return {ktr4qcard_set_acc, true};
    case arDec:
        return {ktr4qcard_set_dec, true};
    case arStartSpeed:
        return {ktr4qcard_set_startv, true};
    case arDriveSpeed:
        return {ktr4qcard_set_speed, true};
    case arPulse:
    case arEndPoint:
        return {ktr4qcard_set_pulse, false};
    case arCenter:
        return {ktr4qcard_set_center, false};
    case arDecPoint:
        return {ktr4qcard_set_decpoint, false};
    case arLpCounter:
        return {ktr4qcard_set_lpcounter, false};
    case arEpCounter:
        return {ktr4qcard_set_epcounter, false};
    case arCompPlus:
        return {ktr4qcard_set_compplus, false};
    case arCompMinus:
        return {ktr4qcard_set_compminus, false};
    case arAccOffset:
        return {ktr4qcard_set_accoffset, false};
    default:
        return {nullptr, false};
    }
}

// The rows whose edits the motion module hears of.
bool ReportsChange(int row) {
    return row == arAcc || row == arDec || row == arStartSpeed || row == arDriveSpeed;
}

// A whole decimal number within the register's width: 0 to 65,535 for a 16-bit register, the
// signed 32-bit range otherwise. Blanks around the number are allowed.
bool ParseRegisterValue(const char* text, bool narrow, int32_t& value) {
    // strtoll sets errno on overflow but never clears it, so an old error would refuse a good
    // number.
    errno = 0;
    char* end = nullptr;
    const long long n = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE)
        return false;
    // strtoll has skipped the leading blanks itself, so " 1000 " gives 1000 while "12a" is
    // refused. 70000 passes here and fails the range check below for a 16-bit register only. On
    // refusal the caller's value stays as it was.
    while (*end == ' ' || *end == '\t')
        ++end;
    if (*end != '\0')
        return false;
    const long long low = narrow ? 0 : INT32_MIN;
    const long long high = narrow ? 65535 : INT32_MAX;
    if (n < low || n > high)
        return false;
    value = int32_t(n);
    return true;
}

// One start-up register value of connect: its command code, value and width.
struct TStartValue {
    uint8_t Code;
    int32_t Value;
    bool Wide;
};
// Connecting sends these values in this order, not those shown on the axis page.
constexpr TStartValue kStartValues[] = {
    {0x0D, 0, true},    {0x00, 800000, true}, {0x01, 1010, false}, {0x02, 400, false}, {0x03, 400, false},
    {0x04, 100, false}, {0x05, 4000, false},  {0x06, 32000, true}, {0x09, 0, true},    {0x0A, 0, true},
};

} // namespace

// The timer's lambda, FCommand and each tag's write event keep this object's address, which holds
// because the class can be neither copied nor moved.
TKTR4QCARD::TKTR4QCARD(int cardId) : FCardID(cardId), FTimer(std::make_unique<QTimer>()) {
    BuildAxisPage();
    makeIOList();
    FTimer->setInterval(SampleIntervalMs);
    FTimer->setTimerType(Qt::PreciseTimer);
    QObject::connect(FTimer.get(), &QTimer::timeout, [this] { TimerDAQTimer(); });
    FCommand.Function = &TKTR4QCARD::OnCommand;
    FCommand.Object = this;
}

TKTR4QCARD::~TKTR4QCARD() {
    // Acquisition ends first, while the card is still open. The test below goes by FOpen and not
    // by the use flag, so a card switched off after Connect is closed here too.
    setDAQRun(false);
    // The library must not keep an open card whose interrupt callback lives in this library.
    if (FOpen)
        ktr4qcard_close(uint16_t(FCardID));
    FTagList.Clear();
    FreePropList(FAxisPage);
}

// Rows get their index by order: "Config", "PCI ID", then one block per axis. WriteParameter works
// axis and register back out of that index, so a row added or moved here without its constants
// would send edits to the wrong register. Rows stay hidden until Connect shows them.
void TKTR4QCARD::BuildAxisPage() {
    auto add = [this](TPropType kind, const std::string& name, const std::string& value, int category) {
        auto* item = new TPropValue;
        item->Kind = kind;
        item->SetName(name);
        item->SetValue(value);
        item->Category = category;
        item->Visible = false;
        item->ListIndex = FAxisPage.count;
        // A row the list did not take has no owner: it is freed here, and the caller gets null.
        if (FAxisPage.Add(item) < 0) {
            delete item;
            return static_cast<TPropValue*>(nullptr);
        }
        return item;
    };
    add(ptCategory, "Config", "", 0);
    if (TPropValue* id = add(ptEdit, "PCI ID", std::to_string(FCardID), 0))
        id->Greyed = true;
    for (int axis = 0; axis < 4; ++axis) {
        std::string category = "[X Axis] Parameter";
        category[1] = kAxisLetters[axis];
        add(ptCategory, category, "", axis + 1);
        for (int row = 1; row < AxisRows; ++row) {
            TPropValue* item = add(row == arSCurve ? ptChkCombo : ptEdit, kAxisRows[row].Name,
                                   kAxisRows[row].Value, axis + 1);
            if (item && row == arSCurve) {
                item->Choices() = {"OFF", "ON"};
                item->ItemIndex = 0;
                item->Checked = false;
            }
        }
    }
}

void TKTR4QCARD::ApplyTexts(const std::vector<std::string>& texts) {
    const auto text = [&texts](int index) {
        return index < int(texts.size()) ? texts[std::size_t(index)] : std::string();
    };
    // A page that lost a row in BuildAxisPage no longer has its rows at the fixed positions used
    // below. Otherwise a missing or empty text leaves the present name.
    if (FAxisPage.count < AxisPageRows)
        return;
    if (!text(txAxisConfig).empty())
        FAxisPage[AxisPageConfig]->SetName(text(txAxisConfig));
    if (!text(txPciId).empty())
        FAxisPage[AxisPagePciId]->SetName(text(txPciId));
    if (const std::string heading = text(txAxisHeading); !heading.empty())
        for (int axis = 0; axis < 4; ++axis) {
            // The two characters "%1" become one letter, so "[%1 Axis]" gives "[X Axis]" to "[U
            // Axis]". A heading without the mark goes unchanged to all four blocks.
            std::string name = heading;
            if (const auto at = name.find("%1"); at != std::string::npos)
                name.replace(at, 2, 1, kAxisLetters[axis]);
            FAxisPage[AxisPageFirst + axis * AxisRows + arCategory]->SetName(name);
        }
}

// Gives each table entry a tag object with its type, write event and, for bits, an OFF/ON list.
// Tags start with InUse 0, so none is sampled until it is selected.
void TKTR4QCARD::makeIOList() {
    const TCardTagTable& table = CardTagTable();
    FTags.reserve(table.size()); // the tags' active pointers point into the entries
    for (int i = 0; i < int(table.size()); ++i) {
        try {
            const TCardTagDef& def = table[std::size_t(i)];
            TTag tag;
            tag.IO = std::make_unique<TIOList>();
            TIOList& io = *tag.IO;
            io.Use = 1;
            io.IONumber = i;
            io.InUse = 0;
            io.Access = srtRead;
            io.Decimals = 0;
            io.SourceName = def.Name;
            io.OnWrite.Function = &TKTR4QCARD::OnTagWrite;
            io.OnWrite.Object = this;
            if (def.IsBit()) {
                io.SignalType = stDigital;
                io.ParamType = patBool;
                tag.Values = std::make_unique<TTList<TListTypeValue>>();
                tag.Values->Add(TListTypeValue{nullptr, "OFF", 0});
                tag.Values->Add(TListTypeValue{nullptr, "ON", 1});
                io.ValueList = tag.Values.get();
            } else {
                io.SignalType = stAnalog;
                io.ParamType = patInt32;
            }
            io.DataType = io.ParamType;
            FTags.push_back(std::move(tag));
            // Set only after the move: the address must be that of the entry in FTags, not of the
            // local tag.
            FTags.back().IO->Active = &FTags.back().Active;
            FTagList.Add(FTags.back().IO.get());
        } catch (const std::exception& e) {
            QV_TRACE(4, "TKTR4QCARD::makeIOList", "%d, make io fail : %s", i, e.what());
        }
    }
}

void TKTR4QCARD::ShowPage(bool show) {
    for (TPropValue* item : FAxisPage)
        item->Visible = show;
}

bool TKTR4QCARD::Connect() {
    if (!FUseFlag)
        return false;
    const uint16_t card = uint16_t(FCardID);
    if (ktr4qcard_open(card, NoInterrupt) != KTR4Q_OK) {
        FConnectState = -1;
        QV_TRACE(4, "TKTR4QCARD::Connect", "KTR-4Q(ID=%d) open fail : %d", FCardID, ktr4qcard_error());
        return false;
    }
    FOpen = true;
    FConnectState = 1;
    FRate = 100.0;
    ShowPage(true);
    OutW_N(FCardID, KTR4Q_PORT_COMMAND, 0x8000);
    // Blocks the calling thread between the 0x8000 command and the register writes of
    // LoadStartValues.
    std::this_thread::sleep_for(std::chrono::microseconds(ResetPauseUs));
    LoadStartValues();
    QV_TRACE(2, "TKTR4QCARD::Connect", "KTR-4Q(ID=%d) connected", FCardID);
    return true;
}

void TKTR4QCARD::LoadStartValues() {
    constexpr uint32_t select = 0xF00 | 0x0F;
    for (uint32_t port : {KTR4Q_PORT_RR1, KTR4Q_PORT_RR2, KTR4Q_PORT_RR3}) {
        OutW_N(FCardID, KTR4Q_PORT_COMMAND, select);
        OutW_N(FCardID, port, 0);
    }
    // The data goes out first and the command word with the register code last. 800000 is 12 *
    // 65536 + 13568, so 12 goes to the high port, 13568 to the low port, then 0xF00 to the command
    // port. A wide value sends its high half even when that is 0, as for 32000.
    for (const TStartValue& v : kStartValues) {
        const uint32_t bits = uint32_t(v.Value);
        if (v.Wide)
            OutW_N(FCardID, KTR4Q_PORT_DATA_HIGH, bits >> 16);
        OutW_N(FCardID, KTR4Q_PORT_DATA_LOW, bits & 0xFFFF);
        OutW_N(FCardID, KTR4Q_PORT_COMMAND, 0xF00u | v.Code);
    }
}

void TKTR4QCARD::Disconnect() {
    if (!FUseFlag)
        return;
    setDAQRun(false); // no step may read a closed card, and the next start needs the map names
    ShowPage(false);
    ktr4qcard_close(uint16_t(FCardID));
    // From here a start is refused until the next Connect, and the destructor does not close the
    // card a second time.
    FOpen = false;
    FConnectState = -1;
    FStopped = 1;
}

// The index alone decides axis and register; the item gives only the value. Without an item the
// value comes from the card's own row at that index.
TPropChangeResult TKTR4QCARD::PropertyChange(TPropValue* item, int index, TPropChangeType type) {
    if (index < AxisPageFirst || index >= AxisPageRows || index >= FAxisPage.count)
        return crSuccess; // "Config" and "PCI ID"
    const int row = (index - AxisPageFirst) % AxisRows;
    if (row == arCategory)
        return crSuccess;
    return WriteParameter(item ? *item : *FAxisPage[index], index, type);
}

// Takes the index apart as BuildAxisPage put it together: with two rows ahead of the blocks and 18
// rows in a block, index 28 gives axis 26 / 18 = 1 (Y) and row 26 % 18 = 8 (Drive Speed).
TPropChangeResult TKTR4QCARD::WriteParameter(const TPropValue& item, int index, TPropChangeType type) {
    const int axis = (index - AxisPageFirst) / AxisRows;
    const int row = (index - AxisPageFirst) % AxisRows;
    const uint16_t card = uint16_t(FCardID);
    const uint16_t word = kAxisWords[axis];
    if (row == arSCurve) {
        // The S-curve row acts on a picked choice only, the edit rows on a committed text only;
        // other events succeed without touching the card.
        if (type != pcChoicePicked)
            return crSuccess;
        if (item.ItemIndex != 0 && item.ItemIndex != 1)
            return crInputError;
        ktr4qcard_write_data(card, word, item.ItemIndex);
        // WR3 bit 2 is the S-curve drive: ON sets it, OFF clears it.
        return ktr4qcard_wwr3(card, word, item.ItemIndex == 1 ? 4 : 0) == KTR4Q_OK ? crSuccess : crInputError;
    }
    if (type != pcTextCommitted)
        return crSuccess;
    const TSetter setter = SetterOf(row);
    if (!setter.Call)
        return crSuccess;
    // A text that does not parse never reaches the card, yet ends like a refusal by the card:
    // "70000" in Acc is traced, reported as ParamChangeRefused and answered with crInputError.
    int32_t value = 0;
    bool taken = ParseRegisterValue(item.Value, setter.Narrow, value);
    if (!taken)
        QV_TRACE(3, "TKTR4QCARD::PropertyChange", "KTR-4Q(ID=%d) %c %s : \"%s\" is no value of the register",
                 FCardID, kAxisLetters[axis], item.Name, item.Value);
    else
        taken = setter.Call(card, word, value) == KTR4Q_OK;
    // At most one receiver is called: the card's own closure replaces the plug-in's, it does not
    // add to it.
    if (const TCardParamChangeEvent& report = FOwnParamChange ? FOwnParamChange : FParamChange;
        ReportsChange(row) && report)
        report(index, taken ? ParamChangeTaken : ParamChangeRefused);
    return taken ? crSuccess : crInputError;
}

void TKTR4QCARD::setDAQRun(bool run) {
    // The timer stops before the maps go, since a step writes through the pointers in FRunning.
    if (!run) {
        FStopped = 1;
        if (FTimer)
            FTimer->stop();
        RemoveMaps();
        return;
    }
    QV_TRACE(0, "TKTR4QCARD::setDAQRun", "KTR-4Q(ID=%d) DAQRun", FCardID);
    if (FStopped == 0)
        return;
    if (!FOpen) {
        QV_TRACE(3, "TKTR4QCARD::setDAQRun", "KTR-4Q(ID=%d) is not open: nothing runs", FCardID);
        return;
    }
    int made = 0;
    // The selection is read once per start: a tag needs InUse 1 and read access to get a map. When
    // addRunIO fails it has already removed all maps, so the return leaves the card stopped with
    // nothing mapped.
    for (int i = 0; i < int(FTags.size()); ++i) {
        const TIOList& io = *FTags[std::size_t(i)].IO;
        if (io.Access == srtNone || io.Access == srtWrite || io.InUse != 1)
            continue;
        if (!addRunIO(i))
            return;
        ++made;
    }
    if (made == 0)
        return;
    for (TTag& tag : FTags) {
        if (tag.ErrorFlag == 1)
            tag.Active = 1;
        tag.ErrorFlag = 0;
    }
    FStopped = 0;
    FTimer->start();
}

bool TKTR4QCARD::addRunIO(int tag) {
    TTag& t = FTags[std::size_t(tag)];
    t.SavedActive = t.Active;
    TIOList& io = *t.IO;
    // The identifier is kept for later runs, so the tag's map has the same name again unless
    // another writer holds it.
    if (!io.HasGuid) { // the map needs a name
        io.Guid = NewGuid();
        io.HasGuid = true;
    }
    TDAQMapHeader header = TDAQMapHeader::Make(io.Guid, DAQWriterCardLink, DAQRingCardLink);
    auto map = std::make_unique<TSharedMem>();
    if (!map->MakeOwnMapFile(header)) {
        QV_TRACE(4, "TKTR4QCARD::addRunIO", "KTR-4Q(ID=%d) MakeMapFile fail : %s, %s, error=%d", FCardID,
                 io.SourceName.c_str(), GuidToText(io.Guid).c_str(), map->LastError());
        RemoveMaps();
        return false;
    }
    // MakeOwnMapFile may have changed the header's identifier. The tag must take it over, because
    // the writer below opens the map by io.Guid.
    if (!(header.Guid == io.Guid)) { // another writer (the same project open twice) has that map
        QV_TRACE(2, "TKTR4QCARD::addRunIO", "KTR-4Q(ID=%d) map of %s is written by %s; own map %s", FCardID,
                 io.SourceName.c_str(), TSharedMem::ProcessText(map->OtherWriter()).c_str(),
                 GuidToText(header.Guid).c_str());
        io.Guid = header.Guid;
    }
    auto writer = std::make_unique<TClsDaqMM>();
    writer->SetNoBuffer(true);
    // A map of the last run that its readers still hold keeps its records: the new ones follow.
    if (!writer->SetOpenMemory(!map->Reused(), io.Guid)) {
        QV_TRACE(4, "TKTR4QCARD::addRunIO", "KTR-4Q(ID=%d) SetOpenMemory fail : %s", FCardID,
                 io.SourceName.c_str());
        // This map is not in FMaps yet, so RemoveMaps would not close it.
        map->CloseMapFile();
        RemoveMaps();
        return false;
    }
    io.DataMap = writer.get();
    FRunning.push_back(TRunTag{&io, writer.get(), tag});
    FMaps.push_back(std::move(map));
    FWriters.push_back(std::move(writer));
    return true;
}

// Undoes addRunIO for all tags. The tags lose their DataMap first, so that none points at a
// deleted writer; then the writers close, and last the maps they write to. On empty lists it does
// nothing, so repeated stops are allowed.
void TKTR4QCARD::RemoveMaps() {
    for (const TRunTag& run : FRunning)
        run.IO->DataMap = nullptr;
    FRunning.clear();
    while (!FWriters.empty()) {
        FWriters.back()->CloseMap();
        FWriters.pop_back();
    }
    while (!FMaps.empty()) {
        FMaps.back()->CloseMapFile();
        FMaps.pop_back();
    }
}

// Makes 27 card reads per step: 15 registers and 12 positions and speeds. One failed read marks
// the whole sample bad, but the remaining reads still run.
bool TKTR4QCARD::ReadSample(TCardSample& s) {
    const uint16_t card = uint16_t(FCardID);
    bool ok = true;
    // The argument is the card call itself and is evaluated before the body runs, so the error
    // tested here belongs to the read just made.
    auto read = [&ok](auto value) {
        if (ktr4qcard_error() != KTR4Q_OK)
            ok = false;
        return value;
    };
    s.RR0 = read(ktr4qcard_rr0(card, 0));
    for (int a = 0; a < 4; ++a) {
        s.RR1[a] = read(ktr4qcard_rr1(card, kAxisWords[a]));
        s.RR2[a] = read(ktr4qcard_rr2(card, kAxisWords[a]));
        s.RR3[a] = read(ktr4qcard_rr3(card, kAxisWords[a]));
    }
    s.RR4 = read(ktr4qcard_rr4(card, 0));
    s.RR5 = read(ktr4qcard_rr5(card, 0));
    for (int a = 0; a < 4; ++a)
        s.Logical[a] = read(ktr4qcard_get_logicalposition(card, kAxisWords[a]));
    for (int a = 0; a < 4; ++a)
        s.Real[a] = read(ktr4qcard_get_encoderposition(card, kAxisWords[a]));
    for (int a = 0; a < 4; ++a)
        s.Speed[a] = read(ktr4qcard_get_currentvelocity(card, kAxisWords[a]));
    return ok;
}

// A failed sample still gives each running tag a record, with state dsNoSample and value 0, so the
// step shows up as one without data.
void TKTR4QCARD::TimerDAQTimer() {
    TCardSample sample;
    const bool valid = ReadSample(sample);
    const TCardTagTable& table = CardTagTable();
    TDAQData record; // one time for the whole step
    record.State = valid ? dsValid : dsNoSample;
    for (const TRunTag& run : FRunning) {
        // The selection is tested again at each step: a tag deselected during a run gets no more
        // records though its map stays. A newly selected one waits for the next start, as it has
        // no entry in FRunning.
        if (run.IO->InUse != 1)
            continue;
        record.Value = valid ? CardTagValue(sample, table[std::size_t(run.Tag)]) : 0;
        record.Decimals = run.IO->Decimals;
        run.Writer->SetData(sizeof record, &record);
    }
}

// A second call destroys the former record, so a pointer from an earlier call must not be used
// after it.
TLinkData* TKTR4QCARD::MakeLink() {
    FLink = std::make_unique<TLinkData>();
    return FLink.get();
}

int TKTR4QCARD::OnTagWrite(void*, TIOList*, int, const QVariant&, TIOWriteResult) {
    return 0; // the card's tags are read only
}
