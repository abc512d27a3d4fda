/*
 * Finds rows in the host's device tree through its Qt model and selects them. SelectHostTreeRow
 * gets the view from HostTreeView, searches from the invalid root index with FindLinkRow and makes
 * the hit current. Both searches test a row, then its children, then the next sibling, and give an
 * invalid index when nothing matches.
 */
#include "ClsHostTree.h"

#include <QAbstractItemView>

#include "QVDeviceTree.h"
#include "_HPinDevice.h"

QAbstractItemView* HostTreeView(QWidget* tree) {
    if (auto* view = qobject_cast<QAbstractItemView*>(tree))
        return view;
    return tree ? tree->findChild<QAbstractItemView*>() : nullptr;
}

TLinkData* LinkRecordOf(const QModelIndex& index) {
    return index.isValid() ? static_cast<TLinkData*>(index.data(LinkRecordRole).value<void*>()) : nullptr;
}

// A null record would match the first row that carries none, as LinkRecordOf gives null there;
// SelectHostTreeRow turns null away beforehand.
QModelIndex FindLinkRow(const QAbstractItemModel* model, const QModelIndex& parent, const TLinkData* record) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (LinkRecordOf(i) == record)
            return i;
        if (const QModelIndex below = FindLinkRow(model, i, record); below.isValid())
            return below;
    }
    return {};
}

QModelIndex FindKindRow(const QAbstractItemModel* model, const QModelIndex& parent, int kind) {
    for (int r = 0; r < model->rowCount(parent); ++r) {
        const QModelIndex i = model->index(r, 0, parent);
        if (const TLinkData* d = LinkRecordOf(i); d && d->Pinz && d->Pinz->KindID == kind)
            return i;
        if (const QModelIndex below = FindKindRow(model, i, kind); below.isValid())
            return below;
    }
    return {};
}

bool SelectHostTreeRow(QWidget* tree, const TLinkData* record) {
    QAbstractItemView* view = HostTreeView(tree);
    if (!view || !view->model() || !record)
        return false;
    const QModelIndex i = FindLinkRow(view->model(), {}, record);
    if (!i.isValid())
        return false;
    view->setCurrentIndex(i);
    return true;
}
