// The host's device tree as the motion module walks it: its view, the record of a row (each row
// carries its TLinkData* under LinkRecordRole) and the row of a record, depth first in tree order.
#pragma once
#include <QModelIndex>

class QAbstractItemModel;
class QAbstractItemView;
class QWidget;
struct TLinkData;

// The tree's view: the widget itself or the first view inside it; null when none.
QAbstractItemView* HostTreeView(QWidget* tree);
TLinkData* LinkRecordOf(const QModelIndex& index);
QModelIndex FindLinkRow(const QAbstractItemModel* model, const QModelIndex& parent, const TLinkData* record);
// The first row below the parent whose plug-in has the kind id.
QModelIndex FindKindRow(const QAbstractItemModel* model, const QModelIndex& parent, int kind);
// The record's row made the tree's current row, as a click makes it: the tree's change handler
// runs when the row was not current. False when the tree has no such row.
bool SelectHostTreeRow(QWidget* tree, const TLinkData* record);
