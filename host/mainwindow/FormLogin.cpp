/*
 * Builds a frameless login dialog at fixed coordinates and runs its small input flow. Enter in the
 * user id moves on to the password, and Enter there accepts the dialog just as the login button
 * does. Both edit boxes send their focus events through eventFilter, which colours the active one
 * and selects its text. The mouse handlers pass presses and moves to FDrag, because the window has
 * no title bar to be dragged by. After the dialog has closed the caller reads UserId and
 * TakePassword while the object still exists, since the destructor empties the password field.
 */
#include "FormLogin.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>

#include "ClsDialogKit.h"
#include "ClsGradient.h"

namespace {

const QColor Focused(255, 255, 160); // an edit box with the focus
const QColor Unfocused(Qt::white);

// The person pictogram beside the fields.
QPixmap Pictogram(int size) {
    QPixmap picture(size, size);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x4A, 0x6B));
    painter.drawEllipse(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9));
    painter.setBrush(QColor(0xE8, 0xEF, 0xF7));
    painter.drawEllipse(QRectF(size * 0.34, size * 0.2, size * 0.32, size * 0.32));
    QPainterPath body;
    body.addEllipse(QRectF(size * 0.2, size * 0.56, size * 0.6, size * 0.5));
    // The shoulders' ellipse runs from 0.56 to 1.06 of the size, past the disc's edge at 0.95, so
    // it is cut to the disc's shape. At size 112 it would reach down to 118.7, while the disc ends
    // at 106.4.
    QPainterPath disc;
    disc.addEllipse(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9));
    painter.drawPath(body.intersected(disc));
    return picture;
}

// Changes the Base role in a copy of the edit's own palette, so its other colours stay as they
// were.
void SetBase(QLineEdit* edit, const QColor& colour) {
    QPalette p = edit->palette();
    p.setColor(QPalette::Base, colour);
    edit->setPalette(p);
}

} // namespace

TfrmLogin::TfrmLogin(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::FramelessWindowHint) {
    setObjectName("frmLogin");
    setWindowTitle("Login");
    setFixedSize(599, 264);
    auto* picture = new QLabel(this);
    picture->setObjectName("Image1");
    picture->setGeometry(28, 44, 112, 112);
    picture->setPixmap(Pictogram(112));
    // The product name twice: a shadow under the name.
    MakeLabel("Quorvista", QRect(168, 20, 400, 44), 34, true, QColor(0, 0, 0, 60))
        ->setObjectName("lblShadow");
    // Made after the shadow and therefore stacked above it; the offset of two pixels up and left
    // leaves the shadow's edge visible.
    MakeLabel("Quorvista", QRect(166, 18, 400, 44), 34, true, QColor(0x1C, 0x33, 0x52))
        ->setObjectName("lblProduct");
    MakeLabel("Quorvista Console", QRect(168, 62, 400, 20), 13, false, QColor(0x4A, 0x5E, 0x78))
        ->setObjectName("lblConsole");
    Label1 = MakeLabel("Login", QRect(168, 108, 100, 24), 12, false, Qt::black);
    Label1->setObjectName("Label1");
    Label2 = MakeLabel("Logout", QRect(168, 146, 100, 24), 12, false, Qt::black);
    Label2->setObjectName("Label2");
    MaskEdit1 = MakeEdit(QRect(276, 108, 240, 26));
    MaskEdit1->setObjectName("MaskEdit1");
    MaskEdit1->setText("admin");
    MaskEdit2 = MakeEdit(QRect(276, 146, 240, 26));
    MaskEdit2->setObjectName("MaskEdit2");
    MaskEdit2->setEchoMode(QLineEdit::Password);
    MaskEdit2->setStyleSheet("lineedit-password-character: 42"); // shown as "*"
    LMDButton2 = new QPushButton(QString::fromUtf8("로그인"), this);
    LMDButton2->setObjectName("LMDButton2");
    LMDButton2->setGeometry(276, 200, 116, 32);
    LMDButton1 = new QPushButton(QString::fromUtf8("취    소"), this);
    LMDButton1->setObjectName("LMDButton1");
    LMDButton1->setGeometry(400, 200, 116, 32);
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter in an edit box
    // would then click one of them. Enter in the user id must only move the focus.
    for (QPushButton* b : {LMDButton2, LMDButton1})
        b->setAutoDefault(false);
    connect(LMDButton2, &QPushButton::clicked, this, &QDialog::accept);
    connect(LMDButton1, &QPushButton::clicked, this, &QDialog::reject);
    OnEnterKey(MaskEdit1, [this] {
        if (!MaskEdit1->text().isEmpty())
            MaskEdit2->setFocus(Qt::TabFocusReason);
    });
    // An empty password is accepted here as well; judging it is left to the caller.
    OnEnterKey(MaskEdit2, [this] { accept(); });
    setTabOrder(MaskEdit1, MaskEdit2);
    setTabOrder(MaskEdit2, LMDButton2);
    setTabOrder(LMDButton2, LMDButton1);
    MaskEdit1->setFocus();
}

// Covers the cancelled dialog, whose password nobody took. The child widgets still exist here, as
// QWidget deletes them after this body has run.
TfrmLogin::~TfrmLogin() {
    ClearPassword();
}

QLabel* TfrmLogin::MakeLabel(const QString& text, const QRect& place, int pixelSize, bool bold,
                             const QColor& colour) {
    auto* label = new QLabel(text, this);
    label->setGeometry(place);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, colour);
    label->setPalette(p);
    label->setAttribute(Qt::WA_TransparentForMouseEvents); // a press on a label moves the window
    return label;
}

QLineEdit* TfrmLogin::MakeEdit(const QRect& place) {
    auto* edit = new QLineEdit(this);
    edit->setGeometry(place);
    SetBase(edit, Unfocused);
    edit->installEventFilter(this);
    return edit;
}

void TfrmLogin::SetTexts(const TClsLocals* locals) {
    const auto apply = [&](int entry, auto setter) {
        const QString text = MainText(locals, entry, {});
        if (!text.isEmpty()) // an empty text keeps the designed caption
            setter(text);
    };
    apply(54, [this](const QString& t) { Label1->setText(t); });
    apply(55, [this](const QString& t) { Label2->setText(t); });
    apply(49, [this](const QString& t) { LMDButton2->setText(t); });
    apply(52, [this](const QString& t) { LMDButton1->setText(t); });
}

QString TfrmLogin::UserId() const {
    return MaskEdit1->text();
}

// The text is copied out before the field is cleared, so a second call returns an empty string.
QString TfrmLogin::TakePassword() {
    const QString password = MaskEdit2->text();
    ClearPassword();
    return password;
}

void TfrmLogin::ClearPassword() {
    if (MaskEdit2)
        MaskEdit2->clear();
}

bool TfrmLogin::eventFilter(QObject* watched, QEvent* e) {
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (edit && e->type() == QEvent::FocusIn) {
        SetBase(edit, Focused);
        // The edit is the timer's context object, so the call is dropped if the edit is destroyed
        // first.
        QTimer::singleShot(0, edit, &QLineEdit::selectAll); // also after the press that gave the focus
    } else if (edit && e->type() == QEvent::FocusOut) {
        SetBase(edit, Unfocused);
    }
    // Focus events are only observed here; the edit still has to receive them for its own cursor
    // and focus handling.
    return QDialog::eventFilter(watched, e);
}

void TfrmLogin::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    DrawGradientRect(painter, 0x00F7EFE8, 0x00D9C7B8, 1, rect());
    painter.setBrush(Qt::NoBrush); // the gradient leaves its last band's brush behind
    painter.setPen(QColor(0x8A, 0x9B, 0xB0));
    // A one-pixel pen draws a rectangle one pixel larger than its size. For the 599 by 264 window
    // the shrunken rectangle puts the right and bottom lines on 598 and 263, the last visible
    // pixels.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmLogin::mousePressEvent(QMouseEvent* e) {
    FDrag.Press(this, e);
}

void TfrmLogin::mouseMoveEvent(QMouseEvent* e) {
    FDrag.Move(e);
}

void TfrmLogin::mouseReleaseEvent(QMouseEvent*) {
    FDrag.Release();
}

void TfrmLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    CenterOnOwnerWindow(this);
}
