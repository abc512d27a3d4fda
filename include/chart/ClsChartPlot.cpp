/*
 * Plugs into QCustomPlot's virtual hooks to draw marks, legend check boxes and long series, choose
 * time tick steps and handle rectangle zooms; the library calls these hooks while replotting or
 * when a drag ends. The legend entry's size hint and its drawing both ask ShowsCheck, so the room
 * reserved matches what is drawn. The tick step is tested against LeastStep, which measures a
 * label on the axis. A dense series is reduced to at most four points per pixel column, using
 * block minima and maxima that UpdateBlocks must refresh first. A zoom sets the axis ranges here,
 * while undoing one is left to OnZoom.
 */
#include "ClsChartPlot.h"

#include <QFontMetrics>
#include <QPainterPath>
#include <QLocale>
#include <cmath>
#include <limits>

namespace {

// The origin is the middle of the path's bounding square, so the mark is centred on its data
// point; the tip points to the side asked for.
QPainterPath TrianglePath(bool left) {
    QPainterPath path;
    if (left) {
        path.moveTo(-0.5, 0);
        path.lineTo(0.5, -0.5);
        path.lineTo(0.5, 0.5);
    } else {
        path.moveTo(0.5, 0);
        path.lineTo(-0.5, -0.5);
        path.lineTo(-0.5, 0.5);
    }
    path.closeSubpath();
    return path;
}

QPainterPath HexagonPath() {
    QPainterPath path;
    // Corners lie 60 degrees apart on a circle of radius 0.5: (0.5, 0), then about (0.25, 0.43)
    // and so on. The sixth side comes from closing the path.
    for (int i = 0; i < 6; ++i) {
        const double a = M_PI / 3 * i;
        const QPointF p(0.5 * std::cos(a), 0.5 * std::sin(a));
        if (i == 0)
            path.moveTo(p);
        else
            path.lineTo(p);
    }
    path.closeSubpath();
    return path;
}

} // namespace

QCPScatterStyle PointMarks(int32_t style, int size, const QColor& color) {
    const QPen pen(color);
    const QBrush brush(color);
    // The half width counts on both sides of a centre pixel: size 3 gives 7. Zero and negative
    // sizes count as 1 and give 3.
    const double s = std::max(1, size) * 2.0 + 1;
    switch (style) {
    case 0:
        return QCPScatterStyle(QCPScatterStyle::ssSquare, pen, brush, s);
    case 1:
        return QCPScatterStyle(QCPScatterStyle::ssDisc, pen, brush, s);
    case 2:
        return QCPScatterStyle(QCPScatterStyle::ssTriangle, pen, brush, s);
    case 3:
        return QCPScatterStyle(QCPScatterStyle::ssTriangleInverted, pen, brush, s);
    case 4:
    case 5:
        return QCPScatterStyle(QCPScatterStyle::ssCross, pen, brush, s);
    case 6:
        return QCPScatterStyle(QCPScatterStyle::ssStar, pen, brush, s);
    case 7:
        return QCPScatterStyle(QCPScatterStyle::ssDiamond, pen, brush, s);
    case 8:
        return QCPScatterStyle(QCPScatterStyle::ssDot, pen, brush, s);
    case 10:
        return QCPScatterStyle(TrianglePath(true), pen, brush, s);
    case 11:
        return QCPScatterStyle(TrianglePath(false), pen, brush, s);
    case 12:
        return QCPScatterStyle(HexagonPath(), pen, brush, s);
    // A style without a case of its own, such as 9, draws no mark.
    default:
        return QCPScatterStyle(QCPScatterStyle::ssNone);
    }
}

QRect TCheckLegendItem::BoxRect() const {
    const QRect r = mRect;
    // At most 12 pixels, less in a low entry: a height of 20 gives a box of 12 placed 4 below the
    // top, a height of 10 gives 8 placed 1 below.
    const int box = std::min(12, r.height() - 2);
    return QRect(r.left(), r.top() + (r.height() - box) / 2, box, box);
}

void TCheckLegendItem::draw(QCPPainter* painter) {
    if (!ShowsCheck()) {
        QCPPlottableLegendItem::draw(painter);
        return;
    }
    const QRect check = BoxRect();
    painter->setPen(QPen(getTextColor()));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(check);
    if (mPlottable->visible()) {
        painter->drawLine(
            QLineF(check.left() + 2, check.center().y(), check.center().x(), check.bottom() - 2));
        painter->drawLine(QLineF(check.center().x(), check.bottom() - 2, check.right() - 2, check.top() + 2));
    }
    painter->save();
    // The base class draws from mRect, so the painter is moved instead of the rectangle; BoxRect
    // keeps giving the box's true place. A full box shifts icon and text by 12 + 4 = 16 pixels,
    // the width minimumOuterSizeHint adds.
    painter->translate(check.width() + 4, 0);
    QCPPlottableLegendItem::draw(painter);
    painter->restore();
}

QSize TCheckLegendItem::minimumOuterSizeHint() const {
    QSize size = QCPPlottableLegendItem::minimumOuterSizeHint();
    if (ShowsCheck())
        size.rwidth() += 16;
    return size;
}

// Converts a label's pixel width into keys at the axis's current scale: a range of 3600 s on 600
// pixels with a label of 48 plus the gap of 12 gives 360 s. A result of 0 sets no lower limit, so
// getTickStep then keeps the base class's step.
double TTimeAxisTicker::LeastStep(const QCPRange& range) const {
    if (!labelAxis || !labelAxis->axisRect())
        return 0;
    const int pixels = labelAxis->axisRect()->width();
    if (pixels <= 0 || range.size() <= 0)
        return 0;
    // Every label has the format's width; the latest time stands for them all.
    const QString sample =
        QLocale().toString(keyToDateTime(range.upper).toTimeZone(timeZone()), dateTimeFormat());
    const int label = QFontMetrics(labelAxis->tickLabelFont()).horizontalAdvance(sample) + LabelGap;
    return range.size() * label / pixels;
}

double TTimeAxisTicker::getTickStep(const QCPRange& range) {
    const double least = LeastStep(range);
    const int wanted = tickCount();
    double step = QCPAxisTickerDateTime::getTickStep(range);
    // Fewer ticks until the labels have room; the ticker rounds each step to a whole time unit.
    for (int count = wanted - 1; step < least && count >= 1; --count) {
        setTickCount(count);
        step = QCPAxisTickerDateTime::getTickStep(range);
    }
    // The tick count was lowered only for the search; without restoring it, each call would start
    // from the fewer ticks of the last one.
    setTickCount(wanted);
    // If even a single wanted tick gives too short a step, the least step itself is used, rounded
    // up to a whole second.
    return step < least ? std::ceil(least) : step;
}

// The base class is built first, so the "overlay" layer that TOverlay names already exists. The
// plot becomes the overlay's QObject parent and deletes it.
TChartPlot::TChartPlot(QWidget* parent) : QCustomPlot(parent), overlay(new TOverlay(this)) {
    setObjectName("Chart1");
}

void TChartPlot::processRectZoom(QRect rect, QMouseEvent* event) {
    Q_UNUSED(event);
    // rect runs from the press to the release: a drag toward the upper left undoes the zoom.
    replot(rpQueuedReplot); // the selection rectangle goes
    // Moving left or up is enough on its own. This must be tested before normalized() removes the
    // sign.
    if (rect.width() < 0 || rect.height() < 0) {
        if (OnZoom)
            OnZoom(false);
        return;
    }
    const QRect r = rect.normalized();
    // A click or a tiny drag would otherwise zoom into almost nothing.
    if (r.width() < 3 || r.height() < 3)
        return;
    // Each axis converts the same pixels with its own scale. The replot queued above runs after
    // this method returns, so it already shows the new ranges.
    for (QCPAxis* axis : ZoomAxes) {
        if (axis->orientation() == Qt::Horizontal)
            axis->setRange(axis->pixelToCoord(r.left()), axis->pixelToCoord(r.right()));
        else
            axis->setRange(axis->pixelToCoord(r.bottom()), axis->pixelToCoord(r.top()));
    }
    if (OnZoom)
        OnZoom(true);
}

// Keeps summarized a multiple of BlockSize and equal to 64 times the number of blocks. Points
// after the last whole block stay unsummarised: 200 points give 3 blocks covering 192, and the
// other 8 wait until there are 256.
void TSeriesGraph::UpdateBlocks() const {
    const QCPGraphDataContainer& data = *mDataContainer;
    const int size = data.size();
    // Fewer points than were summarised, an empty container or another first key means the blocks
    // belong to other data, so they are started afresh.
    if (size < summarized || size == 0 || data.constBegin()->key != firstKey) {
        blocks.clear();
        summarized = 0;
        firstKey = size ? data.constBegin()->key : 0;
    }
    const auto start = data.constBegin();
    for (int b = summarized / BlockSize; (b + 1) * BlockSize <= size; ++b) {
        // Opposite infinities let the first number replace both limits. A block of nothing but NaN
        // keeps them, but HasNan stops the drawing from using them.
        TBlock block{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                     false};
        for (auto it = start + b * BlockSize, last = it + BlockSize; it != last; ++it) {
            if (std::isnan(it->value)) {
                block.HasNan = true;
                continue;
            }
            block.Min = std::min(block.Min, it->value);
            block.Max = std::max(block.Max, it->value);
        }
        blocks.push_back(block);
        summarized = (b + 1) * BlockSize;
    }
}

// QCPGraph's adaptive sampling, with whole blocks of points inside one pixel column taken from the
// block summary. A block with a gap (NaN) is looked at point by point, as QCPGraph does.
void TSeriesGraph::getOptimizedLineData(QVector<QCPGraphData>* lineData,
                                        const QCPGraphDataContainer::const_iterator& begin,
                                        const QCPGraphDataContainer::const_iterator& end) const {
    if (!lineData)
        return;
    QCPAxis* keyAxis = mKeyAxis.data();
    if (!keyAxis || begin == end)
        return;
    const int dataCount = int(end - begin);
    int maxCount = std::numeric_limits<int>::max();
    if (mAdaptiveSampling) {
        const double keyPixelSpan =
            qAbs(keyAxis->coordToPixel(begin->key) - keyAxis->coordToPixel((end - 1)->key));
        if (2 * keyPixelSpan + 2 < double(std::numeric_limits<int>::max()))
            maxCount = int(2 * keyPixelSpan + 2);
    }
    // Up to about two points per pixel there is nothing to gain. A logarithmic axis also goes to
    // the base class, because the column width in keys is computed only once below and would not
    // hold along such an axis.
    if (!mAdaptiveSampling || dataCount < maxCount || keyAxis->scaleType() == QCPAxis::stLogarithmic) {
        QCPGraph::getOptimizedLineData(lineData, begin, end);
        return;
    }
    UpdateBlocks();
    // Block numbers count from the container's start, not from begin, so begin and end must be
    // iterators into mDataContainer.
    const auto origin = mDataContainer->constBegin();
    auto it = begin;
    double minValue = it->value;
    double maxValue = it->value;
    auto currentIntervalFirstPoint = it;
    const int reversedFactor = keyAxis->pixelOrientation();
    // The cast to int cuts off the fraction. Where pixels fall as keys rise, one is added first,
    // so that the column still starts at or before its point: pixel 100.6 gives 100 normally and
    // 101 when reversed.
    const int reversedRound = reversedFactor == -1 ? 1 : 0;
    double currentIntervalStartKey =
        keyAxis->pixelToCoord(int(keyAxis->coordToPixel(begin->key) + reversedRound));
    double lastIntervalEndKey = currentIntervalStartKey;
    // One pixel's width in keys; a column covers the keys from its start up to, but not including,
    // start + keyEpsilon.
    const double keyEpsilon =
        qAbs(currentIntervalStartKey -
             keyAxis->pixelToCoord(keyAxis->coordToPixel(currentIntervalStartKey) + 1.0 * reversedFactor));
    int intervalDataCount = 1;
    ++it;
    while (it != end) {
        if (it->key < currentIntervalStartKey + keyEpsilon) {
            // A whole block inside this pixel column is taken from its summary.
            const int index = int(it - origin);
            // Only a block that starts exactly here, is summarised and ends before end can be
            // taken. With begin at index 100, points up to 127 are read singly and the block from
            // 128 is the first candidate.
            if (index % BlockSize == 0 && index + BlockSize <= summarized && end - it >= BlockSize) {
                const TBlock& block = blocks[size_t(index / BlockSize)];
                const auto last = it + (BlockSize - 1);
                // Keys are sorted, so if the block's last point is in the column, the whole block
                // is.
                if (!block.HasNan && last->key < currentIntervalStartKey + keyEpsilon) {
                    // The running value must stay the first argument: std::min and std::max return
                    // it when a comparison involves NaN, so a column that began with NaN stays
                    // NaN, as in the single-point comparisons below.
                    minValue = std::min(minValue, block.Min);
                    maxValue = std::max(maxValue, block.Max);
                    intervalDataCount += BlockSize;
                    it = last + 1;
                    continue;
                }
            }
            if (it->value < minValue)
                minValue = it->value;
            else if (it->value > maxValue)
                maxValue = it->value;
            ++intervalDataCount;
        } else {
            // A column of several points becomes a vertical stroke from minimum to maximum. With
            // start 100 and width 4 these lie at 101 and 103. Next to a gap, the first value at
            // 100.8 or the last at 103.2 is added, so the line across the gap meets real end
            // values instead of an extreme.
            if (intervalDataCount >= 2) {
                if (lastIntervalEndKey < currentIntervalStartKey - keyEpsilon)
                    lineData->append(QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.2,
                                                  currentIntervalFirstPoint->value));
                lineData->append(QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.25, minValue));
                lineData->append(QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.75, maxValue));
                if (it->key > currentIntervalStartKey + keyEpsilon * 2)
                    lineData->append(
                        QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.8, (it - 1)->value));
            } else {
                lineData->append(
                    QCPGraphData(currentIntervalFirstPoint->key, currentIntervalFirstPoint->value));
            }
            lastIntervalEndKey = (it - 1)->key;
            minValue = it->value;
            maxValue = it->value;
            currentIntervalFirstPoint = it;
            // The new column is found from the point itself, so empty columns are skipped at once.
            currentIntervalStartKey =
                keyAxis->pixelToCoord(int(keyAxis->coordToPixel(it->key) + reversedRound));
            intervalDataCount = 1;
        }
        ++it;
    }
    // The loop writes a column only when a later point leaves it, so the last one is written here;
    // with no next point, it needs no closing value.
    if (intervalDataCount >= 2) {
        if (lastIntervalEndKey < currentIntervalStartKey - keyEpsilon)
            lineData->append(
                QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.2, currentIntervalFirstPoint->value));
        lineData->append(QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.25, minValue));
        lineData->append(QCPGraphData(currentIntervalStartKey + keyEpsilon * 0.75, maxValue));
    } else {
        lineData->append(QCPGraphData(currentIntervalFirstPoint->key, currentIntervalFirstPoint->value));
    }
}
