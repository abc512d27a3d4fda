/*
 * Paints the tabs of a tab widget in place of the tab bar, by filtering the bar's events. Mouse
 * moves and leaving the bar set the hot index; a change of it or of a colour asks the bar to
 * update, and the paint event that follows draws the tabs from the bar's current state. The paint
 * event is swallowed, while mouse events go on to the bar, which still switches the tabs.
 */
#include "ClsPageOwnerDraw.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QTabWidget>

TPageOwnerDraw::TPageOwnerDraw(QTabWidget* pageControl)
    : QObject(pageControl), pageControl(pageControl), bar(pageControl->tabBar()) {
    // Without tracking, moves arrive only while a mouse button is down, and hovering would light
    // up no tab.
    bar->setMouseTracking(true);
    bar->installEventFilter(this);
    bar->update();
}

void TPageOwnerDraw::SetActiveColor(const QColor& color) {
    activeColor = color;
    bar->update();
}

void TPageOwnerDraw::SetHotColor(const QColor& color) {
    hotColor = color;
    bar->update();
}

void TPageOwnerDraw::SetHotIndex(int index) {
    // The mouse moving within one tab asks for no repaint.
    if (index == hotIndex)
        return;
    hotIndex = index;
    bar->update();
}

void TPageOwnerDraw::DrawTab(QPainter& painter, int index, bool selected, const QRect& rect) const {
    QStyleOptionTab option;
    option.initFrom(bar);
    option.rect = rect;
    option.shape = bar->shape();
    if (selected)
        option.state |= QStyle::State_Selected;
    // The style's shape goes first: the fill for a selected or hot tab then covers it, and a plain
    // tab keeps it.
    bar->style()->drawControl(QStyle::CE_TabBarTabShape, &option, &painter, bar);

    painter.save();
    QFont font = bar->font();
    QColor textColor = Qt::black;
    if (selected) {
        painter.fillRect(rect, activeColor);
        font.setBold(true);
        textColor = Qt::white;
    } else if (index == hotIndex) {
        painter.fillRect(rect, hotColor);
        textColor = Qt::white;
    }
    painter.setBrush(Qt::NoBrush);
    painter.setFont(font);
    painter.setPen(textColor);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     pageControl->tabText(index));
    painter.restore();
}

void TPageOwnerDraw::PaintTabs() const {
    QPainter painter(bar);
    for (int i = 0; i < bar->count(); ++i)
        DrawTab(painter, i, i == bar->currentIndex(), bar->tabRect(i));
}

bool TPageOwnerDraw::eventFilter(QObject* watched, QEvent* event) {
    if (watched != bar)
        return false;
    switch (event->type()) {
    case QEvent::Paint:
        PaintTabs();
        // The bar's own painting would otherwise run next and cover the tabs just drawn.
        return true;
    case QEvent::MouseMove:
        // Beside the tabs tabAt gives -1, the same value as for no hot tab.
        SetHotIndex(bar->tabAt(static_cast<QMouseEvent*>(event)->position().toPoint()));
        return false;
    case QEvent::Leave:
        SetHotIndex(-1);
        return false;
    default:
        return false;
    }
}
