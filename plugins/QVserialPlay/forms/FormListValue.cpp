#include "FormListValue.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ClsDialogKit.h"

TfrmListValue::TfrmListValue(QWidget* owner) : QDialog(owner) {
    setObjectName("frmListValue");
    setWindowTitle("List Value");
    auto* grid = new QGridLayout(this);
    auto* name = new QLabel("Name", this);
    auto* value = new QLabel("Value", this);
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    edtValue = new QLineEdit(this);
    edtValue->setObjectName("edtValue");
    edtValue->installEventFilter(this);
    grid->addWidget(name, 0, 0);
    grid->addWidget(edtName, 0, 1);
    grid->addWidget(value, 1, 0);
    grid->addWidget(edtValue, 1, 1);
    QHBoxLayout* buttons = OkCancelRow(this, btnOk, btnCancel);
    btnOk->setText(QString::fromUtf8("확인"));
    btnCancel->setText(QString::fromUtf8("취소"));
    // OK checks its fields first; Cancel and Esc close with the cancel result.
    disconnect(btnOk, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, &TfrmListValue::btnOkClick);
    btnOk->setDefault(true);
    grid->addLayout(buttons, 2, 0, 1, 2);
    resize(260, 110);
    CenterOnOwnerWindow(this);
}

bool TfrmListValue::ValueKeyPasses(const QString& typed) {
    if (typed.size() != 1)
        return typed.isEmpty();
    const QChar c = typed.front();
    return c.isDigit() || c == '\r' || c == '\n' || c == '\b';
}

bool TfrmListValue::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edtValue && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shortcuts (paste among them) are not typed characters.
        const bool shortcut = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        const QString typed = key->text();
        if (!shortcut && !typed.isEmpty() && typed.front().isPrint() && !ValueKeyPasses(typed))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmListValue::btnOkClick() {
    if (edtName->text().isEmpty()) {
        edtName->setFocus();
        return;
    }
    if (edtValue->text().isEmpty()) {
        edtValue->setFocus();
        return;
    }
    accept();
}
