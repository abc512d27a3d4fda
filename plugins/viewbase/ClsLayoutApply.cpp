/*
 * Copies a window's caption, tag, bounds and fill state into a layout record and back. For a
 * filling window the record holds the normal bounds, not the stretched ones, so a save and a load
 * give the same pair of sizes. A lock object suspends a widget's drawing for its own lifetime, and
 * values that could not be read are reported in a message box.
 */
#include "ClsLayoutApply.h"

#include <QMessageBox>
#include <QWidget>

#include "ClsTrace.h"
#include "FormRUI.h"
#include "QVViewContract.h"

TWindowLayout WindowLayoutOf(const TFormRUI& window) {
    TWindowLayout layout;
    layout.Caption = window.Caption();
    layout.Align = window.FillParent;
    // A window filling its parent keeps its normal bounds, so it restores to them after a load.
    const QRect bounds = window.FillParent ? window.RestoreRect : window.geometry();
    layout.Left = bounds.left();
    layout.Top = bounds.top();
    layout.Width = bounds.width();
    layout.Height = bounds.height();
    layout.Tag = window.property(TagProperty).toInt();
    return layout;
}

void ApplyWindowLayout(const TWindowLayout& layout, TFormRUI& window) {
    if (layout.TabIndex)
        window.TabIndex = *layout.TabIndex;
    window.SetCaption(layout.Caption);
    window.setProperty(TagProperty, layout.Tag);
    // The stored bounds go in first, so that RestoreRect can take them before the window is
    // stretched.
    window.setGeometry(layout.Left, layout.Top, layout.Width, layout.Height);
    if (layout.Align) {
        window.RestoreRect = window.geometry();
        const QWidget* parent = window.parentWidget();
        // A parent of 800 by 600 gives 795 by 595. Without a parent the 5 added here cancels the 5
        // taken off below, so the window only moves to 0, 0.
        const QSize area = parent ? parent->size() : window.size() + QSize(5, 5);
        window.setGeometry(0, 0, area.width() - 5, area.height() - 5);
        window.FillParent = true;
    } else {
        window.FillParent = false;
    }
}

// The flag is read before the body switches updates off; read afterwards it would be true each
// time. The widget must outlive the lock.
TUpdateLock::TUpdateLock(QWidget* widget)
    : widget(widget), disabledByItself(widget->testAttribute(Qt::WA_ForceUpdatesDisabled)) {
    widget->setUpdatesEnabled(false);
}

TUpdateLock::~TUpdateLock() {
    // updatesEnabled() would report a locked parent's state, and setting that back would switch the
    // widget off for good.
    widget->setUpdatesEnabled(!disabledByItself);
}

std::string ReportLayoutProblems(QWidget* window, const char* what,
                                 const std::vector<std::string>& problems) {
    std::string joined;
    for (const std::string& problem : problems)
        joined += (joined.empty() ? "" : ", ") + problem;
    if (joined.empty())
        return joined;
    QV_TRACE(3, "ReportLayoutProblems", "%s layout values not read : %s", what, joined.c_str());
    auto* box = new QMessageBox(
        QMessageBox::Warning, window ? window->windowTitle() : QString(),
        QString::fromStdString(std::string("These values of the ") + what +
                               "'s layout could not be read; their defaults are used: " + joined),
        QMessageBox::Ok, window);
    box->setObjectName("msgLayoutProblems");
    // open() returns at once, so the box has to delete itself when it is closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    return joined;
}
