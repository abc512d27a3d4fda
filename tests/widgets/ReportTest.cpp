// The report page and its preview: rendered, zoomed to fit, printed to a PDF file read back.
#include <QFile>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QAction>
#include <QDir>
#include <QPainter>

#include "FormPrevReport.h"
#include "FormReport.h"
#include "GridFixture.h"

namespace {
// The search text is 11 characters long, so the character at at + 11 tells a page object from the
// page tree's "/Type /Pages", which is not counted: a file with one of each gives 1.
int CountPages(const QByteArray& pdf) {
    int pages = 0;
    for (int at = pdf.indexOf("/Type /Page"); at >= 0; at = pdf.indexOf("/Type /Page", at + 1))
        pages += pdf.mid(at + 11, 1) != "s";
    return pages;
}
} // namespace

TEST(Report, PreviewShowsThePageAndFits) {
    TfrmPrevReport preview;
    ASSERT_EQ(frmReport, preview.Report());
    preview.setWindowState(Qt::WindowNoState);
    preview.resize(900, 700);
    preview.show();
    ASSERT_TRUE(WaitFor([&] { return preview.QRPreview1->pageCount() == 1; }));
    EXPECT_EQ(preview.actSetPrinter->text(), "프린터 설정하기(&Z)");
    EXPECT_EQ(preview.actPrint->text(), "인쇄하기(&Y)");
    EXPECT_EQ(preview.actExit->text(), "나가기(&X)");
    // The first size is larger than 900 x 700 and the second smaller, so the zoom has to follow
    // the window in both directions.
    for (QSize size : {QSize(1200, 900), QSize(820, 640)}) {
        preview.resize(size);
        QCoreApplication::processEvents();
        // The whole page stays in view: its height at the zoom fits the preview.
        const double pageHeight = preview.QRPreview1->zoomFactor() * TfrmReport::PageHeight *
                                  preview.QRPreview1->logicalDpiY() / 96.0;
        EXPECT_LE(pageHeight, preview.QRPreview1->height());
        // The lower bound catches a page that fits only because it is zoomed far too small.
        EXPECT_GT(pageHeight, preview.QRPreview1->height() * 0.7);
    }
    preview.actExit->trigger();
    EXPECT_EQ(preview.result(), QDialog::Accepted);
}

TEST(Report, PrintsToAPdfFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.pdf");
    TfrmPrevReport preview;
    preview.Report()->Printer()->setOutputFormat(QPrinter::PdfFormat);
    preview.Report()->Printer()->setOutputFileName(path);
    // Format and file name have to be set before this, since the action prints with the printer as
    // it is then.
    preview.actPrint->trigger();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray pdf = f.readAll();
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_EQ(CountPages(pdf), 1);
    EXPECT_TRUE(pdf.contains("/Count 1"));
    EXPECT_GT(pdf.size(), 1000);
}

TEST(Report, PageLooksRight) {
    TfrmReport report;
    // The image starts with undefined pixels, so the white checked at (100, 600) has to be painted
    // by PaintContent itself.
    QImage page(TfrmReport::PageWidth, TfrmReport::PageHeight, QImage::Format_RGB32);
    QPainter p(&page);
    report.PaintContent(p);
    p.end();
    // The title in the band at the top, the logo at the lower right, white elsewhere.
    bool titleInk = false;
    // One pixel could fall between two letters, so a run of 200 pixels is scanned and a single
    // dark one is enough.
    for (int x = 300; x < 500; ++x)
        titleInk |= qGray(page.pixel(x, 68)) < 100;
    EXPECT_TRUE(titleInk);
    EXPECT_EQ(QColor(page.pixel(TfrmReport::PageWidth - 38 - 80, TfrmReport::PageHeight - 38 - 4)),
              QColor(0x1F, 0x3A, 0x68));
    EXPECT_EQ(QColor(page.pixel(100, 600)), QColor(Qt::white));
    QDir().mkpath(QStringLiteral(QV_SCREENSHOT_DIR));
    page.save(QStringLiteral(QV_SCREENSHOT_DIR "/report.png"));
}
