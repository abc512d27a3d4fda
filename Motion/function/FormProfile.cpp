/*
 * Plots speed over time from four rows of the attached device's settings. Attaching a device only
 * restyles the series; the curve is worked out on activation, so the constructor's sample
 * trapezoid stays until DrawProfile first succeeds. DrawProfile reads the rows, has ProfilePoints
 * turn them into corner points and fits the axes around them.
 */
#include "FormProfile.h"

#include <QVBoxLayout>

#include "../device/ClsMotionBase.h"
#include "ChartLibrary.h"
#include "ClsPropValue.h"
#include "ClsProfilePoints.h"
#include "FormMsg.h"

namespace {
const QColor Orange(0xFF, 0x80, 0x00);
}

TfrmProfile::TfrmProfile(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmProfile");
    setWindowTitle("Speed Profile");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    box->addWidget(Chart1);
    // The axis rect occupies cell (0, 0), so a new row 0 moves it down to make room for the title.
    // setLocals looks the title up in that same cell.
    Chart1->plotLayout()->insertRow(0);
    Chart1->plotLayout()->addElement(
        0, 0, new QCPTextElement(Chart1, "가감속 속도 프로파일", QFont("sans", 10, QFont::Bold)));
    Chart1->xAxis->setLabel("시간(msec)");
    Chart1->yAxis->setLabel("속도(pps)");
    Chart1->legend->setVisible(false);
    Series1 = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis);
    Series1->setPen(QPen(Orange, 2));
    Series1->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, Orange, Orange, 5));
    // The final true promises ascending times, which spares the chart a sort.
    Series1->setData({0, 20, 80, 100}, {0, 80, 80, 0}, true);
    Chart1->xAxis->setRange(0, 100);
    Chart1->yAxis->setRange(0, 100);
}

void TfrmProfile::setMotionBase(TMotionBase* device) {
    FDevice = device;
    if (!device)
        return;
    Series1->setScatterStyle(
        QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(Orange, 1, Qt::SolidLine), QBrush(Orange), 5));
    Series1->setPen(QPen(Orange, 5));
}

void TfrmProfile::activate(bool active) {
    if (active && FDevice && FDevice->m_ModelName != "KTR-4Q")
        DrawProfile();
}

bool TfrmProfile::DrawProfile() {
    if (!FDevice)
        return false;
    int64_t v[4] = {};
    for (int i = 0; i < 4; ++i) {
        // Rows 9 to 12 are all read before the series is touched, so a short list cannot leave a
        // half-updated curve.
        const TPropValue* row = FDevice->NodeRow(9 + i);
        if (!row || !FDevice->NodeRow(12))
            return false;
        v[i] = LeadingNumber(row->Value);
    }
    const auto points = ProfilePoints(v[0], v[1], v[2], v[3]);
    QVector<double> t, s;
    for (const TProfilePoint& p : points)
        t << p.Time, s << p.Speed;
    Series1->setData(t, s); // kept in ascending order of time
    Series1->rescaleAxes();
    const QCPRange speeds = Chart1->yAxis->range();
    // The floor of 1 keeps a margin even for tiny spans. An axis fitted to 0..1000 gets 5 % on
    // both sides and becomes -50..1050.
    const double span = std::max(1.0, speeds.size());
    Chart1->yAxis->setRange(std::floor(speeds.lower - span * 0.05), std::ceil(speeds.upper + span * 0.05));
    Chart1->xAxis->setRange(Chart1->xAxis->range().lower, Chart1->xAxis->range().upper);
    Chart1->replot();
    return true;
}

void TfrmProfile::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    if (const QString t = Entry(texts, 100); !t.isEmpty())
        setWindowTitle(t);
    if (auto* title = qobject_cast<QCPTextElement*>(Chart1->plotLayout()->element(0, 0)))
        if (const QString t = Entry(texts, 101); !t.isEmpty())
            title->setText(t);
    if (const QString t = Entry(texts, 102); !t.isEmpty())
        Chart1->yAxis->setLabel(t);
    if (const QString t = Entry(texts, 103); !t.isEmpty())
        Chart1->xAxis->setLabel(t);
    Chart1->replot();
}
