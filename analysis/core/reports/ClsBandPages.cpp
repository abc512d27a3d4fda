#include "ClsBandPages.h"

namespace lens {

TBandPager::TBandPager(const TBandHeights& heights) : FHeights(heights), FUsed(DetailTop(0)) {}

double TBandPager::DetailTop(int page) const {
    return (page == 0 ? FHeights.Title : 0.0) + FHeights.ColumnHeader;
}

bool TBandPager::Place(double height, bool newPage) {
    bool begins = FEmpty;
    if (!FEmpty) {
        const double top = DetailTop(FPages - 1);
        // A row on a page that holds none yet stays there, however tall it is.
        const bool pageHoldsRows = FUsed > top;
        if (newPage || (pageHoldsRows && FUsed + height > DetailBottom())) {
            ++FPages;
            FUsed = DetailTop(FPages - 1);
            begins = true;
        }
    }
    FEmpty = false;
    FLastTop = FUsed;
    FUsed += height;
    return begins;
}

} // namespace lens
