// A combo box whose items carry ticks: a click in its list ticks or unticks an item, and the box
// shows the ticked items' texts joined by ", ".
#pragma once
#include <QStringList>

class QComboBox;

// Replaces the items by unticked, tickable ones.
void SetCheckItems(QComboBox* combo, const QStringList& items);
bool IsItemChecked(const QComboBox* combo, int index);
void SetItemChecked(QComboBox* combo, int index, bool checked);
