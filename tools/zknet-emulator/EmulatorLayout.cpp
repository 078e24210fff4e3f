#include "EmulatorLayout.h"

#include "EmulatorPayloads.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QByteArray>

#include <cstring>

using namespace SurfexController;

namespace {

// Type keys of the widget families, as the table's first column lists them.
const char kControls[] = "zknet_button tsl_zknet_button zknet_led tsl_zknet_led zknet_panel_led "
                         "tsl_zknet_panel_led";
const char kButtons[] = "zknet_button tsl_zknet_button";
const char kTesselButtons[] = "tsl_zknet_button";
const char kLeds[] = "zknet_led tsl_zknet_led zknet_panel_led tsl_zknet_panel_led";
const char kLevels[] = "zknet_fader tsl_zknet_fader zknet_rotary tsl_zknet_rotary";
const char kMeters[] = "zknet_meter tsl_zknet_meter zknet_chrom_meter tsl_zknet_chrom_meter";
const char kTexts[] = "zknet_text tsl_zknet_text";
const char kSelectors[] = "zknet_source_sel tsl_zknet_source_sel tsl_zknet_button";

// A number in a path: the widgets write setting - 1, so an unset setting gives -1.
#define N "-?\\d+"
// A key segment (channel type, tap, ...); a tap key may be one blank.
#define K "[^/]+"

constexpr int kSources = 4;
constexpr int kRooms = 16;
constexpr int kPeqBands = 8;

sLayoutRule Rule(const char *widgets, const char *function, const char *example,
                 const char *pattern, const char *answer)
{
    const QString spec = QString::fromUtf8(answer);
    return sLayoutRule {
        QString::fromLatin1(widgets), QString::fromUtf8(function), QString::fromUtf8(example),
        QRegularExpression(QStringLiteral("^(?:%1)$").arg(QString::fromUtf8(pattern))),
        [spec](const QString &path, const QRegularExpressionMatch &) {
            return LayoutAnswer(spec, path);
        }};
}

sLayoutRule
Rule(const char *widgets, const char *function, const char *example, const char *pattern,
     std::function<sLayoutAnswer(const QString &, const QRegularExpressionMatch &)> answer)
{
    return sLayoutRule {
        QString::fromLatin1(widgets), QString::fromUtf8(function), QString::fromUtf8(example),
        QRegularExpression(QStringLiteral("^(?:%1)$").arg(QString::fromUtf8(pattern))),
        std::move(answer)};
}

// paging/<channel>/<zone>/<zone>...: one on/off entry per zone, all on the
// object of the first (the widget links every zone through entry 1's object).
// A zone's switch is on while it is not paged (the paging button holds it off).
sLayoutAnswer PagingAnswer(const QString &path, const QRegularExpressionMatch &)
{
    const int zones = qMax(1, int(path.count(QLatin1Char('/'))) - 1);
    sLayoutAnswer answer;
    for (int i = 0; i < zones; ++i) {
        answer.mParameters.push_back({eEmulatorValueType::RawBool, QStringLiteral("true")});
        answer.mEntries.push_back(ZK_NET_DATA_SCALE(i));
    }
    return answer;
}

// A source selector object: 0 the number of sources, 1 the current source,
// 2 .. 2+n-1 the names, 2+n .. 2+2n-1 the colours; the answer lists 0, 1, the
// first name and the first colour (the selector finds the others from them).
sLayoutAnswer SelectorAnswer(const QString &, const QRegularExpressionMatch &)
{
    sLayoutAnswer answer;
    answer.mParameters.push_back({eEmulatorValueType::RawByte, QString::number(kSources)});
    answer.mParameters.push_back({eEmulatorValueType::RawByte, QStringLiteral("0")});
    for (int k = 0; k < kSources; ++k)
        answer.mParameters.push_back(
            {eEmulatorValueType::RawText, QStringLiteral("Source %1").arg(k + 1)});
    for (int k = 0; k < kSources; ++k)
        answer.mParameters.push_back({eEmulatorValueType::RawByte, QString::number(k + 1)});
    answer.mEntries = {0, 1, 2, ZK_NET_DATA_SCALE(2 + kSources)};
    return answer;
}

// A parametric EQ: the bypass, then per band type, bypass, frequency code,
// width and gain word.
sLayoutAnswer PeqAnswer(const QString &, const QRegularExpressionMatch &)
{
    // Frequency codes u with 4 x 2^(u / 4608) Hz: 100 Hz to 12 kHz.
    static const int kFrequencies[kPeqBands]
        = {21399, 27491, 32099, 36707, 41315, 45923, 50531, 53226};
    sLayoutAnswer answer;
    answer.mParameters.push_back({eEmulatorValueType::RawByte, QStringLiteral("0")});
    for (int band = 0; band < kPeqBands; ++band) {
        answer.mParameters.push_back({eEmulatorValueType::RawByte, QStringLiteral("0")});
        answer.mParameters.push_back({eEmulatorValueType::RawByte, QStringLiteral("0")});
        answer.mParameters.push_back(
            {eEmulatorValueType::RawWord, QString::number(kFrequencies[band])});
        answer.mParameters.push_back({eEmulatorValueType::RawWord, QStringLiteral("512")});
        answer.mParameters.push_back({eEmulatorValueType::RawWord, QStringLiteral("32768")});
    }
    for (size_t i = 0; i < answer.mParameters.size(); ++i)
        answer.mEntries.push_back(ZK_NET_DATA_SCALE(i));
    return answer;
}

// The rooms processor: the floor plan (four rooms in a square, so that every
// pair of neighbours has a partition), the lowest-combined-rooms vector (no
// room combined) and the sixteen room names.
sLayoutAnswer RoomsAnswer(const QString &, const QRegularExpressionMatch &)
{
    cZKNetMessage plan;
    QString unused;
    EncodeFloorPlan(QStringLiteral("00001111/00001111/00001111/00001111/"
                                   "22223333/22223333/22223333/22223333"),
                    plan, &unused);
    QByteArray lowest;
    for (int k = 0; k < kRooms; ++k)
        lowest.append(char(k));
    sLayoutAnswer answer;
    answer.mParameters.push_back(
        {eEmulatorValueType::Bytes,
         QString::fromLatin1(
             QByteArray(reinterpret_cast<const char *>(plan.mData), int(plan.mLength)).toHex())});
    answer.mParameters.push_back({eEmulatorValueType::Bytes, QString::fromLatin1(lowest.toHex())});
    for (int k = 0; k < kRooms; ++k)
        answer.mParameters.push_back(
            {eEmulatorValueType::RawText, QStringLiteral("Room %1").arg(k + 1)});
    for (size_t i = 0; i < answer.mParameters.size(); ++i)
        answer.mEntries.push_back(ZK_NET_DATA_SCALE(i));
    return answer;
}

std::vector<sLayoutRule> MakeRules()
{
    // clang-format off
    return {
        // On/off functions of the control widgets: the boolean driver, two ways with sync.
        Rule(kControls, "on/off function", "mute/ip/0",
             "(mute|pafl|talkbackassign|mutegrp|ammchactive|amminout|sendonoff|xpmute)(/[^/]*)*",
             "raw-bool=false"),
        Rule(kControls, "scene recall: the scene index in the word driver", "scenerecall/0",
             "scenerecall/" N, "raw-word=0"),
        Rule(kControls, "PAFL clear: written through the first, shown from the last",
             "paflclear/0", "paflclear/" N, "raw-bool=false; raw-bool=false"),
        Rule(kControls, "tap tempo: the word driver writes the first, the lamp shows the last",
             "taptempo/0/local/righths", "taptempo/" N "/" K "/" K, "raw-word=0; raw-bool=false"),
        Rule(kLeds, "fader watch: the fader's level word", "faderonoff/ip/0",
             "(faderstart|faderonoff)/" K "/" N, "raw-word=32768"),
        Rule(kButtons, "level steps: the level word both ways", "levelup/ip/4",
             "(levelup|leveldown)/" K "/" N "|(sendlevelup|sendleveldown)/" K "/" N "/" K "/" N,
             "raw-word=32768"),
        Rule(kButtons, "custom MIDI: the byte-vector driver sends", "custmidi", "custmidi",
             "bytes="),
        Rule(kButtons, "custom IP: the custom IP object sends its records", "custip",
             "custip|custiptoggle", "custom-ip"),
        Rule("zknet_button", "action recall: text written to the first, shown from the last",
             "actionrecall/12", "actionrecall/.*", "raw-text=; raw-text=Action"),
        Rule(kTesselButtons, "paging: one zone switch per destination", "paging/0/1/4",
             "paging(/" N ")+", PagingAnswer),
        Rule("tsl_zknet_button tsl_zknet_rooms", "room divider: the partition switch",
             "roomdivider/0/1", "roomdivider/" N "/" N, "raw-bool=false"),
        Rule("tsl_zknet_button tsl_zknet_led tsl_zknet_panel_led",
             "input switches and GPO toggle: the main switch",
             "brixip_micpre_48v/0", "(brixip_polarity|brixip_micpre_pad|brixip_micpre_48v)/" N
             "|gpo_toggle(/" N ")+", "raw-bool=false"),
        Rule("tsl_zknet_button tsl_zknet_led tsl_zknet_panel_led",
             "device control: the switch's composite", "device_control/0/1",
             "device_control/" N "/" N, "device-control=false 1 Device {path}"),
        Rule("tsl_zknet_button tsl_zknet_source_sel tsl_zknet_text",
             "playback: select and play, transport, state report, track list", "playback",
             "playback",
             "playback-select; playback-transport; playback-state=1 2 2 Track 1; "
             "playback-tracks=1=Track 1|2=Track 2|3=Track 3"),
        Rule(kSelectors, "source selector: count, current, first name, first colour",
             "sourcesel/0", "sourcesel/" N "|sourceselroom/" N "|sourceselpreset",
             SelectorAnswer),
        // Level controls: the level word, two ways with sync.
        Rule(kLevels, "level", "mainlevel/ip/0",
             "(mainlevel|sendlevel)/" K "/" N "(/" K "/" N ")?|brixlevel/room/" N
             "|(brixip_micpre_gain|brixip_trim)/" N, "raw-word=32768"),
        Rule("zknet_rotary tsl_zknet_rotary", "pan and balance: 0 to 74, centre 37",
             "pan/mainlevel/ip/0", "pan/(mainlevel|sendlevel|outputBal)/.*|outputBal/mainlevel/"
             "zone/" N, "raw-word=37"),
        Rule("tsl_zknet_rotary", "one parametric-EQ parameter", "brixpeq/ip/0/3/gain",
             "brixpeq/(ip|zone_peq|zone_geqpeq)/" N "/" N "/(gain|freq|width|q)"
             "|brixpeq/zone_way/" N "/" N "/" N "/(gain|freq|width|q)", "raw-word=32768"),
        Rule("tsl_zknet_peq", "parametric EQ: bypass, then 8 bands of 5", "brixpeq/ip/0",
             "brixpeq/(ip|zone_peq|zone_geqpeq)/" N "|brixpeq/zone_way/" N "/" N, PeqAnswer),
        // Meters: the reading, as datagrams (or the meter repeater's, when the
        // unit has metering sources for the path).
        Rule(kMeters, "meter reading", "meter/postfad/ip/4",
             "meter/" K "/" K "/" N "(/(lefths|righths))?", "meter=-20"),
        Rule("zknet_grmeter tsl_zknet_grmeter", "gain reduction: reading first, on/off last",
             "grmeter/comp/ip/0", "grmeter/" K "/" K "/" N, "meter=12; raw-bool=true"),
        Rule("tsl_zknet_rooms", "rooms: floor plan, combined rooms, 16 names", "rooms", "rooms",
             RoomsAnswer),
        // Console-linked texts.
        Rule(kTexts, "channel name: colour, then the name", "channelname/ip/0",
             "channelname/" K "/" N, "raw-byte=1; raw-text={path}"),
        Rule(kTexts, "channel level: colour, then the level word", "channellevel/mainlevel/ip/0",
             "channellevel/" K "/" K "/" N "(/" K "/" N ")?", "raw-byte=2; raw-word=32768"),
        Rule(kTexts, "scene name", "scenename/4", "scenename/" N, "raw-text={path}"),
    };
    // clang-format on
}

#undef N
#undef K

} // namespace

sLayoutAnswer LayoutAnswer(const QString &spec, const QString &path)
{
    sLayoutAnswer answer;
    for (const QString &item : spec.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString trimmed = item.trimmed();
        const int equals = int(trimmed.indexOf(QLatin1Char('=')));
        sLayoutParameter parameter {eEmulatorValueType::Bytes, QString()};
        const QString kind = equals < 0 ? trimmed : trimmed.left(equals);
        if (!EmulatorValueTypeFromName(kind, &parameter.mKind))
            parameter.mKind = eEmulatorValueType(-1); // reported by CheckLayoutAnswer
        if (equals >= 0)
            parameter.mInitial = trimmed.mid(equals + 1).replace(QStringLiteral("{path}"), path);
        else
            parameter.mEmpty = true;
        answer.mEntries.push_back(ZK_NET_DATA_SCALE(answer.mParameters.size()));
        answer.mParameters.push_back(parameter);
    }
    return answer;
}

const std::vector<sLayoutRule> &EmulatorLayoutRules()
{
    static const std::vector<sLayoutRule> kRules = MakeRules();
    return kRules;
}

const sLayoutRule *FindLayoutRule(const QString &path, QRegularExpressionMatch *match)
{
    for (const sLayoutRule &rule : EmulatorLayoutRules()) {
        const QRegularExpressionMatch found = rule.mPattern.match(path);
        if (found.hasMatch()) {
            if (match)
                *match = found;
            return &rule;
        }
    }
    return nullptr;
}

namespace {

bool MakeParameter(const sLayoutParameter &layout, sEmulatorParameter *parameter, QString *error)
{
    parameter->mDefined = true;
    parameter->mType = layout.mKind;
    if (!std::strcmp(EmulatorValueTypeName(layout.mKind), "?")) {
        *error = QStringLiteral("unknown kind");
        return false;
    }
    if (layout.mEmpty) {
        parameter->mValue.SetLength(0);
        return true;
    }
    return EncodeEmulatorValue(layout.mKind, layout.mInitial, parameter->mValue, error);
}

} // namespace

bool CheckLayoutAnswer(const sLayoutAnswer &answer, QString *error)
{
    for (size_t i = 0; i < answer.mParameters.size(); ++i) {
        sEmulatorParameter parameter;
        QString why;
        if (!MakeParameter(answer.mParameters[i], &parameter, &why)) {
            *error = QStringLiteral("parameter %1: %2").arg(i).arg(why);
            return false;
        }
    }
    for (ZK_NET_DATA_SCALE entry : answer.mEntries) {
        if (entry >= answer.mParameters.size()) {
            *error = QStringLiteral("entry %1 names no parameter").arg(entry);
            return false;
        }
    }
    return true;
}

bool cEmulatorLayout::Answer(const std::string &path, tNameParamList *entries)
{
    const auto known = mAnswered.find(path);
    if (known != mAnswered.end()) {
        *entries = known->second;
        return true;
    }
    const QString text = QString::fromStdString(path);
    QRegularExpressionMatch match;
    const sLayoutRule *rule = FindLayoutRule(text, &match);
    if (!rule)
        return false;
    const sLayoutAnswer answer = rule->mAnswer(text, match);
    QString why;
    if (!CheckLayoutAnswer(answer, &why)) {
        EmulatorPrint(
            QStringLiteral("error: layout: the rule for \"%1\" is broken: %2").arg(text, why));
        return false;
    }
    // A peer's find takes a '/' for the way to another unit: the object is
    // named after the path with ':' in its place.
    sEmulatorObjectSpec spec;
    spec.mName = QString(text).replace(QLatin1Char('/'), QLatin1Char(':'));
    if (spec.mName.toUtf8().size() >= int(ZKNET_OBJECT_NAME_SIZE) || spec.mName.isEmpty()
        || mStore->Find(spec.mName))
        spec.mName = QStringLiteral("layout-%1").arg(mNextNumber++);
    for (const sLayoutParameter &layout : answer.mParameters) {
        sEmulatorParameter parameter;
        MakeParameter(layout, &parameter, &why);
        spec.mParameters.push_back(parameter);
    }
    cEmulatorObject *object = mStore->Add(spec);
    if (!object)
        return false;
    EmulatorPrint(QStringLiteral("layout pattern=%1 object=%2 rule=\"%3\" entries=%4")
                      .arg(text, spec.mName, rule->mFunction)
                      .arg(answer.mEntries.size()));
    tNameParamList list;
    for (ZK_NET_DATA_SCALE entry : answer.mEntries)
        list.emplace_back(spec.mName.toStdString(), PARAMETER_BASE + entry);
    mAnswered[path] = list;
    *entries = list;
    return true;
}
