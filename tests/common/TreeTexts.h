// The first-column texts of a tree widget's top-level items, in order.
#pragma once
#include <QStringList>
#include <QTreeWidget>

inline QStringList TopLevelTexts(const QTreeWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        texts << list->topLevelItem(i)->text(0);
    return texts;
}
