// Pieces the small dialogs share: Enter on a control as an action, and the OK and Cancel pair.
#pragma once
#include <functional>
#include <string>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QRect;
class QString;
class QWidget;
class TClsLocals;
template <typename T> class TTList;

// Enter (either key) on the control runs the action and is consumed; the filter lives as long as
// the control.
void OnEnterKey(QWidget* control, std::function<void()> action);

// btnOk (accepts) and btnCancel (rejects, as Esc does), neither of them taking Enter.
void AddOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const QString& okText,
                 const QRect& okPlace, const QRect& cancelPlace);

// The same pair at the right of a row for a dialog with a layout ("OK", "Cancel"); the row, for
// the caller's layout (a widget put in at index 0 stands on the left).
QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel);

// Centres a dialog on the main window its owner belongs to, or on its screen without an owner.
void CenterOnOwnerWindow(QWidget* dialog);

// Entry n of the language's Main texts, or fallback when there is no language or no such entry.
QString MainText(const TClsLocals* locals, int entry, const QString& fallback);
// Entry n of a text list (a module's own), or fallback when there is no list or the entry is empty.
QString ListText(const TTList<std::string>* texts, int entry, const QString& fallback);

// Which program a shared dialog is built for: the motion module's layout dialogs stay on top, take
// their texts and font from SetLocals and offer "Save for Default".
enum class TDialogBuild { Host, Motion };
