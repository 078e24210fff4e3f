#pragma once

#include <QtCore/QMutex>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageProvider>

#include <functional>

class QSvgRenderer;
class cImageProvider;

// Tells QML the height-to-width ratio of an image, so that an image widget can
// keep an image's proportions.
class cImageAspectRatioProvider : public QObject
{
    Q_OBJECT

public:
    explicit cImageAspectRatioProvider(cImageProvider *parent);

    Q_INVOKABLE float getImageAspectRatio(QString Id);

private:
    cImageProvider *mProvider;
};

// A picture of the provider as the scene graph takes it. A window only needs
// the texture once it is made, so the decoded picture is let go as soon as a
// texture is made from it; a texture made later (another window, a scene graph
// made again) gets it made again by the recipe, which reads nothing of the
// configuration and may run on any thread. Qt's image items ask the image of
// every picture they load, for its colour space alone: once let go, a raster
// picture's image comes from the recipe (it shares the resource's pixels), a
// drawn document's is empty (it has no colour space, and drawing it again for
// every item that shows it would cost far more than the picture saves).
class cPictureTextureFactory : public QQuickTextureFactory
{
    Q_OBJECT

public:
    using tRecipe = std::function<QImage()>;

    // Drawn: the recipe draws a document, rather than hand out decoded pixels.
    cPictureTextureFactory(const QImage &image, tRecipe recipe, bool drawn);

    QSGTexture *createTexture(QQuickWindow *window) const override;
    QSize textureSize() const override { return mSize; }
    int textureByteCount() const override { return mSize.width() * mSize.height() * 4; }
    QImage image() const override;

    // Whether the decoded picture is still held (until the first texture).
    bool HoldsImage() const;

private:
    // Premultiplied, as the scene graph takes pictures from QML images.
    static QImage ForTexture(const QImage &image);

    const QSize mSize;
    const tRecipe mRecipe;
    const bool mDrawn;
    mutable QMutex mMutex;
    mutable QImage mImage;
};

// The provider behind "image://imageProvider/<id>". An id is split at ":"; the
// first part names the image, the others are options, of which only
// "preserveAspectFit" means something. "_default" is the built-in default
// image, names beginning "default_" are built-in SVG documents, every other
// name is an image resource of the application's current configuration. SVG
// documents are rendered at the requested size, raster images come at their own
// size, and an image that is not found is a red 20 by 20 square. Nothing is
// rendered larger than kMaxRenderSize in either direction. QML items get the
// pictures as cPictureTextureFactory objects (the provider is of the texture
// kind, with no flags: the engine loads from it synchronously, on the GUI
// thread); requestImage and GetImage give the same pictures as images.
class cImageProvider : public QQuickImageProvider
{
    Q_OBJECT
    Q_PROPERTY(cImageAspectRatioProvider *aspectRatioProvider READ GetAspectRatioProvider NOTIFY
                   aspectRatioProviderChanged)

public:
    static constexpr int kMaxRenderSize = 4096;

    explicit cImageProvider(QObject *application);
    ~cImageProvider() override;

    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
    QQuickTextureFactory *requestTexture(const QString &id, QSize *size,
                                         const QSize &requestedSize) override;

    QImage GetImage(const QString &id, QSize *size, const QSize &requestedSize, bool *failed);
    QImage RenderSvg(QSvgRenderer &renderer, QSize *size, const QSize &requestedSize,
                     const QStringList &options);
    static QImage GetFallbackImage(QSize *size);
    float GetImageAspectRatio(const QString &id);

    cImageAspectRatioProvider *GetAspectRatioProvider() const { return mAspectRatioProvider; }

Q_SIGNALS:
    void aspectRatioProviderChanged();

private:
    // GetImage; with a recipe, also how to make the same picture again, and
    // whether that draws a document.
    QImage Resolve(const QString &id, QSize *size, const QSize &requestedSize, bool *failed,
                   cPictureTextureFactory::tRecipe *recipe, bool *drawn);
    // The size an SVG document is drawn at for a request.
    static QSize SvgTarget(const QSvgRenderer &renderer, const QSize &requestedSize,
                           const QStringList &options);

    QObject *mApplication;
    cImageAspectRatioProvider *mAspectRatioProvider;
};
