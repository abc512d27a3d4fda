/*
 * Edits a 16-bit value through four linked fields: decimal, hexadecimal, low byte (Edit1) and high
 * byte (Edit2). Typing in one runs its change handler, which parses the text and calls Show to
 * refresh the others with their signals blocked. Text that cannot be parsed becomes -1. The
 * decimal field is the one accept reads, so every path has to keep it current; accept closes the
 * dialog only for 0 to 65535.
 */
#include "FormBitData.h"

#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "ClsDialogKit.h"
#include "ClsViewText.h"
#include "FormMsg.h"

namespace {

// The title panel: a gradient from white to dark grey.
class TBitTitle : public QLabel {
public:
    explicit TBitTitle(QWidget* parent) : QLabel(parent) {}

protected:
    // The gradient has to be painted first, since the label then draws its text on top of it.
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        QLinearGradient g(rect().topLeft(), rect().topRight());
        g.setColorAt(0, Qt::white);
        g.setColorAt(1, QColor(0x40, 0x40, 0x40));
        p.fillRect(rect(), g);
        QLabel::paintEvent(event);
    }
};

QLineEdit* Field(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    return edit;
}

// The object name matters beyond styling: SetByteLabels finds three of the labels by it.
QLabel* Label(QWidget* parent, const char* name, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

QString Hex(int64_t value, int digits) {
    return QString::fromStdString(IntToHex(value, digits));
}

} // namespace

TfrmBitData::TfrmBitData(QWidget* owner) : QDialog(owner) {
    setObjectName("frmBitData");
    setWindowTitle(QString::fromUtf8("\uBE44\uD2B8 \uB370\uC774\uD130"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    lbTitle = new TBitTitle(this);
    lbTitle->setObjectName("pnlTitle");
    lbTitle->setText(windowTitle());
    lbTitle->setFixedHeight(26);
    lbTitle->setContentsMargins(8, 0, 0, 0);
    QPalette title = lbTitle->palette();
    title.setColor(QPalette::WindowText, Qt::white);
    lbTitle->setPalette(title);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    layout->addWidget(lbTitle);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(12, 8, 12, 4);
    grid->setHorizontalSpacing(8);
    lbHexCaption = Label(this, "lbHexCaption", "HEX");
    // The lengths limit typing, not the value: eight hex or ten decimal digits can exceed 16 bits,
    // and accept is what refuses such a number.
    edtHex = Field(this, "edtHex", 8);
    lbDec = Label(this, "lbDec", "");
    lbDecCaption = Label(this, "lbDecCaption", "DEC");
    edtValue = Field(this, "edtValue", 10);
    lbHex = Label(this, "lbHex", "");
    grid->addWidget(lbHexCaption, 0, 0);
    grid->addWidget(edtHex, 0, 1, 1, 2);
    grid->addWidget(lbDec, 0, 3);
    grid->addWidget(lbDecCaption, 1, 0);
    grid->addWidget(edtValue, 1, 1, 1, 2);
    grid->addWidget(lbHex, 1, 3);
    auto* bytes = Label(this, "lbHexData", "HEX\nDATA");
    bytes->setAlignment(Qt::AlignCenter);
    bytes->setFrameShape(QFrame::Box);
    grid->addWidget(bytes, 2, 0, 2, 1);
    grid->addWidget(Label(this, "lbLow", "LOW"), 2, 1);
    Edit1 = Field(this, "Edit1", 2);
    grid->addWidget(Edit1, 2, 2);
    grid->addWidget(Label(this, "lbHigh", "HIGH"), 3, 1);
    Edit2 = Field(this, "Edit2", 2);
    grid->addWidget(Edit2, 3, 2);
    // Both labels are still empty when adjustSize runs below, so the minimum width reserves room
    // for their later text.
    for (QLabel* shown : {lbDec, lbHex})
        shown->setMinimumWidth(70);
    layout->addLayout(grid);

    QHBoxLayout* buttons = OkCancelRow(this, btnOk, btnCancel);
    buttons->setContentsMargins(12, 4, 12, 0);
    layout->addLayout(buttons);

    // The handlers are connected with this dialog as context object, which BytesChange needs for
    // sender() to name the edited field.
    connect(edtValue, &QLineEdit::textChanged, this, [this] { edtValueChange(); });
    connect(edtHex, &QLineEdit::textChanged, this, [this] { edtHexChange(); });
    connect(Edit1, &QLineEdit::textChanged, this, [this] { BytesChange(); });
    connect(Edit2, &QLineEdit::textChanged, this, [this] { BytesChange(); });
    for (QLineEdit* field : {edtHex, edtValue, Edit1, Edit2})
        field->installEventFilter(this);
    adjustSize();
    CenterOnOwnerWindow(this);
}

// A label that is not found by its name is skipped without an error.
void TfrmBitData::SetByteLabels(const QString& bytes, const QString& low, const QString& high) {
    const std::pair<const char*, QString> labels[] = {{"lbHexData", bytes}, {"lbLow", low}, {"lbHigh", high}};
    for (const auto& [name, text] : labels)
        if (auto* label = findChild<QLabel*>(name))
            label->setText(text);
}

void TfrmBitData::SetLabels(const QString& decimal, const QString& hex, const QString& title) {
    lbDecCaption->setText(decimal);
    lbHexCaption->setText(hex);
    lbTitle->setText(title);
}

// Fills the fields from v, except the one being typed in, whose text and cursor stay as they are.
// A null edited fills all four. For 43981 (0xABCD) the low byte is CD and the high byte AB.
void TfrmBitData::Show(int32_t v, QLineEdit* edited) {
    // Without the blockers each setText would run the change handlers, which call Show again and
    // would overwrite the field being typed in.
    const QSignalBlocker a(edtValue), b(edtHex), c(Edit1), d(Edit2);
    lbDec->setText(QString::number(v));
    lbHex->setText(Hex(v, 4));
    if (edited != edtValue)
        edtValue->setText(lbDec->text());
    if (edited != edtHex)
        edtHex->setText(lbHex->text());
    // When one byte is typed the other already holds its half, so neither is rewritten.
    if (edited != Edit1 && edited != Edit2) {
        Edit1->setText(Hex(v & 0xFF, 2));
        Edit2->setText(Hex((v >> 8) & 0xFF, 2));
    }
}

// An emptied field leaves the other fields at the last value, so that the user can clear it and
// type anew.
void TfrmBitData::edtValueChange() {
    if (edtValue->text().isEmpty())
        return;
    Show(StrToIntDef(edtValue->text().toStdString(), -1), edtValue);
}

void TfrmBitData::edtHexChange() {
    // The prefix makes the parser read the digits as hexadecimal: "FF" gives 255.
    if (edtHex->text().isEmpty())
        return;
    Show(StrToIntDef("0x" + edtHex->text().toStdString(), -1), edtHex);
}

void TfrmBitData::BytesChange() {
    // Works only when called through a signal; on a direct call sender() is null and nothing
    // happens.
    QLineEdit* edited = qobject_cast<QLineEdit*>(sender());
    if (!edited || edited->text().isEmpty())
        return;
    const int32_t low = StrToIntDef("0x" + Edit1->text().toStdString(), -1);
    const int32_t high = StrToIntDef("0x" + Edit2->text().toStdString(), -1);
    // Low 34 and high 12 give 0x1234, which is 4660. A byte that does not parse is -1 and makes
    // the result negative, so accept refuses it; the shift is done unsigned because the high part
    // may be that -1.
    Show(int32_t(uint32_t(high) << 8) | low, edited);
}

void TfrmBitData::accept() {
    const int32_t value = StrToIntDef(edtValue->text().toStdString(), -1);
    if (value < 0 || value > 0xFFFF) {
        // The message is escaped because it is placed inside HTML, where its own special
        // characters would be read as markup.
        ShowMsgBox("<p>" + QString::fromStdString(RangeMessage).toHtmlEscaped().toStdString() + "</p>",
                   OkCaption);
        edtValue->setFocus();
        // Returning before QDialog::accept keeps the dialog open with the focus on the decimal
        // field.
        return;
    }
    QDialog::accept();
}

// Enter in an empty field does nothing.
void TfrmBitData::EnterIn(const QLineEdit* field) {
    if (!field->text().isEmpty())
        accept();
}

bool TfrmBitData::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (field && event->type() == QEvent::FocusIn) {
        // The selection waits for the event loop, because the mouse press that gave the focus
        // would otherwise clear it again. The field is the timer's context, so nothing runs if it
        // is destroyed first.
        QTimer::singleShot(0, field, &QLineEdit::selectAll);
    } else if (field && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EnterIn(field);
            // Returning true consumes the key; passed on, it could reach keyPressEvent and accept
            // a second time.
            return true;
        }
        if (key == Qt::Key_Escape) {
            reject();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Handles Enter that reaches the dialog from outside the four fields, and then the decimal field
// decides. Other keys, Escape among them, keep QDialog's behaviour.
void TfrmBitData::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        EnterIn(edtValue);
        return;
    }
    QDialog::keyPressEvent(event);
}
