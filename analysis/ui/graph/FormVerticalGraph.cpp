/*
 * Specialises the graph window by passing true to the base constructor and by adapting the
 * configuration dialog after the base has loaded it.
 */
#include "FormVerticalGraph.h"

#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTreeWidget>

#include "FormGraphCfg.h"

namespace lens {

TfrmVerticalGraph::TfrmVerticalGraph(QScrollArea* owner) : TfrmGraph(owner, true) {}

void TfrmVerticalGraph::LoadDialog(TfrmGraphCfg& d) {
    // The base goes first; what follows only renames the second tab and hides controls, leaving
    // their loaded values alone.
    TfrmGraph::LoadDialog(d);
    d.PageControl1->setTabText(1, QStringLiteral("X Axis"));
    // still loaded and read back, never shown
    for (QWidget* control : std::initializer_list<QWidget*>{
             d.bvlSeparator, d.lblRight, d.cbxRightAuto, d.lblRightMin, d.edtRightMin, d.lblRightMax,
             d.edtRightMax, d.lblRightTitle, d.edtRightTitle, d.cbxRightInvert, d.RadioGroup1})
        control->setVisible(false);
    d.vst->setMinimumWidth(348);
}

} // namespace lens
