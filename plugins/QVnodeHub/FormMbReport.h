// The memory-map report of a device's first model: A4 pages with a title block on the first page,
// one line per visible row, the total and a footer on every page; also written as CSV and HTML.
// Never shown itself: the preview window (NodeHub::TfrmPrevReport) shows, prints and saves it.
#pragma once
#include <QImage>
#include <string>
#include <vector>

#include "ClsMemoryMap.h"
#include "FormReport.h"

class TDeviceBase;
class TDeviceXML;

class TfrmMbReport : public TfrmReport {
    Q_OBJECT
public:
    static constexpr int Margin = 38;       // 10 mm in page units
    static constexpr int TitleHeight = 134; // the first page's title block
    static constexpr int RowHeight = 18;
    static constexpr int SummaryHeight = 24;
    static constexpr int FooterHeight = 36;

    explicit TfrmMbReport(QObject* owner = nullptr);
    ~TfrmMbReport() override;

    // Keeps the device and takes its first model; the date of the report is taken now.
    void SetDevice(TDeviceXML* device);
    // Takes a new date and the model's rows and icon again (before each preview or print run).
    void Prepare();
    // The model's icon into both images: decoded from Base64, the colour of its top-left pixel made
    // transparent; a text that is empty or no image leaves the images as they are.
    void LoadIcon(const std::string& base64);

    int PageCount() const override;
    void PaintPageContent(QPainter& p, int page) const override;

    bool SaveCsv(const std::string& path, std::string* error = nullptr) const;
    bool SaveHtml(const std::string& path, std::string* error = nullptr) const;

    const std::vector<TMemoryMapRow>& Rows() const { return FRows; }
    const TMemoryMapHead& Head() const { return FHead; }
    const std::string& DateText() const { return FDate; }

    QImage QRImage2; // the title's icon, 64 x 64
    QImage QRImage3; // the footer's icon, 32 x 32

private:
    struct TPage {
        int First = 0; // index into the visible rows
        int Count = 0;
        bool Summary = false; // the total stands on this page
    };
    void Paginate();
    void PaintTitle(QPainter& p) const;
    void PaintHeadings(QPainter& p, int top) const;
    void PaintRow(QPainter& p, const TMemoryMapRow& row, int top) const;
    void PaintFooter(QPainter& p, int page) const;

    TDeviceXML* FDevice = nullptr;
    TDeviceBase* FModel = nullptr;
    TMemoryMapHead FHead;
    std::vector<TMemoryMapRow> FRows;
    std::vector<int> FVisible; // indexes of the visible rows
    std::vector<TPage> FPages;
    std::string FDate;
};
