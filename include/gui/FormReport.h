// The report page: A4 pages (794 x 1123 at 96 dpi, portrait unless a report turns them), by default
// one with a title band and a logo at the lower right, painted onto its printer for printing, into
// a preview or into a PDF file. A report of several pages derives and paints each page itself.
#pragma once
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

class TfrmReport : public QObject {
    Q_OBJECT
public:
    // The page units of a portrait page; a landscape page has them the other way round.
    static constexpr int PageWidth = 794;
    static constexpr int PageHeight = 1123;

    explicit TfrmReport(QObject* owner = nullptr);
    ~TfrmReport() override;

    // Landscape turns the page (and its printer) for every output; portrait by default.
    void SetLandscape(bool landscape);
    bool Landscape() const { return FLandscape; }
    // The page in page units: PageWidth x PageHeight, or the other way round when landscape.
    QSize PageUnits() const;

    // Pages of the report, and the painting of one of them in page units (PageUnits());
    // the default is the one page of PaintContent.
    virtual int PageCount() const { return 1; }
    virtual void PaintPageContent(QPainter& p, int page) const;

    // The page's printer object (owned): paper, output and the printer set-up act on it.
    QPrinter* Printer() const { return FPrinter.get(); }
    // Paints every page onto a printer (or a preview's printer), each scaled to its page; false when
    // the printer could not start.
    bool PaintPage(QPrinter* printer) const;
    // Writes the pages as a PDF file: first under a temporary name beside it, then renamed, so an
    // earlier file is never left half written. False with the reason when it cannot be written.
    bool SavePdf(const QString& path, QString* error = nullptr) const;
    // Paints the page in page units (PageWidth x PageHeight).
    void PaintContent(QPainter& p) const;
    // Renders the page into its preview: the preview closure when set.
    void Preview();
    // Prints on the page's printer; false when the printer could not start.
    bool Print();
    // The printer set-up dialog on the page's printer.
    void PrinterSetup(QWidget* parent);

    QString QRLabel1 = QStringLiteral("보고서"); // the title
    QImage QRImage1;                             // the logo
    std::function<void(TfrmReport*)> OnPreview;  // the preview closure

private:
    std::unique_ptr<QPrinter> FPrinter;
    bool FLandscape = false;
};
