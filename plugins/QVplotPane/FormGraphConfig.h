// The graph settings dialog TfrmGraphCfg: the time window and its format, point marks, line width,
// the data panel, the digital axis share, the three limit lines, both value axes, the axis of each
// row, the colour bands and the theme colours. Everything is edited on a copy of the window's
// settings; OK hands the copy back only when every number field converts.
#pragma once
#include <QDialog>
#include <QFrame>
#include <functional>
#include <string>
#include <vector>

#include "ClsGraphConfig.h"
#include "QVIOList.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTreeWidget;

// A colour panel: shows a colour; a double click lets the user choose another.
class TColorPanel : public QFrame {
    Q_OBJECT
public:
    TColorPanel(QWidget* parent, const char* name, int tag);
    void SetColor(TColor color);
    TColor Color() const { return color; }
    int Tag() const { return tag; }
    // The colour dialog; tests put a chooser of their own in its place. Invalid: cancelled.
    static std::function<QColor(const QColor& initial)> ChooseColor;

signals:
    void ColorChosen(TColor color);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TColor color = 0;
    int tag;
};

// A row of the window as the dialog shows it.
struct TGraphCfgRow {
    std::string TagName;
    TSignalType Type = stAnalog;
    int32_t Axis = 0;
};

class TfrmGraphCfg : public QDialog {
    Q_OBJECT
public:
    explicit TfrmGraphCfg(QWidget* owner);

    // Texts of section _1002 that only the dialog uses: the nine point styles, the row lists' number
    // column, the two band axes, the theme label and the two themes.
    enum : int {
        txPointStyles = 108,
        txNumberColumn = 117,
        txBandAxes = 118,
        txThemeLabel = 120,
        txThemes = 121
    };
    void SetTexts(const std::vector<std::string>& texts);
    // Fills the dialog from a copy of the settings, the rows and the bottom axis's time format.
    void LoadConfig(const TGraphConfig& config, const std::vector<TGraphCfgRow>& rows,
                    const std::string& timeFormat);
    // Reads the fields into the copy; false when a number field does not convert: that field is
    // marked and the dialog stays open.
    bool btnOkClick();

    const TGraphConfig& Result() const { return config; }
    const std::vector<TGraphCfgRow>& ResultRows() const { return rows; }
    // The time format the dialog shows (the format of the chosen format index).
    std::string TimeFormat() const;

    // Controls, named as designed.
    QTabWidget* pgMain = nullptr;
    QComboBox* cbbTabControl = nullptr;
    QStackedWidget* pgAxisMode = nullptr;
    QLineEdit* lbHour = nullptr;
    QLineEdit* lbMin = nullptr;
    QLineEdit* lbSec = nullptr;
    QLineEdit* lbXMin = nullptr;
    QLineEdit* lbXMax = nullptr;
    QLineEdit* lbSimpleXTitle = nullptr;
    QLabel* lbTimeType = nullptr;
    QComboBox* cbxType = nullptr;
    QCheckBox* chkPointShow = nullptr;
    QComboBox* cbxPointStyle = nullptr;
    QSpinBox* UpDown1 = nullptr; // line width
    QSpinBox* UpDown2 = nullptr; // point size
    QCheckBox* cbxShowData = nullptr;
    QLineEdit* lbledtDI = nullptr;
    QCheckBox* cbxAux[AuxLineCount] = {};
    QLineEdit* edtAux[AuxLineCount] = {};
    TColorPanel* pnlAux[AuxLineCount] = {};
    QLineEdit* edtAuxW[AuxLineCount] = {};
    QCheckBox* chkChange[2] = {};   // CheckBox1, CheckBox3
    TColorPanel* pnlChange[2] = {}; // Panel1, Panel3
    QCheckBox* cbxLeftAxis = nullptr;
    QLineEdit* lbYMin = nullptr;
    QLineEdit* lbYMax = nullptr;
    QLineEdit* LabeledEdit1 = nullptr;
    QCheckBox* cbxLeftInvert = nullptr;
    QLineEdit* lbYGrid = nullptr;
    QCheckBox* cbxRightAxis = nullptr;
    QLineEdit* lbyRMin = nullptr;
    QLineEdit* lbyRMax = nullptr;
    QLineEdit* LabeledEdit4 = nullptr;
    QCheckBox* cbxRightInvert = nullptr;
    QLineEdit* lbyRGrid = nullptr;
    QTreeWidget* vst = nullptr;
    QGroupBox* RadioGroup1 = nullptr;
    QRadioButton* rbLeft = nullptr;
    QRadioButton* rbRight = nullptr;
    QPushButton* LMDSpeedButton2 = nullptr; // "+"
    QPushButton* LMDSpeedButton1 = nullptr; // "-"
    QPushButton* LMDSpeedButton3 = nullptr; // "A"
    QTreeWidget* vstBand = nullptr;
    QLineEdit* LabeledEdit2 = nullptr; // name
    QLineEdit* LabeledEdit3 = nullptr; // start
    QLineEdit* LabeledEdit5 = nullptr; // stop
    QLineEdit* LabeledEdit6 = nullptr; // transparency
    TColorPanel* Panel4 = nullptr;
    QComboBox* cbxBandAxis = nullptr;
    QComboBox* cbxTheme = nullptr;
    TColorPanel* pnlTheme[5] = {}; // pnlDataText, pnlText, pnlGrid, pnlGridBtm, pnlBtm
    QPushButton* btnOk = nullptr;
    QPushButton* LMDButton1 = nullptr;

private:
    QWidget* BuildGeneralPage();
    QWidget* BuildAxisPage();
    QWidget* BuildToolPage();
    QWidget* BuildThemePage();
    void ShowBand(int index);
    int SelectedBand() const;
    void FillBandList();
    void FillRowList();
    void ShowTheme(int index);
    void BandEdited();
    void DeleteBand();
    void DeleteAllBands();
    void MarkBad(QLineEdit* field, bool bad);
    bool ReadReal(QLineEdit* field, double& value);
    QString Text(int n, const char* fallback) const;

    TGraphConfig config;
    std::vector<TGraphCfgRow> rows;
    std::vector<std::string> texts;
    bool fillingBand = false;
};
