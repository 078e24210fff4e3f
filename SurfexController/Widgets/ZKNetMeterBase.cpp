/*
 * Builds a console path from a meter's channel type, tap, channel number and side, links the
 * answered parameter to a meter driver and offers the driver's reading as the widget's value.
 * SetOnline sends the path, LinkNamesAndParameters stores the answer, and LinkFirstEntry makes or
 * withdraws the link as the widget is shown or hidden. Readings are held whenever no link should
 * be feeding the meter. The free functions at the top say which taps and sides a channel type has,
 * and the path, the property visibility and the path patterns all depend on them agreeing. In demo
 * mode a timer moves the driver's value instead of the console.
 */
#include "ZKNetMeterBase.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "FloatProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <cstdlib>

namespace tables = LevelWidgetTables;

namespace {

QStringList Latin1List(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromLatin1(text));
    return list;
}

std::pair<QString, QString> Row(const char *text, const char *key)
{
    return {QString::fromLatin1(text), QString::fromLatin1(key)};
}

} // namespace

namespace MeterWidgets {

// These channel types have two sides. For them BuildMeterPath appends a side to the path and
// UpdatePropertyVisibility shows "Source", so adding a key here changes both.
bool IsStereoKey(const QString &key)
{
    static const QStringList keys
        = Latin1List({"stfx", "stzkfx", "stgrp", "staux", "stmtx", "fxret", "zkfxret", "mon"});
    return keys.contains(key);
}

// Being stereo and having one metering point are separate matters: "fx" has one point and no side,
// "stfx" one point and two sides, "staux" several points and two sides.
bool IsSinglePointKey(const QString &key)
{
    static const QStringList keys = Latin1List({"fx", "stfx", "stzkfx", "fxret", "zkfxret", "mon"});
    return keys.contains(key);
}

// The tap choices of a channel type. A type with one point gets a single row whose key is a space,
// and that space becomes the tap part of the path, as in "meter/ /fx/0". An empty or unlisted key
// gets the six bus points.
tComboOptionTable MeteringPoints(const QString &key)
{
    if (key == u"ip")
        return {Row("Post Preamp", "postpre"), Row("Post Gate/PEQ", "postpeq"),
                Row("Post Compressor", "postcomp"), Row("Post Delay", "postdelay")};
    if (IsSinglePointKey(key))
        return {Row(" ", " ")};
    return {Row("Post Preamp", "postpre"),      Row("Post Insert Return", "postins"),
            Row("Post PEQ", "postpeq"),         Row("Post GEQ", "postgeq"),
            Row("Post Compressor", "postcomp"), Row("Post Fader", "postfad")};
}

// Lists the path shapes the given channel types can produce, one for each tap and, outside the
// Tessel family, for each side of a stereo type. The channel index is left as a digit pattern:
// "ip" with "postpre" gives "meter/postpre/ip/\d+". The taps must stay in line with
// MeteringPoints, or a selectable tap would have no matching pattern.
std::list<std::string> MeterPathPatterns(const tComboOptionTable &channels, bool tessel)
{
    static const QStringList inputTaps
        = Latin1List({"postpre", "postpeq", "postcomp", "postdelay"});
    static const QStringList busTaps
        = Latin1List({"postpre", "postins", "postpeq", "postgeq", "postcomp", "postfad"});
    static const QStringList zoneTaps = Latin1List(
        {"postpre", "postins", "postpeq", "postgeq", "postcomp", "postfad", "postlim"});
    static const QStringList korvoSingle
        = Latin1List({"fx", "stfx", "mon", "fxret", "stzkfx", "zkfxret"});
    static const QStringList blankTap = Latin1List({" "});
    std::list<std::string> patterns;
    for (const auto &row : channels) {
        const QString &key = row.second;
        // Bus taps are the default. The "ip" test comes first, so inputs have the same four taps
        // in both families; after it a Tessel channel takes the zone taps, which add "postlim",
        // whatever its key.
        const QStringList *taps = &busTaps;
        if (key == u"ip")
            taps = &inputTaps;
        else if (tessel)
            taps = &zoneTaps;
        else if (korvoSingle.contains(key))
            taps = &blankTap;
        for (const QString &tap : *taps) {
            const QString pattern
                = QStringLiteral("meter/") + tap + u'/' + key + QStringLiteral("/\\d+");
            if (!tessel && IsStereoKey(key)) {
                for (const auto &side : tables::MeterLeftRightTable())
                    patterns.push_back(QString(pattern + u'/' + side.second).toStdString());
            } else {
                patterns.push_back(pattern.toStdString());
            }
        }
    }
    return patterns;
}

// Swaps width and height in the editor while keeping the pixel lengths. On a 1000 x 500 screen a
// 200 x 50 widget becomes 50 x 200, so its fractions go from 0.2 and 0.1 to 0.05 and 0.4. The
// fractions cannot just be exchanged, because each refers to a different screen side.
void TurnEditorFootprint(cWidget &widget)
{
    // All four sizes are read before anything is set, since the setters below change them. The
    // negated tests also turn away NaN.
    const float oldWidth = widget.GetEditorWidgetWidth();
    const float oldHeight = widget.GetEditorWidgetHeight();
    const float screenWidth = widget.GetEditorScreenWidth();
    const float screenHeight = widget.GetEditorScreenHeight();
    if (!(oldWidth > 0) || !(oldHeight > 0) || !(screenWidth > 0) || !(screenHeight > 0))
        return;
    widget.setCurrentEditorPixelSizes(oldHeight, oldWidth, screenWidth, screenHeight);
    // Outside mode 0 the aspect ratio has to turn as well, so 4 becomes 0.25. A ratio of 0 has no
    // inverse and is left alone.
    if (widget.GetContentSizeModeProperty()->GetComboIndex() != 0) {
        const float aspect = widget.GetPixelAspectProperty()->GetFloatValue();
        if (aspect != 0.0f)
            widget.GetPixelAspectProperty()->SetFloatValue(1.0f / aspect);
    }
    widget.setWidthFraction(oldHeight / screenWidth);
    Q_EMIT widget.GetWidthProperty()->valueChangedInformGroup();
    widget.setHeightFraction(oldWidth / screenHeight);
    Q_EMIT widget.GetHeightProperty()->valueChangedInformGroup();
}

// Gives 0 for text that is not wholly a decimal number or does not fit an int, so "12a" gives 0
// and not 12.
int ReadDecimal(QStringView text)
{
    bool ok = false;
    const int number = text.toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace MeterWidgets

// "Channel Type" and "Meter Type" are not made here but in CreateChannelProperties, so they are
// tested for null where they may be read earlier.
cZKNetMeterBase::cZKNetMeterBase(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
{
    mText = new cStringProperty(QStringLiteral("Text"), QString(), this, true);
    mChannelNumber = new cIntProperty(QStringLiteral("Channel Number"), 1, this, 1, 1000);
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.2f, this, 0.0f, 1.0f);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), ConfigurationObject(),
                              this, true);
    mTextColour = new cColourProperty(QStringLiteral("Text Colour"), QColor(0, 0, 0), this, true);
    mSource = new cComboProperty(QStringLiteral("Source"), 0,
                                 cComboProperty::DisplayTexts(tables::MeterLeftRightTable()), this);
    connect(mFont, &cFontProperty::FontResourceChanged, this, &cZKNetMeterBase::textFontChanged);
}

cZKNetMeterBase::~cZKNetMeterBase()
{
    // The console-linked base deletes the driver under the registry lock.
}

QObject *cZKNetMeterBase::ConfigurationObject() const
{
    return const_cast<cConfigBase *>(&GetConfiguration());
}

// The order matters: UpdateMeterTypeOptions reads the selected channel type, so that combo must
// exist before the meter types are listed.
void cZKNetMeterBase::CreateChannelProperties()
{
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0,
                                      cComboProperty::DisplayTexts(GetChannelTypeTable()), this);
    mMeterType
        = new cComboProperty(QStringLiteral("Meter Type"), 0, UpdateMeterTypeOptions(), this);
}

void cZKNetMeterBase::CreateMeterDriver()
{
    const QByteArray name = (GetType() + NetObjectId()).toLocal8Bit();
    // Only the construction of the driver runs under the router's lock. Its change signal is then
    // passed straight on as the widget's own valueChanged.
    LockRegistryRouter();
    mMeterDriver = new cZKNetMeterDriver(this, name.constData());
    UnlockRegistryRouter();
    connect(mMeterDriver, &cZKNetMeterDriver::ValueChanged, this, &cZKNetMeterBase::valueChanged);
}

// Besides returning the display texts, this replaces mMeterTypeKeys. The caller has to put the
// texts into the combo at once, or the selected row would be read against the wrong keys.
QStringList cZKNetMeterBase::UpdateMeterTypeOptions()
{
    const tComboOptionTable points = MeterWidgets::MeteringPoints(GetChannelTypeKey());
    mMeterTypeKeys = tables::Keys(points);
    return cComboProperty::DisplayTexts(points);
}

// Starts from the common case of a tap and no side, then applies the exceptions: "ip" shows only
// the meter type, "staux" shows both settings and "stfx" only the source.
void cZKNetMeterBase::UpdatePropertyVisibility()
{
    const QString key = GetChannelTypeKey();
    mSource->setVisible(false);
    if (mMeterType)
        mMeterType->setVisible(true);
    if (MeterWidgets::IsStereoKey(key))
        mSource->setVisible(true);
    if (mMeterType && MeterWidgets::IsSinglePointKey(key))
        mMeterType->setVisible(false);
}

// Needs CreateChannelProperties to have run, because connecting from a null combo makes no
// connection.
void cZKNetMeterBase::ConnectPropertySignals()
{
    using tSelf = cZKNetMeterBase;
    connect(mText, &cProperty::valueChanged, this, &tSelf::textChanged);
    connect(mMeterType, &cProperty::valueChanged, this, &tSelf::PropertyMeterTypeChanged);
    connect(mChannelType, &cProperty::valueChanged, this, &tSelf::PropertyChannelTypeChanged);
    connect(mChannelNumber, &cProperty::valueChanged, this, &tSelf::PropertyChannelNumberChanged);
    connect(mRadius, &cProperty::valueChanged, this, &tSelf::meterRadiusChanged);
    connect(mFont, &cProperty::valueChanged, this, &tSelf::textFontChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &tSelf::textColourChanged);
    connect(mSource, &cProperty::valueChanged, this, &tSelf::PropertyLeftRightChanged);
    // Showing or hiding the widget makes or withdraws its link, so a hidden meter takes no console
    // traffic.
    connect(this, &cWidget::isVisibleChanged, this, &tSelf::UpdateLinks);
}

void cZKNetMeterBase::AddEditorProperties()
{
    // The casts give the braced list one common element type.
    for (cProperty *property : {static_cast<cProperty *>(mText), static_cast<cProperty *>(mFont),
                                static_cast<cProperty *>(mTextColour)})
        AddPropertyToCategory(ePropertyCategory::Text, property);
}

// The setting counts channels from 1 and the path from 0: "staux" at "postfad" with channel number
// 3 gives "meter/postfad/staux/2/" followed by the side key. The 64-bit subtraction cannot
// overflow.
std::string cZKNetMeterBase::BuildMeterPath() const
{
    const QString channel = GetChannelTypeKey();
    QString path = QStringLiteral("meter/") + GetTapKey() + u'/' + channel + u'/'
        + QString::number(qint64(mChannelNumber->GetIntValue()) - 1);
    if (MeterWidgets::IsStereoKey(channel))
        path += QLatin1Char('/')
            + tables::KeyAt(tables::MeterLeftRightTable(), mSource->GetComboIndex());
    return path.toStdString();
}

// Also serves as the way to relink after a setting changes. The meter drops to its minimum before
// the request goes out, so the level of the former channel does not stay on show while the answer
// is pending.
void cZKNetMeterBase::SetOnline()
{
    cZKNetWidget::SetOnline();
    SetMeterToMinimum();
    RequestNamesAndParameters(BuildMeterPath());
}

void cZKNetMeterBase::LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                             const tNamesAndParameters &names)
{
    // Readings are held before the status is looked at, so a failed or empty answer, or a hidden
    // widget, leaves them held. Only LinkFirstEntry(false) releases them.
    if (mMeterDriver)
        mMeterDriver->HoldReadings(true);
    if (status != 0) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    mLinkedNames = names;
    setDisabled(false);
    // A hidden widget keeps the names but makes no link; UpdateLinks makes it from them once the
    // widget is shown.
    if (isVisible() && !mLinkedNames.empty())
        LinkFirstEntry(false);
}

// The one switch between linked and unlinked: true holds the readings and withdraws the driver's
// links, false releases the readings and links the first stored entry. Without names or a driver
// it does nothing.
void cZKNetMeterBase::LinkFirstEntry(bool remove)
{
    if (mLinkedNames.empty() || !mMeterDriver)
        return;
    mMeterDriver->HoldReadings(remove);
    if (remove) {
        WithdrawLinksOf(mMeterDriver);
        return;
    }
    // Readings come as datagrams, without a sync.
    const auto &[objectName, parameter] = mLinkedNames.front();
    if (!mMeterDriver->GetName()) {
        FailedToMakeLink();
        return;
    }
    SubmitLink(objectName, ZK_NET_DATA_SCALE(parameter), mMeterDriver->GetName(),
               kDriverValueMethod, false, false, true, mMeterDriver, true);
}

void cZKNetMeterBase::UpdateLinks()
{
    // LinkFirstEntry would hold the readings too, but not when no names are stored, and the hold
    // has to be in place before the meter is set to its minimum.
    if (mMeterDriver && !isVisible())
        mMeterDriver->HoldReadings(true);
    // In demo mode the timer owns the value, so it is not reset here.
    if (IsOnline() && !IsDemoMode())
        SetMeterToMinimum();
    if (!mLinkedNames.empty())
        LinkFirstEntry(!isVisible());
}

void cZKNetMeterBase::SetOffline()
{
    // Holding first keeps readings that arrive while the base goes offline from moving the meter.
    if (mMeterDriver)
        mMeterDriver->HoldReadings(true);
    cZKNetWidget::SetOffline();
}

// A second call keeps the running timer. The widget is the timer's parent and deletes it; at 20 ms
// it ticks about 50 times a second.
void cZKNetMeterBase::StartDemoMode()
{
    if (mDemoTimer)
        return;
    mDemoTimer = new QTimer(this);
    mDemoTimer->setInterval(20);
    connect(mDemoTimer, &QTimer::timeout, this, &cZKNetMeterBase::SetDemoMeterValue);
    mDemoTimer->start();
}

void cZKNetMeterBase::SetDemoMeterValue()
{
    if (!mMeterDriver)
        return;
    // The step runs from -5 to 4, so the level wanders with a slight downward drift and is kept
    // within -23 to 10: 8 + 4 stops at 10 and -21 - 5 stops at -23. It is stored in the driver,
    // where value() reads it like a console reading.
    const int step = (std::rand() % 10) - 5;
    const double level = double(mMeterDriver->GetValue()) + step;
    mMeterDriver->SetValue(float(level > 10.0 ? 10.0 : level < -23.0 ? -23.0 : level));
}

void cZKNetMeterBase::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    // The meter type is only remembered in the loop, because its valid keys depend on the channel
    // type, which may come later among the attributes.
    QString meterType;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"textLabel")
            mText->setStringValue(value);
        else if (name == u"meterType")
            meterType = value;
        else if (name == u"channelType")
            SelectComboEntryByKey(value, GetChannelTypeTable(), mChannelType);
        else if (name == u"channelNumber")
            mChannelNumber->SetIntValue(MeterWidgets::ReadDecimal(value));
        else if (name == u"meterRadius")
            ReadLimitedFloat(mRadius, u"meterRadius", value);
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"leftRightSource")
            SelectComboEntryByKey(value, tables::MeterLeftRightTable(), mSource);
    }
    // The channel type is final now, so the tap list is rebuilt for it before the remembered key
    // is looked up. Reversing the two lines would search the keys of the previous channel type.
    mMeterType->SetComboValues(UpdateMeterTypeOptions(), 0, false);
    SelectComboIndexByKey(meterType, mMeterTypeKeys, mMeterType);
}

void cZKNetMeterBase::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("textLabel"), mText->stringValue());
    writer.writeAttribute(QStringLiteral("meterType"), GetTapKey());
    writer.writeAttribute(QStringLiteral("channelType"), GetChannelTypeKey());
    writer.writeAttribute(QStringLiteral("channelNumber"),
                          QString::number(mChannelNumber->GetIntValue()));
    // Six significant digits hide the float's rounding error: 0.2f is written as 0.2.
    writer.writeAttribute(QStringLiteral("meterRadius"),
                          QString::number(double(mRadius->GetFloatValue()), 'g', 6));
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    writer.writeAttribute(QStringLiteral("leftRightSource"),
                          tables::KeyAt(tables::MeterLeftRightTable(), mSource->GetComboIndex()));
}

// The tap is part of the path, so an online meter has to ask for its parameter again.
void cZKNetMeterBase::PropertyMeterTypeChanged()
{
    if (IsOnline())
        SetOnline();
}

// The tap list is rebuilt first, because SetOnline builds the path from the selected tap and would
// otherwise pair the new channel type with a tap of the old one.
void cZKNetMeterBase::PropertyChannelTypeChanged()
{
    mMeterType->UpdateComboValues(UpdateMeterTypeOptions(), 0);
    UpdatePropertyVisibility();
    if (IsOnline())
        SetOnline();
}

void cZKNetMeterBase::PropertyChannelNumberChanged()
{
    UpdatePropertyVisibility();
    if (IsOnline())
        SetOnline();
}

// The side enters the path only for stereo channel types; for others the same path is requested
// again.
void cZKNetMeterBase::PropertyLeftRightChanged()
{
    if (IsOnline())
        SetOnline();
}

// Reads 0 while there is no driver.
float cZKNetMeterBase::value() const
{
    return mMeterDriver ? mMeterDriver->GetValue() : 0.0f;
}

QString cZKNetMeterBase::text() const
{
    return mText->stringValue();
}

float cZKNetMeterBase::meterRadius() const
{
    return mRadius->GetFloatValue();
}

QString cZKNetMeterBase::textColour() const
{
    return mTextColour->stringValue();
}

QString cZKNetMeterBase::GetChannelTypeKey() const
{
    return mChannelType ? tables::KeyAt(GetChannelTypeTable(), mChannelType->GetComboIndex())
                        : QString();
}

// A missing combo counts as row -1. That, and a row beyond the current key list, gives an empty
// tap.
QString cZKNetMeterBase::GetTapKey() const
{
    const int row = mMeterType ? mMeterType->GetComboIndex() : -1;
    return row >= 0 && row < mMeterTypeKeys.size() ? mMeterTypeKeys.at(row) : QString();
}
