/*
 * Shows the gain reduction of a console dynamics processor as a meter with an on/off state. Going
 * online requests a path built from meter type, channel type and channel number. The answer
 * reaches LinkNamesAndParameters, which leads to links from its first entry to the level driver
 * and from its last to the on/off driver, whose change signals inform QML. The level link is
 * withdrawn while the widget is hidden; the on/off link stays. Combos and drivers come from
 * CreateGRMeterProperties, which must run before the widget goes online.
 */
#include "ZKNetGRMeterWidget.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetMeterBase.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cstdlib>

namespace tables = LevelWidgetTables;

namespace {

// The level of a bar without reduction.
constexpr float kNoReduction = 18.0f;

// Combines each processor with each channel type, so 2 processors and 3 channel types give 6
// patterns. The shape must stay that of BuildMeterPath, with \d+ in place of the channel index.
std::list<std::string> GRPathPatterns(const tComboOptionTable &dynamics,
                                      const tComboOptionTable &channels)
{
    std::list<std::string> patterns;
    for (const auto &processor : dynamics) {
        for (const auto &channel : channels)
            patterns.push_back(QString(QStringLiteral("grmeter/") + processor.second + u'/'
                                       + channel.second + QStringLiteral("/\\d+"))
                                   .toStdString());
    }
    return patterns;
}

} // namespace

// Meter type and channel type are left to CreateGRMeterProperties: their entries come from virtual
// table getters, which cannot reach the variant during construction.
cZKNetGRMeterWidget::cZKNetGRMeterWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
{
    // The image and font properties are handed a non-const object, while the widget receives its
    // configuration as const.
    QObject *configuration = const_cast<cConfigBase *>(&config);
    mText = new cStringProperty(QStringLiteral("Text"), QString(), this, true);
    // Counted from 1, as the user sees it; BuildMeterPath takes off one.
    mChannelNumber = new cIntProperty(QStringLiteral("Channel Number"), 1, this, 1, 1000);
    mImage = new cImageProperty(QStringLiteral("Image"), configuration, this);
    mImage->setStringValue(QStringLiteral("_basic"));
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.2f, this, 0.0f, 1.0f);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), configuration, this,
                              true);
    // Together with the valueChanged connection in ConnectPropertySignals, this makes
    // textFontChanged cover both a new font name and a change in the font resource.
    connect(mFont, &cFontProperty::FontResourceChanged, this,
            &cZKNetGRMeterWidget::textFontChanged);
    mShowScale
        = new cComboProperty(QStringLiteral("Show Scale"), 0,
                             cComboProperty::DisplayTexts(tables::GainReductionOnOff()), this);
    mOrientation = new cComboProperty(
        QStringLiteral("Orientation"), 0,
        cComboProperty::DisplayTexts(tables::GainReductionOrientation()), this);
    mTextColour = new cColourProperty(QStringLiteral("Text Colour"), QColor(0, 0, 0), this, true);
}

// The combos come before the editor pages that list them. The drivers come before the signals,
// because UpdateLinks uses mMeterDriver without a null check once visibility changes can reach it.
void cZKNetGRMeterWidget::CreateGRMeterProperties()
{
    cZKNetWidget::CreateProperties();
    mMeterType = new cComboProperty(QStringLiteral("Meter Type"), 0,
                                    cComboProperty::DisplayTexts(GetMeterTypeTable()), this);
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0,
                                      cComboProperty::DisplayTexts(GetChannelTypeTable()), this);
    CreateDrivers();
    AddEditorProperties();
    ConnectPropertySignals();
}

// Names both drivers after the widget's type and net object id; the suffix keeps the two names
// apart. LinkLevel and LinkOnOff later use the driver names as link destinations.
void cZKNetGRMeterWidget::CreateDrivers()
{
    const QByteArray levelName = (GetType() + NetObjectId()).toLocal8Bit();
    const QByteArray onOffName = levelName + "_OnOff";
    // Both drivers are created under a single hold of the router lock, which is released before
    // the signals are connected.
    LockRegistryRouter();
    mMeterDriver = new cZKNetMeterDriver(this, levelName.constData());
    mOnOffDriver = new cZKNetBooleanSwitchDriver(this, onOffName.constData());
    UnlockRegistryRouter();
    connect(mMeterDriver, &cZKNetMeterDriver::ValueChanged, this,
            &cZKNetGRMeterWidget::valueChanged);
    connect(mOnOffDriver, &cZKNetBooleanSwitchDriver::ValueChanged, this,
            &cZKNetGRMeterWidget::isOnChanged);
}

void cZKNetGRMeterWidget::ConnectPropertySignals()
{
    using tSelf = cZKNetGRMeterWidget;
    connect(mImage, &cProperty::valueChanged, this, &tSelf::imageIdentifierChanged);
    connect(mImage, &cImageProperty::ImageChanged, this, &tSelf::imageChanged);
    connect(mText, &cProperty::valueChanged, this, &tSelf::textChanged);
    // These three settings make up the console path, so their slots request it again while the
    // widget is online.
    connect(mMeterType, &cProperty::valueChanged, this, &tSelf::PropertyMeterTypeChanged);
    connect(mChannelType, &cProperty::valueChanged, this, &tSelf::PropertyChannelTypeChanged);
    connect(mChannelNumber, &cProperty::valueChanged, this, &tSelf::PropertyChannelNumberChanged);
    connect(mShowScale, &cProperty::valueChanged, this, &tSelf::showMeterScaleChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &tSelf::textColourChanged);
    // Showing or hiding the widget adds or withdraws the level link.
    connect(this, &cWidget::isVisibleChanged, this, &tSelf::UpdateLinks);
    connect(mFont, &cProperty::valueChanged, this, &tSelf::textFontChanged);
    connect(mRadius, &cProperty::valueChanged, this, &tSelf::meterRadiusChanged);
    connect(mOrientation, &cProperty::valueChanged, this, &tSelf::PropertyOrientationChanged);
}

void cZKNetGRMeterWidget::AddEditorProperties()
{
    // The casts give the braced list a single element type; pointers to different property classes
    // would not compile here.
    for (cProperty *property :
         {static_cast<cProperty *>(mImage), static_cast<cProperty *>(mShowScale),
          static_cast<cProperty *>(mRadius), static_cast<cProperty *>(mOrientation)})
        AddPropertyToCategory(ePropertyCategory::Appearance, property);
    for (cProperty *property : {static_cast<cProperty *>(mText), static_cast<cProperty *>(mFont),
                                static_cast<cProperty *>(mTextColour)})
        AddPropertyToCategory(ePropertyCategory::Text, property);
    for (cProperty *property :
         {static_cast<cProperty *>(mChannelType), static_cast<cProperty *>(mChannelNumber),
          static_cast<cProperty *>(mMeterType)})
        AddPropertyToCategory(ePropertyCategory::Function, property);
}

// Must stay in step with GRPathPatterns. Channel number 1 becomes index 0, and the 64-bit
// subtraction cannot overflow.
std::string cZKNetGRMeterWidget::BuildMeterPath() const
{
    return QString(QStringLiteral("grmeter/") + GetMeterTypeKey() + u'/' + GetChannelTypeKey()
                   + u'/' + QString::number(qint64(mChannelNumber->GetIntValue()) - 1))
        .toStdString();
}

// Serves for relinking too: the slots for meter type, channel type and channel number call it
// again while online, so whatever is added here must bear repeated calls.
void cZKNetGRMeterWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    // Puts the bar at rest, so that a level from the previous channel does not linger until a new
    // reading arrives.
    mMeterDriver->SetValue(kNoReduction);
    RequestNamesAndParameters(BuildMeterPath());
}

// Uses the entries by position: the first is the level, the last the on/off state. Both failure
// branches empty mLinkedNames, which makes later link calls return at once, and disable the widget
// until an answer succeeds.
void cZKNetGRMeterWidget::LinkNamesAndParameters(
    SurfexController::eRequestNameParamStatusCode status, const tNamesAndParameters &names)
{
    if (status != 0) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    if (names.empty()) {
        // The level and the on/off state each need an entry to link to.
        ZKNET_ERROR("No console parameter for %s", BuildMeterPath().c_str());
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    // Stored before CreateAssignments, which reads them, and kept so that UpdateLinks can link the
    // level again without a new request.
    mLinkedNames = names;
    setDisabled(false);
    CreateAssignments();
}

void cZKNetGRMeterWidget::CreateAssignments()
{
    if (mLinkedNames.empty())
        return;
    // A hidden widget gets no level link now; UpdateLinks makes it when the widget is shown. The
    // on/off state is linked either way.
    if (isVisible())
        LinkLevel(false);
    LinkOnOff();
}

// Adds the level link or, with remove set, withdraws it. Without linked names it does nothing, so
// it may be called before the console has answered.
void cZKNetGRMeterWidget::LinkLevel(bool remove)
{
    if (mLinkedNames.empty())
        return;
    // Readings are put on hold before the link is withdrawn, and the hold is lifted before a new
    // link is submitted. This also lifts the hold that SetOffline leaves behind.
    mMeterDriver->HoldReadings(remove);
    if (remove) {
        WithdrawLinksOf(mMeterDriver);
        return;
    }
    // Readings come as datagrams, without a sync.
    const auto &[objectName, parameter] = mLinkedNames.front();
    // The driver's name is the link's destination, so without one the link is given up as failed.
    if (!mMeterDriver->GetName()) {
        FailedToMakeLink();
        return;
    }
    SubmitLink(objectName, ZK_NET_DATA_SCALE(parameter), mMeterDriver->GetName(),
               kDriverValueMethod, false, false, true, mMeterDriver, true);
}

// Fills in the command field by field, unlike LinkLevel. It asks for a sync and no datagrams, the
// reverse of the level link.
void cZKNetGRMeterWidget::LinkOnOff()
{
    if (mLinkedNames.empty())
        return;
    const auto &[objectName, parameter] = mLinkedNames.back();
    if (!mOnOffDriver->GetName()) {
        FailedToMakeLink();
        return;
    }
    sParameterLinkingCommand command;
    // Cleared first so that no field left unset below holds leftover data.
    command.Clear();
    if (!command.SetSourcePath(objectName.c_str())
        || !command.SetDestinationPath(mOnOffDriver->GetName()))
        return; // the path that does not fit has been reported
    command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
    command.mDestParam = kDriverValueMethod;
    command.mSync = 1;
    command.mRemove = 0;
    command.mDataGram = 0;
    command.mFailureCallback = cZKNetWidget::LinkFailureReporter(this);
    SubmitLink(command, false, mOnOffDriver);
}

// Does nothing offline, as going online leads to the links anyway. If no names have come yet,
// LinkLevel returns, and CreateAssignments checks the visibility once they do.
void cZKNetGRMeterWidget::UpdateLinks()
{
    if (!IsOnline())
        return;
    if (isVisible()) {
        // No readings were linked while the widget was hidden, so the driver may hold an old
        // level. The bar starts from rest instead.
        mMeterDriver->SetValue(kNoReduction);
        LinkLevel(false);
    } else {
        LinkLevel(true);
    }
}

// The null check allows a call before the drivers exist. Readings are put on hold before the base
// takes the widget offline.
void cZKNetGRMeterWidget::SetOffline()
{
    if (mMeterDriver)
        mMeterDriver->HoldReadings(true);
    cZKNetWidget::SetOffline();
}

// Feeds the meter with invented levels every 20 ms, about 50 times a second. A second call changes
// nothing, because the timer, owned by the widget, already exists.
void cZKNetGRMeterWidget::StartDemoMode()
{
    if (mDemoTimer)
        return;
    mDemoTimer = new QTimer(this);
    mDemoTimer->setInterval(20);
    connect(mDemoTimer, &QTimer::timeout, this, &cZKNetGRMeterWidget::SetDemoMeterValue);
    mDemoTimer->start();
}

// Takes a random step of -5 to 4, which averages -0.5 and so drifts downwards, and keeps the level
// within 0 to 25: 24 + 4 is cut to 25 and 2 - 5 to 0. Writing to the driver sends the level to QML
// by the same route as a console reading.
void cZKNetGRMeterWidget::SetDemoMeterValue()
{
    const int step = (std::rand() % 10) - 5;
    const double level = double(mMeterDriver->GetValue()) + step;
    mMeterDriver->SetValue(float(level > 25.0 ? 25.0 : level < 0.0 ? 0.0 : level));
}

// Reads as off while there is no driver. The Tessel variant overrides this to invert the state for
// one meter type.
bool cZKNetGRMeterWidget::isOn() const
{
    return mOnOffDriver && mOnOffDriver->GetValue();
}

void cZKNetGRMeterWidget::PropertyMeterTypeChanged()
{
    if (IsOnline())
        SetOnline();
    // The on/off state can depend on the meter type, as it does in the Tessel variant, so it is
    // announced even if the driver's value stays the same.
    Q_EMIT isOnChanged();
}

// While online, SetOnline builds the new path and requests it. Offline nothing is sent, and the
// next SetOnline picks the setting up.
void cZKNetGRMeterWidget::PropertyChannelTypeChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetGRMeterWidget::PropertyChannelNumberChanged()
{
    if (IsOnline())
        SetOnline();
}

// QML hears of the new orientation in any case. The box is not turned while XML is loading, so a
// stored orientation leaves the size alone, nor while the property is read-only.
void cZKNetGRMeterWidget::PropertyOrientationChanged()
{
    Q_EMIT orientationChanged();
    if (mReadingXml || mOrientation->IsReadOnlyFlagSet())
        return;
    MeterWidgets::TurnEditorFootprint(*this);
}

// Goes through the attributes again after the base, so the reader must still be on the start
// element. Names that match nothing below are passed over.
void cZKNetGRMeterWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    mReadingXml = true;
    // Cast to non-const for TranslateResourceId, which the stored image id goes through before it
    // is set.
    auto &config = const_cast<cConfigBase &>(GetConfiguration());
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"textLabel")
            mText->setStringValue(value);
        else if (name == u"meterType")
            SelectComboEntryByKey(value, GetMeterTypeTable(), mMeterType);
        else if (name == u"channelType")
            SelectComboEntryByKey(value, GetChannelTypeTable(), mChannelType);
        else if (name == u"channelNumber")
            mChannelNumber->SetIntValue(MeterWidgets::ReadDecimal(value));
        else if (name == u"onImageResourceId")
            mImage->setStringValue(config.TranslateResourceId(value));
        else if (name == u"meterRadius")
            ReadLimitedFloat(mRadius, u"meterRadius", value);
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"showMeterScale")
            SelectComboEntryByKey(value, tables::GainReductionOnOff(), mShowScale);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"orientation")
            SelectComboEntryByKey(value, tables::GainReductionOrientation(), mOrientation);
    }
    mReadingXml = false;
}

// Uses the attribute names that ReadXml looks for, so a rename has to be made in both. The combos
// are stored by table key, not by index.
void cZKNetGRMeterWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("textLabel"), text());
    writer.writeAttribute(QStringLiteral("meterType"), GetMeterTypeKey());
    writer.writeAttribute(QStringLiteral("channelType"), GetChannelTypeKey());
    writer.writeAttribute(QStringLiteral("channelNumber"),
                          QString::number(mChannelNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("onImageResourceId"), imageIdentifier());
    // Six significant digits drop the float's rounding error: 0.2f is about 0.200000003 as a
    // double and is written as 0.2.
    writer.writeAttribute(QStringLiteral("meterRadius"),
                          QString::number(double(mRadius->GetFloatValue()), 'g', 6));
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("showMeterScale"),
                          tables::KeyAt(tables::GainReductionOnOff(), mShowScale->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("textColour"), textColour());
    writer.writeAttribute(QStringLiteral("orientation"), orientation());
}

QString cZKNetGRMeterWidget::text() const
{
    return mText->stringValue();
}

// Gives 0 until the driver exists. An idle bar online stands at kNoReduction instead, so 0 does
// not mean no reduction.
float cZKNetGRMeterWidget::value() const
{
    return mMeterDriver ? mMeterDriver->GetValue() : 0.0f;
}

QString cZKNetGRMeterWidget::imageIdentifier() const
{
    return mImage->stringValue();
}

float cZKNetGRMeterWidget::meterRadius() const
{
    return mRadius->GetFloatValue();
}

bool cZKNetGRMeterWidget::showMeterScale() const
{
    // Compares the entry's key, so its place in the table does not matter.
    return tables::KeyAt(tables::GainReductionOnOff(), mShowScale->GetComboIndex()) == u"on";
}

QString cZKNetGRMeterWidget::textColour() const
{
    return mTextColour->stringValue();
}

QString cZKNetGRMeterWidget::orientation() const
{
    return tables::KeyAt(tables::GainReductionOrientation(), mOrientation->GetComboIndex());
}

// Gives an empty key until CreateGRMeterProperties has made the combo, so an early call does not
// follow a null pointer.
QString cZKNetGRMeterWidget::GetMeterTypeKey() const
{
    return mMeterType ? tables::KeyAt(GetMeterTypeTable(), mMeterType->GetComboIndex()) : QString();
}

QString cZKNetGRMeterWidget::GetChannelTypeKey() const
{
    return mChannelType ? tables::KeyAt(GetChannelTypeTable(), mChannelType->GetComboIndex())
                        : QString();
}

// Korvo

cZKNetGRMeterWidgetKorvo::cZKNetGRMeterWidgetKorvo(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cZKNetGRMeterWidget(widgetId, parent, config)
{ }

// The second step needs the finished object, because CreateGRMeterProperties calls GetType and the
// two table getters of this class.
cWidget *cZKNetGRMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetGRMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetGRMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetGRMeterKorvo();
}

cWidget *cZKNetGRMeterWidgetKorvo::CreateProperties()
{
    CreateGRMeterProperties();
    return this;
}

// Processors go first, then channel types; both parameters have the same type, so the compiler
// would not notice a swap. The tables must be those the two getters below return, since
// BuildMeterPath takes its keys from them.
std::list<std::string> cZKNetGRMeterWidgetKorvo::GetParameterPathPatterns() const
{
    return GRPathPatterns(tables::KorvoDynamicsTypes(), tables::KorvoGainReductionChannelTypes());
}

tComboOptionTable cZKNetGRMeterWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoGainReductionChannelTypes();
}

tComboOptionTable cZKNetGRMeterWidgetKorvo::GetMeterTypeTable() const
{
    return tables::KorvoDynamicsTypes();
}

// Tessel

cZKNetGRMeterWidgetTessel::cZKNetGRMeterWidgetTessel(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : cZKNetGRMeterWidget(widgetId, parent, config)
{ }

cWidget *cZKNetGRMeterWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetGRMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetGRMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetGRMeterTessel();
}

cWidget *cZKNetGRMeterWidgetTessel::CreateProperties()
{
    CreateGRMeterProperties();
    return this;
}

// As in the Korvo variant, this pair of tables has to stay the same as in the two getters below.
std::list<std::string> cZKNetGRMeterWidgetTessel::GetParameterPathPatterns() const
{
    return GRPathPatterns(tables::TesselDynamicsTypes(), tables::TesselGainReductionChannelTypes());
}

tComboOptionTable cZKNetGRMeterWidgetTessel::GetChannelTypeTable() const
{
    return tables::TesselGainReductionChannelTypes();
}

// These keys matter beyond the path, because isOn looks for limiter among them.
tComboOptionTable cZKNetGRMeterWidgetTessel::GetMeterTypeTable() const
{
    return tables::TesselDynamicsTypes();
}

// With the limiter selected, a true driver value reads as off and a false one as on; the other
// meter types pass the value through unchanged.
bool cZKNetGRMeterWidgetTessel::isOn() const
{
    const bool on = cZKNetGRMeterWidget::isOn();
    return GetMeterTypeKey() == u"limiter" ? !on : on;
}
