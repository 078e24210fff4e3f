/*
 * Plays the configuration manager, the manager-version object and the metering-sources object of a
 * console, with switches that withhold, refuse or damage answers. The command line is first
 * checked and turned into sConsoleObjectsOptions, from which cEmulatorConsoleObjects builds the
 * net objects; the metering sources and the layout come before the manager, because the manager
 * keeps plain pointers to both. Requests enter through EntrypointMessage and are answered on the
 * spot, except downloads, which are queued as jobs that a timer drains as the connection's send
 * queue empties. Client records, jobs, stored name answers and faults are shared between request
 * handling, timers and typed commands, with the registry lock as their guard.
 */
#include "EmulatorConsoleObjects.h"

#include "ApplicationBase.h"
#include "EmulatorLayout.h"
#include "EmulatorObjects.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTCPConnection.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>

#include <cmath>

using namespace SurfexController;

namespace {

// The pump timer runs only while downloads are pending: a queued download starts it and
// PumpDownloads stops it once no job is left, so the short interval costs nothing the rest of the
// time.
constexpr int kPumpIntervalMs = 1;
// A download adds chunks to a connection's send queue while it holds fewer bytes.
constexpr ULONG kEmulatorSendWindow = 2 * 1024 * 1024;

// On failure *text stays as it was and *error holds the path and the system's reason. Bytes that
// are not valid UTF-8 do not count as a failure; QString::fromUtf8 puts replacement characters in
// their place.
bool ReadTextFile(const QString &path, QString *text, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read \"%1\": %2").arg(path, file.errorString());
        return false;
    }
    *text = QString::fromUtf8(file.readAll());
    return true;
}

// Draws from the system's random source. Each byte can have any value from 0 to 255, zero
// included, so a result that has to travel as NUL-terminated text must be encoded first, as Login
// does with base64.
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, '\0');
    for (int i = 0; i < count; ++i)
        bytes[i] = char(QRandomGenerator::system()->bounded(256));
    return bytes;
}

// Empty lines are kept, so that index + 1 is the line number to show in an error. One trailing
// carriage return is cut: "a\r\n\r\nb" gives the three lines "a", "" and "b".
QStringList ContentLines(const QString &text)
{
    QStringList lines;
    for (QString line : text.split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        lines.append(line);
    }
    return lines;
}

} // namespace

// The name is the first run of non-blank characters and the password is the rest without the
// blanks around it, so a password may hold blanks inside: "anna my pass  " gives "anna" and "my
// pass". A name alone gets an empty password. A name cannot start with '#', which marks a comment
// line. A name listed twice yields two entries, and the login checks accept either password.
std::vector<sEmulatorLogin> ParseEmulatorLogins(const QString &text, QStringList *errors)
{
    std::vector<sEmulatorLogin> users;
    static const QRegularExpression kLine(QStringLiteral("^\\s*(\\S+)(?:\\s+(.*?))?\\s*$"));
    const QStringList lines = ContentLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const QRegularExpressionMatch match = kLine.match(lines[i]);
        if (!match.hasMatch()) {
            errors->append(QStringLiteral("line %1: expected <name> [<password>]").arg(i + 1));
            continue;
        }
        users.push_back(sEmulatorLogin {match.captured(1), match.captured(2)});
    }
    return users;
}

// Lines with the same pattern add up to one answer, in file order. Numbers are read with base 0,
// so 0x1000 and 4096 mean the same and a leading zero means octal. The line "in 1" meters 0x1000,
// with the pattern in its quotes, stores the pair ("meters", 4096) under the pattern in 1. A bad
// line is reported and skipped; the others still count.
std::map<std::string, tNameParamList> ParseEmulatorNames(const QString &text, QStringList *errors)
{
    std::map<std::string, tNameParamList> names;
    const QStringList lines = ContentLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QString trimmed = lines[i].trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        // A pattern or object name that holds blanks is written in double quotes.
        std::vector<sEmulatorWord> words;
        QString why;
        bool ok = SplitEmulatorCommand(trimmed, &words, &why);
        // The word count is tested before words[2] is touched. With a wrong count ok stays true,
        // which is why the next condition tests the count again. The upper limit matters where
        // ulong has 64 bits, as toULong would accept larger numbers there.
        const ulong parameter = ok && words.size() == 3 ? words[2].mText.toULong(&ok, 0) : 0;
        if (!ok || words.size() != 3 || parameter > 0xFFFFFFFFul) {
            errors->append(
                QStringLiteral("line %1: expected <pattern> <object> <parameter method>%2")
                    .arg(i + 1)
                    .arg(why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why)));
            continue;
        }
        names[words[0].mText.toStdString()].emplace_back(words[1].mText.toStdString(), parameter);
    }
    return names;
}

// Gives the same spelling that ParseEmulatorNamesFault takes before the colon, so a printed fault
// can be typed in again.
QString sEmulatorNamesFault::Text() const
{
    switch (mKind) {
    case eKind::Status:
        return QStringLiteral("status=%1").arg(mStatus);
    case eKind::Short:
        return QStringLiteral("short");
    case eKind::LongName:
        return QStringLiteral("long-name");
    }
    return QString();
}

// The kind ends at the first colon, so the expression may hold colons of its own:
// "status=3:in/(1|2):x" gives status 3 and the pattern "in/(1|2):x". *fault is written only after
// every check has passed; after a failure it still has its old value.
bool ParseEmulatorNamesFault(const QString &text, sEmulatorNamesFault *fault, QString *error)
{
    static const QRegularExpression kForm(QStringLiteral("^(status=(\\d+)|short|long-name):(.+)$"));
    const QRegularExpressionMatch match = kForm.match(text);
    if (!match.hasMatch()) {
        *error = QStringLiteral("\"%1\" is not status=<n>:<regex>, short:<regex> or "
                                "long-name:<regex>")
                     .arg(text);
        return false;
    }
    sEmulatorNamesFault parsed;
    parsed.mPattern = match.captured(3);
    // Tested here, where the user can still be told. Answer builds an expression from this text
    // for every names request, and an invalid one would match nothing there.
    if (!QRegularExpression(parsed.mPattern).isValid()) {
        *error = QStringLiteral("\"%1\" is not a regular expression").arg(parsed.mPattern);
        return false;
    }
    if (match.captured(1) == QLatin1String("short")) {
        parsed.mKind = sEmulatorNamesFault::eKind::Short;
    } else if (match.captured(1) == QLatin1String("long-name")) {
        parsed.mKind = sEmulatorNamesFault::eKind::LongName;
    } else {
        // A number too large for uint makes toUInt return 0, so it is refused by the lower limit.
        // mKind is not set on this branch, which relies on sEmulatorNamesFault starting out as
        // Status.
        const uint status = match.captured(2).toUInt();
        if (status < 1 || status > 0xFFFF) {
            *error = QStringLiteral("a failure status is 1 to 65535");
            return false;
        }
        parsed.mStatus = UWORD(status);
    }
    *fault = parsed;
    return true;
}

// The first group is greedy, so only the last matching tail is taken as the channel count: "Bus:
// A:2:stereo" gives the name "Bus: A", 2 channels and stereo, while "x:2:3" gives the name "x:2"
// with 3 channels. The limit of 255 lets the count fit the UBYTE of a source description. The
// length of the name is checked after *source has been filled, so the caller must drop *source
// when the result is false.
bool ParseEmulatorMeteringSource(const QString &text, sEmulatorMeteringSource *source,
                                 QString *error)
{
    // The name is all before the last ":<channels>[:stereo]"; it may hold blanks.
    static const QRegularExpression kForm(QStringLiteral("^(.+):(\\d+)(:stereo)?$"));
    const QRegularExpressionMatch match = kForm.match(text);
    const int channels = match.hasMatch() ? match.captured(2).toInt() : 0;
    if (!match.hasMatch() || channels < 1 || channels > 255) {
        *error = QStringLiteral("\"%1\" is not <name>:<channels 1-255>[:stereo]").arg(text);
        return false;
    }
    source->mName = match.captured(1);
    source->mChannels = channels;
    source->mStereo = !match.captured(3).isEmpty();
    if (source->mName.toUtf8().size() > 200) {
        *error = QStringLiteral("a metering source name has at most 200 bytes");
        return false;
    }
    return true;
}

// A default given here is what the parser returns for an absent option, so
// ReadConsoleObjectsOptions sends it through the same checks as a typed value. That function also
// reads "unit-name", which is not added here and has to be registered separately.
void AddConsoleObjectsOptions(QCommandLineParser &parser)
{
    parser.addOptions({
        {QStringLiteral("manager-version"),
         QStringLiteral("Manager version object's answer, <major>:<a>.<b>.<c> (1:1.3.0)."),
         QStringLiteral("version"), QStringLiteral("1:1.3.0")},
        {QStringLiteral("no-manager-version"), QStringLiteral("Host no manager-version object.")},
        {QStringLiteral("logins"),
         QStringLiteral("File of the users and passwords that may log in."),
         QStringLiteral("file")},
        {QStringLiteral("config"), QStringLiteral("Configuration file served to downloads."),
         QStringLiteral("file")},
        {QStringLiteral("chunk-size"), QStringLiteral("Bytes per download chunk (32000)."),
         QStringLiteral("bytes"), QStringLiteral("32000")},
        {QStringLiteral("chunk-fault"),
         QStringLiteral("Damage downloads: skip, repeat, last-changes or short."),
         QStringLiteral("kind")},
        {QStringLiteral("stall-after"), QStringLiteral("Send only this many chunks of a download."),
         QStringLiteral("chunks")},
        {QStringLiteral("refuse-download"), QStringLiteral("Refuse every download.")},
        {QStringLiteral("refuse-token"),
         QStringLiteral("Refuse login tokens with this failure code."), QStringLiteral("code")},
        {QStringLiteral("token-fallback"),
         QStringLiteral("Password whose digest a code-4 token refusal carries."),
         QStringLiteral("password")},
        {QStringLiteral("token-secret"),
         QStringLiteral("Secret from which login tokens are made (random)."),
         QStringLiteral("text")},
        {QStringLiteral("upload-status"),
         QStringLiteral("Status reported at the end of an upload (0)."), QStringLiteral("status"),
         QStringLiteral("0")},
        {QStringLiteral("challenge"), QStringLiteral("Login challenge text sent as it is."),
         QStringLiteral("text")},
        {QStringLiteral("names"), QStringLiteral("File of names-and-parameters answers."),
         QStringLiteral("file")},
        {QStringLiteral("metering-sources"),
         QStringLiteral("Number of described metering sources (0: none)."), QStringLiteral("count"),
         QStringLiteral("0")},
        {QStringLiteral("metering-source"),
         QStringLiteral("A metering source named after meter paths, <name>:<channels>[:stereo] "
                        "(repeatable)."),
         QStringLiteral("source")},
        {QStringLiteral("meter-period"),
         QStringLiteral("Milliseconds between the metering sources' readings (50)."),
         QStringLiteral("ms"), QStringLiteral("50")},
        {QStringLiteral("layout"),
         QStringLiteral("Answer every names-and-parameters path of a layout with hosted objects.")},
        {QStringLiteral("fault"),
         QStringLiteral("Damage names answers: status=<n>:<regex>, short:<regex> or "
                        "long-name:<regex> (repeatable)."),
         QStringLiteral("fault")},
        {QStringLiteral("v1-frames"), QStringLiteral("Refuse version-2 frames.")},
        {QStringLiteral("silent-version"),
         QStringLiteral("The manager-version object never answers.")},
        {QStringLiteral("ignore-method"),
         QStringLiteral("The manager never answers requests of this method (repeatable)."),
         QStringLiteral("method")},
    });
}

// Stops at the first bad option with its reason in *error; *options is then only partly filled and
// must not be used. Bad lines inside the logins and names files are milder: they are printed, and
// the good lines of the same file still take effect.
bool ReadConsoleObjectsOptions(const QCommandLineParser &parser, sConsoleObjectsOptions *options,
                               QString *error)
{
    options->mUnitName = parser.value(QStringLiteral("unit-name"));
    options->mVersionObject = !parser.isSet(QStringLiteral("no-manager-version"));
    static const QRegularExpression kVersion(QStringLiteral("^(\\d+):(\\d+)\\.(\\d+)\\.(\\d+)$"));
    const QRegularExpressionMatch version
        = kVersion.match(parser.value(QStringLiteral("manager-version")));
    // The limits keep the casts below from cutting off digits: the major number goes into a UWORD
    // and the other three into a UBYTE each. "1:1.3.0" gives major 1 and the triple 1, 3, 0. Major
    // 0 has a side effect, as it switches the manager to the plain login scheme (see PlainLogin).
    if (!version.hasMatch() || version.captured(1).toUInt() > 0xFFFF
        || version.captured(2).toUInt() > 255 || version.captured(3).toUInt() > 255
        || version.captured(4).toUInt() > 255) {
        *error = QStringLiteral("--manager-version wants <major>:<a>.<b>.<c>");
        return false;
    }
    options->mManagerMajor = UWORD(version.captured(1).toUInt());
    for (int k = 0; k < 3; ++k)
        options->mManagerTriple[size_t(k)] = UBYTE(version.captured(2 + k).toUInt());

    QString text;
    QStringList errors;
    if (parser.isSet(QStringLiteral("logins"))) {
        if (!ReadTextFile(parser.value(QStringLiteral("logins")), &text, error))
            return false;
        options->mLogins = ParseEmulatorLogins(text, &errors);
    }
    if (parser.isSet(QStringLiteral("names"))) {
        if (!ReadTextFile(parser.value(QStringLiteral("names")), &text, error))
            return false;
        options->mNames = ParseEmulatorNames(text, &errors);
    }
    for (const QString &line : errors)
        EmulatorPrint(QStringLiteral("error: %1").arg(line));
    // Read as raw bytes and not through ReadTextFile, so that a download returns exactly what the
    // file holds. mHasConfig tells an empty file from no file at all: an empty one is served as a
    // single empty chunk, whereas without one every download is refused.
    if (parser.isSet(QStringLiteral("config"))) {
        QFile file(parser.value(QStringLiteral("config")));
        if (!file.open(QIODevice::ReadOnly)) {
            *error
                = QStringLiteral("cannot read \"%1\": %2").arg(file.fileName(), file.errorString());
            return false;
        }
        options->mConfig = file.readAll();
        options->mHasConfig = true;
    }
    bool ok = false;
    options->mChunkSize = parser.value(QStringLiteral("chunk-size")).toInt(&ok);
    // The lower limit is needed because Download divides by the chunk size.
    if (!ok || options->mChunkSize < 1 || options->mChunkSize > 65000) {
        *error = QStringLiteral("--chunk-size wants 1 to 65000 bytes");
        return false;
    }
    options->mChunkFault = parser.value(QStringLiteral("chunk-fault"));
    if (!options->mChunkFault.isEmpty()
        && !QStringList {QStringLiteral("skip"), QStringLiteral("repeat"),
                         QStringLiteral("last-changes"), QStringLiteral("short")}
                .contains(options->mChunkFault)) {
        *error = QStringLiteral("--chunk-fault wants skip, repeat, last-changes or short");
        return false;
    }
    // 0 is a valid value and means that a download is accepted but no chunk follows. Without the
    // option mStallAfter keeps its initial value, which Download takes as "no limit" when it is
    // negative.
    if (parser.isSet(QStringLiteral("stall-after"))) {
        options->mStallAfter = parser.value(QStringLiteral("stall-after")).toInt(&ok);
        if (!ok || options->mStallAfter < 0) {
            *error = QStringLiteral("--stall-after wants a number of chunks");
            return false;
        }
    }
    options->mRefuseDownload = parser.isSet(QStringLiteral("refuse-download"));
    // Code 0 is not allowed because Token takes a refusal of 0 to mean that the token is issued.
    if (parser.isSet(QStringLiteral("refuse-token"))) {
        options->mTokenRefusal = parser.value(QStringLiteral("refuse-token")).toInt(&ok);
        if (!ok || options->mTokenRefusal < 1 || options->mTokenRefusal > 0xFFFF) {
            *error = QStringLiteral("--refuse-token wants a code from 1 to 65535");
            return false;
        }
    }
    options->mTokenFallbackPassword = parser.value(QStringLiteral("token-fallback"));
    // Tokens are derived from this secret. A random one makes tokens of an earlier run useless,
    // while emulators started with the same text accept tokens made by one another for their own
    // unit name.
    options->mTokenSecret = parser.isSet(QStringLiteral("token-secret"))
        ? parser.value(QStringLiteral("token-secret")).toUtf8()
        : RandomBytes(32);
    const uint status = parser.value(QStringLiteral("upload-status")).toUInt(&ok);
    if (!ok || status > 0xFFFF) {
        *error = QStringLiteral("--upload-status wants 0 to 65535");
        return false;
    }
    options->mUploadStatus = UWORD(status);
    // Kept apart from the text so that even an empty challenge can be sent. ChallengeAnswer
    // refuses each answer to an empty challenge, since it cannot tell it from having sent none.
    options->mHasChallenge = parser.isSet(QStringLiteral("challenge"));
    options->mChallenge = parser.value(QStringLiteral("challenge")).toUtf8();
    options->mMeteringSources = parser.value(QStringLiteral("metering-sources")).toInt(&ok);
    if (!ok || options->mMeteringSources < 0 || options->mMeteringSources > 100) {
        *error = QStringLiteral("--metering-sources wants 0 to 100");
        return false;
    }
    for (const QString &item : parser.values(QStringLiteral("metering-source"))) {
        sEmulatorMeteringSource source;
        if (!ParseEmulatorMeteringSource(item, &source, error)) {
            *error = QStringLiteral("--metering-source: %1").arg(*error);
            return false;
        }
        options->mNamedSources.push_back(source);
    }
    // The numbered sources stop at 100, but --metering-source can be repeated without end, so the
    // sum needs a limit of its own: 100 numbered sources leave room for 900 named ones.
    if (options->mMeteringSources + int(options->mNamedSources.size()) > 1000) {
        *error = QStringLiteral("at most 1000 metering sources");
        return false;
    }
    options->mMeterPeriodMs = parser.value(QStringLiteral("meter-period")).toInt(&ok);
    if (!ok || options->mMeterPeriodMs < 1 || options->mMeterPeriodMs > 60000) {
        *error = QStringLiteral("--meter-period wants 1 to 60000 ms");
        return false;
    }
    options->mLayout = parser.isSet(QStringLiteral("layout"));
    for (const QString &item : parser.values(QStringLiteral("fault"))) {
        sEmulatorNamesFault fault;
        if (!ParseEmulatorNamesFault(item, &fault, error)) {
            *error = QStringLiteral("--fault: %1").arg(*error);
            return false;
        }
        options->mFaults.push_back(fault);
    }
    options->mV1Frames = parser.isSet(QStringLiteral("v1-frames"));
    options->mSilentVersion = parser.isSet(QStringLiteral("silent-version"));
    for (const QString &method : parser.values(QStringLiteral("ignore-method"))) {
        const uint code = method.toUInt(&ok);
        // Methods below NON_PARAMETER_BASE go to the base class before EntrypointMessage looks at
        // the ignored ones, so listing one of them would have no effect. The number is decimal
        // only.
        if (!ok || code < NON_PARAMETER_BASE || code >= PARAMETER_BASE) {
            *error = QStringLiteral("--ignore-method wants a method from 256 to 4095");
            return false;
        }
        options->mIgnoredMethods.insert(code);
    }
    return true;
}

// --- the metering-sources object ---------------------------------------------------

// Source k: its channels (two readings each when stereo) as 16-bit values one
// after the other; its readings travel in parameter 1 + n + k. The numbered
// sources ("in/<k+1>", two channels, stereo for odd k) come first, then the
// named ones.
class cEmulatorMeteringSources : public cMeteringDescriberBase
{
public:
    // With n sources, counted from PARAMETER_BASE, parameter 0 is the value count, 1 to n hold the
    // descriptions and n + 1 to 2n the readings. With three sources, source 1 is described in
    // parameter 2 and sends its readings in 1 + 3 + 1 = 5.
    explicit cEmulatorMeteringSources(const std::vector<sEmulatorMeteringSource> &sources)
        : cMeteringDescriberBase("metering-sources", UWORD(sources.size()), ValueCountOf(sources),
                                 ZK_NET_DATA_SCALE(sources.size()))
    {
        for (size_t k = 0; k < sources.size(); ++k) {
            sMeteringSourceDescription description;
            description.mName = sources[k].mName.toStdString();
            description.mSourceParameter = PARAMETER_BASE + 1 + ULONG(sources.size()) + ULONG(k);
            description.mCount = UBYTE(sources[k].mChannels);
            description.mFirst = 0;
            description.mStereo = sources[k].mStereo;
            // Must agree with what Stream writes: reading i is a 16-bit value at byte 2 * i,
            // starting at byte 0.
            description.mStride = 2;
            description.mOffset = 0;
            AddDescription(description);
            // Has to follow AddDescription, because ReadingsOf(k) looks at mDescriptions[k]. From
            // here on mLevels and mDescriptions run in parallel, with one level for each reading.
            mLevels.emplace_back(size_t(ReadingsOf(k)), SWORD(0));
        }
    }

    static std::vector<sEmulatorMeteringSource> Numbered(int count)
    {
        std::vector<sEmulatorMeteringSource> sources;
        for (int k = 0; k < count; ++k)
            sources.push_back({QStringLiteral("in/%1").arg(k + 1), 2, k % 2 == 1});
        return sources;
    }

    // Static and based on the input list, because the base class needs the sum before any
    // description exists. Numbered(3) gives in/1 mono, in/2 stereo and in/3 mono with two channels
    // each, so the sum is 2 + 4 + 2 = 8.
    static int ValueCountOf(const std::vector<sEmulatorMeteringSource> &sources)
    {
        int count = 0;
        for (const sEmulatorMeteringSource &source : sources)
            count += (source.mStereo ? 2 : 1) * source.mChannels;
        return count;
    }

    int ReadingsOf(size_t k) const
    {
        return (mDescriptions[k].mStereo ? 2 : 1) * mDescriptions[k].mCount;
    }

    // The answer to the pattern "metering-sources": the object, its value count,
    // then every description.
    tNameParamList NamesAnswer() const
    {
        tNameParamList entries;
        entries.emplace_back("metering-sources", PARAMETER_BASE);
        entries.emplace_back("metering-sources", PARAMETER_BASE);
        for (size_t k = 0; k < mDescriptions.size(); ++k)
            entries.emplace_back("metering-sources", PARAMETER_BASE + 1 + k);
        return entries;
    }

    // mSubscriptions gets the message first, together with the base class's handler as a callable.
    // The direct call to the base class is made only when Handle returns false; calling it in both
    // cases could process a message twice.
    void EntrypointMessage(cZKNetMessage &message) override
    {
        if (!mSubscriptions.Handle(
                *this, QStringLiteral("metering-sources"), message,
                [this](cZKNetMessage &m) { cMeteringDescriberBase::EntrypointMessage(m); }))
            cMeteringDescriberBase::EntrypointMessage(message);
    }
    // The subscription record is told first, so that it sees the object as it was before the base
    // class dealt with the closure.
    void ConnectionClosed(UWORD connectionId, bool flag) override
    {
        mSubscriptions.ConnectionClosing(*this, QStringLiteral("metering-sources"), connectionId);
        cMeteringDescriberBase::ConnectionClosed(connectionId, flag);
    }
    // Registry lock held.
    QStringList SubscriberLines() const
    {
        return mSubscriptions.Lines(*this, QStringLiteral("metering-sources"));
    }

    // The source by number (0-based) or name; -1 when there is none.
    int SourceOf(const QString &text) const
    {
        bool ok = false;
        const int number = text.toInt(&ok);
        // Text that reads as a number is taken as an index and never tried as a name, so a source
        // named "3" can be reached only by its index. Among equal names the first one wins.
        if (ok)
            return number >= 0 && number < Sources() ? number : -1;
        for (size_t k = 0; k < mDescriptions.size(); ++k) {
            if (QString::fromStdString(mDescriptions[k].mName) == text)
                return int(k);
        }
        return -1;
    }
    QString NameOf(int source) const
    {
        return QString::fromStdString(mDescriptions.at(size_t(source)).mName);
    }
    // Sets readings of a source: all of them (reading -1), or one.
    void SetLevel(int source, int reading, SWORD level)
    {
        // A source out of range makes at() throw, so callers check it beforehand. A reading past
        // the end is harmless and changes nothing.
        std::vector<SWORD> &levels = mLevels.at(size_t(source));
        for (size_t i = 0; i < levels.size(); ++i) {
            if (reading < 0 || size_t(reading) == i)
                levels[i] = level;
        }
    }
    int Sources() const { return int(mDescriptions.size()); }

    // Moves every reading of every source by the step, from +18 dB back to
    // -60 dB (and the other way for a negative step), as the streamed meter
    // parameters move.
    void Walk(double stepDb)
    {
        for (std::vector<SWORD> &levels : mLevels) {
            for (SWORD &level : levels) {
                // The overshoot is dropped at the wrap: from 15 dB a step of 5 would give 20 dB,
                // which is above 18, so the level becomes exactly -60 dB and not -58.
                double dB = EmulatorMeterDb(level) + stepDb;
                if (dB > 18.0)
                    dB = -60.0;
                else if (dB < -60.0)
                    dB = 18.0;
                level = EmulatorMeterWord(dB);
            }
        }
    }

    // Publishes every source's readings once (registry lock held).
    void Stream()
    {
        // One message object serves all sources, so its length and addresses are set anew for
        // each. A stereo source with two channels has four readings and sends 8 bytes.
        for (size_t k = 0; k < mDescriptions.size(); ++k) {
            const std::vector<SWORD> &levels = mLevels[k];
            mStream.SetLength(ULONG(levels.size()) * 2);
            for (size_t i = 0; i < levels.size(); ++i)
                mStream.PutSWORD(levels[i], ULONG(i) * 2);
            mStream.mConnectionId = ZK_NET_NO_CONNECTION;
            mStream.mSource = ZK_NET_NO_HANDLE;
            mStream.mMethod = mDescriptions[k].mSourceParameter;
            SendToInformList(mStream);
        }
    }

private:
    std::vector<std::vector<SWORD>> mLevels;
    cZKNetMessage mStream;
    cEmulatorSubscriptions mSubscriptions;
};

// --- the configuration manager -----------------------------------------------------

class cEmulatorConfigManager : public cNetObject
{
public:
    // Either pointer may be null, which means the object is not hosted. The manager does not own
    // them, so they have to outlive it. Names and faults are copied out of the constant options
    // because commands change them while the emulator runs.
    cEmulatorConfigManager(const sConsoleObjectsOptions &options,
                           cEmulatorMeteringSources *metering, cEmulatorLayout *layout)
        : cNetObject(kConfigManagerObjectName, 0, false, false)
        , mOptions(options)
        , mMetering(metering)
        , mLayout(layout)
        , mFaults(options.mFaults)
    {
        mNames = options.mNames;
    }
    // Unregisters while the members still exist, so that the object can no longer be found by its
    // name when they are destroyed.
    ~cEmulatorConfigManager() override { Unregister(); }

    // Sends what the downloads' connections have room for (registry lock held);
    // whether chunks remain.
    bool PumpDownloads(const std::function<ULONG(UWORD)> &queuedBytes);
    // Called (from the dispatch thread) when a download has been queued.
    void SetWake(std::function<void()> wake) { mWake = std::move(wake); }

    void EntrypointMessage(cZKNetMessage &message) override;
    // The key's first half is the connection id, and one connection can have several client
    // records, hence the loops. Ids come from a limited range and can be given out again; a record
    // left behind could pass its login on to a later client, and a job left behind would keep the
    // pump timer running or send chunks to the wrong receiver.
    void ConnectionClosed(UWORD connectionId, bool flag) override
    {
        cNetObject::ConnectionClosed(connectionId, flag);
        for (auto it = mClients.begin(); it != mClients.end();) {
            if (it->first.first == connectionId)
                it = mClients.erase(it);
            else
                ++it;
        }
        for (auto job = mJobs.begin(); job != mJobs.end();) {
            if (job->mClient.first == connectionId)
                job = mJobs.erase(job);
            else
                ++job;
        }
    }

    // Commands (main thread; they take the registry lock).
    int SendNotice(ZK_NET_DATA_SCALE method);
    int SendNamesUpdate(const std::string &pattern, const tNameParamList *entries);
    void AddFault(const sEmulatorNamesFault &fault);
    void ClearFaults();
    std::vector<sEmulatorNamesFault> Faults() const;

private:
    // Connection id and handle of the object that sent the request. Two objects on the same
    // connection therefore have separate logins, patterns and uploads.
    typedef std::pair<UWORD, ZK_NET_DATA_SCALE> tClientKey;
    // What the manager remembers about one requester until its connection closes. mPatterns holds
    // the names patterns asked for and not cancelled, which decide who gets an update. mUploadNext
    // is the index the next upload chunk must have, and mUpload the bytes joined so far.
    struct sClient
    {
        bool mLoggedIn = false;
        QByteArray mChallenge;
        std::set<std::string> mPatterns;
        QByteArray mUpload;
        int mUploadNext = 0;
    };

    void Reply(const cZKNetMessage &request, ZK_NET_DATA_SCALE method,
               const cZKNetMessage &payload);
    void Send(const tClientKey &client, ZK_NET_DATA_SCALE method, const cZKNetMessage &payload);
    // Sends the message itself, its addresses set, without copying its payload.
    void SendInPlace(const tClientKey &client, ZK_NET_DATA_SCALE method, cZKNetMessage &message);
    void Login(const cZKNetMessage &message, sClient &client);
    void ChallengeAnswer(const cZKNetMessage &message, sClient &client);
    void Download(const cZKNetMessage &message, sClient &client);
    void UploadChunk(const cZKNetMessage &message, sClient &client);
    void Names(const cZKNetMessage &message, sClient &client);
    void Token(const cZKNetMessage &message, sClient &client);
    void TokenLogin(const cZKNetMessage &message, sClient &client);
    tNameParamList Answer(const std::string &pattern, UWORD *status) const;
    tNameParamList PlainAnswer(const std::string &pattern, UWORD *status) const;
    QByteArray TokenFor(const std::string &unitText) const;
    // In the plain scheme M_LOGIN itself carries the credentials; otherwise it only fetches a
    // challenge. A version object that stays silent still counts as present here, so it does not
    // bring back the plain scheme.
    bool PlainLogin() const { return !mOptions.mVersionObject || mOptions.mManagerMajor == 0; }

    const sConsoleObjectsOptions mOptions;
    cEmulatorMeteringSources *mMetering;
    cEmulatorLayout *mLayout;
    std::vector<sEmulatorNamesFault> mFaults; // under the registry lock
    std::map<tClientKey, sClient> mClients;
    std::map<std::string, tNameParamList> mNames;
    // Shared by all clients and kept as long as the manager lives, so a token issued on one
    // connection can log in on another.
    std::set<QByteArray> mIssuedTokens;
    // mNext is a position in mOrder, not a chunk index. mChunks stays the full number of chunks
    // even when mOrder was shortened or lengthened on purpose, because the last index announced to
    // the client is computed from it.
    struct sDownloadJob
    {
        tClientKey mClient;
        std::vector<int> mOrder; // chunk indexes still to send, in sending order
        size_t mNext;
        int mChunks;
    };
    std::vector<sDownloadJob> mJobs; // under the registry lock
    std::function<void()> mWake;
};

void cEmulatorConfigManager::Reply(const cZKNetMessage &request, ZK_NET_DATA_SCALE method,
                                   const cZKNetMessage &payload)
{
    Send({request.mConnectionId, request.mSource}, method, payload);
}

void cEmulatorConfigManager::Send(const tClientKey &client, ZK_NET_DATA_SCALE method,
                                  const cZKNetMessage &payload)
{
    cZKNetMessage message(payload);
    SendInPlace(client, method, message);
}

// Writes only the address fields and the method, leaving the payload in the caller's message. That
// lets PumpDownloads fill and send one message over and over without a copy of each chunk; Send
// makes a copy because its payload is const.
void cEmulatorConfigManager::SendInPlace(const tClientKey &client, ZK_NET_DATA_SCALE method,
                                         cZKNetMessage &message)
{
    message.mConnectionId = client.first;
    message.mDestination = client.second;
    message.mSource = mHandle;
    message.mMethod = method;
    SendNetMessage(message);
}

void cEmulatorConfigManager::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod < NON_PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // Checked before the client record is looked up, so an ignored request changes nothing and
    // leaves only the printed line. The client gets no reply at all, not even M_REPLY_FAIL.
    if (mOptions.mIgnoredMethods.count(message.mMethod)) {
        EmulatorPrint(QStringLiteral("ignored conn=%1 method=%2")
                          .arg(message.mConnectionId)
                          .arg(message.mMethod));
        return;
    }
    // The first request from an object creates its record, logged out, so the handlers never have
    // to test for a missing one. The reference stays valid while a handler runs, because handlers
    // do not erase records and a std::map does not move its elements.
    sClient &client = mClients[{message.mConnectionId, message.mSource}];
    const cZKNetMessage empty;
    switch (message.mMethod) {
    case M_LOGIN:
        Login(message, client);
        return;
    case M_LOGIN_CHALLENGE_ANSWER:
        ChallengeAnswer(message, client);
        return;
    case M_DOWNLOAD_CONFIG:
    case M_DOWNLOAD_FULL_CONFIG:
        Download(message, client);
        return;
    case M_UPLOAD_CONFIG_CHUNK:
        UploadChunk(message, client);
        return;
    case M_REQUEST_NAMES_AND_PARAMETERS:
        Names(message, client);
        return;
    // A cancel gets no reply. The text must equal the requested pattern exactly; a pattern that
    // was never requested is simply not found and nothing changes.
    case M_CANCEL_NAMES_AND_PARAMETERS: {
        ULONG offset = 0;
        std::string pattern;
        if (!ReadNulText(message, &offset, &pattern)) {
            EmulatorPrint(
                QStringLiteral("error: malformed cancel conn=%1").arg(message.mConnectionId));
            return;
        }
        client.mPatterns.erase(pattern);
        EmulatorPrint(QStringLiteral("cancel conn=%1 pattern=%2")
                          .arg(message.mConnectionId)
                          .arg(QString::fromStdString(pattern)));
        return;
    }
    case M_REQUEST_LOGIN_TOKEN:
        Token(message, client);
        return;
    case M_LOGIN_WITH_TOKEN:
        TokenLogin(message, client);
        return;
    case M_CLIENT_DEVICE_TYPE:
        EmulatorPrint(QStringLiteral("device-type conn=%1 value=%2")
                          .arg(message.mConnectionId)
                          .arg(message.mLength ? message.GetUBYTE(0) : -1));
        return;
    default:
        EmulatorPrint(QStringLiteral("error: the configuration manager has no method %1")
                          .arg(message.mMethod));
        Reply(message, M_REPLY_FAIL, empty);
        return;
    }
}

// In the challenge scheme the payload is not read: any earlier login of this client ends, and
// M_REPLY_OK means only that a challenge is enclosed. In the plain scheme the payload is two
// NUL-terminated texts, the hashed user name and the password digest, compared with the same
// hashes made from each known login. A payload that cannot be read is refused like a wrong
// password.
void cEmulatorConfigManager::Login(const cZKNetMessage &message, sClient &client)
{
    const cZKNetMessage empty;
    if (!PlainLogin()) {
        // Challenge scheme: the credentials come in the answer.
        client.mLoggedIn = false;
        // The challenge travels as NUL-terminated text, so the random bytes are sent as base64: 64
        // bytes become 88 characters. A challenge given on the command line goes out unchanged.
        // The text is stored as sent, and ChallengeAnswer decodes it again.
        client.mChallenge
            = mOptions.mHasChallenge ? mOptions.mChallenge : RandomBytes(64).toBase64();
        cZKNetMessage payload;
        WriteOneText(payload, client.mChallenge.toStdString());
        EmulatorPrint(QStringLiteral("login conn=%1 scheme=challenge").arg(message.mConnectionId));
        Reply(message, M_REPLY_OK, payload);
        return;
    }
    ULONG offset = 0;
    std::string user;
    std::string password;
    bool accepted = false;
    if (ReadNulText(message, &offset, &user) && ReadNulText(message, &offset, &password)) {
        for (const sEmulatorLogin &candidate : mOptions.mLogins) {
            if (cApplicationBase::HashPassword(candidate.mName) == user
                && cApplicationBase::HashPasswordDigest(candidate.mPassword) == password)
                accepted = true;
        }
    }
    client.mLoggedIn = accepted;
    EmulatorPrint(QStringLiteral("login conn=%1 scheme=plain result=%2")
                      .arg(message.mConnectionId)
                      .arg(accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
    Reply(message, accepted ? M_REPLY_OK : M_REPLY_FAIL, empty);
}

// Computes the answer that each known login would give to the stored challenge and accepts when
// user and password answers both match the same login. The hashes and the challenge are decoded
// from base64 first, because the computation works on the raw bytes. Without an outstanding
// challenge the request is refused unread.
void cEmulatorConfigManager::ChallengeAnswer(const cZKNetMessage &message, sClient &client)
{
    const cZKNetMessage empty;
    ULONG offset = 0;
    std::string userAnswer;
    std::string passwordAnswer;
    bool accepted = false;
    // By default fromBase64 skips characters outside its alphabet, so a challenge text of the
    // user's own still gives some bytes. The client has to decode it in the same way to reach the
    // same answer.
    const QByteArray challenge = QByteArray::fromBase64(client.mChallenge);
    if (!client.mChallenge.isEmpty() && ReadNulText(message, &offset, &userAnswer)
        && ReadNulText(message, &offset, &passwordAnswer)) {
        for (const sEmulatorLogin &candidate : mOptions.mLogins) {
            const QByteArray user = QByteArray::fromBase64(
                QByteArray::fromStdString(cApplicationBase::HashPassword(candidate.mName)));
            const QByteArray password = QByteArray::fromBase64(QByteArray::fromStdString(
                cApplicationBase::HashPasswordDigest(candidate.mPassword)));
            // The namespace must be spelled out: inside this class the plain name ChallengeAnswer
            // finds the member function, which hides the free one.
            if (SurfexController::ChallengeAnswer(user, challenge) == userAnswer
                && SurfexController::ChallengeAnswer(password, challenge) == passwordAnswer)
                accepted = true;
        }
    }
    client.mChallenge.clear(); // one answer per challenge
    client.mLoggedIn = accepted;
    EmulatorPrint(QStringLiteral("login conn=%1 scheme=challenge result=%2")
                      .arg(message.mConnectionId)
                      .arg(accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
    Reply(message, accepted ? M_REPLY_OK : M_REPLY_FAIL, empty);
}

// Only decides and plans: a refusal is answered at once, while an accepted download becomes a job
// with the order of its chunks and gets its first reply from PumpDownloads. Both download methods
// end up here and are served the same bytes.
void cEmulatorConfigManager::Download(const cZKNetMessage &message, sClient &client)
{
    const cZKNetMessage empty;
    if (!client.mLoggedIn || mOptions.mRefuseDownload || !mOptions.mHasConfig) {
        EmulatorPrint(QStringLiteral("download conn=%1 result=refused").arg(message.mConnectionId));
        Reply(message, M_REPLY_FAIL, empty);
        return;
    }
    const QByteArray &config = mOptions.mConfig;
    const int size = mOptions.mChunkSize;
    // Rounds up, so that the rest gets a chunk of its own: 70000 bytes in chunks of 32000 give
    // (70000 + 31999) / 32000 = 3. An empty configuration still counts as one chunk, so that the
    // client receives an end.
    const int chunks = config.isEmpty() ? 1 : int((config.size() + size - 1) / size);
    if (chunks > kMaxConfigChunks) {
        EmulatorPrint(QStringLiteral("download conn=%1 result=refused (too large)")
                          .arg(message.mConnectionId));
        Reply(message, M_REPLY_FAIL, empty);
        return;
    }
    std::vector<int> order;
    for (int i = 0; i < chunks; ++i)
        order.push_back(i);
    const QString &fault = mOptions.mChunkFault;
    // Out of chunks 0, 1, 2 this leaves 0, 2. It needs at least two chunks, as there is no chunk 1
    // to leave out otherwise.
    if (fault == QLatin1String("skip") && chunks > 1)
        order.erase(order.begin() + 1);
    // Turns 0, 1, 2 into 0, 0, 1, 2.
    if (fault == QLatin1String("repeat"))
        order.insert(order.begin(), 0);
    // Comes after the other changes, so it counts messages and not distinct chunks: "repeat" with
    // a limit of 2 sends chunk 0 twice and nothing more. A limit of 0 leaves an empty order, which
    // PumpDownloads removes without sending.
    if (mOptions.mStallAfter >= 0 && int(order.size()) > mOptions.mStallAfter)
        order.resize(size_t(mOptions.mStallAfter));
    EmulatorPrint(QStringLiteral("download conn=%1 chunks=%2 sent=%3 bytes=%4")
                      .arg(message.mConnectionId)
                      .arg(chunks)
                      .arg(order.size())
                      .arg(config.size()));
    // The chunks go out as the connection's send queue drains (see PumpDownloads).
    mJobs.push_back(
        sDownloadJob {{message.mConnectionId, message.mSource}, std::move(order), 0, chunks});
    if (mWake)
        mWake();
}

// Tops up each job's connection until its send queue reaches the window, then goes on to the next
// job, so one slow client does not hold up the others. The queue is measured before each chunk and
// a chunk is added whole, so the window can be passed by up to one message. Jobs on the same
// connection share its window, the older one first. The result tells the timer whether to keep
// running.
bool cEmulatorConfigManager::PumpDownloads(const std::function<ULONG(UWORD)> &queuedBytes)
{
    const QByteArray &config = mOptions.mConfig;
    const int size = mOptions.mChunkSize;
    const QString &fault = mOptions.mChunkFault;
    cZKNetMessage payload;
    for (auto job = mJobs.begin(); job != mJobs.end();) {
        while (job->mNext < job->mOrder.size()
               && queuedBytes(job->mClient.first) < kEmulatorSendWindow) {
            const int i = job->mOrder[job->mNext++];
            // The damaged form raises the last index by one from chunk 1 on: of three chunks,
            // chunk 0 announces 2 as the last and the others announce 3, so the count changes in
            // the middle of the download.
            const int last
                = fault == QLatin1String("last-changes") && i > 0 ? job->mChunks : job->mChunks - 1;
            const qsizetype from = qsizetype(i) * size;
            // The final chunk carries just the rest: for 70000 bytes in chunks of 32000, chunk 2
            // starts at 64000 and has 6000 bytes. For an empty configuration both offset and
            // length are 0.
            const qsizetype length
                = qMax<qsizetype>(0, qMin<qsizetype>(size, config.size() - from));
            // Replaces the final chunk by a payload of three bytes, without writing a chunk into
            // it.
            if (fault == QLatin1String("short") && i == job->mChunks - 1)
                payload.SetLength(3);
            else
                WriteConfigChunk(payload, UWORD(i), UWORD(last), config.constData() + from,
                                 ULONG(length));
            SendInPlace(job->mClient, M_REPLY_OK, payload);
        }
        if (job->mNext >= job->mOrder.size())
            job = mJobs.erase(job);
        else
            ++job;
    }
    return !mJobs.empty();
}

// Chunks must arrive in order. Chunk 0 is accepted at any time and starts over, dropping what had
// been joined so far. A chunk out of turn is neither stored nor answered and mUploadNext stays
// put, so the sender must go on with the chunk that was due or begin again at 0. Each accepted
// chunk is confirmed, and the last one is followed by the final status.
void cEmulatorConfigManager::UploadChunk(const cZKNetMessage &message, sClient &client)
{
    sConfigChunk chunk;
    const tClientKey key {message.mConnectionId, message.mSource};
    if (!ReadConfigChunk(message, &chunk)) {
        EmulatorPrint(QStringLiteral("error: malformed upload chunk conn=%1").arg(key.first));
        return;
    }
    if (chunk.mIndex == 0) {
        client.mUpload.clear();
        client.mUploadNext = 0;
    }
    if (int(chunk.mIndex) != client.mUploadNext) {
        EmulatorPrint(QStringLiteral("error: upload chunk %1 where %2 was due conn=%3")
                          .arg(chunk.mIndex)
                          .arg(client.mUploadNext)
                          .arg(key.first));
        return;
    }
    client.mUpload.append(reinterpret_cast<const char *>(chunk.mData), qsizetype(chunk.mLength));
    ++client.mUploadNext;
    EmulatorPrint(QStringLiteral("upload conn=%1 chunk=%2/%3 len=%4")
                      .arg(key.first)
                      .arg(chunk.mIndex)
                      .arg(chunk.mLastIndex)
                      .arg(chunk.mLength));
    cZKNetMessage progress;
    WriteTwoUWORDs(progress, chunk.mIndex, chunk.mLastIndex);
    // Sent before the status below, so the client sees the last chunk confirmed before the upload
    // is reported as ended.
    Send(key, M_UPLOAD_PROGRESS, progress);
    if (chunk.mIndex != chunk.mLastIndex)
        return;
    // The login counts only for this final status: a client that is not logged in has its chunks
    // confirmed like any other and gets 5 here, whatever --upload-status says.
    const UWORD status = client.mLoggedIn ? mOptions.mUploadStatus : UWORD(5);
    EmulatorPrint(
        QStringLiteral("upload conn=%1 status=%2 bytes=%3 sha1=%4")
            .arg(key.first)
            .arg(status)
            .arg(client.mUpload.size())
            .arg(QString::fromLatin1(
                QCryptographicHash::hash(client.mUpload, QCryptographicHash::Sha1).toHex())));
    cZKNetMessage result;
    WriteUWORD(result, status);
    Send(key, M_MANAGER_STATUS, result);
}

// Takes the regular answer and lets at most one fault change it, the earliest added whose
// expression matches. Names requests and names updates both come through here, so a fault damages
// both alike.
tNameParamList cEmulatorConfigManager::Answer(const std::string &pattern, UWORD *status) const
{
    tNameParamList entries = PlainAnswer(pattern, status);
    const QString path = QString::fromStdString(pattern);
    for (const sEmulatorNamesFault &fault : mFaults) {
        // The whole pattern must match, not a part of it. The group keeps alternatives between the
        // anchors: without it "in/1|in/2" would become "^in/1|in/2$" and also match "in/1x".
        if (!QRegularExpression(QStringLiteral("^(?:%1)$").arg(fault.mPattern))
                 .match(path)
                 .hasMatch())
            continue;
        EmulatorPrint(QStringLiteral("fault pattern=%1 kind=%2").arg(path, fault.Text()));
        switch (fault.mKind) {
        case sEmulatorNamesFault::eKind::Status:
            *status = fault.mStatus;
            entries.clear();
            break;
        // The status is left alone, so the client gets a reported success with one entry too few.
        // An answer that is already empty stays so.
        case sEmulatorNamesFault::eKind::Short:
            if (!entries.empty())
                entries.pop_back();
            break;
        // "meters" has 6 characters and gets a dash and 90 - 6 = 84 times "x", 91 characters in
        // all. A name of 90 or more still gets "-x", so the result always differs from the real
        // name.
        case sEmulatorNamesFault::eKind::LongName:
            // Longer than any name the router registers, yet short enough for
            // a link command once the host is put before it: the link is
            // made and its object is not found.
            for (auto &entry : entries)
                entry.first += "-"
                    + std::string(std::max<size_t>(1, 90 - qMin<size_t>(90, entry.first.size())),
                                  'x');
            break;
        }
        break; // the first fault that matches
    }
    return entries;
}

// The sources are tried in a fixed order: the hosted metering sources, then the stored answers
// from the names file or a names-update command, then the layout, or the built-in meter answer
// when there is no layout. A stored answer therefore overrides the layout. Stored patterns are
// compared as plain text. If nothing fits, the list is empty and the status is 1.
tNameParamList cEmulatorConfigManager::PlainAnswer(const std::string &pattern, UWORD *status) const
{
    *status = eRequestNameParamSuccess;
    if (pattern == kMeteringSourcesPattern && mMetering)
        return mMetering->NamesAnswer();
    const auto found = mNames.find(pattern);
    if (found != mNames.end())
        return found->second;
    tNameParamList entries;
    if (mLayout) {
        if (mLayout->Answer(pattern, &entries))
            return entries;
        EmulatorPrint(QStringLiteral("error: layout: no rule answers the pattern \"%1\"")
                          .arg(QString::fromStdString(pattern)));
    } else if (pattern.rfind("meter/", 0) == 0 || pattern.rfind("grmeter/", 0) == 0) {
        // Reached only without a layout. rfind with position 0 tests just the start of the text,
        // so any path that begins with "meter/" or "grmeter/" leads to the first parameter of the
        // object "meters".
        return {{"meters", PARAMETER_BASE}};
    }
    *status = 1; // not resolved
    return {};
}

void cEmulatorConfigManager::AddFault(const sEmulatorNamesFault &fault)
{
    LockRegistryRouter();
    mFaults.push_back(fault);
    UnlockRegistryRouter();
}

void cEmulatorConfigManager::ClearFaults()
{
    LockRegistryRouter();
    mFaults.clear();
    UnlockRegistryRouter();
}

// Returns a copy made under the lock, so the caller can print the list without holding up the
// dispatch thread.
std::vector<sEmulatorNamesFault> cEmulatorConfigManager::Faults() const
{
    LockRegistryRouter();
    const std::vector<sEmulatorNamesFault> faults = mFaults;
    UnlockRegistryRouter();
    return faults;
}

// The payload is a 4-byte request id followed by the NUL-terminated pattern, hence the offset of
// 4. The id goes back unchanged in the reply. A malformed request is only printed and gets no
// reply.
void cEmulatorConfigManager::Names(const cZKNetMessage &message, sClient &client)
{
    ULONG offset = 4;
    std::string pattern;
    if (message.mLength < 4 || !ReadNulText(message, &offset, &pattern)) {
        EmulatorPrint(
            QStringLiteral("error: malformed names request conn=%1").arg(message.mConnectionId));
        return;
    }
    const ULONG id = message.GetULONG(0);
    // Remembered before the answer is known, so a client that asked for an unresolved pattern
    // still receives the update once names-update supplies an answer.
    client.mPatterns.insert(pattern);
    UWORD status = 0;
    const tNameParamList entries = Answer(pattern, &status);
    cZKNetMessage payload;
    WriteNamesReply(payload, ConnectionUses32BitHandles(message.mConnectionId), id, status,
                    entries);
    EmulatorPrint(QStringLiteral("names conn=%1 id=%2 pattern=%3 status=%4 count=%5")
                      .arg(message.mConnectionId)
                      .arg(id)
                      .arg(QString::fromStdString(pattern))
                      .arg(status)
                      .arg(entries.size()));
    Reply(message, M_NAMES_AND_PARAMETERS_REPLY, payload);
}

// The same secret and unit text always give the same token, which is what lets TokenLogin
// recognise one without having issued it. The zero byte separates the two parts; without it the
// secret "ab" with unit "c" would give the same token as "a" with "bc". Qt's Keccak_512 is not the
// same function as its Sha3_512, so changing the algorithm changes the tokens.
QByteArray cEmulatorConfigManager::TokenFor(const std::string &unitText) const
{
    QByteArray material = mOptions.mTokenSecret;
    material.append('\0');
    material.append(unitText.c_str());
    return QCryptographicHash::hash(material, QCryptographicHash::Keccak_512);
}

// Replies with a token or with a failure code: 1 for a payload that cannot be read, 2 for a client
// that is not logged in, else the code from --refuse-token. The address has to be present for the
// request to be well formed, but it has no influence on the token.
void cEmulatorConfigManager::Token(const cZKNetMessage &message, sClient &client)
{
    ULONG offset = 0;
    std::string unitText;
    std::string address;
    cZKNetMessage payload;
    if (!ReadNulText(message, &offset, &unitText) || !ReadNulText(message, &offset, &address)) {
        EmulatorPrint(
            QStringLiteral("error: malformed token request conn=%1").arg(message.mConnectionId));
        WriteLoginTokenFailure(payload, 1, std::string(), std::string());
        Reply(message, M_REPLY_FAIL, payload);
        return;
    }
    // A missing login takes precedence over the configured refusal, so --refuse-token shows its
    // code only to clients that are logged in. 0 means that the token is issued.
    const int refusal = client.mLoggedIn ? mOptions.mTokenRefusal : 2;
    if (refusal != 0) {
        // Only this one code carries the password digest; with the others the text is left empty.
        const std::string fallback = refusal == eReplyFailurePasswordFallback
            ? cApplicationBase::HashPasswordDigest(mOptions.mTokenFallbackPassword)
            : std::string();
        WriteLoginTokenFailure(payload, UWORD(refusal), unitText, fallback);
        EmulatorPrint(QStringLiteral("token conn=%1 unit=%2 result=refused code=%3")
                          .arg(message.mConnectionId)
                          .arg(QString::fromStdString(unitText))
                          .arg(refusal));
        Reply(message, M_REPLY_FAIL, payload);
        return;
    }
    const QByteArray token = TokenFor(unitText);
    mIssuedTokens.insert(token);
    WriteLoginToken(payload, token, unitText);
    EmulatorPrint(QStringLiteral("token conn=%1 unit=%2 result=issued")
                      .arg(message.mConnectionId)
                      .arg(QString::fromStdString(unitText)));
    Reply(message, M_REPLY_OK, payload);
}

void cEmulatorConfigManager::TokenLogin(const cZKNetMessage &message, sClient &client)
{
    // The entire payload is the token, with no length or terminator around it. It is binary and
    // may contain zero bytes, so it is built with its length instead of being read as text.
    const QByteArray token(reinterpret_cast<const char *>(message.mData), int(message.mLength));
    // A token this unit issued, or one made with the same secret for this unit.
    const bool accepted = token.size() == kLoginTokenSize
        && (mIssuedTokens.count(token) || token == TokenFor(mOptions.mUnitName.toStdString()));
    // A refused token also ends an earlier login of this client, just as a refused answer does in
    // the other schemes.
    client.mLoggedIn = accepted;
    EmulatorPrint(QStringLiteral("token-login conn=%1 result=%2")
                      .arg(message.mConnectionId)
                      .arg(accepted ? QStringLiteral("accepted") : QStringLiteral("refused")));
    Reply(message, accepted ? M_REPLY_OK : M_REPLY_FAIL, cZKNetMessage());
}

// Sends an empty message to the clients that are logged in and returns their number. The lock is
// held over the loop because requests on the dispatch thread add to mClients.
int cEmulatorConfigManager::SendNotice(ZK_NET_DATA_SCALE method)
{
    LockRegistryRouter();
    int count = 0;
    for (const auto &entry : mClients) {
        if (!entry.second.mLoggedIn)
            continue;
        Send(entry.first, method, cZKNetMessage());
        ++count;
    }
    UnlockRegistryRouter();
    return count;
}

// With entries the pattern's stored answer is replaced for good, so later requests get it too;
// with a null pointer the present answer is sent again unchanged. Receivers are the clients that
// asked for exactly this pattern and have not cancelled it, whether logged in or not. The answer
// is worked out once, but the payload is written for each client, since connections can differ in
// the width of their handles.
int cEmulatorConfigManager::SendNamesUpdate(const std::string &pattern,
                                            const tNameParamList *entries)
{
    LockRegistryRouter();
    if (entries)
        mNames[pattern] = *entries;
    UWORD status = 0;
    const tNameParamList answer = Answer(pattern, &status);
    int count = 0;
    for (const auto &entry : mClients) {
        if (!entry.second.mPatterns.count(pattern))
            continue;
        cZKNetMessage payload;
        WriteNamesUpdate(payload, ConnectionUses32BitHandles(entry.first.first), pattern, status,
                         answer);
        Send(entry.first, M_NAMES_AND_PARAMETERS_UPDATE, payload);
        ++count;
    }
    UnlockRegistryRouter();
    return count;
}

// A manager-version object that takes every question and answers none.
class cSilentVersionObject : public cNetObject
{
public:
    cSilentVersionObject()
        : cNetObject(kManagerVersionObjectName, 0, false, false)
    { }
    ~cSilentVersionObject() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &message) override
    {
        // Only the version question is swallowed; other messages reach the base class, so the
        // object can still be found and used like any hosted object.
        if (message.mMethod == M_REQUEST_MANAGER_VERSION) {
            EmulatorPrint(
                QStringLiteral("version question ignored conn=%1").arg(message.mConnectionId));
            return;
        }
        cNetObject::EntrypointMessage(message);
    }
};

// --- the objects together ------------------------------------------------------------

cEmulatorConsoleObjects::cEmulatorConsoleObjects(const sConsoleObjectsOptions &options,
                                                 cEmulatorObjectStore *store,
                                                 std::function<ULONG(UWORD)> queuedBytes,
                                                 QObject *parent)
    : QObject(parent)
    , mQueuedBytes(std::move(queuedBytes))
{
    mPumpTimer = new QTimer(this);
    mPumpTimer->setInterval(kPumpIntervalMs);
    connect(mPumpTimer, &QTimer::timeout, this, &cEmulatorConsoleObjects::PumpDownloads);
    // A static setting, so it applies to the connections of the whole process and not just to
    // those of this object.
    cTCPConnection::SetGrantsV2Requests(!options.mV1Frames);
    // Held until the whole set exists, so that the manager is not at work before its wake callback
    // has been set.
    LockRegistryRouter();
    std::vector<sEmulatorMeteringSource> sources
        = cEmulatorMeteringSources::Numbered(options.mMeteringSources);
    // The order fixes the indexes used by the meter and source-meter commands: after two numbered
    // sources the first named one is source 2.
    sources.insert(sources.end(), options.mNamedSources.begin(), options.mNamedSources.end());
    if (!sources.empty())
        mMetering = std::make_unique<cEmulatorMeteringSources>(sources);
    if (options.mLayout)
        mLayout = std::make_unique<cEmulatorLayout>(store);
    mManager = std::make_unique<cEmulatorConfigManager>(options, mMetering.get(), mLayout.get());
    // The callback runs on the dispatch thread, but a QTimer may be started only from the thread
    // it lives in. The queued call hands the start over to that thread's event loop.
    mManager->SetWake([this] {
        QMetaObject::invokeMethod(mPumpTimer, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    });
    if (options.mVersionObject && options.mSilentVersion)
        mSilentVersion = std::make_unique<cSilentVersionObject>();
    else if (options.mVersionObject)
        mVersion = std::make_unique<cConfigManagerVersion>(
            kManagerVersionObjectName, options.mManagerMajor, options.mManagerTriple);
    UnlockRegistryRouter();
    EmulatorPrint(QStringLiteral("object name=%1 handle=%2")
                      .arg(QLatin1String(kConfigManagerObjectName))
                      .arg(mManager->GetHandle()));
    if (mVersion)
        EmulatorPrint(QStringLiteral("object name=%1 handle=%2 version=%3:%4.%5.%6")
                          .arg(QLatin1String(kManagerVersionObjectName))
                          .arg(mVersion->GetHandle())
                          .arg(options.mManagerMajor)
                          .arg(options.mManagerTriple[0])
                          .arg(options.mManagerTriple[1])
                          .arg(options.mManagerTriple[2]));
    // The timer exists only together with the metering object, which is why StreamMeters can use
    // mMetering without a test.
    if (mMetering) {
        EmulatorPrint(QStringLiteral("object name=metering-sources handle=%1 sources=%2 values=%3")
                          .arg(mMetering->GetHandle())
                          .arg(mMetering->Sources())
                          .arg(mMetering->GetValueCount()));
        mMeterTimer = new QTimer(this);
        mMeterTimer->setInterval(options.mMeterPeriodMs);
        connect(mMeterTimer, &QTimer::timeout, this, &cEmulatorConsoleObjects::StreamMeters);
        mMeterTimer->start();
    }
}

cEmulatorConsoleObjects::~cEmulatorConsoleObjects()
{
    if (mMeterTimer)
        mMeterTimer->stop();
    // Both timers stop before anything is destroyed, as their slots use the manager and the
    // metering object.
    mPumpTimer->stop();
    LockRegistryRouter();
    // The manager goes first because it holds plain pointers to the metering object and the
    // layout.
    mManager.reset();
    mVersion.reset();
    mSilentVersion.reset();
    mMetering.reset();
    mLayout.reset();
    UnlockRegistryRouter();
}

void cEmulatorConsoleObjects::PumpDownloads()
{
    LockRegistryRouter();
    const bool more = mManager->PumpDownloads(mQueuedBytes);
    UnlockRegistryRouter();
    // A download queued between the unlock and this stop is not lost: its wake is a queued call,
    // which runs after this slot has returned and starts the timer again.
    if (!more)
        mPumpTimer->stop();
}

void cEmulatorConsoleObjects::WalkMeteringLevels(double stepDb)
{
    if (mMetering && stepDb != 0.0)
        mMetering->Walk(stepDb);
}

void cEmulatorConsoleObjects::StreamMeters()
{
    LockRegistryRouter();
    mMetering->Stream();
    UnlockRegistryRouter();
}

// False means that the name is not that of the hosted metering object, so the caller can look
// elsewhere. The lines are collected under the lock and printed after it is released.
bool cEmulatorConsoleObjects::ListSubscribers(const QString &name)
{
    if (!mMetering || name != QLatin1String("metering-sources"))
        return false;
    LockRegistryRouter();
    const QStringList lines = mMetering->SubscriberLines();
    UnlockRegistryRouter();
    for (const QString &line : lines)
        EmulatorPrint(line);
    EmulatorPrint(QStringLiteral("subscribers object=%1 count=%2").arg(name).arg(lines.size()));
    return true;
}

// True for messages sent by the manager, whose payloads include login challenges, tokens and
// configuration data.
bool cEmulatorConsoleObjects::HidesPayloadOf(ZK_NET_DATA_SCALE source) const
{
    return mManager && source == mManager->GetHandle();
}

QString cEmulatorConsoleObjects::UsageText()
{
    return QStringLiteral("config-updated | scene-changed | names-update <pattern> [<object> "
                          "<parameter method>]... | meter <source> <level> | source-meter "
                          "<source> <dB> [<channel> [left|right]] | metering-changed | fault "
                          "status=<n>|short|long-name <regex> | fault clear | faults");
}

// True means that the command has been dealt with, even if only by printing an error; false means
// that it is unknown or does not have the expected form. words is the line already split, while
// commands whose arguments may hold blanks split the line again with SplitEmulatorCommand, which
// understands quotes.
bool cEmulatorConsoleObjects::HandleCommand(const QStringList &words, const QString &line)
{
    const QString &command = words.value(0);
    const auto fail = [&](const QString &why) {
        EmulatorPrint(QStringLiteral("error: %1 (%2)").arg(why, line));
        return true;
    };
    if (command == QLatin1String("config-updated") || command == QLatin1String("scene-changed")) {
        const bool config = command == QLatin1String("config-updated");
        const int count = mManager->SendNotice(config ? M_CONFIG_UPDATED : M_SCENE_CHANGED);
        EmulatorPrint(QStringLiteral("notice %1 clients=%2").arg(command).arg(count));
        return true;
    }
    // Patterns and object names may hold blanks: such a word is written in quotes.
    std::vector<sEmulatorWord> parts;
    QString why;
    if (command == QLatin1String("names-update")) {
        if (!SplitEmulatorCommand(line, &parts, &why))
            return fail(why);
        // The command and the pattern make two words and each entry adds two more, so a valid
        // count is even: names-update in/1 meters 0x1000 meters 0x1001 has six words and gives two
        // entries.
        if (parts.size() < 2 || parts.size() % 2 != 0)
            return false; // the usage line
        tNameParamList entries;
        for (size_t i = 2; i + 1 < parts.size(); i += 2) {
            bool ok = false;
            const ulong parameter = parts[i + 1].mText.toULong(&ok, 0);
            if (!ok || parameter > 0xFFFFFFFFul) {
                EmulatorPrint(QStringLiteral("error: bad parameter method (%1)").arg(line));
                return true;
            }
            entries.emplace_back(parts[i].mText.toStdString(), parameter);
        }
        const QString &pattern = parts[1].mText;
        // Without any pair a null pointer is passed, which sends the current answer again. An
        // empty list would replace the stored answer by nothing.
        const int count = mManager->SendNamesUpdate(pattern.toStdString(),
                                                    parts.size() > 2 ? &entries : nullptr);
        EmulatorPrint(QStringLiteral("names-update pattern=%1 clients=%2").arg(pattern).arg(count));
        return true;
    }
    // Takes the raw 16-bit meter word and sets it on all readings of the source, whereas
    // source-meter takes decibels and can address a single reading. Without metering sources or
    // with another word count the command falls through to the final false.
    if (command == QLatin1String("meter") && words.size() == 3 && mMetering) {
        bool ok1 = false;
        bool ok2 = false;
        const int source = words[1].toInt(&ok1);
        const int level = words[2].toInt(&ok2);
        if (!ok1 || !ok2 || source < 0 || source >= mMetering->Sources() || level < -32768
            || level > 32767) {
            EmulatorPrint(QStringLiteral("error: no such source or level (%1)").arg(line));
            return true;
        }
        LockRegistryRouter();
        mMetering->SetLevel(source, -1, SWORD(level));
        UnlockRegistryRouter();
        EmulatorPrint(QStringLiteral("meter source=%1 level=%2").arg(source).arg(level));
        return true;
    }
    if (command == QLatin1String("source-meter")) {
        if (!mMetering)
            return fail(QStringLiteral("there are no metering sources"));
        if (!SplitEmulatorCommand(line, &parts, &why))
            return fail(why);
        if (parts.size() < 3 || parts.size() > 5)
            return fail(
                QStringLiteral("source-meter wants <source> <dB> [<channel> [left|right]]"));
        // The lock covers just the lookups. The index stays valid after the unlock because the
        // list of sources is fixed when the object is built. An unknown source counts as having 0
        // readings, and its error is printed further down.
        LockRegistryRouter();
        const int source = mMetering->SourceOf(parts[1].mText);
        const int readings = source < 0 ? 0 : mMetering->ReadingsOf(size_t(source));
        const bool stereo = readings > 0 && mMetering->Descriptions()[size_t(source)].mStereo;
        UnlockRegistryRouter();
        bool ok = false;
        const double dB = parts[2].mText.toDouble(&ok);
        // -1 stands for all readings and remains when no channel is given.
        int reading = -1;
        if (ok && parts.size() >= 4) {
            const int channel = parts[3].mText.toInt(&ok);
            const QString side = parts.size() == 5 ? parts[4].mText : QStringLiteral("left");
            ok = ok && channel >= 0
                && (side == QLatin1String("left") || side == QLatin1String("right"))
                && (stereo || parts.size() == 4);
            // Stereo readings lie in pairs, left before right: channel 3 right is 3 * 2 + 1 = 7
            // and channel 1 left is 2. For a mono source the reading is the channel itself, and
            // naming a side is refused. A stereo channel without a side means the left one.
            reading = stereo ? channel * 2 + (side == QLatin1String("right") ? 1 : 0) : channel;
            ok = ok && reading < readings;
        }
        if (source < 0)
            return fail(QStringLiteral("no metering source \"%1\"").arg(parts[1].mText));
        if (!ok || !std::isfinite(dB) || dB < -110.0 || dB > 145.99)
            return fail(QStringLiteral("no such level, channel or side"));
        LockRegistryRouter();
        mMetering->SetLevel(source, reading, EmulatorMeterWord(dB));
        UnlockRegistryRouter();
        EmulatorPrint(QStringLiteral("source-meter source=%1 readings=%2 level=%3")
                          .arg(mMetering->NameOf(source))
                          .arg(reading < 0 ? QStringLiteral("all") : QString::number(reading))
                          .arg(dB));
        return true;
    }
    if (command == QLatin1String("metering-changed") && mMetering) {
        LockRegistryRouter();
        mMetering->PublishDescriptions();
        UnlockRegistryRouter();
        EmulatorPrint(QStringLiteral("metering-changed"));
        return true;
    }
    if (command == QLatin1String("fault")) {
        if (words.size() == 2 && words[1] == QLatin1String("clear")) {
            mManager->ClearFaults();
            EmulatorPrint(QStringLiteral("faults cleared"));
            return true;
        }
        // The expression is the rest of the line: it may hold blanks.
        static const QRegularExpression kFault(QStringLiteral("^fault\\s+(\\S+)\\s+(.+)$"));
        // The two parts are joined with a colon, which is the form --fault takes, so one parser
        // serves both: "fault status=3 in/.*" becomes "status=3:in/.*". Taking the text from the
        // line and not from words keeps blanks in the expression as they were typed.
        const QRegularExpressionMatch match = kFault.match(line);
        sEmulatorNamesFault fault;
        if (!match.hasMatch()
            || !ParseEmulatorNamesFault(match.captured(1) + QLatin1Char(':') + match.captured(2),
                                        &fault, &why))
            return fail(match.hasMatch() ? why
                                         : QStringLiteral("fault wants status=<n>|short|long-name "
                                                          "<regex>, or clear"));
        mManager->AddFault(fault);
        EmulatorPrint(
            QStringLiteral("fault added kind=%1 pattern=%2").arg(fault.Text(), fault.mPattern));
        return true;
    }
    if (command == QLatin1String("faults") && words.size() == 1) {
        const std::vector<sEmulatorNamesFault> faults = mManager->Faults();
        for (const sEmulatorNamesFault &fault : faults)
            EmulatorPrint(
                QStringLiteral("fault kind=%1 pattern=%2").arg(fault.Text(), fault.mPattern));
        EmulatorPrint(QStringLiteral("faults count=%1").arg(faults.size()));
        return true;
    }
    return false;
}
