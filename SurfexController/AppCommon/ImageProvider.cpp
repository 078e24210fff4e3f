/*
 * Turns an image id into pixels, taken from a built-in picture, a built-in SVG document or a
 * resource of the current configuration, with a red square when none of them answers. The image,
 * texture and plain picture requests all run through Resolve, which for a texture request also
 * fills in a recipe that can make the picture again later. The texture factory holds the decoded
 * image until a texture is made from it and then falls back on that recipe. The aspect ratio query
 * prefers the view box of an SVG document and goes through Resolve when that gives no ratio.
 */
#include "ImageProvider.h"

#include "ConfigBase.h"

#include <QtCore/QtMath>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtQuick/QQuickWindow>
#include <QtSvg/QSvgRenderer>

#include <cmath>
#include <utility>

namespace {

// A null size is accepted, because the recipes ask for the fallback square with no size to fill
// in.
QSize SetSize(QSize *size, const QSize &value)
{
    if (size)
        *size = value;
    return value;
}

// A picture that cannot be read comes back null, with size 0 by 0; GetImageAspectRatio has a case
// for that.
QImage ReadDefaultImage()
{
    QImageReader reader(QStringLiteral(":/defaultImage"));
    return reader.read();
}

// A document drawn over the whole of a transparent picture of the size.
QImage DrawSvg(QSvgRenderer &renderer, const QSize &target)
{
    QImage image(target, QImage::Format_ARGB32);
    // The pixels of a new QImage are undefined and the renderer blends onto them, so the clearing
    // has to come before the painting.
    image.fill(0);
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    // Painting ends before the image is handed over, since QImage makes a deep copy when it is
    // copied with a painter still active on it.
    painter.end();
    return image;
}

} // namespace

// cPictureTextureFactory

cPictureTextureFactory::cPictureTextureFactory(const QImage &image, tRecipe recipe, bool drawn)
    : mSize(image.size())
    , mRecipe(std::move(recipe))
    , mDrawn(drawn)
    , mImage(ForTexture(image))
{ }

// The two formats let through share their pixels with the argument. Documents from DrawSvg are
// plain ARGB32, so they are converted here.
QImage cPictureTextureFactory::ForTexture(const QImage &image)
{
    if (image.format() == QImage::Format_ARGB32_Premultiplied
        || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QSGTexture *cPictureTextureFactory::createTexture(QQuickWindow *window) const
{
    QImage image;
    {
        // The scene graph asks on its render thread.
        QMutexLocker lock(&mMutex);
        // The picture is dropped only when a recipe exists to bring it back. The local copy shares
        // the pixels and keeps them alive after mImage is cleared.
        image = mImage.isNull() && mRecipe ? ForTexture(mRecipe()) : mImage;
        if (mRecipe)
            mImage = QImage();
    }
    // The texture is made outside the lock, so image() on another thread may wait for a recipe but
    // not for this call.
    return window->createTextureFromImage(image, QQuickWindow::TextureCanUseAtlas);
}

QImage cPictureTextureFactory::image() const
{
    QMutexLocker lock(&mMutex);
    if (!mImage.isNull() || !mRecipe || mDrawn)
        return mImage;
    // The result is neither stored nor converted, so the factory does not start holding the
    // picture again and the format may differ from the one held at first.
    return mRecipe();
}

bool cPictureTextureFactory::HoldsImage() const
{
    QMutexLocker lock(&mMutex);
    return !mImage.isNull();
}

// cImageAspectRatioProvider

cImageAspectRatioProvider::cImageAspectRatioProvider(cImageProvider *parent)
    : QObject(parent)
    , mProvider(parent)
{ }

// Passes on the -1 that stands for an image that was not found, so a caller has to test for it
// before scaling with the result.
float cImageAspectRatioProvider::getImageAspectRatio(QString Id)
{
    return mProvider->GetImageAspectRatio(Id);
}

// cImageProvider

cImageProvider::cImageProvider(QObject *application)
    : QQuickImageProvider(QQuickImageProvider::Texture)
    , mApplication(application)
    , mAspectRatioProvider(nullptr)
{
    // Being a QObject child of the provider, it is deleted with it, which is why the destructor
    // has nothing to do.
    mAspectRatioProvider = new cImageAspectRatioProvider(this);
}

cImageProvider::~cImageProvider() = default;

QImage cImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    return GetImage(id, size, requestedSize, nullptr);
}

QQuickTextureFactory *cImageProvider::requestTexture(const QString &id, QSize *size,
                                                     const QSize &requestedSize)
{
    cPictureTextureFactory::tRecipe recipe;
    bool drawn = false;
    const QImage image = Resolve(id, size, requestedSize, nullptr, &recipe, &drawn);
    return new cPictureTextureFactory(image, std::move(recipe), drawn);
}

// Static and free of provider state, so a recipe can still call it after the provider is gone.
QImage cImageProvider::GetFallbackImage(QSize *size)
{
    SetSize(size, QSize(20, 20));
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(QColor(255, 0, 0, 255));
    return image;
}

QImage cImageProvider::GetImage(const QString &id, QSize *size, const QSize &requestedSize,
                                bool *failed)
{
    return Resolve(id, size, requestedSize, failed, nullptr, nullptr);
}

// The sources are tried in a fixed order, and the first that knows the name returns. The failed
// flag is raised only when none did; an SVG document asked for without a usable size also gives
// the red square, but counts as found.
QImage cImageProvider::Resolve(const QString &id, QSize *size, const QSize &requestedSize,
                               bool *failed, cPictureTextureFactory::tRecipe *recipe, bool *drawn)
{
    if (failed)
        *failed = false;
    if (drawn)
        *drawn = false;
    // Most ids carry no options; they are looked up without being split.
    QString name = id;
    QStringList options;
    const qsizetype colon = id.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        // For example "logo:preserveAspectFit" gives the name "logo" and one option, while "logo:"
        // gives one empty option that matches nothing.
        options = id.mid(colon + 1).split(QLatin1Char(':'));
        name.truncate(colon);
    }
    // Has to agree with the test at the top of RenderSvg: where that returns the red square, the
    // recipe must return it too, not draw the document at 20 by 20.
    const bool sized = requestedSize.width() >= 1 && requestedSize.height() >= 1;
    // An SVG document's recipe draws the bytes again at the size they were drawn at.
    const auto svgRecipe = [&](const auto &source, const QImage &image) {
        if (!recipe)
            return;
        if (!sized) {
            *recipe = [] { return GetFallbackImage(nullptr); };
            return;
        }
        *recipe = [source, target = image.size()] {
            // Source and size are captured by value, so the recipe outlives this call and a change
            // of configuration. The size is the one already limited and fitted, so the options are
            // not needed again.
            QSvgRenderer renderer(source);
            return DrawSvg(renderer, target);
        };
        if (drawn)
            *drawn = true;
    };

    if (name == QLatin1String("_default")) {
        const QImage image = ReadDefaultImage();
        SetSize(size, image.size());
        // Small: kept as read.
        if (recipe)
            *recipe = [image] { return image; };
        return image;
    }
    if (name.startsWith(QLatin1String("default_"))) {
        // A ":/" path names the program's own resources only.
        const QString path = QStringLiteral(":/") + name;
        QSvgRenderer renderer(path);
        QImage image = RenderSvg(renderer, size, requestedSize, options);
        svgRecipe(path, image);
        return image;
    }
    if (const cConfigBase *config = cConfigBase::CurrentConfigOf(mApplication)) {
        if (const cImageResource *resource = config->FindImageResource(name)) {
            if (resource->GetSubtype() != QLatin1String("svg")) {
                // A raster resource without pixels, like an SVG resource without data, falls
                // through to the failure exit below.
                if (resource->GetImage().width() > 0) {
                    const QImage image = resource->GetImage();
                    SetSize(size, image.size());
                    // The decoded resource itself: its pixels are shared, not copied.
                    if (recipe)
                        *recipe = [image] { return image; };
                    return image;
                }
            } else if (!resource->GetData().isEmpty()) {
                const QByteArray data = resource->GetData();
                QSvgRenderer renderer(data);
                QImage image = RenderSvg(renderer, size, requestedSize, options);
                svgRecipe(data, image);
                return image;
            }
        }
    }
    if (failed)
        *failed = true;
    if (recipe)
        *recipe = [] { return GetFallbackImage(nullptr); };
    return GetFallbackImage(size);
}

// With preserveAspectFit and a request of 100 by 100, a view box of 200 by 100 has ratio 0.5 and
// gives 100 by 50; one of 100 by 200 has ratio 2, would need a height of 200, and gives 50 by 100.
QSize cImageProvider::SvgTarget(const QSvgRenderer &renderer, const QSize &requestedSize,
                                const QStringList &options)
{
    // Each side is limited on its own before the ratio is applied, so without the option a request
    // of 10000 by 5000 is drawn at 4096 by 4096.
    const int requestedWidth = qMin(requestedSize.width(), kMaxRenderSize);
    const int requestedHeight = qMin(requestedSize.height(), kMaxRenderSize);
    QSize target(requestedWidth, requestedHeight);
    if (options.contains(QLatin1String("preserveAspectFit"))) {
        const QRectF viewBox = renderer.viewBoxF();
        // A document without a usable view box has no ratio to keep: it is
        // drawn at the requested size.
        if (viewBox.width() > 0 && viewBox.height() > 0 && std::isfinite(viewBox.width())
            && std::isfinite(viewBox.height())) {
            const float ratio = float(viewBox.height() / viewBox.width());
            const float height = float(requestedWidth) * ratio;
            // Narrowing to float can turn an extreme ratio into zero or infinity; the requested
            // size then stands.
            if (std::isfinite(ratio) && ratio > 0.0f && std::isfinite(height)) {
                if (float(requestedHeight) < height) {
                    const float width = float(requestedHeight) / ratio;
                    target
                        = QSize(int(qBound(1.0f, width, float(kMaxRenderSize))), requestedHeight);
                } else {
                    // The conversion cuts off the fraction, so a very flat document could come out
                    // with height 0; one pixel is the least.
                    target = QSize(requestedWidth, qMax(1, int(height)));
                }
            }
        }
    }
    return target;
}

QImage cImageProvider::RenderSvg(QSvgRenderer &renderer, QSize *size, const QSize &requestedSize,
                                 const QStringList &options)
{
    if (requestedSize.width() < 1 || requestedSize.height() < 1)
        return GetFallbackImage(size);
    const QSize target = SvgTarget(renderer, requestedSize, options);
    // Reports the size really drawn, which can be smaller than the requested one.
    SetSize(size, target);
    return DrawSvg(renderer, target);
}

// The result is height divided by width, so a view box of 200 by 100 gives 0.5. An unknown name
// gives -1 and a picture of width 0 gives 1.
float cImageProvider::GetImageAspectRatio(const QString &id)
{
    // An SVG document has the proportions of its view box, whatever size it
    // would be rendered at.
    const QString name = id.section(QLatin1Char(':'), 0, 0);
    QByteArray svgData;
    QString svgPath;
    if (name.startsWith(QLatin1String("default_"))) {
        svgPath = QStringLiteral(":/") + name;
    } else if (const cConfigBase *config = cConfigBase::CurrentConfigOf(mApplication)) {
        const cImageResource *resource = config->FindImageResource(name);
        if (resource && resource->GetSubtype() == QLatin1String("svg"))
            svgData = resource->GetData();
    }
    if (!svgPath.isEmpty() || !svgData.isEmpty()) {
        QSvgRenderer renderer;
        const bool loaded = svgPath.isEmpty() ? renderer.load(svgData) : renderer.load(svgPath);
        const QRectF viewBox = renderer.viewBoxF();
        if (loaded && viewBox.width() > 0 && viewBox.height() > 0) {
            const double ratio = viewBox.height() / viewBox.width();
            if (std::isfinite(ratio) && ratio > 0.0 && ratio < 1e6)
                return float(ratio);
        }
    }
    QSize size;
    bool failed = false;
    // Raster images ignore the 10 by 10 request and report their own size: 640 by 480 gives 0.75.
    // The flag is needed because the red square would otherwise pass for a real image of ratio 1.
    GetImage(id, &size, QSize(10, 10), &failed);
    if (failed)
        return -1.0f;
    if (size.width() == 0)
        return 1.0f;
    return float(size.height()) / float(size.width());
}
