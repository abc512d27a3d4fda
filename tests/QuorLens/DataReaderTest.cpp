// The data-file readers on real files written by the test's own writer: the host's data logs in
// their three record layouts, whole, cut and damaged; a file of the host's own writers; recorder
// and H4LS files; the recorder texts and value codes; large files read as views, and a file that
// another process shrinks while it is open.
#include <QProcess>
#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>
#include <unistd.h>

#include "ClsChannelCells.h"
#include "ClsDataFileHeader.h"
#include "ClsFieldText.h"
#include "ClsFileInfo.h"
#include "ClsH4lsReader.h"
#include "ClsIOAct.h"
#include "ClsLpxReader.h"
#include "ClsQdfReader.h"
#include "ClsRecorderTexts.h"
#include "LensDataFiles.h"
#include "LensFixture.h"
#include "common/TempFolder.h"

namespace lens {

using namespace lensdata;

namespace {

std::string Path(const TTempFolder& folder, const std::string& name) {
    return (folder.path / name).string();
}

// The record a reader must give for a written one in a layout.
TQdfRecord AsRead(TQdfRecord r, int layout) {
    // The two shorter layouts keep ten bytes of text and reduce the state to a flag, so a written
    // state of 5 comes back as 1. The 57-byte layout keeps 32 bytes of text and the state as
    // written.
    if (layout != 57) {
        r.Text = r.Text.substr(0, 10);
        r.State = r.State ? 1 : 0;
        // The 31-byte record has no room for the pointer, which must then read as zero; the
        // 35-byte one keeps it.
        if (layout == 31)
            r.Pointer = 0;
    } else {
        r.Text = r.Text.substr(0, 32);
    }
    return r;
}

// The first difference between the channel as read and as written, held records from the start.
std::string Difference(const TChData_Info& got, const TQdfChannel& want, int64_t held, int layout) {
    // The padded field is cut back to the written length before comparing. Names over 256 bytes do
    // not fit their field and are left out of this check; the tests on long texts look at them
    // separately.
    if (got.TagName() != Field(want.TagName, 256).substr(0, want.TagName.size()) &&
        want.TagName.size() <= 256)
        return "tag name " + got.TagName();
    if (got.Address() != want.Address || got.DataType() != want.DataType || got.IOKind() != want.IOKind)
        return "header numbers";
    if (got.RecordsHeld() != held)
        return "held " + std::to_string(got.RecordsHeld()) + " records, not " + std::to_string(held);
    // Walks with the iterator and not with At, so the sequential path of the record list is
    // covered here. Values and times are compared exactly, as doubles that should survive a file
    // unchanged.
    int64_t i = 0;
    for (const TDAQData& r : *got.Records) {
        const TQdfRecord w = AsRead(want.Records[size_t(i)], layout);
        if (r.Time != w.Time || r.Value != w.Value || r.Decimals != w.Decimals || r.GetText() != w.Text ||
            r.State != w.State || r.TextRef != w.Pointer)
            return "record " + std::to_string(i);
        ++i;
    }
    // Catches a walk that ends too early even though the record count was right.
    return i == held ? "" : "walked " + std::to_string(i);
}

TQdfChannel Channel(const std::string& tag, std::vector<TQdfRecord> records) {
    TQdfChannel c;
    c.TagName = tag;
    c.Records = std::move(records);
    return c;
}

// The layout sets the size of a written record and the version is the number in the header. They
// are separate arguments because the reader has to work out the record size itself, and some cases
// pair one version with different sizes.
TQdfFile HostFile(std::vector<TQdfChannel> channels, int layout = 57, double version = 8254.0) {
    TQdfFile f;
    f.Version = version;
    f.RecordBytes = layout;
    f.Channels = std::move(channels);
    // Addresses count from 1 in channel order, so a channel read from the wrong place shows up as
    // a header mismatch in Difference.
    for (size_t i = 0; i < f.Channels.size(); ++i)
        f.Channels[i].Address = int32_t(i + 1);
    return f;
}

// Keeps the values of a ramp but gives the records one shared time, for the cases where the reader
// cannot rely on rising times to recognise a layout.
std::vector<TQdfRecord> EqualTimes(int count) {
    std::vector<TQdfRecord> records = Ramp(count);
    for (TQdfRecord& r : records)
        r.Time = DayTime(5);
    return records;
}

// One file to write and what reading it must give. The length of Held is also the expected number
// of channels, which may be smaller than the number written.
struct TQdfCase {
    const char* Name;
    TQdfFile File;
    // Byte offset at which the written file ends; empty writes it whole.
    std::optional<int64_t> CutAt;
    qdf::TLayout Layout;
    std::vector<int64_t> Held; // records of each channel read, in order
    const char* Damage;        // a part of the message; "" for none
    // When set, the read must fail with a message containing this text, and Layout, Held and
    // Damage are not looked at.
    const char* Error = nullptr;
};

} // namespace

TEST(LensDataQdf, EveryLayoutAndDamageKeepsWhatIsIntactAndSaysWhereTheDataEnds) {
    TTempFolder folder("qv-lens-qdf-");
    std::vector<TQdfCase> cases;
    cases.push_back({"host file 2 x 1000",
                     HostFile({Channel("a", Ramp(1000)), Channel("b", Ramp(1000, 7))}),
                     {},
                     qdf::TLayout::Current,
                     {1000, 1000},
                     ""});
    // An empty first channel offers no record times to judge the layout by, yet a version 8254
    // file must still be read with 57-byte records, and the second channel must be found straight
    // after the empty one.
    cases.push_back({"host file, first channel empty",
                     HostFile({Channel("a", {}), Channel("b", Ramp(5))}),
                     {},
                     qdf::TLayout::Current,
                     {0, 5},
                     ""});
    cases.push_back({"host file, first channel of one record",
                     HostFile({Channel("a", Ramp(1)), Channel("b", Ramp(10))}),
                     {},
                     qdf::TLayout::Current,
                     {1, 10},
                     ""});
    // Equal times must not change the layout of a version 8254 file. The same kind of data under
    // version 2000, further down, selects the 31-byte layout.
    cases.push_back({"host file, first two times equal",
                     HostFile({Channel("a", EqualTimes(2)), Channel("b", Ramp(10))}),
                     {},
                     qdf::TLayout::Current,
                     {2, 10},
                     ""});
    // A single record gives no pair of times to compare. For version 3000 the expected answer is
    // then the oldest layout, while the same shape under version 8254 above stays current.
    cases.push_back({"version 3000, first channel of one record: 31 bytes",
                     HostFile({Channel("a", Ramp(1)), Channel("b", Ramp(3))}, 31, 3000),
                     {},
                     qdf::TLayout::Oldest,
                     {1, 3},
                     ""});
    // Same version as the case before, but four rising times now show that 57 bytes is the right
    // record size. The version alone therefore does not settle the layout.
    cases.push_back({"version 3000, rising times: 57 bytes",
                     HostFile({Channel("a", Ramp(4)), Channel("b", Ramp(3))}, 57, 3000),
                     {},
                     qdf::TLayout::Current,
                     {4, 3},
                     ""});
    cases.push_back({"version 2000, rising times: 35 bytes",
                     HostFile({Channel("a", Ramp(5)), Channel("b", Ramp(3))}, 35, 2000),
                     {},
                     qdf::TLayout::Older,
                     {5, 3},
                     ""});
    cases.push_back({"version 2000, times not rising: 31 bytes",
                     HostFile({Channel("a", EqualTimes(3)), Channel("b", Ramp(3))}, 31, 2000),
                     {},
                     qdf::TLayout::Oldest,
                     {3, 3},
                     ""});
    {
        TQdfFile f = HostFile(
            {Channel("a", Ramp(3)), Channel("b", Ramp(2)), Channel("end", {}), Channel("d", Ramp(4))}, 31,
            2000);
        // A kind of -1 ends the list: four channels are written, two must be read, and the channel
        // behind the marker must not appear. This is a normal end, so no damage is expected.
        f.Channels[2].Kind = -1;
        cases.push_back({"oldest layout, the -1 end marker", f, {}, qdf::TLayout::Oldest, {3, 2}, ""});
    }
    {
        // The header of the first channel claims five records where two were written. The reader
        // must keep those two, go back to where the next header really starts and still find all
        // three records of the second channel, without reporting damage.
        TQdfFile f = HostFile({Channel("a", Ramp(2)), Channel("b", Ramp(3))}, 35, 2000);
        f.Channels[0].Count = 5; // its last three slots hold the next channel's header
        cases.push_back({"older layout, drop and rewind", f, {}, qdf::TLayout::Older, {2, 3}, ""});
    }
    // A file with no channels is a valid, empty source and not an error.
    cases.push_back({"only the header", HostFile({}), {}, qdf::TLayout::Current, {}, ""});
    cases.push_back({"shorter than its header",
                     HostFile({Channel("a", Ramp(3))}),
                     700,
                     qdf::TLayout::Current,
                     {},
                     "",
                     "fewer than the 1,300 bytes of its header"});
    // Cuts the same two channels of ten records in each layout, first inside the second channel's
    // header and then inside its records. Both cuts must leave the first channel whole and the
    // read successful, with the damage described.
    for (const int layout : {57, 35, 31}) {
        const TQdfFile f = HostFile({Channel("a", Ramp(10)), Channel("b", Ramp(10, 20))}, layout,
                                    layout == 57 ? 8254 : 2000);
        const qdf::TLayout kind = layout == 57   ? qdf::TLayout::Current
                                  : layout == 35 ? qdf::TLayout::Older
                                                 : qdf::TLayout::Oldest;
        // The cut falls 100 bytes into the second header, so that channel cannot be described and
        // is left out. Offsets count channels from 0, the message counts them from 1.
        cases.push_back({layout == 57   ? "57: cut in a channel header"
                         : layout == 35 ? "35: cut in a channel header"
                                        : "31: cut in a channel header",
                         f,
                         f.ChannelOffset(1) + 100,
                         kind,
                         {10},
                         "ends inside the header of channel 2"});
        // The oldest layout leaves the cut channel out.
        std::vector<int64_t> held = layout == 31 ? std::vector<int64_t>{10} : std::vector<int64_t>{10, 4};
        // The cut leaves four whole records and 20 bytes of the fifth. Twenty is less than the
        // smallest record size, 31, so the fifth is incomplete in every layout. The message is
        // expected for the oldest layout too, although its cut channel is dropped.
        cases.push_back({layout == 57   ? "57: cut in the records"
                         : layout == 35 ? "35: cut in the records"
                                        : "31: cut in the records",
                         f, f.RecordOffset(1, 4) + 20, kind, held, "4 of its 10 records are complete"});
    }
    {
        TQdfFile f = HostFile({Channel("a", Ramp(10))});
        // The count promises a million records while the file holds ten. The reader must go by the
        // bytes present, and not by the count, when it sets the number of records held.
        f.Channels[0].Count = 1000000;
        cases.push_back(
            {"a count past the end", f, {}, qdf::TLayout::Current, {10}, "10 of its 1,000,000 records"});
    }
    {
        TQdfFile f = HostFile({Channel("a", Ramp(4)), Channel("b", {}), Channel("c", Ramp(4))});
        // A negative count gives no position for the next header. The channel itself is kept with
        // zero records, reading stops there, and the third channel is not listed.
        f.Channels[1].Count = -3;
        cases.push_back(
            {"a negative count", f, {}, qdf::TLayout::Current, {4, 0}, "gives -3 as its record count"});
    }
    for (const TQdfCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases share one path, each overwriting the last. The result of a read is local to
        // its pass, so the earlier source is gone before the file is written again.
        const std::string path = Path(folder, "case.qdf");
        c.File.Write(path, c.CutAt);
        const TSourceRead read = ReadQDFFile(path);
        if (c.Error) {
            EXPECT_FALSE(read.Ok());
            EXPECT_NE(read.Error.find(c.Error), std::string::npos) << read.Error;
            continue;
        }
        // The source is dereferenced next, so a failed read has to stop here. An ASSERT leaves the
        // whole test, which means the cases after it are not run.
        ASSERT_TRUE(read.Ok()) << read.Error;
        const TChData_List& source = *read.Source.HostData;
        EXPECT_EQ(source.Layout, c.Layout);
        EXPECT_EQ(source.Path, path);
        EXPECT_EQ(source.Version(), c.File.Version);
        // Also guards the loop below, which indexes the channels by the length of Held.
        ASSERT_EQ(source.Channels.size(), c.Held.size());
        for (size_t i = 0; i < c.Held.size(); ++i)
            EXPECT_EQ(Difference(*source.Channels[i], c.File.Channels[i], c.Held[i], c.File.RecordBytes), "")
                << "channel " << i;
        // Damage does not make a read fail: Ok is true and the text says what was lost. An intact
        // file must give exactly the empty string, so a false report is caught as well.
        if (*c.Damage)
            EXPECT_NE(read.Damage.find(c.Damage), std::string::npos) << read.Damage;
        else
            EXPECT_EQ(read.Damage, "");
        const std::string bytes = c.File.Bytes();
        // Compared with the bytes of the uncut file. That works for the cut cases too, since those
        // reaching this point are cut beyond the first 1,300 bytes.
        EXPECT_EQ(std::memcmp(source.Header.data(), bytes.data(), 1300), 0) << "the header copy";
    }
}

TEST(LensDataQdf, InformationLinesChannelCellsAndTheSpan) {
    TTempFolder folder("qv-lens-qdf-");
    TQdfFile f = HostFile({Channel("flow", Ramp(1000)), Channel("level", {})});
    // The blanks and the tab around the title must be gone in the information line.
    f.Title = "  Plant 7\t";
    f.Channels[0].Device = "Node Slave";
    f.Channels[0].Name = "AI 1";
    f.Channels[0].Unit = "m3/h";
    f.Channels[0].Description = "inflow";
    // IO kind 0 must show as DI, whatever the free text in Name says, and data type 12 has no
    // name, so its cell stays empty. The second channel covers the other side: kind 1 gives AO and
    // type 4 gives UInt16.
    f.Channels[0].IOKind = 0;
    f.Channels[0].DataType = 12;
    f.Channels[1].IOKind = 1;
    f.Channels[1].DataType = 4;
    f.LogTime = DayTime(0);
    const std::string path = Path(folder, "plant.qdf");
    f.Write(path);
    const TSourceRead read = ReadQDFFile(path);
    ASSERT_TRUE(read.Ok());
    std::vector<std::string> lines;
    // The company, worker and description lines come from the defaults of the test's file, as they
    // are not set here.
    for (const TInfoLine& line : QdfInfoLines(*read.Source.HostData))
        lines.push_back(line.Text);
    const std::vector<std::string> expected = {"Data Type : Quorvista Data File(QDF)",
                                               "File Version : 8254",
                                               "Log Time : 2026-03-14 08:00:00",
                                               "Title : Plant 7",
                                               "Company : Works",
                                               "Worker : Operator",
                                               "Description : Line 1",
                                               "Records : 0 ~ 1000"}; // fewest and most a channel
    EXPECT_EQ(lines, expected);

    TDAQData_Info node{stHostData, read.Source.HostData->Channels[0].get(), path};
    read.Source.HostData->Channels[0]->NodeKind = nkChannel;
    read.Source.HostData->Channels[1]->NodeKind = nkChannel;
    // Expected cells in column order. The thousand records are one second apart, so the last is
    // 999 seconds after the first: 16 minutes 39 seconds, giving 08:16:39 and a span of 00
    // 00:16:39.
    const std::vector<std::string> cells = {
        "1",    "plant.qdf",           "Node Slave",          "1",           "AI 1",  "flow", "DI", "",
        "m3/h", "2026-03-14 08:00:00", "2026-03-14 08:16:39", "00 00:16:39", "inflow"};
    for (int column = 0; column < ChannelListColumns; ++column)
        EXPECT_EQ(ChannelCell(node, column, 1), cells[size_t(column)]) << "column " << column;
    TDAQData_Info empty{stHostData, read.Source.HostData->Channels[1].get(), path};
    EXPECT_EQ(ChannelCell(empty, 6, 2), "AO");
    EXPECT_EQ(ChannelCell(empty, 7, 2), "UInt16");
    for (int column : {9, 10, 11})
        EXPECT_EQ(ChannelCell(empty, column, 2), "") << "no records, column " << column;
    // 86400 + 7200 + 180 + 4 seconds make one day, two hours, three minutes and four seconds. The
    // day part keeps counting, so thirty days stay 30 and do not turn into a month.
    EXPECT_EQ(SpanText(DayTime(0), DayTime(86400 + 2 * 3600 + 3 * 60 + 4)), "01 02:03:04");
    EXPECT_EQ(SpanText(DayTime(0), DayTime(30 * 86400)), "30 00:00:00");
}

TEST(LensDataQdf, TextsEndAtTheirFieldAndACutCharacterIsDropped) {
    TTempFolder folder("qv-lens-qdf-");
    // Sizes are chosen around the 256-byte tag field. The first name fills it with no terminator
    // left. With é, two bytes long, the name needs 257 bytes and one byte of é fits; with 한, three
    // bytes long, two of them fit. The reader must drop such a partial character and not show a
    // broken one.
    TQdfFile f =
        HostFile({Channel(std::string(256, 't'), Ramp(2)), Channel(std::string(255, 'a') + "é", Ramp(2)),
                  Channel(std::string(254, 'b') + "한", Ramp(2)), Channel("ok", Ramp(2))});
    // A title that fills its field has no terminator, so a reader looking for one would run on
    // into the company. The tag name with the unit, and the full 512-byte description, test the
    // same rule in the channel header.
    f.Title = std::string(256, 'T');
    f.Company = "next field";
    f.Channels[0].Unit = "after the tag";
    f.Channels[0].Description = std::string(512, 'd');
    f.Channels[3].TagName = "\xB0\xA1"; // not UTF-8: the legacy code page ("가" in CP949)
    const std::string path = Path(folder, "texts.qdf");
    f.Write(path);
    const TSourceRead read = ReadQDFFile(path);
    ASSERT_TRUE(read.Ok());
    const TChData_List& s = *read.Source.HostData;
    EXPECT_EQ(s.Title(), std::string(256, 'T'));
    EXPECT_EQ(s.Company(), "next field");
    EXPECT_EQ(s.Channels[0]->TagName(), std::string(256, 't'));
    EXPECT_EQ(s.Channels[0]->Unit(), "after the tag");
    EXPECT_EQ(s.Channels[0]->Description(), std::string(512, 'd'));
    EXPECT_EQ(s.Channels[1]->TagName(), std::string(255, 'a'))
        << "the half of é at the field's end is dropped";
    EXPECT_EQ(s.Channels[2]->TagName(), std::string(254, 'b')) << "two bytes of 한 are dropped";
    EXPECT_EQ(s.Channels[3]->TagName(), "가");
}

// Guards the agreement between the host's writers and this reader: the header comes from
// TDataFileHeader and the channels from TClsIOAct, not from the test's own writer, so a change of
// format on one side alone fails here.
TEST(LensDataInterop, AFileOfTheHostsWritersReadsAsWritten) {
    TTempFolder folder("qv-lens-interop-");
    const std::string path = Path(folder, "host.qdf");
    // A tag name whose last Korean character crosses its field's end.
    const std::string longTag = std::string(251, 'x') + "압력센서";
    const double created = DayTime(0);
    {
        // The inner block closes the stream, and so flushes it, before the file is read. The act
        // object is declared after the stream and is therefore destroyed first, while the stream
        // its command points to still exists.
        std::ofstream out(path, std::ios::binary);
        const auto header = TDataFileHeader::Make(created, {"Plant 한", "Works", "Operator", "Line 1"});
        out.write(header.data(), std::streamsize(header.size()));
        TClsIOAct act;
        act.SetChannels(3, [&](int io, TLogChannel& c) {
            c.KindID = 9;
            c.Address = 10 + io;
            c.DeviceName = "Node Slave";
            c.SourceName = "ch" + std::to_string(io);
            c.TagName = io == 1 ? longTag : "tag" + std::to_string(io);
            c.Unit = "bar";
            c.Description = "pressure";
            c.SignalKind = io;
            c.DataType = 7;
            c.Decimals = 2;
        });
        // The order matters: channels are set up first, then the start command names the stream,
        // then records are appended, and the save command comes last. The same command object is
        // reused so that the save goes to the same stream.
        TLogCommandRecord command;
        command.Command = lcStart;
        command.FileType = LogFileData;
        command.Stream = &out;
        act.SetSaveDataFile(command);
        // Appends 4, 8 and 12 records channel by channel. The different counts reveal a reader or
        // writer that mixes up channels or assumes they are equally long.
        for (int io = 0; io < 3; ++io)
            for (int i = 0; i < (io + 1) * 4; ++i) {
                TDAQData r;
                r.Time = DayTime(i);
                r.Value = io * 100 + i * 0.25;
                r.Decimals = 2;
                r.SetText("v" + std::to_string(i));
                ASSERT_TRUE(act.Append(io, r));
            }
        command.Command = lcSave;
        act.SetSaveDataFile(command);
    }
    const TSourceRead read = ReadQDFFile(path);
    ASSERT_TRUE(read.Ok()) << read.Error;
    EXPECT_EQ(read.Damage, "");
    const TChData_List& s = *read.Source.HostData;
    EXPECT_EQ(s.Layout, qdf::TLayout::Current);
    EXPECT_EQ(s.Version(), 8254.0);
    EXPECT_EQ(s.LogTime(), created);
    EXPECT_EQ(s.Title(), "Plant 한");
    EXPECT_EQ(s.Description(), "Line 1");
    ASSERT_EQ(s.Channels.size(), 3u);
    // Cut by bytes or on a character boundary, the tag name reads as its whole characters.
    EXPECT_EQ(s.Channels[1]->TagName(), std::string(251, 'x') + "압");
    for (int io = 0; io < 3; ++io) {
        SCOPED_TRACE(io);
        const TChData_Info& c = *s.Channels[size_t(io)];
        EXPECT_EQ(c.Kind(), 9);
        EXPECT_EQ(c.Address(), 10 + io);
        EXPECT_EQ(c.DeviceName(), "Node Slave");
        EXPECT_EQ(c.Name(), "ch" + std::to_string(io));
        // Channel 1 carries the overlong name, already checked above in its shortened form.
        if (io != 1) {
            EXPECT_EQ(c.TagName(), "tag" + std::to_string(io));
        }
        EXPECT_EQ(c.Unit(), "bar");
        EXPECT_EQ(c.Description(), "pressure");
        EXPECT_EQ(c.IOKind(), io);
        EXPECT_EQ(c.DataType(), 7);
        EXPECT_EQ(c.HeaderDecimals(), 2);
        ASSERT_EQ(c.RecordsHeld(), (io + 1) * 4);
        for (int64_t i = 0; i < c.RecordsHeld(); ++i) {
            const TDAQData r = c.Records->At(i);
            EXPECT_EQ(r.Time, DayTime(double(i)));
            EXPECT_EQ(r.Value, io * 100 + double(i) * 0.25);
            EXPECT_EQ(r.GetText(), "v" + std::to_string(i));
            // The written records set no text reference, so it must read back as zero and not as
            // leftover bytes.
            EXPECT_EQ(r.TextRef, 0u);
        }
    }
}

namespace {

// Builds a recorder file with the given channels in use. The indexes in inUse must lie below 16
// for the LPX1600 and below 12 otherwise, because they index the channel table directly.
TLpxFile Recorder(bool lpx1600, const std::vector<int>& inUse, int records) {
    TLpxFile f;
    f.LPX1600 = lpx1600;
    f.ModelText = lpx1600 ? "LPX1600 V2.1" : "LPX160";
    f.StartTime = 86400 * 31 + 3661; // 2000-02-01 01:01:01
    f.LogInterval = 5;
    f.Channels.resize(lpx1600 ? 16 : 12);
    for (const int c : inUse) {
        f.Channels[size_t(c)].InUse = true;
        f.Channels[size_t(c)].TagName = "CH" + std::to_string(c);
    }
    for (int i = 0; i < records; ++i) {
        TLpxRecord r;
        r.Time = uint32_t(i * 5);
        r.Alarms[0] = uint32_t(i);
        // A record stores values for the channels in use and nothing for the others, in the order
        // of inUse. The value tells channel and record apart: channel 5 in record 6 gives 5 * 10 +
        // 6 = 56.
        for (size_t v = 0; v < inUse.size(); ++v)
            r.Values.push_back(float(inUse[v] * 10 + i));
        f.Records.push_back(r);
    }
    return f;
}

} // namespace

TEST(LensDataRecorder, TheModelProbeComparesBytes) {
    TTempFolder folder("qv-lens-lrd-");
    const std::string path = Path(folder, "probe.lrd");
    // The expected types follow a plain byte order against "LPX1600": a head that sorts after it
    // is an LPX1600, one that is equal or sorts before it is an LPX160. So "LPX1600" itself counts
    // as LPX160, "LPX160 V1" does too because a blank sorts below '0', while "LPX2" and the lower
    // case name sort after. The case with byte C3 needs bytes compared as unsigned.
    const struct {
        std::string Head;
        TSourceType Type;
    } cases[] = {{"LPX1600", stLPX160}, {"LPX1600 V2", stLPX1600}, {"LPX160 V1", stLPX160},
                 {"LPX2", stLPX1600},   {"lpx1600", stLPX1600},    {"LPX1600\xC3\xA9", stLPX1600},
                 {"", stLPX160}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Head);
        WriteBytes(path, Field(c.Head, 32) + std::string(100, '\0'));
        EXPECT_EQ(GetLpxFileType(path), c.Type);
    }
    // These 16 bytes would sort after "LPX1600", but a file shorter than the 32-byte head is not
    // compared and gets the default type, as does a file that does not exist.
    WriteBytes(path, "LPX1600 and more"); // shorter than 32 bytes
    EXPECT_EQ(GetLpxFileType(path), stLPX160);
    EXPECT_EQ(GetLpxFileType(Path(folder, "missing.lrd")), stLPX160);
}

TEST(LensDataRecorder, ChannelsInUseGiveTheRecordSizeAndTheSlots) {
    TTempFolder folder("qv-lens-lrd-");
    for (const bool lpx1600 : {false, true}) {
        SCOPED_TRACE(lpx1600 ? "LPX1600" : "LPX160");
        TLpxFile f = Recorder(lpx1600, {0, 2, 5}, 7);
        // The trailing half record must be ignored: the count stays at seven and no error is
        // given.
        f.Tail = std::string(size_t(f.RecordBytes() / 2), '\x55'); // half a record
        const std::string path = Path(folder, "rec.lrd");
        f.Write(path);
        const TSourceRead read = ReadLpxFile(path);
        ASSERT_TRUE(read.Ok());
        EXPECT_EQ(read.Error, "");
        if (!lpx1600) {
            ASSERT_TRUE(read.Source.LPX160);
            const TLPX160DataFile& s = *read.Source.LPX160;
            // The record is a head of 20 bytes plus a 4-byte float for each channel in use: 20 + 3
            // * 4 = 32. For the LPX1600 the head is 27 bytes, giving 39.
            EXPECT_EQ(s.Records->Stride(), 32);
            ASSERT_EQ(s.Records->Count(), 7);
            EXPECT_EQ(s.ChannelsInUse(), 3);
            for (int i = 0; i < 7; ++i) {
                const TLPX160Data r = s.Records->At(i);
                EXPECT_EQ(r.Time, uint32_t(i * 5));
                EXPECT_EQ(r.Alarms[0], uint32_t(i));
                EXPECT_EQ(r.Value[2], float(50 + i)) << "channel 5 in slot 2";
                // Slots beyond the channels in use must be zero, not bytes taken from the
                // following record.
                for (int v = 3; v < 12; ++v)
                    EXPECT_EQ(r.Value[v], 0.0f);
            }
            EXPECT_EQ(s.FileId(), 0x1234u);
            EXPECT_EQ(s.Header.size(), 1464u);
        } else {
            ASSERT_TRUE(read.Source.LPX1600);
            const TLPX1600DataFile& s = *read.Source.LPX1600;
            EXPECT_EQ(s.Records->Stride(), 39);
            ASSERT_EQ(s.Records->Count(), 7);
            // The last of seven records has index 6, hence time 6 * 5 = 30 and, for channel 5, the
            // value 56.
            const TLPX1600Data r = s.Records->Back();
            EXPECT_EQ(r.Time, 30u);
            EXPECT_EQ(r.Value[2], 56.0f);
            EXPECT_EQ(r.Value[15], 0.0f);
            EXPECT_EQ(s.Header.size(), 2482u);
        }
    }
    // No channel in use: records of the head only, all values zero.
    TLpxFile none = Recorder(false, {}, 3);
    none.Write(Path(folder, "none.lrd"));
    const TSourceRead read = ReadLpxFile(Path(folder, "none.lrd"));
    ASSERT_TRUE(read.Ok());
    EXPECT_EQ(read.Source.LPX160->Records->Stride(), 20);
    EXPECT_EQ(read.Source.LPX160->Records->Count(), 3);
    EXPECT_EQ(read.Source.LPX160->Records->At(2).Value[0], 0.0f);
    // Shorter than its header: nothing, and no message.
    WriteBytes(Path(folder, "short.lrd"), Field("LPX160", 32) + std::string(1000, '\0'));
    const TSourceRead shortRead = ReadLpxFile(Path(folder, "short.lrd"));
    EXPECT_FALSE(shortRead.Ok());
    EXPECT_EQ(shortRead.Error, "");
}

TEST(LensDataRecorder, RangeAndScaleLinesWithTheirUnits) {
    TTempFolder folder("qv-lens-lrd-");
    TLpxFile f = Recorder(false, {0, 1, 3, 4}, 1);
    f.DataVersion = 7;
    // After the tag name come the input code, the unit code, the decimals, the low and high range
    // and the low and high scale. Input codes 5 and 6 print the range, 20 and 27 print the scale,
    // so the unused pair is zero here.
    f.Channels[0] = {true, 1, "TEMP", 6, 1, 1, -200.0, 1200.0, 0, 0};
    // A scale is stored without its decimal point: 10000 with two decimals prints as 100.00. A
    // range is not shifted, as 1200.0 with one decimal above prints as 1200.0.
    f.Channels[1] = {true, 1, "LOOP", 27, 16, 2, 0, 0, 0, 10000.0};
    // Unit code 74 has no text, and the line must then end right after the number, with no
    // trailing blank.
    f.Channels[3] = {true, 1, "NOUNIT", 20, 74, 0, 0, 0, -5, 5};
    f.Channels[4] = {true, 1, "USER", 5, 73, 0, 0, 50, 0, 0};
    const std::string path = Path(folder, "lines.lrd");
    f.Write(path);
    const TSourceRead read = ReadLpxFile(path);
    ASSERT_TRUE(read.Ok());
    const std::vector<TInfoLine> lines = LpxInfoLines(*read.Source.LPX160);
    std::vector<std::string> top;
    for (const TInfoLine& l : lines)
        top.push_back(l.Text);
    EXPECT_EQ(top,
              (std::vector<std::string>{"Data Type : LPX160 Record Data", "Start Time : 2000-02-01 01:01:01",
                                        "Description : LPX160", "Data Version : 7", "Log Interval : 5 sec",
                                        "Channel Information"}));
    // The channels hang below the last line, and unused ones are skipped. Labels keep the
    // channel's own number counted from 1, so index 3 is shown as channel 4 although it is the
    // third entry.
    const std::vector<TInfoLine>& channels = lines.back().Children;
    ASSERT_EQ(channels.size(), 4u);
    const auto texts = [](const TInfoLine& l) {
        std::vector<std::string> t{l.Text};
        for (const TInfoLine& c : l.Children)
            t.push_back(c.Text);
        return t;
    };
    EXPECT_EQ(texts(channels[0]),
              (std::vector<std::string>{"Channel : 1", "Tag Name : TEMP", "Input Type : TC-K",
                                        "Low Range : -200.0 'F", "High Range : 1200.0 'F"}));
    EXPECT_EQ(texts(channels[1]),
              (std::vector<std::string>{"Channel : 2", "Tag Name : LOOP", "Input Type : 4~20mA",
                                        "Low Scale : 0.00 %", "High Scale : 100.00 %"}));
    EXPECT_EQ(texts(channels[2]),
              (std::vector<std::string>{"Channel : 4", "Tag Name : NOUNIT", "Input Type : ±60mV",
                                        "Low Scale : -5", "High Scale : 5"}));
    EXPECT_EQ(texts(channels[3]).back(), "High Range : 50 User9");
    // The LPX1600 has no data version line.
    TLpxFile g = Recorder(true, {3}, 0);
    g.Write(path);
    const TSourceRead read1600 = ReadLpxFile(path);
    ASSERT_TRUE(read1600.Ok());
    // With no data version line the log interval moves up from index 4 to index 3.
    EXPECT_EQ(LpxInfoLines(*read1600.Source.LPX1600)[3].Text, "Log Interval : 5 sec");
}

TEST(LensDataH4ls, ItemsHeaderValuesAndTheStartTime) {
    TTempFolder folder("qv-lens-h4d-");
    const std::string path = Path(folder, "h.h4d");
    TH4lsFile f;
    // The second item is the one that carries the kind and unit shown in columns 7 and 8. The
    // values 300 and 65535 check the number itself, up to the largest that 16 bits can hold.
    f.Values = {300, 0x0700 | 0x22, 65535}; // kind 3 (mA), unit 1 (F)
    // Items are three bytes long, so these two bytes are not a whole item and must not raise the
    // count above three.
    f.Tail = "\x01\x02";                    // 32 + 3n + 2 bytes
    f.Write(path);
    const TSourceRead read = ReadH4LSFile(path);
    ASSERT_TRUE(read.Ok());
    const TH4LS_FileList& s = *read.Source.H4LS;
    ASSERT_EQ(s.Items->Count(), 3);
    EXPECT_EQ(s.Items->At(0).Value(), 300);
    // The high byte comes first: 0x01 * 256 + 0x2C = 256 + 44 = 300.
    EXPECT_EQ(s.Items->At(0).Bytes[0], 0x01);
    EXPECT_EQ(s.Items->At(0).Bytes[1], 0x2C);
    EXPECT_EQ(s.Items->At(2).Value(), 65535);
    EXPECT_EQ(s.Start(), (std::array<int, 6>{2008, 3, 15, 14, 30, 0}));
    EXPECT_EQ(s.Interval(), 10);
    std::vector<std::string> lines;
    for (const TInfoLine& l : H4lsInfoLines(s))
        lines.push_back(l.Text);
    // The version goes through the locale's number format on both sides, so the test also holds
    // where the decimal sign is a comma.
    EXPECT_EQ(lines, (std::vector<std::string>{"Version : " + LocaleGeneralText(1.5), "Num : 42"}));

    TH4LS_FileList& node = *read.Source.H4LS;
    node.NodeKind = nkChannel;
    const TDAQData_Info info{stH4LS, &node, path};
    const std::vector<std::string> cells = {"1",  "h.h4d",          "H4LS",           "7", "", "", "", "mA",
                                            "'F", "08.03.15 14:30", "08.03.15 15:30", "",  ""};
    for (int column = 0; column < ChannelListColumns; ++column)
        EXPECT_EQ(ChannelCell(info, column, 1), cells[size_t(column)]) << "column " << column;

    // Fewer than two items leave the kind and unit empty; none leaves the times empty too.
    TH4lsFile one;
    one.Values = {5};
    one.Write(path);
    const TSourceRead oneRead = ReadH4LSFile(path);
    oneRead.Source.H4LS->NodeKind = nkChannel;
    const TDAQData_Info oneInfo{stH4LS, oneRead.Source.H4LS.get(), path};
    EXPECT_EQ(ChannelCell(oneInfo, 7, 1), "");
    EXPECT_EQ(ChannelCell(oneInfo, 8, 1), "");
    EXPECT_EQ(ChannelCell(oneInfo, 9, 1), "08.03.15 14:30");
    TH4lsFile none;
    none.Write(path);
    const TSourceRead noneRead = ReadH4LSFile(path);
    // A header with no items is a complete file, unlike the 31 bytes below, which fall one short
    // of the header and must fail with a message.
    ASSERT_TRUE(noneRead.Ok());
    EXPECT_EQ(noneRead.Source.H4LS->Items->Count(), 0);
    const TDAQData_Info noneInfo{stH4LS, noneRead.Source.H4LS.get(), path};
    EXPECT_EQ(ChannelCell(noneInfo, 9, 1), "");

    WriteBytes(path, std::string(31, '\0'));
    const TSourceRead shortRead = ReadH4LSFile(path);
    EXPECT_FALSE(shortRead.Ok());
    EXPECT_NE(shortRead.Error.find("fewer than the 32 bytes"), std::string::npos) << shortRead.Error;
}

TEST(LensDataRecorderTexts, OneTableWithTheVariantsOfEachWindow) {
    using V = TRecorderTextVariant;
    // Each code is looked up both as an input type and as a unit, two separate tables: 6 is TC-K
    // as an input and j as a unit. The variants differ in the degree sign, in ± against +/-, and
    // in whether a missing unit is empty or eight blanks, which the exact comparison tells apart.
    // Codes -1 and 200 check both sides of the valid range.
    const struct {
        int Code;
        V Variant;
        const char* Input;
        const char* Unit;
    } cases[] = {{0, V::FileList, "", "'C"},
                 {0, V::ChannelList, "", "'C"},
                 {0, V::Windows, "", "`C"},
                 {2, V::Windows, "TC-C", "`K"},
                 {6, V::FileList, "TC-K", "j"},
                 {15, V::Windows, "JPT100", "        "},
                 {20, V::FileList, "±60mV", "ppm"},
                 {20, V::ChannelList, "+/-60mV", "ppm"},
                 {23, V::ChannelList, "+/-1~5V", "        "},
                 {27, V::Windows, "4~20mA", "cd/m2"},
                 {28, V::Windows, "", "rpm"},
                 {63, V::ChannelList, "", "        "},
                 {73, V::Windows, "", "User9"},
                 {74, V::FileList, "", ""},
                 {74, V::ChannelList, "", "        "},
                 {200, V::Windows, "", ""},
                 {-1, V::ChannelList, "", "        "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Code);
        EXPECT_EQ(RecorderInputName(c.Code, c.Variant), c.Input);
        EXPECT_EQ(RecorderUnitText(c.Code, c.Variant), c.Unit);
    }
}

TEST(LensDataRecorderTexts, TheCodeTestTruncatesTowardZeroAndTakesNoUndefinedConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    // The fraction is cut off before comparing: -260000000.7 becomes -260000000 and matches,
    // -259999999.9 becomes -259999999 and does not. NaN, the infinities and values outside the
    // 64-bit range, such as 2 to the power 63, must be turned away before the cast, since C++
    // leaves that conversion undefined.
    const struct {
        double Value;
        const char* Text;
    } cases[] = {{-260000000.7, "BURN"},
                 {-250000000.0, "BURN"},
                 {-240000000.0, "NONE"},
                 {-220000000.9, "LLLL"},
                 {-210000000.0, "HHHH"},
                 {-230000000.0, ""},
                 {-259999999.9, ""},
                 {-210000001.0, ""},
                 {0.0, ""},
                 {std::nan(""), ""},
                 {inf, ""},
                 {-inf, ""},
                 {1e19, ""},
                 {-1e19, ""},
                 {9223372036854775808.0, ""},
                 // Low 32 bits of a 64-bit whole number decide, as the rule says.
                 {-260000000.0 + 4294967296.0, "BURN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Value);
        EXPECT_EQ(RecorderCodeText(c.Value), c.Text);
        // The code and the text must agree: a value has a nonzero code exactly when it has a text.
        EXPECT_EQ(RecorderValueCode(c.Value) != 0, *c.Text != 0);
    }
}

TEST(LensDataLarge, AMillionRecordsPerChannelOpenAsAViewAndTheLastReadsRight) {
    TTempFolder folder("qv-lens-large-");
    const std::string path = Path(folder, "large.qdf");
    const int64_t records = 1000000;
    WriteLargeQdf(path, 3, records);
    // 1,300 bytes of file header, then for each of three channels a 2,605-byte header and a
    // million 57-byte records: 171,009,115 bytes in all.
    const int64_t fileSize = 1300 + 3 * (2605 + records * 57);
    // Taken after the file is written, so that memory used by the writer is already in the
    // baseline.
    const int64_t before = ResidentBytes();
    TSourceRead read = ReadQDFFile(path);
    ASSERT_TRUE(read.Ok()) << read.Error;
    const TChData_List& s = *read.Source.HostData;
    ASSERT_EQ(s.Channels.size(), 3u);
    // The last record of the last channel lies at the very end of the file, so a slip in any
    // earlier header size, count or stride shows up in its value.
    const TDAQData last = s.Channels[2]->Records->Back();
    EXPECT_EQ(last.Value, LargeValue(2, records - 1));
    EXPECT_EQ(last.Time, DayTime(double(records - 1)));
    EXPECT_EQ(s.Channels[1]->Records->At(123456).Value, LargeValue(1, 123456));
    // Loading the records into memory would add at least the size of the file. The limit of a
    // quarter, about 43 million bytes, leaves room for the pages touched and for other
    // allocations.
    const int64_t grown = ResidentBytes() - before;
    EXPECT_LT(grown, fileSize / 4) << "resident memory grew by " << grown << " bytes for a file of "
                                   << fileSize;
}

TEST(LensDataLarge, AFileShrunkByAnotherProcessIsReportedOnTheNextRead) {
    TTempFolder folder("qv-lens-large-");
    const std::string path = Path(folder, "shrink.qdf");
    // 20,000 records make a file of 1,300 + 2,605 + 1,140,000 = 1,143,905 bytes, so cutting it to
    // 5,000 removes nearly everything the open list refers to.
    TQdfFile f = HostFile({Channel("a", Ramp(20000))});
    f.Write(path);
    TSourceRead read = ReadQDFFile(path);
    ASSERT_TRUE(read.Ok());
    // A reference into the source held by read, which therefore has to stay alive until the end of
    // the test.
    const TDAQRecords& records = *read.Source.HostData->Channels[0]->Records;
    // Reads from the front before the file shrinks, so the list is already in use when its file
    // changes.
    EXPECT_EQ(records.At(0).Value, 0.0);
    QProcess truncate;
    truncate.start(QStringLiteral("/usr/bin/truncate"),
                   {QStringLiteral("-s"), QStringLiteral("5000"), QString::fromStdString(path)});
    ASSERT_TRUE(truncate.waitForFinished(10000));
    // Without a successful truncation the read below would find its record and fail the test for
    // the wrong reason.
    ASSERT_EQ(truncate.exitCode(), 0);
    try {
        (void)records.At(19999);
        // Reached if no exception came. FAIL returns from the test and does not throw, so the
        // handler below is not entered.
        FAIL() << "a record past the new end was read";
    } catch (const EDataFile& error) {
        EXPECT_NE(std::string(error.what()).find("has shrunk to 5000 bytes"), std::string::npos)
            << error.what();
    }
    // A walk stops with the same report, and the list keeps answering for what is cached.
    EXPECT_THROW(
        {
            for (const TDAQData& r : records)
                (void)r;
        },
        EDataFile);
    // The count was fixed when the file was opened and does not follow the file's new size, so a
    // caller must expect a read below Count to throw.
    EXPECT_EQ(records.Count(), 20000);
}

} // namespace lens
