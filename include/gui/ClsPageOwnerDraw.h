// Owner-drawn tabs for a QTabWidget: the selected tab filled with the active colour, the tab under
// the mouse with the hot colour. Main thread only.
#pragma once
#include <QColor>
#include <QObject>

class QPainter;
class QRect;
class QTabBar;
class QTabWidget;

class TPageOwnerDraw : public QObject {
public:
    // Owned by the page control; takes over the painting of its tab bar.
    explicit TPageOwnerDraw(QTabWidget* pageControl);

    // Draws one tab: its frame in the style's look, the fill and the caption centred on one line.
    void DrawTab(QPainter& painter, int index, bool selected, const QRect& rect) const;

    QColor ActiveColor() const { return activeColor; }
    QColor HotColor() const { return hotColor; }
    void SetActiveColor(const QColor& color);
    void SetHotColor(const QColor& color);
    int HotIndex() const { return hotIndex; } // tab under the mouse, -1 for none

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetHotIndex(int index);
    void PaintTabs() const;

    QTabWidget* pageControl;
    QTabBar* bar; // the page control's, destroyed with it
    QColor activeColor{0, 128, 192};
    QColor hotColor{30, 182, 255};
    int hotIndex = -1;
};
