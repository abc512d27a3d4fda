// Small makers of the analysis windows' widgets: the flat text buttons of their bars and the named
// items of their menus.
#pragma once
#include <QAction>
#include <QMenu>
#include <QString>
#include <QToolButton>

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

} // namespace lens
