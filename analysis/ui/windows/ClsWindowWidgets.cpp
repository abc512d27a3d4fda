/*
 * Builds a dialog's button row and hands back both buttons unconnected; the layout has no parent
 * until the caller adds it to its own.
 */
#include "ClsWindowWidgets.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace lens {

QHBoxLayout* OkCancelRow(QWidget* owner, const QString& okText, const QString& cancelText, bool okDefault,
                         QPushButton*& ok, QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(okText, owner);
    ok->setObjectName(QStringLiteral("btnOk"));
    cancel = new QPushButton(cancelText, owner);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    if (okDefault) {
        ok->setDefault(true);
    } else {
        // Push buttons in a dialog are auto-default, so Enter would otherwise press one.
        ok->setAutoDefault(false);
        cancel->setAutoDefault(false);
    }
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

} // namespace lens
