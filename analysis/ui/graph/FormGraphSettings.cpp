// The time-trend chart's settings: the dialog filled from the chart, and the chart after OK.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "ClsChartParts.h"
#include "ClsChartPlot.h"
#include "ClsDataSources.h"
#include "ClsLensLocals.h"
#include "ClsViewText.h"
#include "FormGraph.h"
#include "FormGraphCfg.h"

namespace lens {

namespace {

// The four range fields are filled through this helper, and ApplySettings parses the same fields
// back on OK. The text must therefore stay readable to ParseReal.
QString RangeText(double value) {
    return QString::fromStdString(FixedText(value, 2, 10));
}

} // namespace

// Captions are looked up by number in FTexts. Without a table, or where TextAt gives null for a
// number, the control keeps the caption it was built with, so a partly filled table is no error.
void TfrmGraph::ApplyDialogTexts(TfrmGraphCfg& d) const {
    if (FTexts)
        d.setLocals(*FTexts);
    // The lambda takes its control as auto because labels, check boxes and buttons share no common
    // setText. Tabs, the window title and the group boxes have setters of other names and are
    // handled one by one below.
    auto set = [this](int index, auto* control) {
        if (const std::string* text = FTexts ? TextAt(*FTexts, index) : nullptr)
            control->setText(QString::fromStdString(*text));
    };
    if (const std::string* text = FTexts ? TextAt(*FTexts, 1) : nullptr)
        d.PageControl1->setTabText(0, QString::fromStdString(*text));
    if (const std::string* text = FTexts ? TextAt(*FTexts, 22) : nullptr)
        d.PageControl1->setTabText(1, QString::fromStdString(*text));
    if (const std::string* text = FTexts ? TextAt(*FTexts, 16) : nullptr)
        d.setWindowTitle(QString::fromStdString(*text));
    if (const std::string* text = FTexts ? TextAt(*FTexts, 17) : nullptr)
        d.gbAxis->setTitle(QString::fromStdString(*text));
    if (const std::string* text = FTexts ? TextAt(*FTexts, 55) : nullptr)
        d.gbAux->setTitle(QString::fromStdString(*text));
    set(11, d.lblLeftTitle);
    set(11, d.lblRightTitle);
    set(18, d.lblTimeAxis);
    set(19, d.lblHour);
    set(20, d.lblMin);
    set(21, d.lblSec);
    set(23, d.lblLeftMin);
    set(23, d.lblRightMin);
    set(24, d.lblLeftMax);
    set(24, d.lblRightMax);
    set(25, d.lblFormat);
    set(26, d.cbxShowPoint);
    set(27, d.lblLineWidth);
    set(28, d.btnOk);
    set(29, d.btnCancel);
    set(50, d.lblPointSize);
    set(52, d.cbxShowTagName);
    set(53, d.cbxShowTagCheck);
    set(56, d.cbxAuxShow[0]);
    set(57, d.cbxAuxShow[1]);
    set(58, d.cbxAuxShow[2]);
    set(59, d.lblYValue);
    set(60, d.lblColor);
    set(61, d.lblWidth);
    set(68, d.lblLeft);
    set(69, d.lblRight);
    set(70, d.cbxLeftAuto);
    set(70, d.cbxRightAuto);
    set(75, d.lblName);
}

// Runs before exec(), and ApplySettings is its counterpart: a field filled here from a member is
// read back into that member there, so a new setting needs a line in both.
void TfrmGraph::LoadDialog(TfrmGraphCfg& d) {
    // 1. texts and the chart name
    ApplyDialogTexts(d);
    d.edtName->setText(QString::fromStdString(Config.Name));
    // 2. the format list
    constexpr int formatTexts[TimeFormatCount] = {30, 51, 31, 32, 33, 34, 73, 74};
    {
        // Clearing a combo box and adding its first item both change the current index. The
        // blocker keeps those changes from reaching the dialog's handlers while the list is half
        // filled.
        const QSignalBlocker block(d.cbxType);
        d.cbxType->clear();
        // Row i must stay format i, because FormatIdx is used as a row number below and is read
        // back from the row in ApplySettings. Row 0 takes text 30, row 1 text 51, row 2 text 31.
        for (int i = 0; i < TimeFormatCount; ++i)
            d.cbxType->addItem(Text(formatTexts[i], TimeFormatText(i)));
    }
    // 3. the chart's own values
    d.edtLeftMax->setText(RangeText(LeftMax));
    d.edtLeftMin->setText(RangeText(LeftMin));
    d.edtRightMin->setText(RangeText(RightMin));
    d.edtRightMax->setText(RangeText(RightMax));
    d.edtHour->setText(QString::number(Span.Hour));
    d.edtMin->setText(QString::number(Span.Min));
    d.edtSec->setText(QString::number(Span.Sec));
    d.edtDIAxis->setText(QString::number(DIAxisShare));
    d.cbxShowTagName->setChecked(ShowTagName1->isChecked());
    d.cbxShowTagCheck->setChecked(ShowTagVisible1->isChecked());
    {
        const QSignalBlocker block(d.cbxType);
        // A FormatIdx of -1 or of TimeFormatCount and above selects no row instead of a wrong one.
        d.cbxType->setCurrentIndex(FormatIdx >= 0 && FormatIdx < TimeFormatCount ? FormatIdx : -1);
    }
    // The index was set with signals blocked, so the handler is called by hand, once, after the
    // list and the span fields are complete.
    d.cbxTypeChange();
    d.cbxShowPoint->setChecked(ShowPoints);
    d.udLineWidth->setValue(LineWidth);
    d.udPointSize->setValue(PointSize);
    d.cbxLeftAuto->setChecked(Config.LeftAuto);
    d.cbxRightAuto->setChecked(Config.RightAuto);
    // 4. the channels and the record
    d.SetChannels(&FChannels);
    // The dialog gets the address of Config itself, not a copy. ApplySettings writes only the name
    // back, and takes the auto flags, titles and inversion from Config as they stand by then.
    d.ShowSettings(&Config);
}

// The dialog lives on the stack, so its fields have to be read by ApplySettings before this method
// returns. Cancel leaves before that step and gives false.
bool TfrmGraph::SetCfgClick() {
    TfrmGraphCfg dialog(this);
    LoadDialog(dialog);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    ApplySettings(dialog);
    return true;
}

// The four range texts are parsed before a member is written, so a bad number returns false with
// the chart's ranges, span and sizes as they were. After that the members are set first and the
// calls that draw from them follow.
bool TfrmGraph::ApplySettings(TfrmGraphCfg& d) {
    // 2. the axis ranges must be numbers
    const std::optional<double> leftMax = ParseReal(d.edtLeftMax->text().toStdString());
    const std::optional<double> leftMin = ParseReal(d.edtLeftMin->text().toStdString());
    const std::optional<double> rightMax = ParseReal(d.edtRightMax->text().toStdString());
    const std::optional<double> rightMin = ParseReal(d.edtRightMin->text().toStdString());
    // The fields are checked in the order left max, left min, right max, right min, and the first
    // bad one ends the method. With "abc" in left min and "x" in right max, only 'abc' is
    // reported.
    for (const auto& [value, edit] : {std::pair{leftMax, d.edtLeftMax}, std::pair{leftMin, d.edtLeftMin},
                                      std::pair{rightMax, d.edtRightMax}, std::pair{rightMin, d.edtRightMin}})
        if (!value) {
            const QString message =
                QStringLiteral("'%1' is not a valid floating point value").arg(edit->text());
            // A ShowError callback, when set, takes the message in place of the modal box.
            if (ShowError)
                ShowError(message.toStdString());
            else
                QMessageBox::warning(this, windowTitle(), message);
            return false;
        }
    LeftMax = *leftMax;
    LeftMin = *leftMin;
    ValueRangeChosen();
    RightMax = *rightMax;
    RightMin = *rightMin;
    ApplyValueAxes();
    // 3. span, sizes and the time axis
    Span.Hour = ParseInt(d.edtHour->text().toStdString()).value_or(0);
    // Unreadable minutes become 1 while hours and seconds become 0, so three unreadable fields
    // give a span of one minute and not an empty time axis. Span has to be complete before
    // ApplyTimeFormat, which computes the axis width from it.
    Span.Min = ParseInt(d.edtMin->text().toStdString()).value_or(1);
    Span.Sec = ParseInt(d.edtSec->text().toStdString()).value_or(0);
    LineWidth = d.udLineWidth->value();
    PointSize = d.udPointSize->value();
    ApplyTimeFormat(d.edtFormat->text().toStdString());
    // 4.
    ShowPoints = d.cbxShowPoint->isChecked();
    ShowPoint1->setChecked(ShowPoints);
    FormatIdx = d.cbxType->currentIndex();
    // Unreadable text gives 30, and larger entries are cut to 100: 250 is stored as 100.
    DIAxisShare = std::min(100, ParseInt(d.edtDIAxis->text().toStdString()).value_or(30));
    // 5. every line
    for (int i = 0; i < FChannels.count; ++i) {
        TSeriesGraph* series = SeriesOf(i);
        ApplySeriesLook(series, TColor(FChannels[i]->Colour));
    }
    PlaceSeriesOnAxes();
    // 6. the legend
    ShowTagName1->setChecked(d.cbxShowTagName->isChecked());
    ShowTagVisible1->setChecked(d.cbxShowTagCheck->isChecked());
    // ApplyLegend reads its state from the two menu actions, so they are set first.
    ApplyLegend();
    // 7. name, caption, axes, range, notification
    Config.Name = d.edtName->text().toStdString();
    setWindowTitle(d.edtName->text());
    ArrangeDigitalAxes();
    PlaceSeriesOnAxes();
    RefreshTimeRange();
    Chart1->replot();
    Modified();
    return true;
}

// An automatic axis keeps its present range here; only a fixed one is given the stored limits.
// Title, inversion and the menu's check mark follow Config in both cases.
void TfrmGraph::ApplyValueAxes() {
    if (!Config.LeftAuto)
        ValueAxis()->setRange(LeftMin, LeftMax);
    YAutoScale1->setChecked(Config.LeftAuto);
    ValueAxis()->setLabel(QString::fromStdString(Config.LeftTitle));
    ValueAxis()->setRangeReversed(Config.LeftInverted);
    if (Vertical())
        return; // the right values stay in the window only
    if (!Config.RightAuto)
        Chart1->yAxis2->setRange(RightMin, RightMax);
    YAutoScaleRight1->setChecked(Config.RightAuto);
    Chart1->yAxis2->setLabel(QString::fromStdString(Config.RightTitle));
    Chart1->yAxis2->setRangeReversed(Config.RightInverted);
}

// The left edge of the time axis stays and the right edge is computed anew from Span, which must
// already hold the new values. Axis units are days: a span of one hour gives 3600 / 86400, about
// 0.0417.
void TfrmGraph::ApplyTimeFormat(const std::string& pattern) {
    SetTimeFormat(pattern);
    const QCPRange range = TimeAxis()->range();
    SetKeyRange(range.lower, range.lower + double(Span.Seconds()) / SecondsPerDay);
}

// Channels with Stairs set are passed over and keep the axis they have. For the others, Axis 0
// means the main value axis and another number the right one, which the vertical chart replaces by
// the main axis.
void TfrmGraph::PlaceSeriesOnAxes() {
    for (int i = 0; i < FChannels.count; ++i)
        if (!FChannelData[size_t(i)]->Stairs) // the vertical chart has no right value axis
            SeriesOf(i)->setValueAxis(FChannels[i]->Axis != 0 && !Vertical() ? Chart1->yAxis2 : ValueAxis());
    ShowUsedValueAxes();
}

void TfrmGraph::ShowUsedValueAxes() {
    // The right axis shows its scale while a line is drawn against it, as the chart library shows
    // only the axes its series use.
    if (Vertical())
        return;
    bool used = false;
    // Only the axis of a line is looked at, not its visibility, so a hidden line still keeps the
    // right scale on show.
    for (int i = 0; i < FChannels.count; ++i)
        used = used || SeriesOf(i)->valueAxis() == Chart1->yAxis2;
    Chart1->yAxis2->setVisible(used);
}

} // namespace lens
