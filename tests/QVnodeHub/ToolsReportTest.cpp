// The memory-map report of a device's first model: its rows and numbers, its pages, its CSV, HTML
// and PDF, and the preview window the device menu opens.
#include <QAction>
#include <QBuffer>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinterInfo>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "ClsDeviceBase.h"
#include "ClsDeviceXML.h"
#include "ClsMBParamList.h"
#include "ClsMemoryMap.h"
#include "FormMbPrevReport.h"
#include "FormMbReport.h"
#include "NodeHubConst.h"
#include "QVPaths.h"
#include "ToolRig.h"

namespace fs = std::filesystem;
using namespace NodeHub;

namespace {

// Checks a device's register map at three levels: the TMemoryMap functions that turn read and
// write codes and addresses into printed texts, the rows built from a loaded model, and the report
// that paints, saves and previews those rows. The report tests load a device file, the sample or
// one written by MapDevice, and pass the device to SetDevice before they ask for pages or exports.
// One preview test instead goes through the hub, the device menu and the modal window. Saved files
// are read back from disk, by Python's parsers or by searching their bytes.
const std::string SampleFile = QV_SOURCE_DIR "/data/Device/SampleController.dev";

TEST(MemoryMap, ReferenceNumbersAndAccessTexts) {
    // The read code decides whenever it is not zero: 4 with write code 2 at address 5 gives
    // 300005, not 400005. The write code counts only when the read code is 0, and there 2 alone
    // adds 400000. A code without a range of its own, such as read 5 or write 3, leaves the bare
    // address.
    const struct {
        int R, W, Address, Reference;
    } refs[] = {{1, 0, 5, 5}, {2, 0, 5, 100005}, {3, 0, 0x10, 400016}, {4, 2, 5, 300005}, {5, 0, 5, 5},
                {0, 1, 5, 5}, {0, 2, 5, 400005}, {0, 3, 5, 5},         {0, 0, 5, 0}};
    for (const auto& r : refs)
        EXPECT_EQ(TMemoryMap::GetReferenceNumber(r.R, r.W, r.Address), r.Reference) << r.R << "/" << r.W;
    // Reference numbers stay zero-based inside and gain one only when printed, padded to six
    // digits. Reference 0 therefore prints as 000001.
    EXPECT_EQ(TMemoryMap::ModbusText(400016), "400017") << "the printed number is the reference plus one";
    EXPECT_EQ(TMemoryMap::ModbusText(400005), "400006");
    EXPECT_EQ(TMemoryMap::ModbusText(0), "000001");
    // Addresses print in hexadecimal with five digits and without a prefix; the CSV rows further
    // down carry 0x in front.
    EXPECT_EQ(TMemoryMap::AddressText(0x10), "00010");
    EXPECT_EQ(TMemoryMap::AddressText(0x120), "00120");

    const struct {
        int R, W, Type, Bit;
        const char* Text;
    } access[] = {{3, 0, dtUInt16, 0, "R"},
                  {0, 2, dtUInt16, 0, "W"},
                  {3, 2, dtUInt16, 0, "R/W"},
                  {0, 0, dtUInt16, 0, ""},
                  {3, 1, dtBit, 3, "R/W(bit 3)"}};
    // The bit number shows only for the bit type. Which codes are set matters here, not their
    // values: write code 1 and write code 2 both give a W.
    for (const auto& a : access) {
        TMBParamList p;
        p.R = a.R;
        p.W = a.W;
        p.ParamType = a.Type;
        p.BitNo = a.Bit;
        EXPECT_EQ(TMemoryMap::AccessText(p), a.Text);
    }
}

TEST(MemoryMap, RowsOfTheSampleController) {
    TDeviceXML device;
    ASSERT_TRUE(device.Load(SampleFile));
    const std::vector<TMemoryMapRow> rows = TMemoryMap::Rows(*device.Models[0]);
    // A row count that is off must end the test here, because the checks below index as far as
    // rows[17].
    ASSERT_EQ(rows.size(), 18u);
    EXPECT_EQ(rows[1].Parameter, "CH2 Process Value") << "a list-group row names its entry";
    EXPECT_EQ(rows[1].Address, 110) << "the entry's value is added";
    // Address 110 in the 300000 range is reference 300110, printed as 300111.
    EXPECT_EQ(TMemoryMap::ModbusText(rows[1].Reference), "300111");
    EXPECT_EQ(rows[3].Access, "R/W");
    EXPECT_EQ(rows[4].Parameter, "Set Value");
    EXPECT_EQ(TMemoryMap::ModbusText(rows[4].Reference), "400101");
    // The same register in both notations: address 100 is hexadecimal 64, while its reference
    // 400100 prints as 400101.
    EXPECT_EQ(TMemoryMap::AddressText(rows[4].Address), "00064");
    EXPECT_EQ(rows[14].Access, "W") << "Reset Command";
    EXPECT_EQ(TMemoryMap::ModbusText(rows[14].Reference), "400161");
    EXPECT_EQ(rows[16].Access, "R(bit 3)");
    EXPECT_EQ(TMemoryMap::ModbusText(rows[16].Reference), "100301");
    // Row numbers start at one, so index 17 carries 18.
    EXPECT_EQ(rows[17].Number, 18);
}

// A device file of n registers in one group, the second one hidden, the first named with a comma.
std::string MapDevice(int registers) {
    // Register i sits at address 16 + i with read code 3 and no write code, so its printed number
    // is 400017 + i. Callers can work out any row from its index: register 59 has address 75,
    // hexadecimal 4B, and number 400076.
    std::string params = "<Item><PropType>0</PropType><Name>Map</Name></Item>";
    for (int i = 0; i < registers; ++i)
        params += "<Item><PropType>2</PropType><Name>" +
                  std::string(i == 0 ? "Gain, fine" : "Register " + std::to_string(i)) + "</Name><Address>" +
                  std::to_string(16 + i) + "</Address><R>3</R><W>0</W><Size>1</Size>" +
                  "<ParamType>4</ParamType>" + (i == 1 ? "<Visible>0</Visible>" : "") + "</Item>";
    // The process id keeps parallel runs apart and the count keeps sizes apart. Two calls with the
    // same count in one process share a path, so each test removes its file before it ends.
    const std::string path = (fs::temp_directory_path() / ("qv_map_" + std::to_string(getpid()) + "_" +
                                                           std::to_string(registers) + ".dev"))
                                 .string();
    // The stream is a temporary that closes at the end of this statement, so the XML is completely
    // on disk before the path is returned.
    std::ofstream(path)
        << "<?xml version=\"1.0\" encoding=\"utf-8\"?><QVDevice><Version><ModelV1 HWVer=\"1\" SWVer=\"1\">"
           "<File><Descript>Map</Descript></File><Device><Vendor>Quorvista Tests</Vendor>"
           "<ProductName>Map Meter</ProductName><StartAddress>0</StartAddress><ModbusTCP PRIORITY=\"2\"/>"
           "</Device><Param>"
        << params
        << "<Item><PropType>0</PropType><Name>End</Name></Item></Param></ModelV1></Version></QVDevice>";
    return path;
}

TEST(MemoryMap, CsvQuotesItsFieldsAndNumbersAsThePrintedReport) {
    TDeviceXML device;
    const std::string path = MapDevice(3);
    ASSERT_TRUE(device.Load(path));
    TfrmMbReport report;
    report.SetDevice(&device);
    const std::string csvPath = KeptPath("map_quoted.csv");
    std::string error;
    ASSERT_TRUE(report.SaveCsv(csvPath, &error)) << error;
    // Python's reader returns a blank line as an empty record, so r[8:] steps over the heading
    // with its blank lines counted, and the filter drops empty records after it. The set of
    // lengths must be {6}: an unquoted comma in the first name would make it {6, 7}.
    EXPECT_EQ(
        RunPython(
            "import csv,sys\nr=list(csv.reader(open(sys.argv[1],newline='',encoding='utf-8')))\n"
            "d=[x for x in r[8:] if x]\nprint(len(d), set(len(x) for x in d), d[0][1], d[0][2], d[0][5])",
            csvPath),
        "3 {6} 400017 0x00010 Gain, fine")
        << "every row, the hidden one too; a comma in a name adds no column";
    const std::string text = FileText(csvPath);
    // rfind with position 0 can match only at the very start, which makes it a prefix test.
    EXPECT_EQ(text.rfind("ModBus Memory Map Table\r\n\r\nDate,", 0), 0u);
    EXPECT_NE(
        text.find("\r\nNo,ModBus,Address,R/W,Size,Parameter\r\n\r\n1,400017,0x00010,R,1,\"Gain, fine\"\r\n"),
        std::string::npos);

    // A file that cannot be created is reported.
    EXPECT_FALSE(
        report.SaveCsv((fs::temp_directory_path() / "no_such_folder_qv" / "map.csv").string(), &error));
    EXPECT_FALSE(error.empty());
    fs::remove(path);
}

TEST(MemoryMap, IconWithItsTopLeftColourTransparent) {
    // Red fills the corner and becomes the transparent colour; one blue pixel marks a spot that
    // must survive. BMP stores the colours without loss, so the comparison with the corner stays
    // exact.
    QImage bitmap(8, 8, QImage::Format_RGB32);
    bitmap.fill(QColor(255, 0, 0));
    bitmap.setPixelColor(4, 4, QColor(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(bitmap.save(&buffer, "BMP"));
    TfrmMbReport report;
    report.LoadIcon("not base64!");
    EXPECT_TRUE(report.QRImage2.isNull()) << "a text that is no Base64 draws nothing";
    report.LoadIcon(bytes.toBase64().toStdString());
    // The 8 x 8 bitmap is enlarged eight times, so the blue pixel (4, 4) covers 32 to 39 in both
    // directions. The check at (36, 36) reads its middle, away from any blending at the edges.
    ASSERT_EQ(report.QRImage2.size(), QSize(64, 64));
    ASSERT_EQ(report.QRImage3.size(), QSize(32, 32));
    EXPECT_EQ(report.QRImage2.pixelColor(0, 0).alpha(), 0);
    EXPECT_EQ(report.QRImage2.pixelColor(36, 36).blue(), 255);
}

// Counts the page objects in the raw bytes of a PDF, which works as long as the writer leaves
// their dictionaries uncompressed.
int PdfPages(const std::string& pdf) {
    int pages = 0;
    // The page tree node is written /Type /Pages and matches the same text. The character after
    // the 11 matched ones tells them apart, so a tree with two pages counts 2 and not 3.
    for (size_t at = pdf.find("/Type /Page"); at != std::string::npos; at = pdf.find("/Type /Page", at + 1))
        pages += pdf.compare(at + 11, 1, "s") != 0;
    return pages;
}

TEST(MemoryMap, PagesOfTheReport) {
    TDeviceXML device;
    ASSERT_TRUE(device.Load(SampleFile));
    TfrmMbReport report;
    report.SetDevice(&device);
    EXPECT_EQ(report.PageCount(), 1);
    // A new QImage has undefined pixels. The white expected below the total therefore also proves
    // that painting fills the background.
    QImage page(TfrmReport::PageWidth, TfrmReport::PageHeight, QImage::Format_RGB32);
    QPainter p(&page);
    report.PaintPageContent(p, 0);
    p.end();
    page.save(QString::fromStdString(ScreenshotPath("tools_memory_map_page.png")));
    // The maroon title at the top left, the grey total band under the last of 18 rows.
    bool maroon = false;
    // Where the strokes fall depends on the installed font, so an area is searched for one pixel
    // of the title colour instead of testing a fixed point.
    for (int x = 40; x < 300 && !maroon; ++x)
        for (int y = 40; y < 70 && !maroon; ++y)
            maroon = QColor(page.pixel(x, y)).red() > 100 && QColor(page.pixel(x, y)).green() < 60;
    EXPECT_TRUE(maroon);
    // Derived from the report's own constants, so a changed row height moves the check along. Ten
    // pixels down lies inside the band, sixty below it.
    const int totalTop = TfrmMbReport::Margin + TfrmMbReport::TitleHeight + 18 * TfrmMbReport::RowHeight;
    EXPECT_EQ(QColor(page.pixel(60, totalTop + 10)), QColor(0xD4, 0xD4, 0xD4));
    EXPECT_EQ(QColor(page.pixel(60, totalTop + 60)), QColor(Qt::white)) << "nothing below the total";

    const std::string pdf = KeptPath("memory_map.pdf");
    const std::string csv = KeptPath("memory_map.csv");
    QString why;
    ASSERT_TRUE(report.SavePdf(QString::fromStdString(pdf), &why)) << why.toStdString();
    std::string error;
    ASSERT_TRUE(report.SaveCsv(csv, &error)) << error;
    const std::string bytes = FileText(pdf);
    EXPECT_EQ(bytes.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(PdfPages(bytes), 1);
    // With blank lines dropped, five heading records come before the 18 rows, which makes 23. The
    // first row is r[5], so r[6] is the second, the same CH2 entry as in the row test.
    EXPECT_EQ(
        RunPython(
            "import csv,sys\nr=[x for x in csv.reader(open(sys.argv[1],newline='',encoding='utf-8')) if x]\n"
            "print(len(r), r[6][5], r[6][1])",
            csv),
        "23 CH2 Process Value 300111");
}

TEST(MemoryMapPreview, PagesSavesAndClosesOnce) {
    const std::string path = MapDevice(60);
    THubHost host;
    host.Hub = host.Load("QVnodeHub.so", nullptr);
    ASSERT_NE(host.Hub, nullptr);
    host.Send(cdOwner37, &host.Tree);
    void* dev = nullptr;
    ASSERT_EQ(host.AddDevice(path, &dev), 0);
    host.Send(cdSelectNode, dev);
    auto* menu = static_cast<QMenu*>(host.Send(cdPopupMenu, dev).Param3);
    ASSERT_NE(menu, nullptr);
    QAction* report = nullptr;
    // Keeps the last entry whose data is the report command. Separators are ruled out by name
    // because an action without data reads as 0.
    for (QAction* a : menu->actions())
        report = a->data().toInt() == dtReport && !a->isSeparator() ? a : report;
    ASSERT_NE(report, nullptr);
    ASSERT_TRUE(report->isEnabled());
    const std::string saved = KeptPath("preview_map.csv");
    int results = 0;
    // The first function opens the modal window and the second works on it. An ASSERT in the
    // second leaves only that function, so the count checked afterwards is what shows that it ran
    // to its end.
    DriveModal(
        "frmMbPrevReport", [&] { report->trigger(); },
        [&](QWidget* w) {
            auto* indicator = w->findChild<QAction*>("actPage");
            auto* preview = w->findChild<QPrintPreviewWidget*>("QRPreview1");
            ASSERT_TRUE(indicator && preview);
            auto* start = w->findChild<QTimer*>("TimerPrev");
            ASSERT_NE(start, nullptr);
            // The pages are prepared behind a timer, so both its stop and the page text are
            // awaited. The 59 visible rows need two pages.
            ASSERT_TRUE(
                WaitForEvents([&] { return !start->isActive() && indicator->text() == "Page : 1/2"; }, 10000))
                << indicator->text().toStdString();
            EXPECT_EQ(w->findChild<QAction*>("actPrint")->isEnabled(),
                      !QPrinterInfo::availablePrinters().isEmpty())
                << "Print goes with an installed printer";
            w->resize(1000, 760);
            QCoreApplication::processEvents();
            w->grab().save(QString::fromStdString(ScreenshotPath("tools_memory_map_preview.png")));

            // Ctrl and the wheel: a page a notch.
            QWidget* viewport = preview->findChild<QGraphicsView*>()->viewport();
            // An angle of -120 is one wheel notch downwards. The event goes to the viewport, where
            // a scroll area receives its wheel input, and sendEvent returns after handling, so the
            // page text can be read at once.
            QWheelEvent down(QPointF(10, 10), viewport->mapToGlobal(QPointF(10, 10)), {}, {0, -120},
                             Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &down);
            EXPECT_EQ(indicator->text(), "Page : 2/2");

            // Saved by the chosen filter: the typed extension gives way to the filter's.
            fs::remove(KeptPath("preview_map.txt"));
            // Set up before the action is triggered, because the action asks for the file name.
            TFileDialogAnswer dialog(true, QStringLiteral("CSV File(*.csv)"),
                                     QString::fromStdString(KeptPath("preview_map.txt")));
            w->findChild<QAction*>("actSave")->trigger();
            ASSERT_TRUE(dialog.Wait());
            EXPECT_TRUE(fs::exists(saved));
            EXPECT_FALSE(fs::exists(KeptPath("preview_map.txt")));

            // Connected before the first key press, so that a second finished signal would be
            // counted as well.
            QObject::connect(static_cast<QDialog*>(w), &QDialog::finished, [&](int) { ++results; });
            QTest::keyClick(w, Qt::Key_Escape);
            QTest::keyClick(w, Qt::Key_Escape);
            EXPECT_FALSE(w->isVisible());
        });
    EXPECT_EQ(results, 1) << "Esc twice closes once";
    // The hidden register keeps its place in the CSV numbering, which is why register 59 is row
    // 60.
    EXPECT_NE(FileText(saved).find("60,400076,0x0004B,R,1,Register 59"), std::string::npos);
    fs::remove(path);
}

TEST(MemoryMapPreview, SavesPdfHtmlAndCsvUnderTheFiltersExtension) {
    TDeviceXML device;
    const std::string path = MapDevice(60);
    ASSERT_TRUE(device.Load(path));
    NodeHub::TfrmPrevReport preview;
    preview.MbReport()->SetDevice(&device);
    QString saved;
    std::string error;
    // Index 0 selects PDF and 1 HTML. The name returned in saved is the one really written: an
    // extension that does not fit is replaced, and a name without one gets it.
    ASSERT_TRUE(preview.SaveAs(QString::fromStdString(KeptPath("two_pages.csv")), 0, &saved, &error))
        << error;
    EXPECT_TRUE(saved.endsWith("two_pages.pdf"));
    const std::string pdf = FileText(saved.toStdString());
    EXPECT_EQ(pdf.rfind("%PDF-", 0), 0u);
    EXPECT_EQ(PdfPages(pdf), 2);
    ASSERT_TRUE(preview.SaveAs(QString::fromStdString(KeptPath("two_pages")), 1, &saved, &error)) << error;
    EXPECT_TRUE(saved.endsWith("two_pages.html"));
    // Counts tr tags: one heading and 59 registers. Unlike the CSV, the HTML leaves the hidden
    // register out.
    EXPECT_EQ(RunPython("import sys\nfrom html.parser import HTMLParser\n"
                        "class P(HTMLParser):\n  rows=0\n"
                        "  def handle_starttag(self,t,a):\n    self.rows+=t=='tr'\n"
                        "p=P(); p.feed(open(sys.argv[1],encoding='utf-8').read()); print(p.rows)",
                        saved.toStdString()),
              "60")
        << "the heading and the 59 visible rows";
    fs::remove(path);
}

} // namespace
