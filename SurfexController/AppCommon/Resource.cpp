/*
 * Keeps the images and fonts of a configuration as objects that QML shows as lists of settings and
 * that write themselves as XML. The base constructor builds the settings list, and the image
 * constructor then adds its own entries ahead of the last one. The name lives in its property
 * alone, while the tags are held twice: as editable text in a property and as a set that
 * TagsPropertyChanged rebuilds from that text. File bytes are kept as they were given and leave as
 * Base64 in WriteXml. Resource-pack items are separate plain records without settings or XML.
 */
#include "Resource.h"

#include "ConfigBase.h"

#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

// A QSet has no fixed order, so the tags are sorted to give the same text for the same set. An
// empty set gives an empty text.
QString TagTextFromSet(const QSet<QString> &tags)
{
    QStringList sorted(tags.cbegin(), tags.cend());
    std::sort(sorted.begin(), sorted.end());
    return sorted.join(QLatin1Char('\n'));
}

// Numbers every resource-pack item in the order the items are made.
std::atomic<int> gNextResourcePackItemId {0};

} // namespace

// cResource

cResource::cResource(QObject *parent, QString id, const QString &name, const QString &typeText,
                     const QString &group, const QStringList &tags, cConfigBase *configuration)
    : QObject(parent)
    , mProperties(nullptr)
    , mNameProperty(new cStringProperty(QStringLiteral("Name"), name, this, true))
    , mTagsProperty(nullptr)
    , mLayoutsProperty(nullptr)
    , mConfiguration(configuration)
    , mResourceId(std::move(id))
    , mTypeProperty(new cStringProperty(QStringLiteral("Type"), typeText, this, false))
    , mSelected(false)
    , mGroup(group)
    , mTags(tags.cbegin(), tags.cend())
{
    // The order of the appends is the order QML sees: Name, Type, Tags, Layouts. Layouts has to
    // come last, because InsertPropertyBeforeLast places later settings relative to it.
    mProperties = new QQmlObjectListModel<cProperty>(this);
    mProperties->append(mNameProperty);
    mProperties->append(mTypeProperty);
    if (mConfiguration) {
        connect(mNameProperty, &cProperty::valueChanged, mConfiguration,
                &cConfigBase::ResourceNameChanged);
    }
    mTagsProperty
        = new cTextBlockProperty(QStringLiteral("Tags"), TagTextFromSet(mTags), this, true);
    // Connected only after the property has been built with its first text, so filling it in does
    // not run the slot.
    connect(mTagsProperty, &cProperty::valueChanged, this, &cResource::TagsPropertyChanged);
    mProperties->append(mTagsProperty);
    mLayoutsProperty = new cTextBlockProperty(QStringLiteral("Layouts"), QString(), this, false);
    mProperties->append(mLayoutsProperty);
}

cResource::~cResource() = default;

QString cResource::GetName() const
{
    return mNameProperty->stringValue();
}

cProperty *cResource::GetNameProperty() const
{
    return mNameProperty;
}

QString cResource::GetTagsText() const
{
    return TagTextFromSet(mTags);
}

// Every name ends with a newline, the last one too: "A" and "B" give "A\nB\n". An empty list
// clears the text.
void cResource::SetLayouts(const QStringList &names)
{
    QString text;
    for (const QString &name : names)
        text += name + QLatin1Char('\n');
    mLayoutsProperty->setStringValue(text);
}

void cResource::SetSelected(bool selected)
{
    if (mSelected == selected)
        return;
    mSelected = selected;
    Q_EMIT selectedChanged();
}

// Rebuilds mTags from the edited text, one tag per line. Empty lines are skipped and repeated tags
// fall together in the set, so "a,b\n\nc\nc" leaves the tags "ab" and "c".
void cResource::TagsPropertyChanged()
{
    // Commas separate the tags in the configuration file, so a tag cannot hold
    // one: they are taken out of the edited text. Writing the cleaned text back
    // signals again and runs this slot nested; the outer run then finds the
    // same text.
    QString text = mTagsProperty->stringValue();
    if (text.contains(QLatin1Char(','))) {
        text.remove(QLatin1Char(','));
        mTagsProperty->setStringValue(text);
    }
    const QStringList parts
        = mTagsProperty->stringValue().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    mTags = QSet<QString>(parts.cbegin(), parts.cend());
    if (mConfiguration)
        mConfiguration->ResourceTagsChanged();
}

void cResource::InsertPropertyBeforeLast(cProperty *property)
{
    // With the four base settings the index is 3, which pushes Layouts to position 4. Repeated
    // calls therefore keep the order in which they were made. The lower bound of 0 covers an empty
    // list.
    mProperties->insert(std::max(0, mProperties->size() - 1), property);
}

// Unsorted, unlike the text of the Tags setting, so the order of the tags in the XML can differ
// from one run to the next. Callers join the list with commas, which is why a tag must not hold
// one.
QStringList cResource::TagsForXml() const
{
    return QStringList(mTags.cbegin(), mTags.cend());
}

// cImageResource

cImageResource::cImageResource(QObject *parent, QString id, const QString &name, QImage image,
                               QByteArray data, QString subtype, const QString &group,
                               const QStringList &tags, bool recolourable, QColor colour,
                               cConfigBase *configuration)
    : cResource(parent, std::move(id), name, subtype + QStringLiteral(" image"), group, tags,
                configuration)
    , mSubtype(std::move(subtype))
    , mImage(std::move(image))
    , mData(std::move(data))
    , mSourceSizeProperty(nullptr)
    , mSizeInConfigProperty(nullptr)
    , mRecolourable(recolourable)
    , mColour(colour)
{
    // The size is read from mImage because the parameter has already been moved from. The same
    // holds for mData further down.
    mSourceSizeProperty = new cStringProperty(
        QStringLiteral("Source size"),
        QString::number(mImage.width()) + QStringLiteral(" x ") + QString::number(mImage.height()),
        this, false);
    InsertPropertyBeforeLast(mSourceSizeProperty);
    // An SVG has no fixed pixel size worth showing; the setting stays in the list but is hidden.
    if (mSubtype == QLatin1String("svg"))
        mSourceSizeProperty->setVisible(false);
    mSizeInConfigProperty = new cStringProperty(QStringLiteral("Size in config"),
                                                SizeInConfigText(mData.size()), this, false);
    InsertPropertyBeforeLast(mSizeInConfigProperty);
    InsertPropertyBeforeLast(new cStringProperty(
        QStringLiteral("Recolourable"),
        mRecolourable ? QStringLiteral("Yes") : QStringLiteral("No"), this, false));
}

QString cImageResource::SizeInConfigText(qint64 byteCount)
{
    // Base64 turns each started group of 3 bytes into 4 characters. 100 bytes make 34 groups and
    // give "136 B"; 768 bytes give "1024 B", and 769 bytes give 1028 characters, shown as "1.0
    // KB".
    const qint64 size = qint64(4.0 * std::ceil(double(byteCount) / 3.0));
    if (size <= 1024)
        return QString::number(size) + QStringLiteral(" B");
    // The bound is inclusive, so exactly 1048576 characters still read "1024.0 KB".
    if (size <= 1048576)
        return QString::number(double(size) / 1024.0, 'f', 1) + QStringLiteral(" KB");
    return QString::number(double(size) / 1048576.0, 'f', 1) + QStringLiteral(" MB");
}

// The attributes have to be written before the character data, because the stream writer accepts
// them only directly after the start of the element.
void cImageResource::WriteXml(QXmlStreamWriter &writer, bool writeId)
{
    writer.writeStartElement(QStringLiteral("Resource"));
    if (writeId)
        writer.writeAttribute(QStringLiteral("id"), GetResourceId());
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("image"));
    writer.writeAttribute(QStringLiteral("name"), GetName());
    writer.writeAttribute(QStringLiteral("subtype"), mSubtype);
    writer.writeAttribute(QStringLiteral("tags"), TagsForXml().join(QLatin1Char(',')));
    // The attribute is present only for a recolourable image, and HexRgb leaves out the alpha
    // channel.
    if (mRecolourable)
        writer.writeAttribute(QStringLiteral("recolourableColour"), mColour.name(QColor::HexRgb));
    writer.writeCharacters(QString::fromLatin1(mData.toBase64()));
    writer.writeEndElement();
}

// cFontResource

cFontResource::cFontResource(QObject *parent, QString id, const QString &name, QByteArray data,
                             const QString &group, const QStringList &tags,
                             cConfigBase *configuration)
    : cResource(parent, std::move(id), name, QStringLiteral("Font"), group, tags, configuration)
    , mData(std::move(data))
{
    // Hides the tags from the settings only: the set is still kept, and WriteXml still writes it.
    GetTagsProperty()->setVisible(false);
}

void cFontResource::WriteXml(QXmlStreamWriter &writer, bool writeId)
{
    writer.writeStartElement(QStringLiteral("Resource"));
    if (writeId)
        writer.writeAttribute(QStringLiteral("id"), GetResourceId());
    writer.writeAttribute(QStringLiteral("type"), QStringLiteral("font"));
    writer.writeAttribute(QStringLiteral("name"), GetName());
    writer.writeAttribute(QStringLiteral("tags"), TagsForXml().join(QLatin1Char(',')));
    writer.writeCharacters(QString::fromLatin1(mData.toBase64()));
    writer.writeEndElement();
}

// cDefaultImageResource

cDefaultImageResource::cDefaultImageResource(QObject *parent, QString id, const QString &name,
                                             cConfigBase *configuration)
    : cResource(parent, std::move(id), name, QStringLiteral("Default image"), QString(),
                QStringList {QStringLiteral("default")}, configuration)
{ }

// Resource-pack items

cResourcePackItem::cResourcePackItem(QObject *parent, const QString &name, QByteArray data,
                                     const QString &type, const QString &text,
                                     const QStringList &texts)
    : QObject(parent)
    , mResourceId(gNextResourcePackItemId.fetch_add(1))
    , mData(std::move(data))
    , mName(name)
    , mType(type)
    , mText(text)
    , mTexts(texts)
{ }

QColor cResourcePackItem::GetRecolourableColour() const
{
    // The text "0x000000" is no colour the parser knows, so this is invalid.
    return QColor::fromString(QLatin1String("0x000000"));
}

cResourcePackFont::cResourcePackFont(QObject *parent, const QString &name, QByteArray data,
                                     const QString &text, const QStringList &texts)
    : cResourcePackItem(parent, name, std::move(data), QStringLiteral("font"), text, texts)
{ }

// The bytes go to the base class. The image kept here is what the size getters measure, so a null
// image reports 0 by 0.
cResourcePackImage::cResourcePackImage(QObject *parent, const QString &name, QByteArray data,
                                       QImage image, const QString &extraText, const QString &text,
                                       const QStringList &texts, bool recolourable, QColor colour)
    : cResourcePackItem(parent, name, std::move(data), QStringLiteral("image"), text, texts)
    , mExtraText(extraText)
    , mImage(std::move(image))
    , mRecolourable(recolourable)
    , mColour(colour)
{ }
