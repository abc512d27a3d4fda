/*
 * Builds a docked window around one chart with an empty dotted step series; the text list can
 * rename the window, and the off-line request is passed to whichever device is attached.
 */
#include "FormIOStatusGraph.h"

#include <QVBoxLayout>

#include "../device/ClsMotionBase.h"
#include "ChartLibrary.h"
#include "FormMsg.h"

TfrmIOStatusGraph::TfrmIOStatusGraph(QWidget* parent) : TFormVXFunc(parent) {
    setObjectName("frmIOStatusGraph");
    setWindowTitle("I/O Status Graph");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName("Chart1");
    box->addWidget(Chart1);
    Chart1->legend->setVisible(false);
    Chart1->setInteractions({}); // no panning, wheel panning or zoom
    Series1 = Chart1->addGraph();
    // A value is held level until the next point, so changes show as vertical steps, not slopes.
    Series1->setLineStyle(QCPGraph::lsStepLeft);
    Series1->setPen(QPen(Qt::blue, 1, Qt::DotLine));
    Series1->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, 5));
    Chart1->xAxis->setRange(0, 100);
    Chart1->yAxis->setRange(0, 100);
}

void TfrmIOStatusGraph::setLocals(const TTList<std::string>* texts, const QString& fontName) {
    if (!fontName.isEmpty())
        SetFormFontName(this, fontName);
    // An empty entry keeps the title the constructor set.
    if (const QString t = Entry(texts, 19); !t.isEmpty())
        setWindowTitle(t);
}

void TfrmIOStatusGraph::SetOffline() {
    if (FDevice)
        FDevice->SetOffline();
}
