/*
 * Runs a search box whose placeholder is real text in the edit, so FPlaceholderShown tells it
 * apart from what the user typed. Focus and key events arrive through the event filter and switch
 * the box between idle and in use; changes of the text arrive through textChanged and go on to the
 * owner's callbacks. Texts the box sets itself pass through SetText, which keeps them from being
 * taken for typing.
 */
#include "ClsSearchBar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>

#include "ClsGradient.h"
#include "QVColors.h"

TSearchBar::TSearchBar(QWidget* parent, int32_t activeColour) : QWidget(parent), FActiveColour(activeColour) {
    setObjectName("Panel2");
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(3, 3, 3, 3);
    FEdit = new QLineEdit(this);
    FEdit->setObjectName("edtSearch");
    FEdit->setFrame(false);
    FEdit->setToolTip(QString::fromUtf8("검색"));
    box->addWidget(FEdit);
    FEdit->installEventFilter(this);
    connect(FEdit, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    SetLook(false);
}

TSearchBar::~TSearchBar() {
    // The edit is a child, destroyed later by the base class; its last events must not come back
    // here.
    FEdit->removeEventFilter(this);
}

void TSearchBar::SetText(const QString& text) {
    // setText emits textChanged before it returns, so TextChanged sees the flag and tells the
    // owner nothing.
    FSilent = true;
    FEdit->setText(text);
    FSilent = false;
}

void TSearchBar::SetLook(bool editing) {
    setAutoFillBackground(editing);
    QPalette panel = palette();
    panel.setColor(QPalette::Window, QvColor(FActiveColour));
    setPalette(panel);
    QPalette text = FEdit->palette();
    text.setColor(QPalette::Text, editing ? QColor(Qt::black) : Grey);
    FEdit->setPalette(text);
    update();
}

void TSearchBar::ShowPlaceholder() {
    SetText(FPlaceholder);
    FPlaceholderShown = true;
    FEditing = false;
    SetLook(false);
}

void TSearchBar::SetPlaceholder(const QString& text) {
    // An idle, empty box counts as showing the placeholder too, as it is before the first one is
    // set. A typed text or a box in use is left alone.
    const bool shown = FPlaceholderShown || (!FEditing && FEdit->text().isEmpty());
    FPlaceholder = text;
    if (shown)
        ShowPlaceholder();
}

void TSearchBar::Reset() {
    ShowPlaceholder();
}

QString TSearchBar::SearchText() const {
    return FPlaceholderShown ? QString() : FEdit->text();
}

void TSearchBar::Enter() {
    if (FPlaceholderShown)
        SetText({});
    FPlaceholderShown = false;
    FEditing = true;
    SetLook(true);
}

void TSearchBar::Leave() {
    if (FPlaceholderShown)
        return;
    if (FEdit->text().isEmpty()) {
        ShowPlaceholder();
        return;
    }
    FEditing = false; // a search text stays, grey
    SetLook(false);
}

void TSearchBar::TextChanged() {
    if (FSilent)
        return;
    FPlaceholderShown = false;
    const QString text = FEdit->text();
    if (!text.isEmpty()) {
        if (OnSearch)
            OnSearch(text);
        return;
    }
    if (!FEditing)
        return;
    // This also ends the use of the box although it may still have the focus; the next key typed
    // puts it in use again through the event filter.
    ShowPlaceholder();
    if (OnErased)
        OnErased();
}

void TSearchBar::Escape() {
    // Emptied silently, so OnEscape is called and OnErased is not.
    SetText({});
    FPlaceholderShown = false;
    FEditing = true;
    SetLook(true);
    if (OnEscape)
        OnEscape();
    FEdit->setFocus();
    if (!FEdit->hasFocus()) // a window in the background: the box is not in use
        ShowPlaceholder();
}

bool TSearchBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FEdit)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::FocusIn:
        Enter();
        break;
    case QEvent::FocusOut:
        Leave();
        break;
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            Escape();
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (OnKey)
                OnKey(key->key());
            return true;
        // Enter runs before the edit sees the key, so a typed letter lands in an emptied box and
        // not inside the placeholder.
        default:
            // Typing into a box that is not in use starts a search.
            if (!FEditing && ((!key->text().isEmpty() && key->text()[0].isPrint()) ||
                              key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete))
                Enter();
            break;
        }
        break;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}
