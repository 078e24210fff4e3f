/*
 * Keeps a fader's knob position, from 0 to 1, in step with the level word held by a driver. User
 * input enters through setLimitedValue and setValue, which write the word; console changes arrive
 * in DriverValueChanged. Both routes end in StorePosition, which tells QML. Property changes
 * rebuild or relabel the scale marks, and a new orientation turns the widget's box. The two
 * variants differ in their type key and their level and channel tables, and are built through
 * Create because much of the setup has to wait until construction is over.
 */
#include "ZKNetFaderWidget.h"

#include "ColourProperty.h"
#include "FloatProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

namespace tables = LevelWidgetTables;

// Words hold (dB + 128) * 256, as UpdateFaderScaleList computes them, so 0 dB is 128 * 256 = 32768
// = 0x8000.
constexpr UWORD kZeroDbWord = 0x8000;

// The magnitude of a dB value, as the scale labels show it.
QString Magnitude(int dB)
{
    // Widened to 64 bits first, because std::abs of the smallest int would overflow.
    return QString::number(std::abs(qint64(dB)));
}

QString InfinityLabel()
{
    return QStringLiteral("\u221E");
}

} // namespace

// Sets up what the variants share. Whatever depends on a variant's overrides waits for
// CreateFaderProperties, since virtual calls made here would not reach the derived class.
cZKNetFaderWidget::cZKNetFaderWidget(int widgetId, QObject *parent,
                                     const cConfigBase &configuration)
    : cZKNetLevelControlWidgetBase(widgetId, parent, configuration)
{
    mLevelTypeKeys.clear();
    mScaleList = new QQmlObjectListModel<cFaderScaleObject>(this, QByteArray(), QByteArray());
    mBackgroundImage
        = new cImageProperty(QStringLiteral("Background Image"), ConfigurationObject(), this);
    mControlImage = new cImageProperty(QStringLiteral("Knob Image"), ConfigurationObject(), this);
    mShowScale
        = new cComboProperty(QStringLiteral("Show Scale"), 0,
                             cComboProperty::DisplayTexts(tables::LevelControlOnOff()), this);
    mOrientation
        = new cComboProperty(QStringLiteral("Orientation"), 0,
                             cComboProperty::DisplayTexts(tables::FaderOrientation()), this);
    mControlImage->setStringValue(QStringLiteral("default_fader_control_0"));
    mBackgroundImage->setStringValue(QStringLiteral("default_gen_fader_0"));
    // The fader's slots are not connected until ConnectPropertySignals, so the first set of marks
    // needs a direct call.
    UpdateFaderScaleList();
}

// Called from the variant's CreateProperties. The order matters: the level driver must exist
// before it is given a value, and the channel type combos must exist before the variant connects
// to them and before the editor pages list them.
void cZKNetFaderWidget::CreateFaderProperties(const tComboOptionTable &levelTypes)
{
    cZKNetLevelControlWidgetBase::CreateProperties();
    // Connected already: the knob moves to 0 dB.
    mLevelDriver->SetValue(kZeroDbWord);
    CreateChannelTypeProperties();
    SetLevelTypes(levelTypes);
    // Virtual: this enters the variant's override, which calls the fader's version, which calls
    // the base's. Changes made by the steps above come too early to run the slots connected here.
    ConnectPropertySignals();
    AddEditorProperties();
    UpdatePropertyVisibility();
}

void cZKNetFaderWidget::ConnectPropertySignals()
{
    cZKNetLevelControlWidgetBase::ConnectPropertySignals();
    using tSelf = cZKNetFaderWidget;
    // Either limit shifts the linear marks, so both lead to a full rebuild. Min To Inf moves no
    // mark and gets a slot that only relabels.
    connect(GetMinGainProperty(), &cProperty::valueChanged, this, &tSelf::FaderRangeChanged);
    connect(GetMaxGainProperty(), &cProperty::valueChanged, this, &tSelf::FaderRangeChanged);
    connect(GetMinToInfProperty(), &cProperty::valueChanged, this, &tSelf::PropertyMinToInfChanged);
    connect(mShowScale, &cProperty::valueChanged, this, &tSelf::showFaderScaleChanged);
    connect(mControlImage, &cProperty::valueChanged, this,
            &tSelf::PropertyControlImageSelectionChanged);
    connect(mControlImage, &cImageProperty::ImageChanged, this, &tSelf::controlImageChanged);
    // Both image properties are connected twice: valueChanged reports a new identifier string,
    // while ImageChanged goes to a separate image signal.
    connect(mBackgroundImage, &cProperty::valueChanged, this,
            &tSelf::imageBackgroundIdentifierChanged);
    connect(mBackgroundImage, &cImageProperty::ImageChanged, this, &tSelf::backgroundImageChanged);
    connect(mOrientation, &cProperty::valueChanged, this, &tSelf::PropertyOrientationChanged);
}

void cZKNetFaderWidget::AddEditorProperties()
{
    // The element type is spelled out because the list mixes property classes, and a bare braced
    // list of different pointer types would not compile.
    for (cProperty *p : std::initializer_list<cProperty *> {
             GetOverlayColourProperty(), GetKnobColourProperty(), mControlImage, mBackgroundImage,
             mShowScale, mOrientation})
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p : std::initializer_list<cProperty *> {GetTextProperty(), GetFontProperty(),
                                                            GetTextColourProperty()})
        AddPropertyToCategory(ePropertyCategory::Text, p);
    for (cProperty *p : std::initializer_list<cProperty *> {
             GetLevelTypeProperty(), mChannelType, GetChannelNumberProperty(), mDestChannelType,
             GetDestChannelNumberProperty(), GetAudioTaperProperty(), GetMinGainProperty(),
             GetMaxGainProperty(), GetMinToInfProperty()})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// The reader must still be on the widget's start element after the base call, since its attributes
// are read again here. A missing attribute leaves its combo as it was.
void cZKNetFaderWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetLevelControlWidgetBase::ReadXml(reader);
    // While this is set, PropertyOrientationChanged announces the orientation but does not swap
    // width and height, so loading a stored orientation does not turn the box.
    mReadingXml = true;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"showFaderScale")
            SelectComboEntryByKey(attribute.value().toString(), tables::LevelControlOnOff(),
                                  mShowScale);
        else if (attribute.name() == u"orientation")
            SelectComboEntryByKey(attribute.value().toString(), tables::FaderOrientation(),
                                  mOrientation);
    }
    mReadingXml = false;
}

void cZKNetFaderWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetLevelControlWidgetBase::WriteXmlAttributes(writer);
    // Table keys are stored instead of combo indexes, as ReadXml looks entries up by key.
    // Reordering a table then does not change what a saved widget means.
    writer.writeAttribute(QStringLiteral("showFaderScale"),
                          tables::KeyAt(tables::LevelControlOnOff(), mShowScale->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("orientation"), orientation());
}

void cZKNetFaderWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    // The path is built afresh from the current settings, so a channel or level type changed while
    // offline takes effect here.
    RequestNamesAndParameters(BuildParameterPath());
    CreateDrivers();
}

// The result has to match a pattern from BuildPathPatterns, so change the two together. Channel
// number 5 gives index 4; the subtraction is done in 64 bits so that it cannot overflow.
std::string cZKNetFaderWidget::BuildParameterPath() const
{
    const QString level = GetLevelTypeKey();
    QString path = level + u'/' + GetChannelTypeKey() + u'/'
        + QString::number(qint64(GetChannelNumberProperty()->GetIntValue()) - 1);
    // Only a send level has a destination. Channel 5 to destination 2 gives
    // sendlevel/source/4/destination/1, with the type keys in place of source and destination.
    if (level == u"sendlevel")
        path += u'/' + GetDestChannelTypeKey() + u'/'
            + QString::number(qint64(GetDestChannelNumberProperty()->GetIntValue()) - 1);
    return path.toStdString();
}

// Puts \d+ where a path has a channel index. With 3 channel types an ordinary level gets 3
// patterns, but sendlevel gets 9, one for each pair of source and destination.
std::list<std::string> cZKNetFaderWidget::BuildPathPatterns(const tComboOptionTable &levelTypes,
                                                            const tComboOptionTable &channelTypes)
{
    std::list<std::string> patterns;
    for (const auto &level : levelTypes) {
        const std::string levelKey = level.second.toStdString();
        for (const auto &channel : channelTypes) {
            const std::string channelKey = channel.second.toStdString();
            if (levelKey != "sendlevel") {
                patterns.push_back(levelKey + "/" + channelKey + "/\\d+");
                continue;
            }
            // Sources and destinations share one table, so a type is also paired with itself.
            for (const auto &destination : channelTypes)
                patterns.push_back(levelKey + "/" + channelKey + "/\\d+/"
                                   + destination.second.toStdString() + "/\\d+");
        }
    }
    return patterns;
}

// Taper and linear mode place and label the marks differently, so the list is rebuilt once the
// base has handled the change.
void cZKNetFaderWidget::PropertyAudioTaperChanged()
{
    cZKNetLevelControlWidgetBase::PropertyAudioTaperChanged();
    UpdateFaderScaleList();
}

// Turns the driver's word back into a knob position. With the taper on, the table index is divided
// by 255; otherwise LinearPosition places the word between the gain limits.
void cZKNetFaderWidget::DriverValueChanged()
{
    // The write in setValue comes back here through the driver. Handling it would pull the knob
    // from the finger's exact position to the one the quantised word stands for.
    if (mWritingDriver || !mLevelDriver)
        return;
    const UWORD word = mLevelDriver->GetValue();
    double position
        = IsAudioTaperOn() ? tables::FaderTaper().FindIndex(word) / 255.0 : LinearPosition(word);
    // A console level can lie outside Min Gain to Max Gain; the knob then stops at the end of the
    // track.
    StorePosition(std::clamp(position, 0.0, 1.0));
}

// Does not check the range itself; setLimitedValue does that for QML. Without a driver the
// position is still stored, so the knob moves.
void cZKNetFaderWidget::setValue(double position)
{
    const UWORD word = WordForPosition(position);
    if (mLevelDriver) {
        // Covers signals that arrive during SetValue. It has to be cleared straight afterwards, or
        // later console changes would be ignored.
        mWritingDriver = true;
        mLevelDriver->SetValue(word);
        mWritingDriver = false;
    }
    StorePosition(position);
}

void cZKNetFaderWidget::setLimitedValue(double position)
{
    // NaN is tested first because std::clamp lets it through, its comparisons all being false.
    // Other input is cut to the range, so 1.3 becomes 1.0.
    setValue(std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0));
}

// All changes to mPosition go through here. An unchanged position emits nothing, which also stops
// a QML binding that writes the same value back from looping.
void cZKNetFaderWidget::StorePosition(double position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    Q_EMIT valueChanged();
}

bool cZKNetFaderWidget::showFaderScale() const
{
    return tables::KeyAt(tables::LevelControlOnOff(), mShowScale->GetComboIndex()) == u"on";
}

QString cZKNetFaderWidget::orientation() const
{
    return tables::KeyAt(tables::FaderOrientation(), mOrientation->GetComboIndex());
}

// Gives whole steps up to 7, then multiples of 10: 6.4 gives 6, 8.75 gives 10 * round(0.875) = 10,
// and 16 gives 20.
int cZKNetFaderWidget::RoundScaleStep(double x)
{
    // Written as a negation so that NaN ends up here too. A step of 0 would keep the loops in
    // UpdateFaderScaleList running forever.
    if (!(x >= 1.0))
        return 1;
    if (x < 7.5)
        return int(std::round(x));
    return 10 * int(std::round(x * 0.1));
}

// Builds all marks anew and hands them to the model together. In both modes the positions use the
// knob's 0 to 1 scale and the bottom mark comes last, where PropertyMinToInfChanged looks for it.
void cZKNetFaderWidget::UpdateFaderScaleList()
{
    mScaleList->clear();
    QList<cFaderScaleObject *> marks;
    if (IsAudioTaperOn()) {
        for (int dB : {10, 5, 0, -5, -10, -20, -30, -40}) {
            // 10 dB gives 138 * 256 = 35328 and -40 dB gives 88 * 256 = 22528. DriverValueChanged
            // looks words up in the same table, so the knob meets the mark for its level.
            const UWORD word = UWORD((dB + 128) * 256);
            marks.append(
                new cFaderScaleObject(Magnitude(dB), tables::FaderTaper().FindIndex(word) / 255.0));
        }
        marks.append(new cFaderScaleObject(InfinityLabel(), 0.0));
    } else {
        const int minGain = GetMinGain();
        const int maxGain = GetMaxGain();
        const double range = double(maxGain) - double(minGain);
        // Equal or crossed limits would make the division below meaningless, so they get the two
        // end marks and nothing between.
        if (range > 0) {
            // Aims at about eight intervals. From -60 to 10 dB the range is 70, 70 * 0.125 is
            // 8.75, and the step becomes 10.
            const int step = RoundScaleStep(range * 0.125);
            const auto mark = [&](qint64 v) {
                marks.append(new cFaderScaleObject(QString::number(std::abs(v)),
                                                   (double(v) - minGain) / range));
            };
            // Marks count away from an anchor: Max Gain if nothing lies above 0 dB, 0 dB if the
            // range spans it, otherwise Min Gain. From -60 to 10 in steps of 10 that gives 0, at
            // 60 / 70 = 0.857, then -10 down to -50. The strict comparisons leave both ends to the
            // marks added below, and the 64-bit counter cannot overflow near the int limits.
            if (maxGain <= 0) {
                for (qint64 v = qint64(maxGain) - step; v > minGain; v -= step)
                    mark(v);
            } else if (minGain < 0) {
                for (qint64 v = 0; v < maxGain; v += step)
                    mark(v);
                for (qint64 v = -step; v > minGain; v -= step)
                    mark(v);
            } else {
                for (qint64 v = qint64(minGain) + step; v < maxGain; v += step)
                    mark(v);
            }
        }
        marks.append(new cFaderScaleObject(Magnitude(maxGain), 1.0));
        marks.append(
            new cFaderScaleObject(IsMinToInfOn() ? InfinityLabel() : Magnitude(minGain), 0.0));
    }
    mScaleList->appendItems(marks);
}

void cZKNetFaderWidget::FaderRangeChanged()
{
    UpdateFaderScaleList();
}

// Relabels the bottom mark in place. Its position stays 0 whatever the label, so no rebuild is
// needed.
void cZKNetFaderWidget::PropertyMinToInfChanged()
{
    const int last = mScaleList->rowCount() - 1;
    if (last < 0)
        return;
    auto *mark = qobject_cast<cFaderScaleObject *>(mScaleList->get(last));
    if (mark)
        mark->setLabel(IsMinToInfOn() ? InfinityLabel() : Magnitude(GetMinGain()));
}

// Swaps the box's sides in pixels. The stored fractions cannot simply be exchanged, because width
// is relative to the screen's width and height to the screen's height.
void cZKNetFaderWidget::PropertyOrientationChanged()
{
    Q_EMIT orientationChanged();
    if (mReadingXml)
        return;
    // A quarter turn of the widget's box in the editor's last recorded pixels.
    const float oldWidth = GetEditorWidgetWidth();
    const float oldHeight = GetEditorWidgetHeight();
    const float screenWidth = GetEditorScreenWidth();
    const float screenHeight = GetEditorScreenHeight();
    // The negated tests reject NaN as well as zero. Without recorded sizes there is nothing to
    // turn, and the divisions below need real screen sizes.
    if (!(oldWidth > 0) || !(oldHeight > 0) || !(screenWidth > 0) || !(screenHeight > 0))
        return;
    // Height and width are swapped here on purpose. The old values were copied first, so updating
    // the record does not disturb the calculations below.
    setCurrentEditorPixelSizes(oldHeight, oldWidth, screenWidth, screenHeight);
    // Swapping the sides inverts the aspect, so 0.25 becomes 4. Zero has no reciprocal and is left
    // alone.
    if (GetContentSizeModeProperty()->GetComboIndex() != 0) {
        const float aspect = GetPixelAspectProperty()->GetFloatValue();
        if (aspect != 0.0f)
            GetPixelAspectProperty()->SetFloatValue(1.0f / aspect);
    }
    // A box of 50 by 200 pixels on a 1000 by 800 screen goes from a width of 0.05 to 200 / 1000 =
    // 0.2, and from a height of 0.25 to 50 / 800 = 0.0625.
    GetWidthProperty()->SetFloatValue(oldHeight / screenWidth);
    Q_EMIT GetWidthProperty()->valueChangedInformGroup();
    GetHeightProperty()->SetFloatValue(oldWidth / screenHeight);
    Q_EMIT GetHeightProperty()->valueChangedInformGroup();
}

// Korvo

cZKNetFaderWidgetKorvo::cZKNetFaderWidgetKorvo(int widgetId, QObject *parent,
                                               const cConfigBase &config)
    : cZKNetFaderWidget(widgetId, parent, config)
{ }

cWidget *cZKNetFaderWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetFaderWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetFaderWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetFaderKorvo();
}

cWidget *cZKNetFaderWidgetKorvo::CreateProperties()
{
    CreateFaderProperties(tables::KorvoFaderLevelTypes());
    return this;
}

// Must name the same level table as CreateProperties and the same channel table as
// GetChannelTypeTable, or the widget could build paths that its own patterns do not match.
std::list<std::string> cZKNetFaderWidgetKorvo::GetParameterPathPatterns() const
{
    return BuildPathPatterns(tables::KorvoFaderLevelTypes(), tables::KorvoFaderChannelTypes());
}

tComboOptionTable cZKNetFaderWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoFaderChannelTypes();
}

// Adds the two type combos to the shared connections. Both must exist by now, which the order in
// CreateFaderProperties sees to.
void cZKNetFaderWidgetKorvo::ConnectPropertySignals()
{
    cZKNetFaderWidget::ConnectPropertySignals();
    connect(mChannelType, &cProperty::valueChanged, this,
            &cZKNetFaderWidgetKorvo::PropertyChannelTypeChanged);
    connect(mDestChannelType, &cProperty::valueChanged, this,
            &cZKNetFaderWidgetKorvo::PropertyDestChannelTypeChanged);
}

// Tessel

cZKNetFaderWidgetTessel::cZKNetFaderWidgetTessel(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetFaderWidget(widgetId, parent, config)
{ }

cWidget *cZKNetFaderWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetFaderWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetFaderWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetFaderTessel();
}

// Takes the same steps as the Korvo variant. The level table given here has to stay the one in
// GetParameterPathPatterns.
cWidget *cZKNetFaderWidgetTessel::CreateProperties()
{
    CreateFaderProperties(tables::TesselFaderLevelTypes());
    return this;
}

std::list<std::string> cZKNetFaderWidgetTessel::GetParameterPathPatterns() const
{
    return BuildPathPatterns(tables::TesselFaderLevelTypes(), tables::TesselFaderChannelTypes());
}

tComboOptionTable cZKNetFaderWidgetTessel::GetChannelTypeTable() const
{
    return tables::TesselFaderChannelTypes();
}

// The shared connections come first, so on a change to a property connected in both places the
// shared slots run before the ones added here.
void cZKNetFaderWidgetTessel::ConnectPropertySignals()
{
    cZKNetFaderWidget::ConnectPropertySignals();
    connect(mChannelType, &cProperty::valueChanged, this,
            &cZKNetFaderWidgetTessel::PropertyChannelTypeChanged);
    connect(mDestChannelType, &cProperty::valueChanged, this,
            &cZKNetFaderWidgetTessel::PropertyDestChannelTypeChanged);
}
