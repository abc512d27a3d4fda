// Where a band report's pages break. The first page carries the title band, every page the column
// header at its top and the page footer at its bottom; detail rows fill the space between, one
// after another, and a row that does not fit, or that starts a group, begins the next page. A row
// taller than a whole page still gets a page of its own. Heights in millimetres.
#pragma once
#include <vector>

namespace lens {

struct TBandHeights {
    double Page = 0;         // the printable height
    double Title = 0;        // first page only
    double ColumnHeader = 0; // every page
    double Footer = 0;       // every page
};

class TBandPager {
public:
    explicit TBandPager(const TBandHeights& heights);

    // The column header of the pages begun from now on (a group may have titles of its own).
    void SetColumnHeader(double height) { FHeights.ColumnHeader = height; }
    // Places the next detail row; true when it begins a page (the first row always does).
    bool Place(double height, bool newPage);
    int Pages() const { return FPages; }
    // The top of the last placed row on its page, from the page's printable top.
    double LastTop() const { return FLastTop; }
    // Where the detail rows of a page begin, from its printable top.
    double DetailTop(int page) const;
    // Where the detail space of a page ends.
    double DetailBottom() const { return FHeights.Page - FHeights.Footer; }

private:
    TBandHeights FHeights;
    int FPages = 1; // a report without rows still has its first page
    bool FEmpty = true;
    double FUsed = 0; // the bottom of the rows on the current page
    double FLastTop = 0;
};

} // namespace lens
