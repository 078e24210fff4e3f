#include "ImageProvider.h"

#include "ConfigBase.h"

#include <QtCore/QtMath>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>

#include <cmath>

namespace {

QSize SetSize(QSize *size, const QSize &value)
{
    if (size)
        *size = value;
    return value;
}

} // namespace

// cImageAspectRatioProvider

cImageAspectRatioProvider::cImageAspectRatioProvider(cImageProvider *parent)
    : QObject(parent)
    , mProvider(parent)
{ }

float cImageAspectRatioProvider::getImageAspectRatio(QString Id)
{
    return mProvider->GetImageAspectRatio(Id);
}

// cImageProvider

cImageProvider::cImageProvider(QObject *application)
    : QQuickImageProvider(QQuickImageProvider::Image)
    , mApplication(application)
    , mAspectRatioProvider(nullptr)
{
    mAspectRatioProvider = new cImageAspectRatioProvider(this);
}

cImageProvider::~cImageProvider() = default;

QImage cImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    return GetImage(id, size, requestedSize, nullptr);
}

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
    if (failed)
        *failed = false;
    // Most ids carry no options; they are looked up without being split.
    QString name = id;
    QStringList options;
    const qsizetype colon = id.indexOf(QLatin1Char(':'));
    if (colon >= 0) {
        options = id.mid(colon + 1).split(QLatin1Char(':'));
        name.truncate(colon);
    }

    if (name == QLatin1String("_default")) {
        QImageReader reader(QStringLiteral(":/defaultImage"));
        QImage image = reader.read();
        SetSize(size, image.size());
        return image;
    }
    if (name.startsWith(QLatin1String("default_"))) {
        // A ":/" path names the program's own resources only.
        QSvgRenderer renderer(QStringLiteral(":/") + name);
        return RenderSvg(renderer, size, requestedSize, options);
    }
    if (const cConfigBase *config = cConfigBase::CurrentConfigOf(mApplication)) {
        if (const cImageResource *resource = config->FindImageResource(name)) {
            if (resource->GetSubtype() != QLatin1String("svg")) {
                if (resource->GetImage().width() > 0) {
                    SetSize(size, resource->GetImage().size());
                    return resource->GetImage();
                }
            } else if (!resource->GetData().isEmpty()) {
                QSvgRenderer renderer(resource->GetData());
                return RenderSvg(renderer, size, requestedSize, options);
            }
        }
    }
    if (failed)
        *failed = true;
    return GetFallbackImage(size);
}

QImage cImageProvider::RenderSvg(QSvgRenderer &renderer, QSize *size, const QSize &requestedSize,
                                 const QStringList &options)
{
    if (requestedSize.width() < 1 || requestedSize.height() < 1)
        return GetFallbackImage(size);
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
            if (std::isfinite(ratio) && ratio > 0.0f && std::isfinite(height)) {
                if (float(requestedHeight) < height) {
                    const float width = float(requestedHeight) / ratio;
                    target
                        = QSize(int(qBound(1.0f, width, float(kMaxRenderSize))), requestedHeight);
                } else {
                    target = QSize(requestedWidth, qMax(1, int(height)));
                }
            }
        }
    }
    QImage image(target, QImage::Format_ARGB32);
    image.fill(0);
    SetSize(size, image.size());
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
    painter.end();
    return image;
}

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
    GetImage(id, &size, QSize(10, 10), &failed);
    if (failed)
        return -1.0f;
    if (size.width() == 0)
        return 1.0f;
    return float(size.height()) / float(size.width());
}
