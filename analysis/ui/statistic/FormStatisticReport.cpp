// The statistics window's report command: the chart and the texts from the picker, the report
// filled and shown in the preview.
#include <QLineEdit>
#include <QListWidget>
#include <QPicture>

#include "FormGraphViewerList.h"
#include "FormLensPrevReport.h"
#include "FormReportStatistic.h"
#include "FormStatistic.h"

namespace lens {

void TfrmStatistic::N1Click() {
    TfrmGraphViewerList picker(this);
    std::vector<TFormRUI*> charts;
    if (WindowList)
        for (int i = 0; i < WindowList->count; ++i) {
            TFormRUI* window = (*WindowList)[i];
            if (window && window->WindowType == wtGraph) {
                picker.ListBox1->addItem(window->windowTitle());
                charts.push_back(window);
            }
        }
    if (charts.size() == 1)
        picker.ListBox1->setCurrentRow(0);
    picker.edtGraphTitle->setText(QString::fromStdString(ReportTitle));
    picker.edtCalTitle->setText(QString::fromStdString(GridTitle));
    if (picker.exec() != QDialog::Accepted)
        return;
    ReportTitle = picker.edtGraphTitle->text().toStdString();
    GridTitle = picker.edtCalTitle->text().toStdString();
    if (OnModified)
        OnModified(0);
    TfrmReportStatistic report(this);
    // The chosen chart is the selected row: a list that takes focus moves its current row to the
    // first item without selecting it.
    const int row = picker.ListBox1->currentRow();
    const bool chosen = row >= 0 && size_t(row) < charts.size() && picker.ListBox1->item(row)->isSelected();
    const std::unique_ptr<QPicture> picture = chosen ? charts[size_t(row)]->GetPicture() : nullptr;
    report.SetReportData(&FEntries, picker.edtReportNo->text(), picker.edtComment->text(),
                         picker.edtGraphTitle->text(), picker.edtCalTitle->text(), picture.get());
    ShowReportPreview(report, this);
}

} // namespace lens
