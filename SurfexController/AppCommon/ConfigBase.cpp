#include "ConfigBase.h"

#include "ConfigUnit.h"
#include "ConnectionUnit.h"
#include "FontProperty.h"
#include "ImageProvider.h"
#include "ZKNetTrace.h"

#include <QtCore/QBuffer>
#include <QtCore/QRegularExpression>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QtEndian>
#include <QtGui/QImageReader>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#define CONFIG_ERROR(...)                                                                          \
    PrintErrorMessage("SurfexController/AppCommon/ConfigBase", __LINE__, __PRETTY_FUNCTION__,      \
                      __VA_ARGS__)

namespace {

// The application's own version, of which configurations are compared.
const char kAppVersion[] = "V1.5.3";

const QRegularExpression &VersionPattern()
{
    static const QRegularExpression pattern(QStringLiteral("V?(\\d+)\\.(\\d+)\\.(\\d+)X?"));
    return pattern;
}

struct sVersion
{
    int mMajor = 0;
    int mMinor = 0;
    int mPatch = 0;
    bool operator<(const sVersion &other) const
    {
        if (mMajor != other.mMajor)
            return mMajor < other.mMajor;
        if (mMinor != other.mMinor)
            return mMinor < other.mMinor;
        return mPatch < other.mPatch;
    }
};

// The first "major.minor.patch" anywhere in the text; a number too large for
// an int counts as 0.
bool ParseVersion(const QString &text, sVersion &version)
{
    const QRegularExpressionMatch match = VersionPattern().match(text);
    if (!match.hasMatch())
        return false;
    auto number = [&match](int capture) {
        bool ok = false;
        const int value = match.captured(capture).toInt(&ok, 10);
        return ok ? value : 0;
    };
    version.mMajor = number(1);
    version.mMinor = number(2);
    version.mPatch = number(3);
    return true;
}

sVersion AppVersion()
{
    sVersion version;
    ParseVersion(QLatin1String(kAppVersion), version);
    return version;
}

// Raster images of a configuration are PNG or JPEG files; nothing else is
// handed to an image decoder.
QByteArray RasterFormat(const QByteArray &data)
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    if (data.startsWith(png))
        return QByteArrayLiteral("png");
    if (data.size() >= 3 && quint8(data[0]) == 0xFF && quint8(data[1]) == 0xD8
        && quint8(data[2]) == 0xFF)
        return QByteArrayLiteral("jpeg");
    return QByteArray();
}

// Whether a PNG file declares a chunk longer than the bytes that follow it.
// The decoder would allocate what the chunk declares before it finds the data
// missing, so a few damaged bytes could claim gigabytes.
bool HasOverlongPngChunk(const QByteArray &data)
{
    static const QByteArray png("\x89PNG\r\n\x1a\n", 8);
    if (!data.startsWith(png))
        return false;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype size = data.size();
    qsizetype position = png.size();
    while (size - position >= 8) {
        const quint32 length = qFromBigEndian<quint32>(bytes + position);
        // Length, type and CRC frame the chunk's data.
        if (qsizetype(length) > size - position - 12)
            return true;
        if (std::memcmp(bytes + position + 4, "IEND", 4) == 0)
            return false;
        position += 12 + qsizetype(length);
    }
    return false;
}

// The pixel size a PNG or JPEG file declares in its header (PNG: the IHDR
// chunk, which must come first; JPEG: the first start-of-frame segment before
// the scan data), read without decoding anything. False when the header is
// missing or cut off.
bool RasterHeaderSize(const QByteArray &data, QSize &size)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    const qsizetype length = data.size();
    const QByteArray format = RasterFormat(data);
    if (format == "png") {
        if (length < 24 || std::memcmp(bytes + 12, "IHDR", 4) != 0)
            return false;
        const quint32 width = qFromBigEndian<quint32>(bytes + 16);
        const quint32 height = qFromBigEndian<quint32>(bytes + 20);
        // The format allows 1 to 2^31 - 1 either way.
        if (width == 0 || height == 0 || width > quint32(INT_MAX) || height > quint32(INT_MAX))
            return false;
        size = QSize(int(width), int(height));
        return true;
    }
    if (format == "jpeg") {
        qsizetype position = 2;
        while (position + 4 <= length) {
            if (bytes[position] != 0xFF)
                return false;
            const uchar marker = bytes[position + 1];
            if (marker == 0xFF) { // fill byte
                ++position;
                continue;
            }
            // Markers without a length: TEM and the restart markers.
            if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
                position += 2;
                continue;
            }
            if (marker == 0xD9 || marker == 0xDA) // end of image, start of scan
                return false;
            const qsizetype segment = qFromBigEndian<quint16>(bytes + position + 2);
            if (segment < 2)
                return false;
            // Start of frame: every 0xC0..0xCF but DHT (C4), JPG (C8) and DAC (CC).
            const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8
                && marker != 0xCC;
            if (frame) {
                if (segment < 7 || position + 9 > length)
                    return false;
                const int height = qFromBigEndian<quint16>(bytes + position + 5);
                const int width = qFromBigEndian<quint16>(bytes + position + 7);
                // A height of 0 would be given later, after the scan: no size
                // to go by before decoding.
                if (width == 0 || height == 0)
                    return false;
                size = QSize(width, height);
                return true;
            }
            position += 2 + segment;
        }
        return false;
    }
    return false;
}

qint64 PixelsOf(const QSize &size)
{
    return qint64(qMax(size.width(), 0)) * qint64(qMax(size.height(), 0));
}

// A sum of pixel counts that stops at 2^62 rather than overflow: far past any
// budget, and two of the largest headers would pass the range of qint64.
qint64 AddPixels(qint64 a, qint64 b)
{
    constexpr qint64 most = qint64(1) << 62;
    return a >= most - qMin(b, most) ? most : a + b;
}

// A length of an SVG document in pixels, as the renderer reads "width" and
// "height" (a number with an optional absolute unit); false for a relative
// length (per cent, em, ex) or no number.
bool SvgLength(QStringView text, double &pixels)
{
    text = text.trimmed();
    qsizetype end = 0;
    while (end < text.size()
           && (text[end].isDigit() || text[end] == QLatin1Char('.') || text[end] == QLatin1Char('-')
               || text[end] == QLatin1Char('+') || text[end] == QLatin1Char('e')
               || text[end] == QLatin1Char('E')))
        ++end;
    // "e" may begin the unit "em" or "ex" rather than an exponent.
    while (end > 0 && (text[end - 1] == QLatin1Char('e') || text[end - 1] == QLatin1Char('E')))
        --end;
    bool ok = false;
    const double value = text.left(end).toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return false;
    const QStringView unit = text.mid(end).trimmed();
    static const struct
    {
        const char *mUnit;
        double mPixels;
    } units[] = {{"", 1.0},        {"px", 1.0},      {"pt", 1.25}, {"pc", 15.0},
                 {"mm", 3.543307}, {"cm", 35.43307}, {"in", 90.0}};
    for (const auto &known : units) {
        if (unit == QLatin1String(known.mUnit)) {
            pixels = value * known.mPixels;
            return true;
        }
    }
    return false;
}

// The size an SVG document asks to be drawn at: its root's "width" and
// "height", else the size of its "viewBox", else 100 by 100 pixels; each side
// held between 1 and the image provider's largest render size, since nothing
// is drawn larger.
QSize SvgRenderedSize(const QByteArray &document)
{
    double width = -1.0;
    double height = -1.0;
    QXmlStreamReader reader(document);
    if (reader.readNextStartElement()) {
        const QXmlStreamAttributes attributes = reader.attributes();
        double value = 0.0;
        if (SvgLength(attributes.value(QLatin1String("width")), value))
            width = value;
        if (SvgLength(attributes.value(QLatin1String("height")), value))
            height = value;
        const QList<QStringView> box
            = attributes.value(QLatin1String("viewBox"))
                  .split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
        if (box.size() == 4) {
            if (width < 0.0)
                width = box[2].toDouble();
            if (height < 0.0)
                height = box[3].toDouble();
        }
    }
    auto side = [](double value) {
        if (!std::isfinite(value) || value < 0.0)
            value = 100.0;
        return int(qBound(1.0, std::ceil(value), double(cImageProvider::kMaxRenderSize)));
    };
    return QSize(side(width), side(height));
}

// Inline data in an SVG document: only a PNG or JPEG picture in Base64 counts
// as part of the document; anything else would reach other image decoders.
// Its header must give its size, which is added to pixels: the renderer
// decodes such a picture whenever it draws the document.
bool IsInlineRasterPicture(QStringView target, qint64 &pixels)
{
    const qsizetype comma = target.indexOf(QLatin1Char(','));
    if (comma < 0 || !target.left(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return false;
    const QByteArray bytes = QByteArray::fromBase64(target.mid(comma + 1).toLatin1());
    QSize size;
    if (RasterFormat(bytes).isEmpty() || HasOverlongPngChunk(bytes)
        || !RasterHeaderSize(bytes, size))
        return false;
    pixels = AddPixels(pixels, PixelsOf(size));
    return true;
}

// Whether an SVG document refers to anything outside itself: an external
// entity or document type, a style sheet, or a link (href, url()) that is not
// a fragment of the document or an inline PNG or JPEG picture. Such a document
// could make the renderer read files named by the configuration, or hand other
// formats to image decoders, so it is refused. inlinePixels gains the pixels
// of the inline pictures.
bool SvgRefersOutside(const QByteArray &document, qint64 &inlinePixels)
{
    auto isInside = [&inlinePixels](QStringView target) {
        target = target.trimmed();
        if (target.isEmpty() || target.startsWith(QLatin1Char('#')))
            return true;
        return target.startsWith(QLatin1String("data:"), Qt::CaseInsensitive)
            && IsInlineRasterPicture(target, inlinePixels);
    };
    auto urlsInside = [&isInside](QStringView text) {
        qsizetype from = 0;
        while (true) {
            const qsizetype at = text.indexOf(QLatin1String("url("), from, Qt::CaseInsensitive);
            if (at < 0)
                return true;
            QStringView target = text.mid(at + 4);
            target = target.trimmed();
            if (target.startsWith(QLatin1Char('\'')) || target.startsWith(QLatin1Char('"')))
                target = target.mid(1);
            if (!isInside(target))
                return false;
            from = at + 4;
        }
    };
    QXmlStreamReader reader(document);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                return true;
            if (reader.text().contains(QLatin1String("SYSTEM"))
                || reader.text().contains(QLatin1String("PUBLIC")))
                return true;
            break;
        case QXmlStreamReader::EntityReference:
            return true;
        case QXmlStreamReader::ProcessingInstruction:
            if (reader.processingInstructionTarget() == QLatin1String("xml-stylesheet"))
                return true;
            break;
        case QXmlStreamReader::StartElement:
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                if (attribute.name() == QLatin1String("href") && !isInside(attribute.value()))
                    return true;
                if (!urlsInside(attribute.value()))
                    return true;
            }
            break;
        case QXmlStreamReader::Characters:
            if (!urlsInside(reader.text()))
                return true;
            // "@import" in a style element names another style sheet.
            if (reader.text().contains(QLatin1String("@import"), Qt::CaseInsensitive))
                return true;
            break;
        default:
            break;
        }
    }
    return false;
}

QImage DecodeRaster(const QByteArray &data)
{
    const QByteArray format = RasterFormat(data);
    if (format.isEmpty() || HasOverlongPngChunk(data))
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    return reader.read();
}

// Decodes standard Base64 as the text arrives, skipping every character
// outside the alphabet (white space, line breaks, padding), as
// QByteArray::fromBase64 does without its strict option, but straight from
// the reader's text and without copying the text first.
class cBase64Decoder
{
public:
    explicit cBase64Decoder(qsizetype expectedBytes) { mBytes.resize(expectedBytes); }

    void Feed(QStringView text)
    {
        for (const QChar character : text) {
            const char16_t unit = character.unicode();
            const int value = unit < 128 ? Values()[unit] : -1;
            if (value < 0)
                continue;
            mBuffer = (mBuffer << 6) | unsigned(value);
            mBits += 6;
            if (mBits >= 8) {
                mBits -= 8;
                if (mSize == mBytes.size())
                    mBytes.resize(mBytes.size() * 2 + 64);
                mBytes.data()[mSize++] = char((mBuffer >> mBits) & 0xFF);
                mBuffer &= (1u << mBits) - 1u;
            }
        }
    }

    QByteArray Take()
    {
        mBytes.truncate(mSize);
        mBytes.squeeze();
        return std::move(mBytes);
    }

private:
    static const std::array<signed char, 128> &Values()
    {
        static const std::array<signed char, 128> values = [] {
            std::array<signed char, 128> table {};
            table.fill(-1);
            for (int i = 0; i < 26; ++i) {
                table[size_t('A' + i)] = static_cast<signed char>(i);
                table[size_t('a' + i)] = static_cast<signed char>(26 + i);
            }
            for (int i = 0; i < 10; ++i)
                table[size_t('0' + i)] = static_cast<signed char>(52 + i);
            table[size_t('+')] = 62;
            table[size_t('/')] = 63;
            return table;
        }();
        return values;
    }

    QByteArray mBytes;
    qsizetype mSize = 0;
    unsigned mBuffer = 0;
    int mBits = 0;
};

// The text content of the current element, decoded from Base64; child
// elements are skipped. Leaves the reader at the element's end.
QByteArray ReadBase64Content(QXmlStreamReader &reader)
{
    cBase64Decoder decoder(4096);
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::Characters)
            decoder.Feed(reader.text());
        else if (token == QXmlStreamReader::StartElement)
            reader.skipCurrentElement();
        else if (token == QXmlStreamReader::EndElement)
            break;
    }
    return decoder.Take();
}

} // namespace

cConfigBase::cConfigBase(QObject *parent)
    : QObject(parent)
    , mApplication(parent)
    , mResources(new QQmlObjectListModel<cResource>(this))
    , mUnits(new QQmlObjectListModel<cConfigUnit>(this))
    , mNextResourceId(0)
    , mNextUnitId(0)
    , mConfigVersionIsNewer(false)
{
    connect(mUnits, &QAbstractItemModel::rowsInserted, this, &cConfigBase::UnitsListChanged);
    connect(mUnits, &QAbstractItemModel::rowsRemoved, this, &cConfigBase::UnitsListChanged);
    // Font properties live below the configuration model and ask it for the
    // names of configuration fonts through this hook.
    static const bool lookupInstalled = [] {
        cFontProperty::SetFontResourceNameLookup(
            [](QObject *configuration, const QString &resourceId) -> QString {
                const auto *config = qobject_cast<cConfigBase *>(configuration);
                const cFontResource *font = config ? config->FindFontResource(resourceId) : nullptr;
                return font ? font->GetName() : QString();
            });
        return true;
    }();
    Q_UNUSED(lookupInstalled)
}

cConfigBase::~cConfigBase()
{
    disconnect();
    mUnits->clear();
    // The resources are deleted as children; the look-up table must not follow
    // their destroyed signals into a half-destroyed document.
    for (cResource *resource : qAsConst(mResourcesById))
        disconnect(resource, nullptr, this, nullptr);
    mResourcesById.clear();
}

cConfigBase *cConfigBase::CurrentConfigOf(const QObject *application)
{
    if (!application)
        return nullptr;
    // Asked on every image request: the property is found once per class.
    static const QMetaObject *knownClass = nullptr;
    static int knownIndex = -1;
    const QMetaObject *metaObject = application->metaObject();
    if (metaObject != knownClass) {
        knownIndex = metaObject->indexOfProperty("currentConfig");
        knownClass = metaObject;
    }
    if (knownIndex < 0)
        return nullptr;
    return qobject_cast<cConfigBase *>(
        metaObject->property(knownIndex).read(application).value<QObject *>());
}

void cConfigBase::OnResourceXmlRead(QXmlStreamReader &, const QString &, const QString &,
                                    const QString &, bool)
{ }

void cConfigBase::OnUnitPasswordRead(cConfigUnit *, const QByteArray &) { }

int cConfigBase::InsertResource(cResource *resource)
{
    if (!resource)
        return -1;
    // The list is kept in name order by this insertion, so the first resource
    // whose name is greater (ignoring case) is found by halving: reading n
    // resources costs n log n comparisons, not n squared.
    const QString name = resource->GetName();
    int low = 0;
    int high = mResources->size();
    while (low < high) {
        const int middle = low + (high - low) / 2;
        auto *listed = static_cast<cResource *>(mResources->get(middle));
        if (listed->GetName().compare(name, Qt::CaseInsensitive) > 0)
            high = middle;
        else
            low = middle + 1;
    }
    const int row = low;
    mResources->insert(row, resource);
    mResourcesById.insert(resource->GetResourceId(), resource);
    connect(resource, &QObject::destroyed, this, &cConfigBase::ForgetResource);
    Q_EMIT ResourceInserted(resource->GetResourceId());
    return row;
}

bool cConfigBase::TakeImagePixels(const QString &id, qint64 pixels)
{
    if (pixels > mImagePixelBudget - mDecodedPixels) {
        CONFIG_ERROR("Image %s of %lld pixels is refused: the configuration's images may hold "
                     "%lld pixels, %lld are taken",
                     qPrintable(id.left(64)), static_cast<long long>(pixels),
                     static_cast<long long>(mImagePixelBudget),
                     static_cast<long long>(mDecodedPixels));
        return false;
    }
    mDecodedPixels += pixels;
    return true;
}

void cConfigBase::ForgetResource(QObject *resource)
{
    const auto pixels = mPixelsOfImage.constFind(resource);
    if (pixels != mPixelsOfImage.cend()) {
        mDecodedPixels -= *pixels;
        mPixelsOfImage.erase(pixels);
    }
    for (auto it = mResourcesById.begin(); it != mResourcesById.end();) {
        if (it.value() == resource)
            it = mResourcesById.erase(it);
        else
            ++it;
    }
}

int cConfigBase::InsertNewUnit(cConfigUnit *unit)
{
    if (!unit)
        return -1;
    const int count = mUnits->size();
    const QString name = unit->GetNameOrIpAddress();
    for (int row = 0; row < count; ++row) {
        const auto *listed = static_cast<cConfigUnit *>(mUnits->get(row));
        if (listed->GetUnitId() == unit->GetUnitId()) {
            CONFIG_ERROR("Duplicate unit id %d", unit->GetUnitId());
            return -1;
        }
        if (listed->GetNameOrIpAddress() == name && !listed->IsPrimaryUnit()
            && !unit->IsPrimaryUnit()) {
            CONFIG_ERROR("Duplicate unit name/ip address '%s'", qPrintable(name.left(128)));
            return -1;
        }
    }
    int row = 0;
    while (row < count) {
        const auto *listed = static_cast<cConfigUnit *>(mUnits->get(row));
        if (listed->GetNameOrIpAddress().compare(name, Qt::CaseInsensitive) > 0)
            break;
        ++row;
    }
    mUnits->insert(row, unit);
    return row;
}

void cConfigBase::ReadUnitsFromXml(QXmlStreamReader &reader)
{
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Unit")) {
            reader.skipCurrentElement();
            continue;
        }
        QByteArray password;
        cConfigUnit *unit = cConfigUnit::CreateFromXML(reader, this, password);
        if (!unit)
            continue;
        if (!password.isEmpty())
            OnUnitPasswordRead(unit, password);
        // The stored credential is not kept beyond the hook.
        password.fill('\0');
        if (unit->GetUnitId() == INT_MAX) {
            // The next free id would lie beyond the integers.
            CONFIG_ERROR("Unit id %d is too large", unit->GetUnitId());
            delete unit;
            continue;
        }
        if (unit->GetUnitId() >= mNextUnitId)
            mNextUnitId = unit->GetUnitId() + 1;
        if (InsertNewUnit(unit) == -1) {
            CONFIG_ERROR("Failed to load unit %d '%s'", unit->GetUnitId(),
                         qPrintable(unit->GetNameOrIpAddress().left(128)));
            delete unit;
        }
    }
}

int cConfigBase::AddPrimaryUnitFromConnection()
{
    auto *primary = mApplication
        ? qobject_cast<cConnectionUnit *>(mApplication->property("primaryUnit").value<QObject *>())
        : nullptr;
    if (!primary) {
        CONFIG_ERROR("No primary unit to add to the configuration");
        return -1;
    }
    auto *unit = new cConfigUnit(this, 0, primary->GetNameOrIpAddress(), primary->GetType(), true,
                                 QString(), this);
    if (InsertNewUnit(unit) == -1) {
        delete unit;
        return -1;
    }
    return unit->GetUnitId();
}

QString cConfigBase::qmlUnitToUnitType(cQmlUnit *QmlUnit)
{
    return cConnectionUnit::TypeKeyForQmlUnit(QmlUnit);
}

void cConfigBase::ReadResourcesXml(QXmlStreamReader &reader, bool readOnly)
{
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("ResourceGroup"))
            ReadResourceGroupXml(reader, readOnly);
        else if (reader.name() == QLatin1String("Resource"))
            ReadResourceXml(reader, readOnly, QStringLiteral("Custom"));
        else
            reader.skipCurrentElement();
    }
}

void cConfigBase::ReadResourceGroupXml(QXmlStreamReader &reader, bool readOnly)
{
    QString name;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        if (attribute.name() == QLatin1String("name"))
            name = attribute.value().toString();
    }
    if (name.isEmpty()) {
        CONFIG_ERROR("Unable to determine resource group name");
        reader.skipCurrentElement();
        return;
    }
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Resource"))
            ReadResourceXml(reader, readOnly, name);
        else
            reader.skipCurrentElement();
    }
}

void cConfigBase::ReadResourceXml(QXmlStreamReader &reader, bool readOnly, const QString &group)
{
    QString id;
    QString type = QStringLiteral("unknown");
    QString name;
    QString subtype;
    bool isDefault = false;
    QStringList tags;
    bool recolourable = false;
    QColor colour;

    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView attributeName = attribute.name();
        if (attributeName == QLatin1String("id")) {
            id = attribute.value().toString();
            if (!readOnly)
                id = TranslateResourceId(id);
            if (id.isEmpty())
                continue;
            bool ok = false;
            const int number = id.toInt(&ok, 10);
            if (!ok) {
                CONFIG_ERROR("Error reading resource id");
                reader.skipCurrentElement();
                return;
            }
            if (number == INT_MAX) {
                // The next free id would lie beyond the integers.
                CONFIG_ERROR("Resource id %d is too large", number);
                reader.skipCurrentElement();
                return;
            }
            if (number >= mNextResourceId)
                mNextResourceId = number + 1;
        } else if (attributeName == QLatin1String("type")) {
            type = attribute.value().toString();
        } else if (attributeName == QLatin1String("name")) {
            name = attribute.value().toString();
        } else if (attributeName == QLatin1String("subtype")) {
            subtype = attribute.value().toString();
        } else if (attributeName == QLatin1String("default")) {
            bool ok = false;
            const int value = attribute.value().toInt(&ok, 10);
            isDefault = ok && value != 0;
        } else if (attributeName == QLatin1String("tags")) {
            // An empty text holds no tag (it is what a resource without tags
            // writes); otherwise empty parts are tags like any other.
            tags = attribute.value().isEmpty()
                ? QStringList()
                : attribute.value().toString().split(QLatin1Char(','));
        } else if (attributeName == QLatin1String("recolourableColour")) {
            colour = QColor::fromString(attribute.value());
            recolourable = true;
        }
    }

    if (id.isEmpty()) {
        reader.skipCurrentElement();
        return;
    }

    if (type == QLatin1String("image")) {
        QByteArray data = ReadBase64Content(reader);
        if (subtype == QLatin1String("svg")) {
            qint64 inlinePixels = 0;
            if (SvgRefersOutside(data, inlinePixels)) {
                CONFIG_ERROR("SVG image %s refers to content outside itself",
                             qPrintable(id.left(64)));
                return;
            }
            const QSize size = SvgRenderedSize(data);
            const qint64 pixels = AddPixels(PixelsOf(size), inlinePixels);
            if (!TakeImagePixels(id, pixels))
                return;
            auto *resource = new cImageResource(this, id, name, QImage(), std::move(data), subtype,
                                                group, tags, recolourable, colour, this);
            mPixelsOfImage.insert(resource, pixels);
            InsertResource(resource);
            return;
        }
        if (HasOverlongPngChunk(data)) {
            CONFIG_ERROR("PNG image %s is damaged: a chunk is longer than the image data",
                         qPrintable(id.left(64)));
            return;
        }
        // The decoder's memory is bounded before it runs, by the size the
        // header declares.
        QSize declared;
        if (!RasterFormat(data).isEmpty() && !RasterHeaderSize(data, declared)) {
            CONFIG_ERROR("Image %s has no readable size in its header", qPrintable(id.left(64)));
            return;
        }
        if (!TakeImagePixels(id, PixelsOf(declared)))
            return;
        QImage image = DecodeRaster(data);
        if (image.isNull()) {
            mDecodedPixels -= PixelsOf(declared);
            CONFIG_ERROR("Error loading image data from xml");
            return;
        }
        // What the decoder made is what is held.
        const qint64 pixels = PixelsOf(image.size());
        mDecodedPixels += pixels - PixelsOf(declared);
        if (readOnly)
            data = QByteArray();
        auto *resource = new cImageResource(this, id, name, std::move(image), std::move(data),
                                            subtype, group, tags, recolourable, colour, this);
        mPixelsOfImage.insert(resource, pixels);
        InsertResource(resource);
        Q_EMIT ResourceInserted(id);
        return;
    }
    if (type == QLatin1String("font")) {
        QByteArray data = ReadBase64Content(reader);
        InsertResource(new cFontResource(this, id, name, std::move(data), group, tags, this));
        Q_EMIT ResourceInserted(id);
        return;
    }
    const qint64 before = reader.characterOffset();
    OnResourceXmlRead(reader, id, type, name, isDefault);
    // A handler that did not read the element leaves it to be skipped, so the
    // next element is read as the next resource.
    if (reader.characterOffset() == before && reader.isStartElement())
        reader.skipCurrentElement();
}

bool cConfigBase::SetConfigVersion(const QString &version)
{
    sVersion config;
    if (!ParseVersion(version, config))
        return false;
    const bool newer = AppVersion() < config;
    SetConfigVersionIsNewer(newer);
    return true;
}

bool cConfigBase::IsVersionAtLeast130(const QString &version)
{
    // Compared as numbers, so 1.10.0 is newer than 1.3.0. A text without a
    // version in it counts as older.
    sVersion parsed;
    if (!ParseVersion(version, parsed))
        return false;
    sVersion limit;
    limit.mMajor = 1;
    limit.mMinor = 3;
    limit.mPatch = 0;
    return !(parsed < limit);
}

sAppVersionBytes cConfigBase::GetAppVersionBytes()
{
    const sVersion version = AppVersion();
    return sAppVersionBytes {quint8(version.mMajor), quint8(version.mMinor),
                             quint8(version.mPatch)};
}

QString cConfigBase::GetAppVersionText()
{
    static const QRegularExpression pattern(QStringLiteral("V?(\\d+\\.\\d+\\.\\d+)X?"));
    return pattern.match(QLatin1String(kAppVersion)).captured(1);
}

template<typename T>
T *cConfigBase::FindResource(const QString &id) const
{
    T *found = nullptr;
    int foundRow = -1;
    for (auto it = mResourcesById.constFind(id); it != mResourcesById.cend() && it.key() == id;
         ++it) {
        T *candidate = qobject_cast<T *>(it.value());
        if (!candidate)
            continue;
        if (!found) {
            found = candidate;
            continue;
        }
        // Several resources of the class share the id: the first in model
        // order wins, as a walk of the list would find it.
        if (foundRow < 0)
            foundRow = mResources->indexOf(found);
        const int row = mResources->indexOf(candidate);
        if (row >= 0 && (foundRow < 0 || row < foundRow)) {
            found = candidate;
            foundRow = row;
        }
    }
    return found;
}

cImageResource *cConfigBase::FindImageResource(const QString &id) const
{
    return FindResource<cImageResource>(id);
}

cFontResource *cConfigBase::FindFontResource(const QString &id) const
{
    return FindResource<cFontResource>(id);
}

QStringList cConfigBase::GetFontResourceNames() const
{
    QStringList names;
    const int count = mResources->size();
    for (int row = 0; row < count; ++row) {
        if (auto *font = qobject_cast<cFontResource *>(mResources->get(row)))
            names.append(QLatin1Char(':') + font->GetResourceId());
    }
    return names;
}

void cConfigBase::Clear(bool alsoResources)
{
    if (alsoResources) {
        mNextResourceId = 0;
        QList<cResource *> resources;
        const int count = mResources->size();
        resources.reserve(count);
        for (int row = 0; row < count; ++row)
            resources.append(static_cast<cResource *>(mResources->get(row)));
        mResources->clear();
        mResourcesById.clear();
        mPixelsOfImage.clear();
        mDecodedPixels = 0;
        qDeleteAll(resources);
    }
    mNextUnitId = 0;
    QList<cConfigUnit *> units;
    const int unitCount = mUnits->size();
    units.reserve(unitCount);
    for (int row = 0; row < unitCount; ++row)
        units.append(static_cast<cConfigUnit *>(mUnits->get(row)));
    mUnits->clear();
    qDeleteAll(units);
    // Emptying the document also drops the version warning; QML hears of it.
    SetConfigVersionIsNewer(false);
}

int cConfigBase::TakeNextResourceId()
{
    if (mNextResourceId == INT_MAX) {
        CONFIG_ERROR("No resource id is left");
        return -1;
    }
    return mNextResourceId++;
}

int cConfigBase::TakeNextUnitId()
{
    if (mNextUnitId == INT_MAX) {
        CONFIG_ERROR("No unit id is left");
        return -1;
    }
    return mNextUnitId++;
}

void cConfigBase::SetConfigVersionIsNewer(bool newer)
{
    if (mConfigVersionIsNewer == newer)
        return;
    mConfigVersionIsNewer = newer;
    Q_EMIT configVersionIsNewerChanged();
}

bool cConfigBase::isImageRecolourable(QString ImageId)
{
    if (ImageId.startsWith(QLatin1String("_basic")))
        return true;
    if (ImageId.startsWith(QLatin1String("default_"))) {
        return ImageId != QLatin1String("default_btn_off_0")
            && ImageId != QLatin1String("default_led_off_0");
    }
    const cImageResource *image = FindImageResource(ImageId);
    return image && image->IsRecolourable();
}

QColor cConfigBase::getRecolourableColour(QString ImageId)
{
    static const char *const themeColours[]
        = {"#6EFF36", "#FE4F00", "#0D72B8", "#FFD100", "#0D69B9"};
    if (ImageId.startsWith(QLatin1String("default_"))) {
        if (!ImageId.startsWith(QLatin1String("default_th")))
            return QColor(QLatin1String(themeColours[0]));
        static const QRegularExpression theme(QStringLiteral("default_th_(\\d+)"));
        const QRegularExpressionMatch match = theme.match(ImageId);
        if (match.hasMatch()) {
            bool ok = false;
            int number = match.captured(1).toInt(&ok, 10);
            if (!ok)
                number = 0;
            if (number < 5)
                return QColor(QLatin1String(themeColours[number]));
        }
        return QColor(QLatin1String("#FFFFFF"));
    }
    if (const cImageResource *image = FindImageResource(ImageId))
        return image->GetColour();
    return QColor(QLatin1String("#FFFFFF"));
}
