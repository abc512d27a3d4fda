// The dialog "Report Config": the chart whose picture goes into the statistics report, and the
// report's number, comment and titles. It only collects input. Main thread only.
#pragma once
#include <QDialog>

class QLineEdit;
class QListWidget;
class QPushButton;

namespace lens {

class TfrmGraphViewerList : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* DialogName = "frmGraphViewerList";

    explicit TfrmGraphViewerList(QWidget* owner);
    ~TfrmGraphViewerList() override;

    QListWidget* ListBox1 = nullptr;
    QLineEdit* edtReportNo = nullptr;
    QLineEdit* edtComment = nullptr;
    QLineEdit* edtGraphTitle = nullptr;
    QLineEdit* edtCalTitle = nullptr;
    QPushButton* Button2 = nullptr; // OK
    QPushButton* Button1 = nullptr; // Cancel

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace lens
