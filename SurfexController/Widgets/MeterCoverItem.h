#pragma once

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtQuick/QQuickItem>

class cMeterClipItem;
class QSGTextureProvider;

// A meter's picture with the meter's cover on it, drawn in one node: the
// texture of `picture` (an item that provides one, as an Image does) stretched
// over this item, `tint` over the whole item, and the cover's flat colour over
// the cover's band, only where the picture is opaque. These are the pixels of
// the picture drawn, a tint rectangle drawn over it and
// ZKOpacityMask { source: cover; maskSource: picture } drawn over both: the
// band is sampled as a capture of the cover would be (one row per pixel of the
// cover's height, rounded up, linearly between the centres of rows), so its
// edge falls on the same rows. The cover (hidden, as a rule) gives the band,
// its colour and its height; its rounded corners are not drawn.
//
// The picture item itself must not draw (give it opacity 0: it then still
// follows its source and keeps its texture current). What differs between
// meters (the band, the colours) is in the vertices and the material holds
// only the picture's texture, so the scene graph draws the meters that show
// the same picture at the same size in one call.
class cMeterCoverItem : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QQuickItem *picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(cMeterClipItem *cover READ cover WRITE setCover NOTIFY coverChanged)
    Q_PROPERTY(QColor tint READ tint WRITE setTint NOTIFY tintChanged)

public:
    explicit cMeterCoverItem(QQuickItem *parent = nullptr);

    // Registers the type as MeterCoverItem 1.0 in the module ZKQml.
    static void RegisterQmlType();

    QQuickItem *picture() const { return mPicture; }
    cMeterClipItem *cover() const { return mCover; }
    QColor tint() const { return mTint; }

    void setPicture(QQuickItem *picture);
    void setCover(cMeterClipItem *cover);
    void setTint(const QColor &tint);

Q_SIGNALS:
    void pictureChanged();
    void coverChanged();
    void tintChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;

private Q_SLOTS:
    void SetVerticesDirty();

private:
    QPointer<QQuickItem> mPicture;
    QPointer<cMeterClipItem> mCover;
    QColor mTint = Qt::transparent;
    bool mVerticesDirty = true;
    // Render thread (or the GUI thread while it waits for it): the picture's
    // texture provider and its connection to this item.
    QPointer<QSGTextureProvider> mProvider;
    QMetaObject::Connection mProviderConnection;
};
