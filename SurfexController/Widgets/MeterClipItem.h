#pragma once

#include <QtGui/QColor>
#include <QtQuick/QQuickItem>

class QSGGeometry;

// The cover a meter view lays over its bar: one flat-colour region across the
// full width, from the top down to clipHeight (or, inverted, from the bottom up
// by clipHeight), with rounded corners when radius is above 0. The view sets
// the levels in 1/256 dB; the cover height follows currentDb and the item's
// height. The geometry is rebuilt only when the size, the radius, the
// inversion or the cover height changed since the last repaint.
class cMeterClipItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(float radius READ radius WRITE setRadius NOTIFY radiusChanged)
    Q_PROPERTY(bool invertY READ invertY WRITE setInvertY NOTIFY invertYChanged)
    Q_PROPERTY(float clipHeight READ clipHeight WRITE setClipHeight NOTIFY clipHeightChanged)
    Q_PROPERTY(int minDb READ minDb WRITE setMinDb NOTIFY minDbChanged)
    Q_PROPERTY(int maxDb READ maxDb WRITE setMaxDb NOTIFY maxDbChanged)
    Q_PROPERTY(int currentDb READ currentDb WRITE setCurrentDb NOTIFY currentDbChanged)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit cMeterClipItem(QQuickItem *parent = nullptr);

    // Registers the type as MeterClipItem 1.0 in the module ZKQml, and with
    // it the meter's picture cover, MeterCoverItem 1.0.
    static void RegisterQmlType();

    float radius() const { return mRadius; }
    bool invertY() const { return mInvertY; }
    float clipHeight() const { return mClipHeight; }
    int minDb() const { return mMinDb; }
    int maxDb() const { return mMaxDb; }
    int currentDb() const { return mCurrentDb; }
    QColor color() const { return mColor; }

    void setRadius(float radius);
    void setInvertY(bool invertY);
    void setClipHeight(float clipHeight);
    void setMinDb(int minDb);
    void setMaxDb(int maxDb);
    void setCurrentDb(int currentDb);
    void setColor(const QColor &color);

    // The segments per quarter circle of a corner of radius r, so that no
    // chord lies more than 0.2 pixel inside the arc; 0 where that count is not
    // defined (r not above 0.1 pixel, or not a number): the corner is square.
    static int SegmentsForRadius(float r);
    // The cover height for the levels and a bar height, 0 to height.
    static float ClipHeightFor(int currentDb, int minDb, int maxDb, float height);
    // Fills the vertices of the cover (a triangle strip) into geometry.
    static void BuildGeometry(QSGGeometry &geometry, float width, float height, float radius,
                              float clip, bool invertY);
    // How often the vertices were rebuilt (for tests and benchmarks).
    int GetGeometryRebuilds() const { return mGeometryRebuilds; }

Q_SIGNALS:
    void radiusChanged();
    void invertYChanged();
    void clipHeightChanged();
    void colorChanged();
    void minDbChanged();
    void maxDbChanged();
    void currentDbChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private Q_SLOTS:
    void SetGeometryDirty();
    void SetHeightDirty();

private:
    void UpdateClipHeight();
    void UpdateGeometry(QSGGeometry &geometry);

    float mRadius = 0.0f;
    bool mInvertY = false;
    float mClipHeight = 0.0f;
    QColor mColor = Qt::white;
    bool mGeometryDirty = true;
    int mMinDb = -7680;
    int mMaxDb = 4608;
    int mCurrentDb = 0;
    int mGeometryRebuilds = 0;
};
