/*
 * Draws a picture's texture, a colour band and a tint as one quad with a custom material. The
 * picture item supplies the texture through its provider, while the band's position and colour are
 * read from a cMeterClipItem whose signals mark the vertices dirty. Band and colours travel in the
 * vertices and not in the uniforms, so items that use the same texture can share a draw call. On
 * each repaint updatePaintNode fetches the provider again, creates or drops the node as needed and
 * refills the four corners if they are marked.
 */
#include "MeterCoverItem.h"

#include "MeterClipItem.h"

#include <QtQml/QQmlEngine>
#include <QtQuick/QSGGeometryNode>
#include <QtQuick/QSGMaterial>
#include <QtQuick/QSGMaterialShader>
#include <QtQuick/QSGTexture>
#include <QtQuick/QSGTextureProvider>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace {

// One corner of the item: where it is, where in the item (0 to 1 both ways),
// and the same at every corner: the band (rows, top, bottom), the cover's
// colour and the tint (premultiplied).
struct sVertex
{
    // The order and sizes must match Attributes(): 2 + 2 + 3 + 4 + 4 = 15 floats, 60 bytes per
    // vertex, with no gaps.
    float x, y;
    float u, v;
    float rows, top, bottom;
    float r, g, b, a;
    float tr, tg, tb, ta;
};

// The first argument of each attribute is the input location in the vertex shader, 0 to 4. The set
// is static because QSGGeometry keeps only a reference to it.
const QSGGeometry::AttributeSet &Attributes()
{
    static const QSGGeometry::Attribute attributes[] = {
        QSGGeometry::Attribute::createWithAttributeType(0, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::PositionAttribute),
        QSGGeometry::Attribute::createWithAttributeType(1, 2, QSGGeometry::FloatType,
                                                        QSGGeometry::TexCoordAttribute),
        QSGGeometry::Attribute::createWithAttributeType(2, 3, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
        QSGGeometry::Attribute::createWithAttributeType(3, 4, QSGGeometry::FloatType,
                                                        QSGGeometry::ColorAttribute),
        QSGGeometry::Attribute::createWithAttributeType(4, 4, QSGGeometry::FloatType,
                                                        QSGGeometry::UnknownAttribute),
    };
    static const QSGGeometry::AttributeSet set = {5, int(sizeof(sVertex)), attributes};
    return set;
}

// The uniform block: the matrix, the opacity and, at 80 (std140), where the
// picture lies in its texture.
constexpr int kMatrixOffset = 0;
// The matrix before it takes 16 floats, 64 bytes.
constexpr int kOpacityOffset = 64;
// The opacity ends at 68, and a four-float vector has to start at a multiple of 16, hence 80.
constexpr int kPictureRectOffset = 80;

class cMeterCoverMaterial : public QSGMaterial
{
public:
    // Without this flag the renderer may treat the quad as opaque and ignore its alpha.
    cMeterCoverMaterial() { setFlag(Blending, true); }

    QSGMaterialType *type() const override
    {
        // The address of this one object identifies the material kind. The renderer compares only
        // materials of the same type, which the cast in compare() relies on.
        static QSGMaterialType type;
        return &type;
    }

    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode) const override;

    // Read on the render thread each time: the provider keeps the picture's
    // current texture.
    QSGTexture *Texture() const { return mProvider ? mProvider->texture() : nullptr; }

    // Equal for the same texture and the same place in it: then only the
    // vertices differ and nodes can be drawn together.
    int compare(const QSGMaterial *other) const override
    {
        const QSGTexture *a = Texture();
        const QSGTexture *b = static_cast<const cMeterCoverMaterial *>(other)->Texture();
        if (a == b)
            return 0;
        // A missing texture sorts before an existing one; the case of both missing has already
        // returned 0.
        if (!a || !b)
            return a ? 1 : -1;
        // Different texture objects can share a key, as pictures in one atlas do; their place in
        // it then decides.
        const qint64 ka = a->comparisonKey();
        const qint64 kb = b->comparisonKey();
        if (ka != kb)
            return ka < kb ? -1 : 1;
        const QRectF ra = a->normalizedTextureSubRect();
        const QRectF rb = b->normalizedTextureSubRect();
        for (const auto &[p, q] :
             {std::pair(ra.x(), rb.x()), std::pair(ra.y(), rb.y()),
              std::pair(ra.width(), rb.width()), std::pair(ra.height(), rb.height())}) {
            if (p != q)
                return p < q ? -1 : 1;
        }
        return 0;
    }

    // A QPointer, so a provider that is destroyed reads as null and Texture() returns nullptr.
    QPointer<QSGTextureProvider> mProvider;
};

class cMeterCoverShader : public QSGMaterialShader
{
public:
    cMeterCoverShader()
    {
        setShaderFileName(VertexStage, QStringLiteral(":/Widgets/MeterCover.vert.qsb"));
        setShaderFileName(FragmentStage, QStringLiteral(":/Widgets/MeterCover.frag.qsb"));
    }

    // The result tells the renderer whether the uniform buffer has to be uploaded again, so each
    // write must also set changed.
    bool updateUniformData(RenderState &state, QSGMaterial *newMaterial,
                           QSGMaterial *oldMaterial) override
    {
        Q_UNUSED(oldMaterial);
        QByteArray *buffer = state.uniformData();
        bool changed = false;
        if (state.isMatrixDirty()) {
            std::memcpy(buffer->data() + kMatrixOffset, state.combinedMatrix().constData(), 64);
            changed = true;
        }
        if (state.isOpacityDirty()) {
            const float opacity = state.opacity();
            std::memcpy(buffer->data() + kOpacityOffset, &opacity, sizeof(opacity));
            changed = true;
        }
        const QSGTexture *texture = static_cast<cMeterCoverMaterial *>(newMaterial)->Texture();
        const QRectF r = texture ? texture->normalizedTextureSubRect() : QRectF(0, 0, 1, 1);
        const float rect[4] = {float(r.x()), float(r.y()), float(r.width()), float(r.height())};
        // There is no dirty flag for the picture's rectangle, so it is compared with the bytes
        // already in the buffer.
        if (std::memcmp(buffer->constData() + kPictureRectOffset, rect, sizeof(rect)) != 0) {
            std::memcpy(buffer->data() + kPictureRectOffset, rect, sizeof(rect));
            changed = true;
        }
        return changed;
    }

    void updateSampledImage(RenderState &state, int binding, QSGTexture **texture,
                            QSGMaterial *newMaterial, QSGMaterial *oldMaterial) override
    {
        Q_UNUSED(oldMaterial);
        // Only binding 1 carries an image of this material; for another binding the texture
        // pointer is left as it was.
        if (binding != 1)
            return;
        // A node is made only while the picture has a texture; should it go
        // before this draw, the renderer falls back to a blank one.
        QSGTexture *picture = static_cast<cMeterCoverMaterial *>(newMaterial)->Texture();
        // Puts the picture's pending uploads into this frame's batch before it is sampled.
        if (picture)
            picture->commitTextureOperations(state.rhi(), state.resourceUpdateBatch());
        *texture = picture;
    }
};

// Defined down here because it needs the complete shader class, which in turn uses the material.
QSGMaterialShader *cMeterCoverMaterial::createShader(QSGRendererInterface::RenderMode) const
{
    return new cMeterCoverShader;
}

} // namespace

cMeterCoverItem::cMeterCoverItem(QQuickItem *parent)
    : QQuickItem(parent)
{
    setFlag(ItemHasContents, true);
    connect(this, &QQuickItem::widthChanged, this, &cMeterCoverItem::SetVerticesDirty);
    connect(this, &QQuickItem::heightChanged, this, &cMeterCoverItem::SetVerticesDirty);
}

void cMeterCoverItem::RegisterQmlType()
{
    qmlRegisterType<cMeterCoverItem>("ZKQml", 1, 0, "MeterCoverItem");
}

// The vertices do not depend on the picture, so a repaint is enough; updatePaintNode notices the
// changed provider.
void cMeterCoverItem::setPicture(QQuickItem *picture)
{
    if (picture == mPicture)
        return;
    mPicture = picture;
    Q_EMIT pictureChanged();
    update();
}

void cMeterCoverItem::setCover(cMeterClipItem *cover)
{
    if (cover == mCover)
        return;
    // Drops all connections from the old cover to this item, so that it no longer triggers
    // rebuilds. A connection between the two made elsewhere would go as well.
    if (mCover)
        disconnect(mCover, nullptr, this, nullptr);
    mCover = cover;
    if (cover) {
        // These four signals match what updatePaintNode reads from the cover. A further cover
        // property used there needs its connection here.
        connect(cover, &cMeterClipItem::clipHeightChanged, this,
                &cMeterCoverItem::SetVerticesDirty);
        connect(cover, &cMeterClipItem::invertYChanged, this, &cMeterCoverItem::SetVerticesDirty);
        connect(cover, &cMeterClipItem::colorChanged, this, &cMeterCoverItem::SetVerticesDirty);
        connect(cover, &QQuickItem::heightChanged, this, &cMeterCoverItem::SetVerticesDirty);
    }
    Q_EMIT coverChanged();
    SetVerticesDirty();
}

// The tint is stored in the vertices, so unlike a colour held in a material it needs them
// refilled.
void cMeterCoverItem::setTint(const QColor &tint)
{
    if (tint == mTint)
        return;
    mTint = tint;
    Q_EMIT tintChanged();
    SetVerticesDirty();
}

// The mark stays until a repaint refills the vertices, so several changes between two frames cost
// one rebuild.
void cMeterCoverItem::SetVerticesDirty()
{
    mVerticesDirty = true;
    update();
}

QSGNode *cMeterCoverItem::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGGeometryNode *>(oldNode);
    QSGTextureProvider *provider
        = mPicture && mPicture->isTextureProvider() ? mPicture->textureProvider() : nullptr;
    // This comes before the texture check below: a provider that has no texture yet must already
    // be connected, since its textureChanged signal is what brings the repaint once there is one.
    if (provider != mProvider) {
        disconnect(mProviderConnection);
        mProvider = provider;
        // Emitted on the render thread; the next frame reads the new texture
        // and sorts this node anew among the others.
        if (provider)
            mProviderConnection = connect(
                provider, &QSGTextureProvider::textureChanged, this, [this] { update(); },
                Qt::QueuedConnection);
    }
    const float w = float(width());
    const float h = float(height());
    if (!provider || !provider->texture() || !(w > 0.0f) || !(h > 0.0f)) {
        // The node owns its geometry and material, so both go with it. Returning null tells the
        // scene graph that the item draws nothing for now.
        delete node;
        return nullptr;
    }
    if (!node) {
        auto *geometry = new QSGGeometry(Attributes(), 4);
        geometry->setDrawingMode(QSGGeometry::DrawTriangleStrip);
        node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new cMeterCoverMaterial);
        node->setFlag(QSGNode::OwnsMaterial);
        // The new geometry's corners are still unset, whatever the mark said before.
        mVerticesDirty = true;
    }
    // The material is marked changed each time the picture's texture may
    // have changed, so that the renderer compares it again.
    auto *material = static_cast<cMeterCoverMaterial *>(node->material());
    material->mProvider = provider;
    node->markDirty(QSGNode::DirtyMaterial);

    if (mVerticesDirty) {
        mVerticesDirty = false;
        // The band in the rows of a capture of the cover, as the shader
        // effect of a hidden flat source takes it.
        double rows = 1.0;
        double top = 0.0;
        double bottom = 0.0;
        QColor colour = Qt::transparent;
        if (mCover) {
            const double coverHeight = mCover->height();
            const double clip = mCover->clipHeight();
            // A capture has whole rows, at least one, so item pixels are scaled to rows. With a
            // cover 99.5 high and a clip of 49.75 there are 100 rows: the band runs from 0 to 50,
            // or inverted from 50 to 100. A height of 0 gives the scale 0 and an empty band.
            rows = std::max(1.0, std::ceil(coverHeight));
            const double rowsPerPixel = coverHeight > 0.0 ? rows / coverHeight : 0.0;
            top = (mCover->invertY() ? coverHeight - clip : 0.0) * rowsPerPixel;
            bottom = (mCover->invertY() ? coverHeight : clip) * rowsPerPixel;
            colour = mCover->color();
        }
        // The scene graph blends premultiplied colours, so the channels are multiplied by alpha:
        // pure red at half alpha becomes (0.5, 0, 0, 0.5). Without a cover the colour is
        // transparent and adds nothing.
        const float ca = float(colour.alphaF());
        const float ta = float(mTint.alphaF());
        sVertex corner {};
        corner.rows = float(rows);
        corner.top = float(top);
        corner.bottom = float(bottom);
        corner.r = float(colour.redF()) * ca;
        corner.g = float(colour.greenF()) * ca;
        corner.b = float(colour.blueF()) * ca;
        corner.a = ca;
        corner.tr = float(mTint.redF()) * ta;
        corner.tg = float(mTint.greenF()) * ta;
        corner.tb = float(mTint.blueF()) * ta;
        corner.ta = ta;
        auto *v = static_cast<sVertex *>(node->geometry()->vertexData());
        // Bit 0 of i selects left or right and bit 1 top or bottom. The corners come out as (0,0),
        // (1,0), (0,1), (1,1), the order a triangle strip needs for a rectangle.
        for (int i = 0; i < 4; ++i) {
            v[i] = corner;
            v[i].u = float(i & 1);
            v[i].v = float(i >> 1);
            v[i].x = v[i].u * w;
            v[i].y = v[i].v * h;
        }
        node->markDirty(QSGNode::DirtyGeometry);
    }
    return node;
}
