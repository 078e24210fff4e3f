#pragma once

#include "BrixPEQCurves.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QPointF>
#include <QtGui/QColor>
#include <QtQuick/QQuickPaintedItem>

#include <array>

class cBrixPEQPaintedItem;
class cZKNetPEQWidgetTessel;

// One band's drag handle: where it sits (on the curve's peak or shelf level
// for the types with a gain, on the 0 dB line for the others) and its colours.
class cBrixPEQDragPoint : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF dragPoint READ dragPoint NOTIFY dragPointChanged)
    Q_PROPERTY(QColor fillColour READ fillColour NOTIFY dragPointChanged)
    Q_PROPERTY(QColor borderColour READ borderColour NOTIFY dragPointChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY dragPointChanged)

public:
    cBrixPEQDragPoint(cBrixPEQPaintedItem *item, int band);
    int band() const { return mBand; }
    QPointF dragPoint() const;
    QColor fillColour() const;
    QColor borderColour() const;
    bool visible() const;
    // The new handle centre in item pixels.
    Q_INVOKABLE void setDragPos(int x, int y);

Q_SIGNALS:
    void dragPointChanged();

private:
    cBrixPEQPaintedItem *mItem;
    int mBand;
};

// A gain or frequency label of the scale, placed in fractions of the item.
class cBrixPEQScaleLabel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QPointF position READ position CONSTANT)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    cBrixPEQScaleLabel(const QPointF &position, const QString &text, QObject *parent = nullptr);
    QPointF position() const { return mPosition; }
    QString text() const { return mText; }

private:
    QPointF mPosition;
    QString mText;
};

// The graph of a parametric-EQ widget: the frequency and gain grid, each
// band's response as a filled area and a line, and the combined response.
// Band curves are cached and recomputed only for the bands that changed or
// after a resize. Qt Quick may call paint on its render thread while the GUI
// thread waits, so the caches need no lock.
class cBrixPEQPaintedItem : public QQuickPaintedItem
{
    Q_OBJECT
    Q_PROPERTY(QObject *peqWidget READ peqWidget WRITE SetPeqWidget NOTIFY peqWidgetChanged)
    Q_PROPERTY(QQmlObjectListModelBase *dragPoints READ dragPoints CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase *scaleLabels READ scaleLabels CONSTANT)

public:
    static constexpr int kBands = 8;

    explicit cBrixPEQPaintedItem(QQuickItem *parent = nullptr);
    ~cBrixPEQPaintedItem() override;

    QObject *peqWidget() const;
    cZKNetPEQWidgetTessel *GetWidget() const { return mWidget; }
    void SetPeqWidget(QObject *widget);
    QQmlObjectListModel<cBrixPEQDragPoint> *dragPoints() const { return mDragPoints; }
    QQmlObjectListModel<cBrixPEQScaleLabel> *scaleLabels() const { return mScaleLabels; }

    void paint(QPainter *painter) override;

    // Handle drags: frequency from x within 20 Hz..20 kHz, and for the band
    // types with a gain (0..3) the gain from y within +-15 dB.
    void DragBand(int band, int x, int y);

    // The cached curves (for tests and benchmarks), as the last paint left them.
    const BrixPEQCurves::tCurve &BandCurve(int band) const { return mCurves[band]; }
    const BrixPEQCurves::tCurve &CombinedCurve() const { return mCombined; }
    // Brings the caches up to date as paint does.
    void UpdateCurves();

    // Fallback colours when no widget is set.
    static QColor FallbackBandColour(int band);

Q_SIGNALS:
    void peqWidgetChanged();

public Q_SLOTS:
    void ScheduleBandUpdate(int band);
    void ScheduleFullUpdate();
    void ScheduleRenderUpdate();

private:
    bool BandShown(int band) const;

    cZKNetPEQWidgetTessel *mWidget = nullptr;
    QQmlObjectListModel<cBrixPEQDragPoint> *mDragPoints;
    QQmlObjectListModel<cBrixPEQScaleLabel> *mScaleLabels;
    std::array<BrixPEQCurves::tCurve, kBands> mCurves;
    BrixPEQCurves::tCurve mCombined;
    std::array<bool, kBands> mDirty {};
    bool mPending = false;
};
