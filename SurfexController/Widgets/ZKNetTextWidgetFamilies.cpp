/*
 * Puts two console families on top of the shared live text field: their option tables, the path
 * patterns derived from those tables, and their settings. The Korvo class only feeds the base. The
 * Tessel class adds a playback function that shows a track name, kept in a separate selector
 * object rather than in the base's drivers. Create constructs a widget and then builds its
 * settings; later CreateDrivers makes the selector, CreateAssignments links it, and its state
 * signal leads to TextChanged. Most Tessel overrides run the base version first and then adjust
 * the result when the function key is playback.
 */
#include "ZKNetTextWidgetFamilies.h"

#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "WidgetTypeKeys.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

// The function table and the GetFunctionKey comparisons share this key. BuildPatterns spells the
// same word itself, and the two must stay equal: a differing key would fall into its last branch
// and be expanded as a level function.
const QString kPlayback = QStringLiteral("playback");

// The path patterns of a family, from its tables: "\d+" stands for a number.
std::list<std::string> BuildPatterns(const tComboOptionTable &functions,
                                     const tComboOptionTable &channelTypes,
                                     const tComboOptionTable &levelTypes)
{
    std::list<std::string> patterns;
    const std::string number = "\\d+";
    for (const auto &function : functions) {
        const std::string f = function.second.toStdString();
        if (f == "channelname") {
            for (const auto &type : channelTypes)
                patterns.push_back(f + '/' + type.second.toStdString() + '/' + number);
        } else if (f == "scenename") {
            patterns.push_back(f + '/' + number);
        } else if (f == "playback") {
            patterns.push_back(f);
        } else {
            // Any function key not matched above is treated as a level and multiplied out over
            // level types and channel types, so a new kind of function needs its own branch. With
            // the three Tessel channel types this yields 3 main level patterns and 3 x 3 = 9 send
            // level patterns.
            for (const auto &level : levelTypes) {
                const std::string l = level.second.toStdString();
                for (const auto &type : channelTypes) {
                    const std::string head
                        = f + '/' + l + '/' + type.second.toStdString() + '/' + number;
                    // A main level needs just one channel, so its path ends after the first
                    // number. Other level types name a destination too, as in
                    // channellevel/sendlevel/ip/\d+/zone/\d+, and every pairing is listed,
                    // including a type with itself.
                    if (l == "mainlevel") {
                        patterns.push_back(head);
                        continue;
                    }
                    for (const auto &dest : channelTypes)
                        patterns.push_back(head + '/' + dest.second.toStdString() + '/' + number);
                }
            }
        }
    }
    return patterns;
}

// Each pair holds the label first and the key used in parameter paths second. Labels can be
// reworded freely, but a changed key also changes the patterns.
const tComboOptionTable &KorvoFunctions()
{
    static const tComboOptionTable table {
        {QStringLiteral("Channel Name"), QStringLiteral("channelname")},
        {QStringLiteral("Fader Level"), QStringLiteral("channellevel")},
        {QStringLiteral("Scene Name"), QStringLiteral("scenename")}};
    return table;
}

const tComboOptionTable &KorvoChannelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("DCA"), QStringLiteral("dca")},
        {QStringLiteral("Input"), QStringLiteral("ip")},
        {QStringLiteral("Mono Group"), QStringLiteral("grp")},
        {QStringLiteral("Stereo Group"), QStringLiteral("stgrp")},
        {QStringLiteral("Mono Aux"), QStringLiteral("aux")},
        {QStringLiteral("Stereo Aux"), QStringLiteral("staux")},
        {QStringLiteral("Main"), QStringLiteral("main")},
        {QStringLiteral("Mono Matrix"), QStringLiteral("mtx")},
        {QStringLiteral("Stereo Matrix"), QStringLiteral("stmtx")},
        {QStringLiteral("Mono FX Send"), QStringLiteral("fx")},
        {QStringLiteral("Stereo FX Send"), QStringLiteral("stfx")},
        {QStringLiteral("YFX Send (Korvo)"), QStringLiteral("stzkfx")},
        {QStringLiteral("FX Return"), QStringLiteral("fxret")},
        {QStringLiteral("YFX Rtn (Korvo)"), QStringLiteral("zkfxret")}};
    return table;
}

const tComboOptionTable &KorvoLevelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Main Level"), QStringLiteral("mainlevel")},
        {QStringLiteral("Send Level"), QStringLiteral("sendlevel")}};
    return table;
}

// Presets keep the key scenename under a different label, so BuildPatterns handles them in the
// same branch as Korvo scenes.
const tComboOptionTable &TesselFunctions()
{
    static const tComboOptionTable table {
        {QStringLiteral("Channel Name"), QStringLiteral("channelname")},
        {QStringLiteral("Fader Level"), QStringLiteral("channellevel")},
        {QStringLiteral("Preset Name"), QStringLiteral("scenename")},
        {QStringLiteral("Playing Track"), kPlayback}};
    return table;
}

const tComboOptionTable &TesselChannelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Control Group"), QStringLiteral("controlgrp")},
        {QStringLiteral("Input"), QStringLiteral("ip")},
        {QStringLiteral("Zone"), QStringLiteral("zone")}};
    return table;
}

// The labels differ from Korvo's but the keys do not, because BuildPatterns tests for mainlevel to
// decide whether a destination follows.
const tComboOptionTable &TesselLevelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Level"), QStringLiteral("mainlevel")},
        {QStringLiteral("XPoint Level"), QStringLiteral("sendlevel")}};
    return table;
}

} // namespace

// --- Korvo -------------------------------------------------------------------------

cZKNetTextWidgetKorvo::cZKNetTextWidgetKorvo(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cZKNetTextWidget(widgetId, parent, config)
{ }

// Settings are built in a second step, after construction: the option tables are pure virtual in
// the base, so its constructor could not reach the family's versions.
cWidget *cZKNetTextWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetTextWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetTextWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetTextKorvo();
}

cWidget *cZKNetTextWidgetKorvo::CreateProperties()
{
    // An existing function setting means the settings were already built, so a repeated call
    // returns without creating duplicates.
    if (GetFunctionProperty())
        return this;
    CreateFamilyProperties(QStringLiteral("Scene Number"));
    FinishProperties();
    return this;
}

std::list<std::string> cZKNetTextWidgetKorvo::GetParameterPathPatterns() const
{
    return BuildPatterns(KorvoFunctions(), KorvoChannelTypes(), KorvoLevelTypes());
}

tComboOptionTable cZKNetTextWidgetKorvo::GetChannelTypes() const
{
    return KorvoChannelTypes();
}

tComboOptionTable cZKNetTextWidgetKorvo::GetFunctions() const
{
    return KorvoFunctions();
}

tComboOptionTable cZKNetTextWidgetKorvo::GetLevelTypes() const
{
    return KorvoLevelTypes();
}

// --- Tessel ------------------------------------------------------------------------

cZKNetTextWidgetTessel::cZKNetTextWidgetTessel(int widgetId, QObject *parent,
                                               const cConfigBase &config)
    : cZKNetTextWidget(widgetId, parent, config)
{ }

// The selector is a member of this class, so it has to be released here; the base destructor runs
// later and knows nothing of it.
cZKNetTextWidgetTessel::~cZKNetTextWidgetTessel()
{
    DeleteDriver(mPlaybackSelector);
}

cWidget *cZKNetTextWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetTextWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetTextWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetTextTessel();
}

// The order must match the labels given to the Playback Channel setting, since both are addressed
// by the same index: 0 is left and Mono 1, 1 is right and Mono 2, 2 is stereo.
const QStringList &cZKNetTextWidgetTessel::PlaybackChannelKeys()
{
    static const QStringList keys {QStringLiteral("left"), QStringLiteral("right"),
                                   QStringLiteral("stereo")};
    return keys;
}

cWidget *cZKNetTextWidgetTessel::CreateProperties()
{
    if (GetFunctionProperty())
        return this;
    CreateFamilyProperties(QStringLiteral("Preset Number"));
    // Has to exist before FinishProperties, because AddEditorProperties passes this pointer on
    // without checking it.
    mPlaybackChannel = new cComboProperty(
        QStringLiteral("Playback Channel"), 0,
        QStringList {QStringLiteral("Mono 1"), QStringLiteral("Mono 2"), QStringLiteral("Stereo")},
        this);
    FinishProperties();
    return this;
}

std::list<std::string> cZKNetTextWidgetTessel::GetParameterPathPatterns() const
{
    return BuildPatterns(TesselFunctions(), TesselChannelTypes(), TesselLevelTypes());
}

tComboOptionTable cZKNetTextWidgetTessel::GetChannelTypes() const
{
    return TesselChannelTypes();
}

tComboOptionTable cZKNetTextWidgetTessel::GetFunctions() const
{
    return TesselFunctions();
}

tComboOptionTable cZKNetTextWidgetTessel::GetLevelTypes() const
{
    return TesselLevelTypes();
}

void cZKNetTextWidgetTessel::AddEditorProperties()
{
    cZKNetTextWidget::AddEditorProperties();
    AddPropertyToCategory(ePropertyCategory::Function, mPlaybackChannel);
}

void cZKNetTextWidgetTessel::SetPropertyVisibility()
{
    cZKNetTextWidget::SetPropertyVisibility();
    // Tolerates a call made before CreateProperties has created the family's own setting.
    if (!mPlaybackChannel)
        return;
    mPlaybackChannel->setVisible(false);
    if (GetFunctionKey() == kPlayback) {
        // Settings are looked up by their names, so these strings must match the ones they were
        // created with; Preset Number is the name passed to CreateFamilyProperties. A name that is
        // not found is skipped.
        for (const QString &name :
             {QStringLiteral("Use Channel Colour"), QStringLiteral("Channel Type"),
              QStringLiteral("Channel Number"), QStringLiteral("Level Type"),
              QStringLiteral("Dest Channel Type"), QStringLiteral("Dest Channel Number"),
              QStringLiteral("Preset Number")}) {
            if (cProperty *property = FindProperty(name))
                property->setVisible(false);
        }
        mPlaybackChannel->setVisible(true);
    }
    // ShowsChannelColour depends on the selected function, so the display is told to read it again
    // whenever visibility is recalculated.
    Q_EMIT showChannelColourChanged();
}

bool cZKNetTextWidgetTessel::ShowsChannelColour() const
{
    if (GetFunctionKey() == kPlayback)
        return false;
    return cZKNetTextWidget::ShowsChannelColour();
}

std::string cZKNetTextWidgetTessel::PlaybackObjectName() const
{
    return GetType().toStdString() + NetObjectId().toStdString() + "_playback_driver";
}

void cZKNetTextWidgetTessel::CreateDrivers()
{
    cZKNetTextWidget::CreateDrivers();
    // The previous selector goes first, whatever the function is now, so switching away from
    // playback leaves none behind.
    DeleteDriver(mPlaybackSelector);
    if (GetFunctionKey() == kPlayback) {
        // The selector is constructed while the registry router is locked; connecting its signal
        // can wait until the lock is released. The setting's index is shifted by 2, so Mono 1
        // passes 2, Mono 2 passes 3 and Stereo passes 4.
        LockRegistryRouter();
        mPlaybackSelector = new cSurfexControllerPlaybackSelectorNetObject(
            this, PlaybackObjectName().c_str(), mPlaybackChannel->GetComboIndex() + 2);
        UnlockRegistryRouter();
        connect(mPlaybackSelector, &cPlaybackNetObjectBase::PlaybackStateSignal, this,
                &cZKNetTextWidgetTessel::TextChanged);
    }
    // Refreshes the text at once for the new set of drivers instead of waiting for the first
    // change signal.
    TextChanged();
}

size_t cZKNetTextWidgetTessel::NeededAnswerEntries() const
{
    // Track selection, transport state and the players' state.
    if (GetFunctionKey() == kPlayback)
        return 3;
    return cZKNetTextWidget::NeededAnswerEntries();
}

void cZKNetTextWidgetTessel::CreateAssignments()
{
    cZKNetTextWidget::CreateAssignments();
    if (GetFunctionKey() == kPlayback && mPlaybackSelector) {
        std::vector<sParameterLinkingCommand> made;
        // The selector makes its own links and reports them through made; each is then recorded
        // with the selector as its last argument, next to whatever the base linked.
        mPlaybackSelector->CreateAssignments(mLinkedNames, LinkFailureCallback(), false, &made);
        for (const sParameterLinkingCommand &command : made)
            RecordLink(command.mSourcePath, command.mSourceParam, command.mDestinationPath,
                       command.mDestParam, command.mDataGram != 0, false, mPlaybackSelector);
    }
}

// For playback the track name replaces whatever the base set. Without a selector a null string is
// set, so no earlier text stays behind.
void cZKNetTextWidgetTessel::TextChanged()
{
    cZKNetTextWidget::TextChanged();
    if (GetFunctionKey() == kPlayback)
        SetText(mPlaybackSelector ? mPlaybackSelector->GetTrackName() : QString());
}

void cZKNetTextWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetTextWidget::ReadXml(reader);
    // Needs the reader still on the widget's start element after the base has read its part, as
    // attributes are available only there. A missing or unknown value gives index -1 and leaves
    // the setting as it was, while right gives 1.
    const QString channel = reader.attributes().value(QStringLiteral("playbackChannel")).toString();
    const int index = int(PlaybackChannelKeys().indexOf(channel));
    if (index >= 0)
        mPlaybackChannel->SetComboIndex(index, false);
}

// Must run while the widget's start element is still open, before any child or text is written. An
// index outside the key list writes an empty value, which ReadXml then ignores.
void cZKNetTextWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetTextWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("playbackChannel"),
                          PlaybackChannelKeys().value(mPlaybackChannel->GetComboIndex()));
}
