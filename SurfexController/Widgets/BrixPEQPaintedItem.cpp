/*
 * Draws an EQ graph as a Qt Quick item: a scale, a filled curve per band and the combined curve.
 * Signals from the attached widget mark bands dirty and schedule a repaint; paint then calls
 * UpdateCurves, which recomputes just the dirty bands before anything is drawn. Dragging goes the
 * other way: a drag point calls DragBand, which writes frequency and gain to the widget and marks
 * the band dirty. The widget holds the band values, while this item caches only curves. With no
 * widget, a fixed sample graph is drawn.
 */
#include "BrixPEQPaintedItem.h"

#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetValueConversions.h"

#include <QtGui/QPainter>
#include <QtGui/QPolygonF>

#include <algorithm>
#include <cmath>

using namespace BrixPEQCurves;

cBrixPEQDragPoint::cBrixPEQDragPoint(cBrixPEQPaintedItem *item, int band)
    : QObject(item)
    , mItem(item)
    , mBand(band)
{ }

QPointF cBrixPEQDragPoint::dragPoint() const
{
    const double W = mItem->width(), H = mItem->height();
    cZKNetPEQWidgetTessel *widget = mItem->GetWidget();
    if (!widget)
        return QPointF(W / 2, H / 2);
    const double x = FrequencyToX(UWORDToFrequency(widget->GetBandFrequency(mBand)), W);
    // Types above 3 have no gain to drag, so their handle stays on the 0 dB line. DragBand uses
    // the same limit.
    const double y = widget->GetBandType(mBand) > 3
        ? H / 2
        : GainToY(UWORDToInt(widget->GetBandGain(mBand)) / 256.0, H);
    return QPointF(x, y);
}

QColor cBrixPEQDragPoint::fillColour() const
{
    if (cZKNetPEQWidgetTessel *widget = mItem->GetWidget())
        return widget->GetBandFillColour(mBand);
    QColor colour = cBrixPEQPaintedItem::FallbackBandColour(mBand);
    colour.setAlpha(50);
    return colour;
}

QColor cBrixPEQDragPoint::borderColour() const
{
    if (cZKNetPEQWidgetTessel *widget = mItem->GetWidget())
        return widget->GetBandLineColour(mBand);
    return cBrixPEQPaintedItem::FallbackBandColour(mBand);
}

bool cBrixPEQDragPoint::visible() const
{
    cZKNetPEQWidgetTessel *widget = mItem->GetWidget();
    return widget && !widget->IsBandBypassed(mBand) && widget->IsShowHandles();
}

void cBrixPEQDragPoint::setDragPos(int x, int y)
{
    if (mItem->GetWidget())
        mItem->DragBand(mBand, x, y);
    // Sent even if nothing was written, so that a listener reads the position again: DragBand may
    // have clamped the value, and the handle belongs where the stored one is.
    Q_EMIT dragPointChanged();
}

cBrixPEQScaleLabel::cBrixPEQScaleLabel(const QPointF &position, const QString &text,
                                       QObject *parent)
    : QObject(parent)
    , mPosition(position)
    , mText(text)
{ }

cBrixPEQPaintedItem::cBrixPEQPaintedItem(QQuickItem *parent)
    : QQuickPaintedItem(parent)
    , mDragPoints(new QQmlObjectListModel<cBrixPEQDragPoint>(this, QByteArray(), QByteArray()))
    , mScaleLabels(new QQmlObjectListModel<cBrixPEQScaleLabel>(this, QByteArray(), QByteArray()))
{
    connect(this, &QQuickItem::widthChanged, this, &cBrixPEQPaintedItem::ScheduleFullUpdate);
    connect(this, &QQuickItem::heightChanged, this, &cBrixPEQPaintedItem::ScheduleFullUpdate);
    for (int band = 0; band < kBands; ++band) {
        auto *point = new cBrixPEQDragPoint(this, band);
        // A handle's position is computed from the item's size, so a resize moves it although the
        // band has not changed.
        connect(this, &QQuickItem::widthChanged, point, &cBrixPEQDragPoint::dragPointChanged);
        connect(this, &QQuickItem::heightChanged, point, &cBrixPEQDragPoint::dragPointChanged);
        mDragPoints->append(point);
    }
    // Fractions of the height that match GainToY, for example 6 dB at 1 - 26 / 40 = 0.35. Labels
    // with x 0 belong to the gain scale, those with y 1 to the frequency scale.
    const float gains[5] = {0.2f, 0.35f, 0.5f, 0.65f, 0.8f};
    const char *gainTexts[5] = {"12", "6", "0", "-6", "-12"};
    QList<cBrixPEQScaleLabel *> labels;
    for (int i = 0; i < 5; ++i)
        labels.append(new cBrixPEQScaleLabel(QPointF(0, double(gains[i])),
                                             QString::fromLatin1(gainTexts[i])));
    const std::pair<double, const char *> decades[3]
        = {{100.0, "100"}, {1000.0, "1k"}, {10000.0, "10k"}};
    for (const auto &[hertz, text] : decades)
        labels.append(new cBrixPEQScaleLabel(QPointF(FrequencyToXFraction(hertz), 1.0),
                                             QString::fromLatin1(text)));
    mScaleLabels->appendItems(labels);
}

cBrixPEQPaintedItem::~cBrixPEQPaintedItem() = default;

QObject *cBrixPEQPaintedItem::peqWidget() const
{
    return mWidget;
}

QColor cBrixPEQPaintedItem::FallbackBandColour(int band)
{
    if (band == 0)
        return QColor(Qt::white);
    if (band == 1)
        return QColor(255, 255, 0);
    return QColor(Qt::red);
}

void cBrixPEQPaintedItem::SetPeqWidget(QObject *widget)
{
    // An object of another class casts to null and is treated as no widget. Setting the same
    // widget again returns early, so its signals are not connected twice.
    auto *peq = qobject_cast<cZKNetPEQWidgetTessel *>(widget);
    if (peq == mWidget)
        return;
    if (mWidget)
        disconnect(mWidget, nullptr, this, nullptr);
    // The drag points are receivers of their own, so the disconnect for this item does not cover
    // them.
    for (int row = 0; row < mDragPoints->count(); ++row)
        if (mWidget)
            disconnect(mWidget, nullptr, mDragPoints->get(row), nullptr);
    mWidget = peq;
    if (mWidget) {
        using W = cZKNetPEQWidgetTessel;
        connect(mWidget, &W::BandUpdateSignal, this, &cBrixPEQPaintedItem::ScheduleBandUpdate);
        connect(mWidget, &W::RenderUpdateSignal, this, &cBrixPEQPaintedItem::ScheduleRenderUpdate);
        connect(mWidget, &W::FullUpdateSignal, this, &cBrixPEQPaintedItem::ScheduleFullUpdate);
        connect(mWidget, &QObject::destroyed, this, [this] { SetPeqWidget(nullptr); });
        for (int row = 0; row < mDragPoints->count(); ++row) {
            auto *point = qobject_cast<cBrixPEQDragPoint *>(mDragPoints->get(row));
            connect(mWidget, &W::RenderUpdateSignal, point, &cBrixPEQDragPoint::dragPointChanged);
            connect(mWidget, &W::BandUpdateSignal, point, &cBrixPEQDragPoint::dragPointChanged);
            connect(mWidget, &W::FullUpdateSignal, point, &cBrixPEQDragPoint::dragPointChanged);
        }
    }
    // The cached curves belong to the previous widget, so every band has to be computed again.
    ScheduleFullUpdate();
    Q_EMIT peqWidgetChanged();
    for (int row = 0; row < mDragPoints->count(); ++row)
        Q_EMIT qobject_cast<cBrixPEQDragPoint *>(mDragPoints->get(row))->dragPointChanged();
}

void cBrixPEQPaintedItem::ScheduleBandUpdate(int band)
{
    // The number comes from a signal and indexes mDirty, so one outside the bands is dropped.
    if (band < 0 || band >= kBands)
        return;
    mDirty[band] = true;
    mPending = true;
    // Only schedules a repaint; several changes before the next paint cost one recomputation.
    update();
}

void cBrixPEQPaintedItem::ScheduleFullUpdate()
{
    mDirty.fill(true);
    mPending = true;
    update();
}

void cBrixPEQPaintedItem::ScheduleRenderUpdate()
{
    // Marks no band dirty, so the next paint reuses the cached curves, the combined one included.
    // A change that alters a curve has to arrive as a band or full update.
    mPending = true;
    update();
}

void cBrixPEQPaintedItem::DragBand(int band, int x, int y)
{
    if (!mWidget || band < 0 || band >= kBands)
        return;
    const double W = width(), H = height();
    // The clamp after the conversion keeps the result within 20 Hz to 20 kHz even if the code's
    // rounding lands just outside.
    const double f = std::clamp(XToFrequency(std::max(x, 0), W), 20.0, 20000.0);
    mWidget->SetBandFrequency(band, FrequencyToUWORD(f));
    if (mWidget->GetBandType(band) <= 3) {
        // The graph spans 20 dB each way but a band only 15, so the gain stops changing at 0.125
        // and 0.875 of the height. At height 400, y = 100 gives 0.75 * 40 - 20 = 10 dB, stored as
        // 2560 in 1/256 dB steps.
        const double dB = std::clamp(YToGain(std::max(y, 0), H), -15.0, 15.0);
        mWidget->SetBandGain(band, IntToUWORD(int(dB * 256)));
    }
    ScheduleBandUpdate(band);
}

void cBrixPEQPaintedItem::UpdateCurves()
{
    const double W = width(), H = height();
    if (!mWidget) {
        // For a whole width, a curve has width + 1 columns and two closing points, so 300 pixels
        // give 303. A matching size means the sample is not computed again at each paint.
        if (mCurves[1].size() != int(W) + 3) {
            for (auto &curve : mCurves)
                curve.clear();
            // Just two points on the 0 dB line: they enclose no area, and Polyline strips them, so
            // band 0 leaves no mark in the sample.
            mCurves[0] = {QPointF(0, H / 2), QPointF(W, H / 2)};
            // Type 0 has no case of its own in BandResponse and takes the generic peaking formula;
            // width 512 is a Q of 2.
            mCurves[1] = ComputeBandCurve(0, 39831, 512, 0x8F00, W, H);
            mCurves[2] = ComputeBandCurve(0, 26007, 512, 0x7600, W, H);
            mCombined.clear();
            AddToCombinedCurve(mCombined, mCurves[1], H);
            AddToCombinedCurve(mCombined, mCurves[2], H);
        }
        return;
    }
    if (!mPending)
        return;
    mPending = false;
    bool recomputed = false;
    for (int band = 0; band < kBands; ++band) {
        if (!mDirty[band])
            continue;
        mDirty[band] = false;
        // Bypassed bands are computed too, so their curves stay current while they are not shown.
        mCurves[band]
            = ComputeBandCurve(mWidget->GetBandType(band), mWidget->GetBandFrequency(band),
                               mWidget->GetBandWidth(band), mWidget->GetBandGain(band), W, H);
        recomputed = true;
    }
    if (!recomputed)
        return;
    // The sum does not keep the separate shares, so one changed band means adding up all the
    // active ones again.
    mCombined.clear();
    for (int band = 0; band < kBands; ++band)
        if (!mWidget->IsBandBypassed(band))
            AddToCombinedCurve(mCombined, mCurves[band], H);
    // With every band bypassed the sum is a flat line. The last two points stand in for the
    // closing points, which Polyline removes.
    if (mCombined.isEmpty())
        mCombined = {QPointF(0, H / 2), QPointF(W, H / 2), QPointF(W, H / 2), QPointF(0, H / 2)};
}

bool cBrixPEQPaintedItem::BandShown(int band) const
{
    // The sample graph uses the first three curves only.
    if (!mWidget)
        return band <= 2;
    return !mWidget->IsBandBypassed(band) && !mWidget->IsCombinedOnly();
}

namespace {

QPolygonF Polyline(const tCurve &curve)
{
    QPolygonF line;
    // Leaves out the two closing points; with them the outline would also run back along the 0 dB
    // line. The lower bound covers a curve that is still empty.
    const int n = std::max(0, int(curve.size()) - 2);
    line.reserve(n);
    for (int i = 0; i < n; ++i)
        line.append(curve.at(i));
    return line;
}

void Fill(QPainter *painter, const tCurve &curve, const QColor &colour)
{
    painter->setPen(Qt::NoPen);
    painter->setBrush(colour);
    // Here the closing points are needed: they shut the shape along the 0 dB line, so boosts are
    // filled downwards to it and cuts upwards.
    painter->drawPolygon(curve.constData(), int(curve.size()), Qt::OddEvenFill);
}

} // namespace

void cBrixPEQPaintedItem::paint(QPainter *painter)
{
    // Has to come first, as everything below draws from the cached curves.
    UpdateCurves();
    const double W = width(), H = height();
    painter->setRenderHint(QPainter::Antialiasing, true);

    if (mWidget && mWidget->IsShowScale()) {
        QColor faint = mWidget->scaleColour();
        faint.setAlphaF(faint.alphaF() * 0.25f);
        QColor half = mWidget->scaleColour();
        half.setAlphaF(half.alphaF() * 0.5f);
        const QPen pen1(faint, 1), pen2(half, 1);
        // The step is the power of ten at or below f, giving 20, 30 and so on to 100, then 200,
        // 300 and so on. The line at 20 kHz is left out.
        for (float f = 20; f < 20000; f += std::pow(10.0f, std::floor(std::log10(f)))) {
            const int x = FrequencyToX(f, W);
            // Compared with a tolerance because f is a float built up by repeated addition.
            const bool decade = std::abs(f - 100) < 0.5f || std::abs(f - 1000) < 0.5f
                || std::abs(f - 10000) < 0.5f;
            painter->setPen(decade ? pen2 : pen1);
            painter->drawLine(QPointF(x, 0), QPointF(x, H));
        }
        painter->setPen(pen1);
        // The lines for 12, 6, -6 and -12 dB; the 0 dB line follows separately in the full scale
        // colour, even when the scale is hidden.
        for (double fraction : {0.2, 0.35, 0.65, 0.8})
            painter->drawLine(QPointF(0, fraction * H), QPointF(W, fraction * H));
    }
    painter->setPen(QPen(mWidget ? mWidget->scaleColour() : QColor(Qt::black), 1));
    painter->drawLine(QPointF(0, H / 2), QPointF(W, H / 2));

    // True only when there is a widget, so the branches that depend on it use mWidget without
    // another check.
    const bool bypassed = mWidget && mWidget->IsFullyBypassed();
    for (int band = 0; band < kBands; ++band) {
        if (!BandShown(band))
            continue;
        QColor colour;
        if (bypassed)
            colour = mWidget->GetFullyBypassedFill();
        else if (mWidget)
            colour = mWidget->GetBandFillColour(band);
        else {
            colour = FallbackBandColour(band);
            colour.setAlpha(50);
        }
        Fill(painter, mCurves[band], colour);
    }
    // A full bypass drops the combined fill but keeps its outline, drawn further down in the
    // bypass colour.
    if (mWidget && mWidget->IsCombinedShown() && !bypassed)
        Fill(painter, mCombined, mWidget->GetCombinedFillColour());

    const double lineWidth = mWidget ? mWidget->GetLineWidth() : 1.0;
    painter->setBrush(Qt::NoBrush);
    // A second pass, so that no band's fill covers another band's outline.
    for (int band = 0; band < kBands; ++band) {
        if (!BandShown(band))
            continue;
        const QColor colour = bypassed ? mWidget->GetFullyBypassedColour()
            : mWidget                  ? mWidget->GetBandLineColour(band)
                                       : FallbackBandColour(band);
        QPen pen(colour, lineWidth);
        // Mitred corners would stick out as spikes where a curve turns sharply from one column to
        // the next, as at a notch.
        pen.setJoinStyle(Qt::BevelJoin);
        painter->setPen(pen);
        painter->drawPolyline(Polyline(mCurves[band]));
    }
    if (mWidget && mWidget->IsCombinedShown()) {
        QPen pen(bypassed ? mWidget->GetFullyBypassedColour() : mWidget->GetCombinedLineColour(),
                 lineWidth);
        pen.setJoinStyle(Qt::BevelJoin);
        painter->setPen(pen);
        painter->drawPolyline(Polyline(mCombined));
    }
}
