// The chart settings dialog: time axis, line and point sizes, digital-axis share, the three
// reference lines, both value axes, the axis of every channel, the legend and the report option.
// Some values go straight into the chart's settings record and entries (colour panels, the axis
// radio group, OK); the chart reads the rest after OK. Main thread only.
#pragma once
#include <QDialog>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "ClsTrendConfig.h"
#include "TTList.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace lens {

struct TDAQData_Info;

class TfrmGraphCfg : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* DialogName = "frmGraphCfg";

    explicit TfrmGraphCfg(QWidget* owner);
    ~TfrmGraphCfg() override;

    // The dialog's own texts of the section (channel columns, invert boxes, radio items).
    void setLocals(const TTList<std::string>& texts);
    // The chart's channel entries, listed by ShowSettings.
    void SetChannels(const TTList<TDAQData_Info*>* channels) { FChannels = channels; }
    // Loads the record's rows, titles, flags, legend and report option and lists the channels.
    void ShowSettings(TGraphConfig* config);
    // Puts the format of the chosen index into the format edit.
    void cbxTypeChange();
    // The reference-line colour panel tag (0 upper, 1 standard, 2 lower) double-clicked.
    void PanelDoubleClick(int tag);
    // The axis radio group clicked: every selected channel takes the axis.
    void RadioGroup1Click(int axis);
    // OK: the record written in its order up to the first value that does not convert.
    void btnOkClick();

    // The colour dialog, preset with a colour; none when cancelled (callers without a user set it).
    std::function<std::optional<QColor>(const QColor&)> ChooseColour;

    QTabWidget* PageControl1 = nullptr;
    std::array<QWidget*, 4> Pages{};
    // page 1
    QLabel* lblName = nullptr;
    QLineEdit* edtName = nullptr;
    QGroupBox* gbAxis = nullptr;
    QLabel* lblTimeAxis = nullptr;
    QLabel* lblHour = nullptr;
    QLabel* lblMin = nullptr;
    QLabel* lblSec = nullptr;
    QLineEdit* edtHour = nullptr;
    QLineEdit* edtMin = nullptr;
    QLineEdit* edtSec = nullptr;
    QLabel* lblFormat = nullptr;
    QLineEdit* edtFormat = nullptr;
    QComboBox* cbxType = nullptr;
    QCheckBox* cbxShowPoint = nullptr;
    QLabel* lblLineWidth = nullptr;
    QSpinBox* udLineWidth = nullptr;
    QLabel* lblPointSize = nullptr;
    QSpinBox* udPointSize = nullptr;
    QLabel* lblDIAxis = nullptr;
    QLineEdit* edtDIAxis = nullptr;
    QGroupBox* gbAux = nullptr;
    QLabel* lblYValue = nullptr;
    QLabel* lblColor = nullptr;
    QLabel* lblWidth = nullptr;
    std::array<QCheckBox*, 3> cbxAuxShow{};
    std::array<QLineEdit*, 3> edtAuxY{};
    std::array<QFrame*, 3> pnlAux{};
    std::array<QLineEdit*, 3> edtAuxWidth{};
    QCheckBox* cbxShowTagName = nullptr;
    QCheckBox* cbxShowTagCheck = nullptr;
    // page 2
    QFrame* bvlSeparator = nullptr;
    QLabel* lblLeft = nullptr;
    QLabel* lblRight = nullptr;
    QLabel* lblLeftMin = nullptr;
    QLabel* lblLeftMax = nullptr;
    QLabel* lblRightMin = nullptr;
    QLabel* lblRightMax = nullptr;
    QLabel* lblLeftTitle = nullptr;
    QLabel* lblRightTitle = nullptr;
    QLineEdit* edtLeftMin = nullptr;
    QLineEdit* edtLeftMax = nullptr;
    QLineEdit* edtRightMin = nullptr;
    QLineEdit* edtRightMax = nullptr;
    QLineEdit* edtLeftTitle = nullptr;
    QLineEdit* edtRightTitle = nullptr;
    QCheckBox* cbxLeftAuto = nullptr;
    QCheckBox* cbxRightAuto = nullptr;
    QCheckBox* cbxLeftInvert = nullptr;
    QCheckBox* cbxRightInvert = nullptr;
    QTreeWidget* vst = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbRight = nullptr;
    // page 3
    QGroupBox* rgPosition = nullptr;
    std::array<QRadioButton*, 4> rbPosition{};
    QCheckBox* cbxCustom = nullptr;
    QLineEdit* edtLegendLeft = nullptr;
    QLineEdit* edtLegendTop = nullptr;
    // page 4
    QCheckBox* cbxIncludeDateTime = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildPageGeneral();
    void BuildPageAxes();
    void BuildPageLegend();
    void BuildPageReport();
    void FillChannelList();
    void PaintChannelRow(int row);
    QString Text(int index, const char* fallback) const;
    int PositionIndex() const;

    TGraphConfig* FConfig = nullptr;
    const TTList<TDAQData_Info*>* FChannels = nullptr;
    const TTList<std::string>* FTexts = nullptr;
};

// The panel's colour as the platform's colour number, and the panel coloured by one.
int32_t PanelColour(const QFrame* panel);
void SetPanelColour(QFrame* panel, int32_t colour);

} // namespace lens
