/*
 * Asks for a name in a single edit over a painted gradient; the edit stays readable through
 * edtName once the dialog is accepted.
 */
#include "FormSetName.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include "ClsDialogKit.h"
#include "ClsGradient.h"

TfrmSetName::TfrmSetName(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("frmSetName"));
    setWindowTitle(QStringLiteral("Set Name"));
    setFixedSize(411, 224);
    GroupBox1 = new QGroupBox(this);
    GroupBox1->setGeometry(16, 16, 379, 120);
    lblName = new QLabel(QStringLiteral("Name"), GroupBox1);
    lblName->setGeometry(16, 48, 60, 21);
    edtName = new QLineEdit(GroupBox1);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setGeometry(80, 48, 280, 21);
    lblName->setBuddy(edtName);
    // Enter on an empty edit does nothing and the dialog stays open.
    OnEnterKey(edtName, [this] {
        if (!edtName->text().isEmpty())
            accept();
    });
    AddOkCancel(this, btnOk, btnCancel, QStringLiteral("OK"), QRect(200, 168, 89, 29), QRect(304, 168, 89, 29));
}

void TfrmSetName::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The gradient is laid over the full client area, not just the exposed part, so partial
    // repaints match their surroundings.
    DrawGradientRect(p, 0xFFFFFF, 0xA2A2A2, 1, rect());
}

