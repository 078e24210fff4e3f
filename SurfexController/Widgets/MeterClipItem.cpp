/*
 * Draws a single-colour cover whose size follows a level. A new level or item height is turned
 * into a cover height, whose change signal marks the geometry dirty and asks for a repaint;
 * updatePaintNode then rebuilds the triangle strip and clears the mark. Colour takes a shorter
 * path, since it lives in the material and leaves the vertices alone. The setters run on the GUI
 * thread and updatePaintNode on the render thread while the GUI thread waits, which is why the
 * shared members need no lock.
 */
#include "MeterClipItem.h"

#include "MeterCoverItem.h"
#include "ZKNetTrace.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QSGFlatColorMaterial>
#include <QtQuick/QSGGeometryNode>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kPi = 3.1415927f;

// Floats count as changed when they differ or either is not a number.
bool Differs(float a, float b)
{
    return a != b || std::isnan(a) || std::isnan(b);
}

} // namespace

cMeterClipItem::cMeterClipItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    // The setters only emit their signals; these connections are what makes the geometry follow.
    // Height has its own slot because the cover height depends on it too.
    connect(this, &QQuickItem::widthChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &QQuickItem::heightChanged, this, &cMeterClipItem::SetHeightDirty);
    connect(this, &cMeterClipItem::radiusChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::invertYChanged, this, &cMeterClipItem::SetGeometryDirty);
    connect(this, &cMeterClipItem::clipHeightChanged, this, &cMeterClipItem::SetGeometryDirty);
}

void cMeterClipItem::RegisterQmlType()
{
    qmlRegisterType<cMeterClipItem>("ZKQml", 1, 0, "MeterClipItem");
    cMeterCoverItem::RegisterQmlType();
}

void cMeterClipItem::setRadius(float radius)
{
    // With negative values raised to 0, BuildGeometry can take exactly 0 as the sign for square
    // corners.
    if (radius < 0.0f)
        radius = 0.0f;
    if (!Differs(radius, mRadius))
        return;
    mRadius = radius;
    Q_EMIT radiusChanged();
}

void cMeterClipItem::setInvertY(bool invertY)
{
    if (invertY == mInvertY)
        return;
    mInvertY = invertY;
    Q_EMIT invertYChanged();
}

void cMeterClipItem::setClipHeight(float clipHeight)
{
    if (!Differs(clipHeight, mClipHeight))
        return;
    mClipHeight = clipHeight;
    Q_EMIT clipHeightChanged();
}

// The limits do not recompute the cover height; they count from the next change of currentDb or of
// the item's height, so set them before the level.
void cMeterClipItem::setMinDb(int minDb)
{
    if (minDb == mMinDb)
        return;
    mMinDb = minDb;
    Q_EMIT minDbChanged();
}

void cMeterClipItem::setMaxDb(int maxDb)
{
    if (maxDb == mMaxDb)
        return;
    mMaxDb = maxDb;
    Q_EMIT maxDbChanged();
}

void cMeterClipItem::setCurrentDb(int currentDb)
{
    if (currentDb == mCurrentDb)
        return;
    mCurrentDb = currentDb;
    Q_EMIT currentDbChanged();
    UpdateClipHeight();
}

void cMeterClipItem::setColor(const QColor &color)
{
    if (color == mColor)
        return;
    mColor = color;
    Q_EMIT colorChanged();
    update();
}

// A higher level leaves less cover. With limits -7680 and 4608 and a height of 200, level 0 gives
// the ratio 7680 / 12288 = 0.625 and a cover of 75. Levels at or above maxDb give 0, those at or
// below minDb the full height.
float cMeterClipItem::ClipHeightFor(int currentDb, int minDb, int maxDb, float height)
{
    // Differences in integers, the ratio in floats: an empty range gives an
    // infinite ratio (or NaN for an equal level), limited below.
    const float ratio = float(currentDb - minDb) / float(maxDb - minDb);
    float clip = (1.0f - ratio) * height;
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(clip > 0.0f))
        clip = 0.0f;
    return std::min(clip, height);
}

void cMeterClipItem::UpdateClipHeight()
{
    setClipHeight(ClipHeightFor(mCurrentDb, mMinDb, mMaxDb, float(height())));
}

void cMeterClipItem::SetGeometryDirty()
{
    mGeometryDirty = true;
    update();
}

void cMeterClipItem::SetHeightDirty()
{
    UpdateClipHeight();
    // Set even if the cover height stayed the same, for example 0 at full level, because the
    // corners and the inverted edge also depend on the item's height.
    mGeometryDirty = true;
    update();
}

int cMeterClipItem::SegmentsForRadius(float r)
{
    // Below 0.1 the arc cosine's argument falls under -1; the corner is then
    // smaller than the tolerance and is drawn square.
    if (!(r >= 0.1f) || !std::isfinite(r))
        return 0;
    // A chord over the angle t lies r * (1 - cos(t / 2)) inside the arc. Solving that for 0.2 and
    // dividing the quarter circle by t gives this formula; r = 10 gives about 3.92, so 4 segments.
    const float segments = std::ceil(kPi / (4.0f * std::acos(1.0f - 0.2f / r)));
    return std::max(1, int(segments));
}

void cMeterClipItem::BuildGeometry(QSGGeometry &geometry, float w, float h, float radius,
                                   float clip, bool invertY)
{
    // The radius is capped at half of each side so that opposite corners cannot overlap.
    float r = radius;
    if (r > w / 2.0f)
        r = w / 2.0f;
    if (r > h / 2.0f)
        r = h / 2.0f;
    const int n = radius == 0.0f ? 0 : SegmentsForRadius(r);
    if (n == 0) {
        geometry.allocate(4);
        QSGGeometry::Point2D *v = geometry.vertexDataAsPoint2D();
        const float top = invertY ? h - clip : 0.0f;
        const float bottom = invertY ? h : clip;
        v[0].set(0.0f, top);
        v[1].set(w, top);
        v[2].set(0.0f, bottom);
        v[3].set(w, bottom);
        return;
    }
    // Each of the n + 1 steps yields a left and right pair for the top corners and another for the
    // bottom ones. With n = 4 that makes 20 vertices: 0 to 9 run down the top, 10 to 19 down the
    // bottom.
    geometry.allocate(4 * n + 4);
    QSGGeometry::Point2D *v = geometry.vertexDataAsPoint2D();
    const float step = kPi / float(2 * n);
    // The angle runs from the flat edge (x = r, t = 0) to the side (x = 0, t = r). The bottom
    // pairs are therefore stored backwards, which keeps the strip going steadily downwards.
    for (int i = 0; i <= n; ++i) {
        const float a = float(i) * step;
        const float x = r - r * std::sin(a);
        const float t = r - r * std::cos(a);
        const float b = h - t;
        float top, bottom;
        // Points beyond the cover's edge are moved onto it. Their triangles become empty, so the
        // vertex count does not depend on clip.
        if (invertY) {
            top = std::max(h - clip, t);
            bottom = std::max(h - clip, b);
        } else {
            top = std::min(clip, t);
            bottom = std::min(clip, b);
        }
        v[2 * i].set(x, top);
        v[2 * i + 1].set(w - x, top);
        v[4 * n + 2 - 2 * i].set(x, bottom);
        v[4 * n + 3 - 2 * i].set(w - x, bottom);
    }
}

void cMeterClipItem::UpdateGeometry(QSGGeometry &geometry)
{
    const float w = float(width());
    const float h = float(height());
    // Nothing is drawn without an area; the dirty mark stays set, so the next repaint tries again.
    if (!(w > 0.0f) || !(h > 0.0f)) {
        geometry.allocate(0);
        return;
    }
    BuildGeometry(geometry, w, h, mRadius, mClipHeight, mInvertY);
    ++mGeometryRebuilds;
    mGeometryDirty = false;
}

QSGNode *cMeterClipItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    QSGGeometryNode *node = nullptr;
    if (!oldNode) {
        // A fresh node has no valid vertices, and the scene graph may have dropped the old one
        // while the mark was clear.
        mGeometryDirty = true;
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 3, 0,
                                         QSGGeometry::UnsignedShortType);
        geometry->setLineWidth(1);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto *material = new QSGFlatColorMaterial;
        material->setColor(mColor);
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
    } else {
        node = dynamic_cast<QSGGeometryNode *>(oldNode);
        if (!node) {
            ZKNET_ERROR("Could not get geometry node");
            return oldNode;
        }
    }
    auto *material = static_cast<QSGFlatColorMaterial *>(node->material());
    if (material->color() != mColor) {
        material->setColor(mColor);
        node->markDirty(QSGNode::DirtyMaterial);
    }
    if (mGeometryDirty) {
        UpdateGeometry(*node->geometry());
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}
