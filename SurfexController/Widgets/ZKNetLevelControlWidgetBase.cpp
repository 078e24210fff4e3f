/*
 * Turns one 16-bit console level word into a 0..1 control position and back, and keeps a widget's
 * settings, saved attributes and console link in step with it. Settings arrive through ReadXml or
 * the property signals; a change to a setting that selects the console parameter runs SetOnline
 * again while online. The answer comes in through LinkNamesAndParameters, which stores the names
 * and has CreateAssignments tie the first of them to the level driver. From then on the driver
 * holds the word, DriverValueChanged reports it, and the conversions at the end translate it. The
 * driver, the channel-type combos and the two images are created after construction, so the code
 * here tests for null where they may be absent.
 */
#include "ZKNetLevelControlWidgetBase.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "StringProperty.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

namespace tables = LevelWidgetTables;

// These rows must match the order of LevelControlOnOff(), "on" first and "off" second, because the
// constructor uses them as default selections. IsOn goes by the key instead and does not depend on
// the order.
constexpr int kOnRow = 0;
constexpr int kOffRow = 1;

// A decimal integer of a configuration attribute; 0 when it does not parse or
// does not fit 32 bits.
int ReadDecimal(QStringView value)
{
    bool ok = false;
    const int number = value.toInt(&ok, 10);
    return ok ? number : 0;
}

// A combo that does not exist counts as off.
bool IsOn(const cComboProperty *combo)
{
    return combo && tables::KeyAt(tables::LevelControlOnOff(), combo->GetComboIndex()) == u"on";
}

} // namespace

// The channel-type combos are left out because their rows come from the pure virtual
// GetChannelTypeTable(), which cannot reach the concrete class while the base is being
// constructed. For the same reason "Level Type" starts with one blank row, which SetLevelTypes
// replaces later.
cZKNetLevelControlWidgetBase::cZKNetLevelControlWidgetBase(int widgetId, QObject *parent,
                                                           const cConfigBase &configuration)
    : cZKNetWidget(widgetId, parent, configuration)
{
    const QStringList onOff = cComboProperty::DisplayTexts(tables::LevelControlOnOff());
    mText = new cStringProperty(QStringLiteral("Text"), QString(), this, true);
    mLevelType = new cComboProperty(QStringLiteral("Level Type"), 0, QStringList {QString()}, this);
    mChannelNumber = new cIntProperty(QStringLiteral("Channel Number"), 1, this, 1, 1000);
    mDestChannelNumber = new cIntProperty(QStringLiteral("Dest Channel Number"), 1, this, 1, 1000);
    mMinGain = new cIntProperty(QStringLiteral("Min Gain"), -128, this, -128, 10);
    mMaxGain = new cIntProperty(QStringLiteral("Max Gain"), 10, this, -128, 10);
    mMinToInf = new cComboProperty(QStringLiteral("Min = -Inf"), kOffRow, onOff, this);
    mAudioTaper = new cComboProperty(QStringLiteral("Audio Taper"), kOnRow, onOff, this);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), ConfigurationObject(),
                              this, true);
    mTextColour = new cColourProperty(QStringLiteral("Text Colour"), QColor(0, 0, 0), this, true);
    mKnobColour
        = new cColourProperty(QStringLiteral("Knob Colour"), QColor(0x04, 0xFF, 0xC5), this, true);
    mOverlayColour = new cColourProperty(QStringLiteral("Overlay Colour"),
                                         QColor(0xFF, 0xFF, 0x00, 0x66), this, true);
    // A font can change in two ways: its resource changes, reported here, or its setting changes,
    // connected in ConnectPropertySignals. Both end in textFontChanged.
    connect(mFont, &cFontProperty::FontResourceChanged, this,
            &cZKNetLevelControlWidgetBase::textFontChanged);
}

cZKNetLevelControlWidgetBase::~cZKNetLevelControlWidgetBase()
{
    // The console-linked base deletes the driver under the registry lock.
}

QObject *cZKNetLevelControlWidgetBase::ConfigurationObject() const
{
    // The property constructors take a non-const QObject while the widget holds its configuration
    // const, hence the cast.
    return const_cast<cConfigBase *>(&GetConfiguration());
}

cWidget *cZKNetLevelControlWidgetBase::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    CreateDrivers();
    return this;
}

// Can run again on a live widget: the old driver is dropped first, since its replacement carries
// the same name. The name joins the widget type and the net object id, and CreateAssignments later
// uses the driver's name as the link's destination path.
void cZKNetLevelControlWidgetBase::CreateDrivers()
{
    DeleteDriver(mLevelDriver);
    const QByteArray name = (GetType() + NetObjectId()).toLocal8Bit();
    // The router stays locked while the driver is constructed; the signal is connected after the
    // lock is released.
    LockRegistryRouter();
    mLevelDriver = new cZKNetUWORDDriver(this, name.constData());
    UnlockRegistryRouter();
    connect(mLevelDriver, &cZKNetUWORDDriver::ValueChanged, this,
            &cZKNetLevelControlWidgetBase::DriverValueChanged);
}

// Keys and display texts come from the same table, so a combo row is also an index into
// mLevelTypeKeys. Replacing one without the other would make GetLevelTypeKey return the key of a
// different row.
void cZKNetLevelControlWidgetBase::SetLevelTypes(const tComboOptionTable &table)
{
    mLevelTypeKeys = tables::Keys(table);
    mLevelType->SetComboValues(cComboProperty::DisplayTexts(table), 0, false);
}

// Has to be called after construction, when the virtual table is available. Until then
// GetChannelTypeKey and GetDestChannelTypeKey return an empty string.
void cZKNetLevelControlWidgetBase::CreateChannelTypeProperties()
{
    const QStringList channels = cComboProperty::DisplayTexts(GetChannelTypeTable());
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0, channels, this);
    mDestChannelType = new cComboProperty(QStringLiteral("Dest Channel Type"), 0, channels, this);
}

// The channel-type combos and the images, which may still be null, are not connected here;
// PropertyChannelTypeChanged, PropertyDestChannelTypeChanged and
// PropertyControlImageSelectionChanged exist to take their changes.
void cZKNetLevelControlWidgetBase::ConnectPropertySignals()
{
    using tSelf = cZKNetLevelControlWidgetBase;
    connect(mText, &cProperty::valueChanged, this, &tSelf::textChanged);
    connect(mLevelType, &cProperty::valueChanged, this, &tSelf::PropertyLevelTypeChanged);
    connect(mChannelNumber, &cProperty::valueChanged, this, &tSelf::PropertyChannelNumberChanged);
    connect(mDestChannelNumber, &cProperty::valueChanged, this,
            &tSelf::PropertyDestChannelNumberChanged);
    connect(mAudioTaper, &cProperty::valueChanged, this, &tSelf::PropertyAudioTaperChanged);
    connect(mFont, &cProperty::valueChanged, this, &tSelf::textFontChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &tSelf::textColourChanged);
    connect(mKnobColour, &cProperty::valueChanged, this, &tSelf::controlColourChanged);
    connect(mOverlayColour, &cProperty::valueChanged, this, &tSelf::overlayColourChanged);
}

void cZKNetLevelControlWidgetBase::UpdatePropertyVisibility()
{
    auto &config = const_cast<cConfigBase &>(GetConfiguration());
    // A knob colour has an effect only on an image that can be recoloured, so this depends on the
    // chosen control image and must be refreshed when that changes.
    mKnobColour->setVisible(config.isImageRecolourable(imageControlIdentifier()));
    const QString level = GetLevelTypeKey();
    // A send needs a destination and a main level does not. With another level type the
    // destination settings keep the visibility they already had, which leaves the choice to the
    // concrete class.
    if (level == u"mainlevel" || level == u"sendlevel") {
        const bool send = level == u"sendlevel";
        if (mDestChannelType)
            mDestChannelType->setVisible(send);
        mDestChannelNumber->setVisible(send);
    }
    // The gain limits and "Min = -Inf" are used by the linear conversion only; with the taper on,
    // WordForPosition ignores them.
    const bool linear = !IsAudioTaperOn();
    mMinGain->setVisible(linear);
    mMaxGain->setVisible(linear);
    mMinToInf->setVisible(linear);
}

// SetLevelTypes must have run before, because the level type is looked up in mLevelTypeKeys.
// Attributes are applied in the order they are met, unknown names are skipped, and a setting
// without an attribute keeps its present value.
void cZKNetLevelControlWidgetBase::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    auto &config = const_cast<cConfigBase &>(GetConfiguration());
    const QXmlStreamAttributes attributes = reader.attributes();
    // The off image is the background and the on image is the moving control. Their ids pass
    // through TranslateResourceId before they are stored, and they are ignored when the widget has
    // no such image property.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"textLabel")
            mText->setStringValue(value);
        else if (name == u"levelType")
            SelectComboIndexByKey(value, mLevelTypeKeys, mLevelType);
        else if (name == u"channelType")
            SelectComboEntryByKey(value, GetChannelTypeTable(), mChannelType);
        else if (name == u"channelNumber")
            mChannelNumber->SetIntValue(ReadDecimal(value));
        else if (name == u"destChannelType")
            SelectComboEntryByKey(value, GetChannelTypeTable(), mDestChannelType);
        else if (name == u"destChannelNumber")
            mDestChannelNumber->SetIntValue(ReadDecimal(value));
        else if (name == u"minGain")
            mMinGain->SetIntValue(ReadDecimal(value));
        else if (name == u"maxGain")
            mMaxGain->SetIntValue(ReadDecimal(value));
        else if (name == u"minToInf")
            SelectComboEntryByKey(value, tables::LevelControlOnOff(), mMinToInf);
        else if (name == u"audioTaper")
            SelectComboEntryByKey(value, tables::LevelControlOnOff(), mAudioTaper);
        else if (name == u"offImageResourceId" && mBackgroundImage)
            mBackgroundImage->setStringValue(config.TranslateResourceId(value));
        else if (name == u"onImageResourceId" && mControlImage)
            mControlImage->setStringValue(config.TranslateResourceId(value));
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"controlColour")
            mKnobColour->setStringValue(value);
        else if (name == u"overlayColour")
            mOverlayColour->setStringValue(value);
    }
}

// Writes the same attribute names that ReadXml takes. Combos are saved as keys and not as row
// numbers, so a saved widget still selects the right entry if a table gains or reorders rows.
void cZKNetLevelControlWidgetBase::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    const QString on = QStringLiteral("on");
    writer.writeAttribute(QStringLiteral("textLabel"), mText->stringValue());
    writer.writeAttribute(QStringLiteral("levelType"), GetLevelTypeKey());
    writer.writeAttribute(QStringLiteral("channelType"), GetChannelTypeKey());
    writer.writeAttribute(QStringLiteral("channelNumber"),
                          QString::number(mChannelNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("destChannelType"), GetDestChannelTypeKey());
    writer.writeAttribute(QStringLiteral("destChannelNumber"),
                          QString::number(mDestChannelNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("minGain"), QString::number(mMinGain->GetIntValue()));
    writer.writeAttribute(QStringLiteral("maxGain"), QString::number(mMaxGain->GetIntValue()));
    writer.writeAttribute(QStringLiteral("minToInf"),
                          tables::KeyAt(tables::LevelControlOnOff(), mMinToInf->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("audioTaper"),
                          tables::KeyAt(tables::LevelControlOnOff(), mAudioTaper->GetComboIndex()));
    // An image property that does not exist is written as the default image id, because the
    // getters supply it.
    writer.writeAttribute(QStringLiteral("offImageResourceId"), imageBackgroundIdentifier());
    writer.writeAttribute(QStringLiteral("onImageResourceId"), imageControlIdentifier());
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    writer.writeAttribute(QStringLiteral("controlColour"), mKnobColour->stringValue());
    writer.writeAttribute(QStringLiteral("overlayColour"), mOverlayColour->stringValue());
}

// The ids may be equal, or the default id where an image property is missing.
QStringList cZKNetLevelControlWidgetBase::GetResourceIds() const
{
    return {imageBackgroundIdentifier(), imageControlIdentifier()};
}

void cZKNetLevelControlWidgetBase::ReplaceResourceId(const QString &oldId, const QString &newId)
{
    // Both images can hold the old id, so the loop goes on after a match.
    for (cImageProperty *image : {mBackgroundImage, mControlImage}) {
        if (image && image->stringValue() == oldId)
            image->setStringValue(newId);
    }
}

// Any non-zero status drops the stored names and disables the widget, so a later CreateAssignments
// has nothing to link. On success the names must be stored before CreateAssignments, which reads
// them. An empty answer with status 0 still enables the widget but makes no link.
void cZKNetLevelControlWidgetBase::LinkNamesAndParameters(
    SurfexController::eRequestNameParamStatusCode status,
    const tNamesAndParameters &namesAndParameters)
{
    if (status != 0) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    mLinkedNames = namesAndParameters;
    setDisabled(false);
    CreateAssignments();
    // Shows the word the driver holds now, without waiting for the console to send a change.
    DriverValueChanged();
}

void cZKNetLevelControlWidgetBase::CreateAssignments()
{
    if (mLinkedNames.empty() || !mLevelDriver)
        return;
    // Only the first answered entry is linked. The console parameter is the source and the
    // driver's value method is the destination.
    const auto &[objectName, parameter] = mLinkedNames.front();
    sParameterLinkingCommand command;
    command.Clear();
    if (!command.SetSourcePath(objectName.c_str())
        || !command.SetDestinationPath(mLevelDriver->GetName())) {
        // SetSourcePath has said which path does not fit. A link that cannot be
        // asked for fails like one the builder cannot make.
        FailedToMakeLink();
        return;
    }
    command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
    command.mDestParam = kDriverValueMethod;
    // The link asks for a sync and does not use datagrams, the opposite of what the meters ask
    // for.
    command.mSync = 1;
    command.mRemove = 0;
    command.mDataGram = 0;
    command.mFailureCallback = cZKNetWidget::LinkFailureReporter(this);
    SubmitLink(command, true, mLevelDriver);
}

void cZKNetLevelControlWidgetBase::SetOffline()
{
    cZKNetWidget::SetOffline();
}

// Running SetOnline again is how a changed path setting takes effect. While offline the new value
// simply waits in its property for the next SetOnline.
void cZKNetLevelControlWidgetBase::RelinkIfOnline()
{
    if (IsOnline())
        SetOnline();
}

// The taper changes how the word is converted, not which console parameter is linked, so no new
// link is needed.
void cZKNetLevelControlWidgetBase::PropertyAudioTaperChanged()
{
    UpdatePropertyVisibility();
}

// The level type affects both the link and which destination settings are visible.
void cZKNetLevelControlWidgetBase::PropertyLevelTypeChanged()
{
    RelinkIfOnline();
    UpdatePropertyVisibility();
}

void cZKNetLevelControlWidgetBase::PropertyChannelTypeChanged()
{
    RelinkIfOnline();
}

void cZKNetLevelControlWidgetBase::PropertyDestChannelTypeChanged()
{
    RelinkIfOnline();
}

void cZKNetLevelControlWidgetBase::PropertyChannelNumberChanged()
{
    RelinkIfOnline();
}

void cZKNetLevelControlWidgetBase::PropertyDestChannelNumberChanged()
{
    RelinkIfOnline();
}

void cZKNetLevelControlWidgetBase::PropertyControlImageSelectionChanged()
{
    Q_EMIT imageControlIdentifierChanged();
    // Whether "Knob Colour" is shown depends on the new image.
    UpdatePropertyVisibility();
}

QString cZKNetLevelControlWidgetBase::text() const
{
    return mText->stringValue();
}

QString cZKNetLevelControlWidgetBase::imageBackgroundIdentifier() const
{
    return mBackgroundImage ? mBackgroundImage->stringValue() : cImageProperty::DefaultImageId();
}

QString cZKNetLevelControlWidgetBase::imageControlIdentifier() const
{
    return mControlImage ? mControlImage->stringValue() : cImageProperty::DefaultImageId();
}

QString cZKNetLevelControlWidgetBase::textColour() const
{
    return mTextColour->stringValue();
}

QString cZKNetLevelControlWidgetBase::controlColour() const
{
    return mKnobColour->stringValue();
}

QString cZKNetLevelControlWidgetBase::overlayColour() const
{
    return mOverlayColour->stringValue();
}

// A row outside the key list, such as -1 for no selection, gives an empty key, which matches no
// level type in UpdatePropertyVisibility.
QString cZKNetLevelControlWidgetBase::GetLevelTypeKey() const
{
    const int row = mLevelType->GetComboIndex();
    return row >= 0 && row < mLevelTypeKeys.size() ? mLevelTypeKeys.at(row) : QString();
}

QString cZKNetLevelControlWidgetBase::GetChannelTypeKey() const
{
    return mChannelType ? tables::KeyAt(GetChannelTypeTable(), mChannelType->GetComboIndex())
                        : QString();
}

QString cZKNetLevelControlWidgetBase::GetDestChannelTypeKey() const
{
    return mDestChannelType
        ? tables::KeyAt(GetDestChannelTypeTable(), mDestChannelType->GetComboIndex())
        : QString();
}

bool cZKNetLevelControlWidgetBase::IsAudioTaperOn() const
{
    return IsOn(mAudioTaper);
}

bool cZKNetLevelControlWidgetBase::IsMinToInfOn() const
{
    return IsOn(mMinToInf);
}

int cZKNetLevelControlWidgetBase::GetMinGain() const
{
    return mMinGain->GetIntValue();
}

int cZKNetLevelControlWidgetBase::GetMaxGain() const
{
    return mMaxGain->GetIntValue();
}

UWORD cZKNetLevelControlWidgetBase::LevelWordForDb(double dB)
{
    if (dB > 127.99)
        return 0xFFFD;
    if (!(dB >= -128.0)) // below the scale, or not a number
        return 0;
    return UWORD(unsigned(dB * 256.0 + 32768.0) & 0xFFFFu);
}

// With the default limits of -128 and 10 the range is 138, so 0x8000 (0 dB) lands at 128 / 138,
// about 0.93. Words outside the limits stop at the nearer end.
double cZKNetLevelControlWidgetBase::LinearPosition(UWORD word) const
{
    const double range = double(GetMaxGain()) - double(GetMinGain());
    // An empty range has one level only: the control stays at its bottom.
    if (range == 0.0)
        return 0.0;
    const double position = ((double(word) - 32768.0) / 256.0 - GetMinGain()) / range;
    return std::clamp(position, 0.0, 1.0);
}

UWORD cZKNetLevelControlWidgetBase::WordForPosition(double position) const
{
    // The position picks one of 256 taper entries: 0 gives entry 0, 0.5 gives int(127.5) = 127 and
    // 1 gives entry 255. Clamping first keeps an out-of-range position from wrapping round under
    // the mask.
    if (IsAudioTaperOn()) {
        const int index = int(255.0 * std::clamp(position, 0.0, 1.0)) & 0xFF;
        return cNonLinearLookup::TaperTable()[index];
    }
    // Only the exact bottom becomes minus infinity; the smallest step above it follows the line
    // from Min Gain. With Min Gain at -20, position 0 gives word 0 when this is on and 0x6C00 when
    // it is off.
    if (position == 0.0 && IsMinToInfOn())
        return 0;
    // Half way between -128 and 10 is -59 dB, word 0x4500. The position is not clamped on this
    // branch; only the limits in LevelWordForDb apply.
    const double dB = (double(GetMaxGain()) - double(GetMinGain())) * position + GetMinGain();
    return LevelWordForDb(dB);
}
