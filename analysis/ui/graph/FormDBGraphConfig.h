// The database chart's settings dialog: the chart name, the time field picked from the loaded
// database sources, the span of the time window, the time axis' format, the Y range, line and
// point sizes and the legend options. It keeps its control values between showings; only OK
// writes the record. The second page (chart kind, colour) stays hidden and carries its values
// through the record. Main thread only.
#pragma once
#include <QDialog>
#include <functional>
#include <string>

#include "ClsDBChartRows.h"
#include "ClsLensLocals.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QStackedWidget;

namespace lens {

class TNodeTreeModel;
class TfrmDBTagList;

class TfrmDBGraphCfg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* DialogName = "frmDBGraphCfg";
    explicit TfrmDBGraphCfg(QWidget* owner);
    ~TfrmDBGraphCfg() override;

    void setLocals(const TTList<std::string>& texts);
    void LoadConfig(TDBGraphCfg* record);
    TDBGraphCfg* StoreConfig();
    // The picker's rows: the database list's sources as they are now.
    void LoadTimeFields(const TNodeTreeModel& sourceTree);
    void ShowTimeField(TDBData_Info* field);
    void EnableInterval(bool on);
    TDBData_Info* TimeField() const { return FTimeField; }

    // With a time field: the settings written and the dialog closed, unless a Y limit is no number
    // (said, and its edit takes the focus); without one the picker opens.
    void btnOkClick();
    void lbeTimeFieldClick();
    void Button1Click();
    void cbxTypeChange(int index);

    QStackedWidget* PageControl = nullptr;
    QLineEdit* lbName = nullptr;
    QLineEdit *lbDay = nullptr, *lbHour = nullptr, *lbMin = nullptr, *lbSec = nullptr;
    QLineEdit* lbeTimeField = nullptr;
    QPushButton* Button1 = nullptr;
    QLabel *Label5 = nullptr, *Label6 = nullptr;
    QLineEdit* edtInterval = nullptr;
    QSpinBox* UpDown3 = nullptr;
    QLineEdit* lbTimeType = nullptr;
    QComboBox* cbxType = nullptr;
    QLineEdit *lbYMin = nullptr, *lbYMax = nullptr;
    QCheckBox* chkPointShow = nullptr;
    QLineEdit* edtWidth = nullptr;
    QSpinBox* UpDown1 = nullptr;
    QLineEdit* edtPoint = nullptr;
    QSpinBox* UpDown2 = nullptr;
    QLineEdit* lbledtDI = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QComboBox* cbbDBChartKind = nullptr;
    QComboBox* cbbDBChartColor = nullptr;
    QLineEdit* edtDBChartName = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    TfrmDBTagList* Picker = nullptr;
    // Why OK did not close (a Y limit that is no number); the common message box unless replaced.
    std::function<void(const std::string&)> ShowMessage;
    QGroupBox *GroupBox1 = nullptr, *GroupBox2 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr;
    QLabel *lblName = nullptr, *lblDay = nullptr, *lblHour = nullptr, *lblMin = nullptr, *lblSec = nullptr;
    QLabel *lblTimeField = nullptr, *lblYMin = nullptr, *lblYMax = nullptr, *lblTimeType = nullptr,
           *lblDI = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TDBGraphCfg* FRecord = nullptr;
    const TTList<std::string>* FTexts = nullptr;
    TDBData_Info* FTimeField = nullptr;
};

} // namespace lens
