// Helpers of the property grid, used only by its own sources.
#pragma once
#include <QProxyStyle>
#include <QWidget>

#include "ClsPropValue.h"
#include "QVColors.h"

class QCalendarWidget;
class QFrame;
class QListWidget;

// The drop-down window of the grid: the choice list or the month calendar on a black panel. It
// never takes the activation, so the grid's editor keeps the focus; Esc closes it, closing only
// hides it, and it closes when the application loses the activation.
class TQZPopupForm : public QWidget {
public:
    explicit TQZPopupForm(QWidget* owner);
    QFrame* Panel = nullptr;
    QListWidget* ListBox = nullptr;
    QCalendarWidget* Calendar = nullptr;
    void LayOut();

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
};

// Clears the grid's key-idle flag for its lifetime, so that the key handler never runs inside itself.
class TPropProcEnd {
public:
    explicit TPropProcEnd(bool& idle) : FIdle(idle) { FIdle = false; }
    ~TPropProcEnd() { FIdle = true; }
    TPropProcEnd(const TPropProcEnd&) = delete;
    TPropProcEnd& operator=(const TPropProcEnd&) = delete;

private:
    bool& FIdle;
};

// Draws a line editor's password characters with the item's own character.
class TPasswordStyle : public QProxyStyle {
public:
    QChar Char = u'*';
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* ret = nullptr) const override {
        if (hint == SH_LineEdit_PasswordCharacter)
            return Char.unicode();
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// A value of an item with a password character is never shown in clear (the mask of ptMaskEdit is
// its edit mask, not a password character).
inline bool IsMasked(const TPropValue* item) {
    return item->Mask[0] != '\0' && item->Kind != ptMaskEdit && item->Kind != ptCategory;
}

// The value of a fixed text field as a QString, and back through the item's own copy routine.
inline QString FieldText(const char* field) { return QString::fromUtf8(field); }
