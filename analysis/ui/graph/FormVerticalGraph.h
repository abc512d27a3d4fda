// The vertical trend chart window: the time-trend chart with time running up its left axis and
// the channel values along its bottom axis; no right axis, no legend, digital channels side by
// side. It saves itself as a trend chart marked vertical. Main thread only.
#pragma once
#include "FormGraph.h"

namespace lens {

class TfrmVerticalGraph : public TfrmGraph {
    Q_OBJECT
public:
    explicit TfrmVerticalGraph(QScrollArea* owner);

protected:
    // The dialog's second page is the "X Axis" page without the right-axis controls.
    void LoadDialog(TfrmGraphCfg& dialog) override;
};

} // namespace lens
