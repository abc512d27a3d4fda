/*
 * Asks for one name and value pair in a small modal form. The constructor lays out the two fields,
 * installs the dialog as event filter on the value field and routes OK through btnOkClick instead
 * of a plain accept. Typed keys reach eventFilter first, which swallows the ones ValueKeyPasses
 * refuses. The dialog hands nothing back itself: the caller reads both fields after an accepted
 * result.
 */
#include "FormListValue.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "ClsDialogKit.h"
#include "SerialPlayConst.h"

TfrmListValue::TfrmListValue(QWidget* owner) : QDialog(owner) {
    setObjectName("frmListValue");
    setWindowTitle("List Value");
    auto* grid = new QGridLayout(this);
    auto* name = new QLabel("Name", this);
    name->setObjectName("lbName");
    auto* value = new QLabel("Value", this);
    value->setObjectName("lbValue");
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

void TfrmListValue::SetLanguage(const std::vector<std::string>* texts) {
    // A null list or an index past its end gives an empty string, which keeps the designed
    // caption. With 48 texts, index 48 is already outside, so the Value label stays as built.
    const auto text = [texts](int index) {
        return texts && index < int(texts->size()) ? QString::fromStdString((*texts)[std::size_t(index)])
                                                   : QString();
    };
    const auto set = [&](auto* control, int index) {
        if (const QString caption = text(index); control && !caption.isEmpty())
            control->setText(caption);
    };
    if (const QString caption = text(25); !caption.isEmpty())
        setWindowTitle(caption);
    set(findChild<QLabel*>("lbName"), 18);
    set(findChild<QLabel*>("lbValue"), SerialPlay::txValue);
    set(btnOk, 27);
    set(btnCancel, 28);
}

// An empty text passes, "7" passes, "-" does not, and a text of two or more characters is refused
// whole.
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
        // Texts that are not printable, such as those of Tab or Delete, skip the digit test, so
        // moving and erasing still work. Returning true swallows the key before the field sees it.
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
