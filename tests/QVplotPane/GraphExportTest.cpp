// The graph's export menu: pictures (BMP, PDF) on disk and on the clipboard, and the series as CSV,
// each read back by an outside reader (QImage, the PDF's own structure, Python's csv module).
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QProcess>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "../common/TempFolder.h"
#include "ClsChartPlot.h"
#include "FormViewer.h"
#include "GraphFixture.h"

namespace {

// The number of pages of a PDF, counted by its page objects.
int PdfPages(const QByteArray& pdf) {
    // The page tree node, "/Type /Pages", begins with the same 11 characters as a page object, so
    // each hit is looked at with one character more and the tree nodes are left out. One page
    // under one tree node gives two hits and a count of 1.
    int pages = 0;
    for (qsizetype at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        if (pdf.mid(at, 12) != "/Type /Pages")
            ++pages;
    return pages;
}

// The rows of a CSV file as Python's csv module reads them, one line each, fields joined by '|'.
QStringList PythonCsvRows(const std::string& path) {
    QProcess python;
    // With -c, Python puts the path in sys.argv[1]. Opening with newline='' leaves the line ends
    // to the csv module, so what is read is what the file holds.
    python.start("/usr/bin/python3",
                 {"-c",
                  "import csv,sys\nfor r in csv.reader(open(sys.argv[1], newline='')): print('|'.join(r))",
                  QString::fromStdString(path)});
    // A timeout after 10 s or a non-zero exit comes back as a single row of text, so a caller's
    // check of the row count fails and prints Python's own error.
    if (!python.waitForFinished(10000) || python.exitCode() != 0)
        return {"python failed: " + QString::fromUtf8(python.readAllStandardError())};
    // Dropping empty parts removes the piece after the last line end. A CSV row whose fields are
    // all empty still counts, because its '|' separators are printed.
    return QString::fromUtf8(python.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
}

// Holds a window with two series of different lengths. W keeps a pointer into Tree, so Tree is
// declared first: members are destroyed in reverse order and the window goes before the tree.
class GraphExport : public ::testing::Test {
protected:
    void SetUp() override {
        TfrmViewer& v = *W.Window;
        v.Config().XAxisMode = xmBuffer;
        v.Config().XMax = 10;
        v.SetTimeFormat(v.TimeFormat());
        // The title needs CSV quoting for both its quotes and its comma, and the NAN at key 1
        // makes a gap between two real points.
        v.AddTagRow(Tree.AddTag("Zone \"1\", top"), 0x00FF00)->Series->addData({0, 1, 2}, {1.5, NAN, 3.25});
        v.AddTagRow(Tree.AddTag("B"), 0xFFFF00)->Series->addData({0}, {-4});
        v.RefreshChart();
    }
    // Takes the place of the save dialog: the window gets this name and filter index as the user's
    // choice. Both are captured by value because the callback runs after Answer has returned. An
    // empty name stands for a cancelled dialog.
    void Answer(const std::string& name, int filter) {
        W.Window->AskSaveName = [name, filter](const std::string&, int& index) {
            index = filter;
            return name;
        };
    }
    TTempFolder Folder{"qv-graph-export-"};
    THostTagTree Tree;
    TGraphWindow W{&Tree};
};

TEST_F(GraphExport, PicturesGoToFilesWithTheirFiltersSuffix) {
    // The name offered ends in .png, which neither filter writes: filter 0 turns it into chart.bmp
    // and filter 1 into chart.pdf.
    const std::string base = (Folder.path / "chart.png").string();
    Answer(base, 0);
    W.Window->miSaveRunClick(0);
    const QImage bitmap((Folder.path / "chart.bmp").c_str());
    ASSERT_FALSE(bitmap.isNull()) << "the name takes .bmp";
    EXPECT_EQ(bitmap.size(), W.Window->Chart()->size());
    EXPECT_FALSE(std::filesystem::exists(Folder.path / "chart.png"));

    Answer(base, 1);
    W.Window->miSaveRunClick(0);
    QFile pdf(QString::fromStdString((Folder.path / "chart.pdf").string()));
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly)) << "the vector picture is a PDF";
    const QByteArray bytes = pdf.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    EXPECT_EQ(PdfPages(bytes), 1);

    Answer("", 0);
    W.Window->miSaveRunClick(0);
    // The two files are the BMP and the PDF from the steps above; the cancelled save adds no
    // third.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Folder.path), {}), 2) << "cancelled: nothing";
}

TEST_F(GraphExport, TheClipboardGetsABitmapOrThePdfWithABitmap) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Cleared before each copy, so a picture left from an earlier one cannot satisfy the checks.
    clipboard->clear();
    W.Window->miSaveRunClick(1);
    EXPECT_EQ(clipboard->image().size(), W.Window->Chart()->size());
    clipboard->clear();
    W.Window->miSaveRunClick(2);
    const QMimeData* data = clipboard->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->data("application/pdf").startsWith("%PDF-"));
    EXPECT_TRUE(data->hasImage());
}

TEST_F(GraphExport, TheCsvOfAllSeriesReadsBack) {
    // The file is read back under exactly this name, so the export must keep the .data suffix,
    // unlike the pictures, whose suffix follows the filter.
    const std::string path = (Folder.path / "series.data").string();
    Answer(path, 0);
    W.Window->SaveCSV1Click();
    const QStringList rows = PythonCsvRows(path);
    // One header and one row for each point of the longest series, which has three.
    ASSERT_EQ(rows.size(), 4) << rows.join("\n").toStdString();
    EXPECT_EQ(rows[0], "Series1 X|Series1 Y|Zone \"1\", top X|Zone \"1\", top Y|B X|B Y")
        << "the placeholder series included; the title's quote and comma survive";
    // Each series fills an X and a Y column. Series1 has no points and leaves two empty fields,
    // then come 0 and 1.5, then 0 and -4. In the next row B has run out and the gap keeps its key
    // 1 but no value.
    EXPECT_EQ(rows[1], "||0|1.5|0|-4");
    EXPECT_EQ(rows[2], "||1|||") << "a gap is an empty value";
    EXPECT_EQ(rows[3], "||2|3.25||");
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    std::string error;
    EXPECT_FALSE(W.Window->SaveCsv((Folder.path / "missing" / "x.csv").string(), &error));
    EXPECT_FALSE(error.empty()) << "a folder that does not exist is reported";
}

} // namespace
