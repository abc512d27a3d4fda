// The message rows the window shows: those whose shown flag is set. Paints the list's checkered
// background (every cell light blue but those of odd column and odd row).
#pragma once
#include <QSortFilterProxyModel>

class TMessageListModel;

class TMessageFilterModel : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit TMessageFilterModel(TMessageListModel* source, QObject* parent = nullptr);
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    TMessageListModel* FSource;
};
