// Named controls of the graph's dialogs, made in one line each.
#pragma once
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

// Qt deletes the control together with its parent; with a null parent the caller owns it.
inline QLineEdit* NamedEdit(QWidget* parent, const char* name, const QString& text = {}) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    return edit;
}

inline QCheckBox* NamedCheck(QWidget* parent, const char* name, const QString& caption) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(name);
    return box;
}

inline QSpinBox* NamedSpin(QWidget* parent, const char* name, int minimum, int maximum, int value) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(name);
    // The range comes first: a new spin box allows 0 to 99, so a value of 500 set earlier would be
    // cut to 99.
    spin->setRange(minimum, maximum);
    spin->setValue(value);
    return spin;
}
