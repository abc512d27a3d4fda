// The report page: one A4 page (794 x 1123 at 96 dpi, portrait) with a title band and a logo at
// the lower right, painted onto its printer for printing or into a preview.
#pragma once
#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;

class TfrmReport : public QObject {
    Q_OBJECT
public:
    static constexpr int PageWidth = 794;
    static constexpr int PageHeight = 1123;

    explicit TfrmReport(QObject* owner = nullptr);
    ~TfrmReport() override;

    // The page's printer object (owned): paper, output and the printer set-up act on it.
    QPrinter* Printer() const { return FPrinter.get(); }
    // Paints the page onto a printer (or a preview's printer), scaled to its page; false when the
    // printer could not start.
    bool PaintPage(QPrinter* printer) const;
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
};
