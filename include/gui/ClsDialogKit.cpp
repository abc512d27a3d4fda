/*
 * Helpers for building dialogs: a key filter turns Enter on a control into a callback, one routine
 * makes and connects the OK and Cancel buttons, and a row version hands those buttons to a layout.
 * Centring reads the dialog's current size, so it belongs after sizing. The text lookups return
 * the caller's fallback where an entry cannot be had.
 */
#include "ClsDialogKit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>

#include "ClsLocals.h"
#include "ClsTrace.h"
#include "QVErrors.h"
#include "TTList.h"

namespace {
class TEnterKeyFilter : public QObject {
public:
    TEnterKeyFilter(QWidget* control, std::function<void()> action)
        : QObject(control), FAction(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, e);
        const int key = static_cast<QKeyEvent*>(e)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return false;
        FAction();
        // True stops the event here, so neither the control nor a default button sees this Enter.
        return true;
    }

private:
    std::function<void()> FAction;
};
} // namespace

void OnEnterKey(QWidget* control, std::function<void()> action) {
    control->installEventFilter(new TEnterKeyFilter(control, std::move(action)));
}

void AddOkCancel(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel, const QString& okText,
                 const QRect& okPlace, const QRect& cancelPlace) {
    ok = new QPushButton(okText, dialog);
    ok->setObjectName(QStringLiteral("btnOk"));
    ok->setGeometry(okPlace);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(cancelPlace);
    // A push button in a QDialog is auto-default from the start, and Enter would then click it.
    for (QPushButton* b : {ok, cancel})
        b->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

QHBoxLayout* OkCancelRow(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The empty rectangles are placeholders: the row sets the geometry once the caller's layout
    // takes it.
    AddOkCancel(dialog, ok, cancel, QStringLiteral("OK"), {}, {});
    row->addWidget(ok);
    row->addWidget(cancel);
    return row;
}

void CenterOnOwnerWindow(QWidget* dialog) {
    const QWidget* owner = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    QRect area = owner ? owner->frameGeometry() : QRect();
    if (area.isEmpty() && dialog->screen())
        area = dialog->screen()->availableGeometry();
    // For a 200 by 100 dialog over a frame at 100,100 of 800 by 600, the centre is 499,399 and the
    // corner lands on 399,349.
    dialog->move(area.center() - QPoint(dialog->width() / 2, dialog->height() / 2));
}

QString ListText(const TTList<std::string>* texts, int entry, const QString& fallback) {
    if (!texts || entry < 0 || entry >= texts->count || (*texts)[entry].empty())
        return fallback;
    return QString::fromStdString((*texts)[entry]);
}

QString MainText(const TClsLocals* locals, int entry, const QString& fallback) {
    if (!locals)
        return fallback;
    try {
        // Only EArrayBounds leads to the fallback; an empty text is returned as it is, unlike in
        // ListText.
        return QString::fromStdString(locals->Text(lsMain, entry));
    } catch (const EArrayBounds&) {
        QV_TRACE(2, "MainText", "no text %d in Main", entry);
        return fallback;
    }
}
