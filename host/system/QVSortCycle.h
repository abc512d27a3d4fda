// The sort state that clicks on a list's column headers move on: another column sorts ascending;
// the sorted column turns descending, and then (for lists that go back) unsorted, column -1.
#pragma once
#include <QtCore/qnamespace.h>

struct TSortCycle {
    int Column = -1;
    Qt::SortOrder Order = Qt::AscendingOrder;

    // withUnsorted false: the sorted column only flips between the two orders.
    void Click(int column, bool withUnsorted = true) {
        if (column != Column) {
            Column = column;
            Order = Qt::AscendingOrder;
        } else if (Order == Qt::AscendingOrder) {
            Order = Qt::DescendingOrder;
        } else if (withUnsorted) {
            Column = -1;
        } else {
            Order = Qt::AscendingOrder;
        }
    }
};
