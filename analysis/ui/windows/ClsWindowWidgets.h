// Small makers of the analysis windows' widgets: the flat text buttons of their bars, the named
// items of their menus and the OK and Cancel row of their dialogs.
#pragma once
#include <QAction>
#include <QMenu>
#include <QString>
#include <QToolButton>

class QHBoxLayout;
class QPushButton;

namespace lens {

inline QToolButton* FlatTextButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return button;
}

inline QAction* NamedMenuItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setCheckable(checkable);
    return action;
}

// The row of a dialog's OK and Cancel buttons (btnOk, btnCancel) at its right, for the caller's
// column. With okDefault OK is the default button; else neither button takes Enter.
QHBoxLayout* OkCancelRow(QWidget* owner, const QString& okText, const QString& cancelText, bool okDefault,
                         QPushButton*& ok, QPushButton*& cancel);

} // namespace lens
