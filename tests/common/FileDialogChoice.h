// A test's answer to a widget file dialog: the name as the user would type it, then accept.
#pragma once
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>

// QFileDialog::selectFile leaves the name box alone while it has the focus, and the box takes the
// focus once the dialog's window is activated; a dialog answered after that took its folder as the
// answer and stayed open. The name box gets the name whether it has the focus or not.
inline void ChooseFileName(QFileDialog* dialog, const QString& name) {
    dialog->selectFile(name);
    if (auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        box->setText(name); // a whole path stands as typed, also in a folder the dialog cannot show
}

inline void ChooseFile(QFileDialog* dialog, const QString& name) {
    ChooseFileName(dialog, name);
    static_cast<QDialog*>(dialog)->accept(); // the file dialog's own accept
}
