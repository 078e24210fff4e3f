#pragma once

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <QtQuick/QQuickImageProvider>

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

// The provider behind "image://imageProvider/<id>". An id is split at ":"; the
// first part names the image, the others are options, of which only
// "preserveAspectFit" means something. "_default" is the built-in default
// image, names beginning "default_" are built-in SVG documents, every other
// name is an image resource of the application's current configuration. SVG
// documents are rendered at the requested size, raster images come at their own
// size, and an image that is not found is a red 20 by 20 square. Nothing is
// rendered larger than kMaxRenderSize in either direction.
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

    QImage GetImage(const QString &id, QSize *size, const QSize &requestedSize, bool *failed);
    QImage RenderSvg(QSvgRenderer &renderer, QSize *size, const QSize &requestedSize,
                     const QStringList &options);
    static QImage GetFallbackImage(QSize *size);
    float GetImageAspectRatio(const QString &id);

    cImageAspectRatioProvider *GetAspectRatioProvider() const { return mAspectRatioProvider; }

Q_SIGNALS:
    void aspectRatioProviderChanged();

private:
    QObject *mApplication;
    cImageAspectRatioProvider *mAspectRatioProvider;
};
