#pragma once

#include "ConfigManagerProtocol.h"
#include "ConfigManagerVersion.h"
#include "MeteringSources.h"
#include "ZKNetNetObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class QCommandLineParser;
class QTimer;

// One user of the emulated unit; an empty password means none.
struct sEmulatorLogin
{
    QString mName;
    QString mPassword;
};

// Logins file: one user per line, "<name> [<password>]" (the password is the
// rest of the line); '#' lines and blank lines are skipped.
std::vector<sEmulatorLogin> ParseEmulatorLogins(const QString &text, QStringList *errors);

// Names file: "<pattern> <object> <parameter method>", one entry per line; the
// lines of one pattern form its answer, in file order.
std::map<std::string, SurfexController::tNameParamList> ParseEmulatorNames(const QString &text,
                                                                           QStringList *errors);

// A fault a names-and-parameters answer is given for the paths a regular
// expression matches (the whole path): a failure status, a short entry list
// (the last entry left out) or an object name longer than any the router takes.
struct sEmulatorNamesFault
{
    enum class eKind { Status, Short, LongName } mKind = eKind::Status;
    UWORD mStatus = 1;
    QString mPattern;
    QString Text() const;
};
// "status=<n>:<regex>", "short:<regex>" or "long-name:<regex>"; false with *error.
bool ParseEmulatorNamesFault(const QString &text, sEmulatorNamesFault *fault, QString *error);

// A metering source named after the metering paths that look it up: the path
// meter/<a>/<b>/<channel>[/righths] reads source "<a>/<b>".
struct sEmulatorMeteringSource
{
    QString mName;
    int mChannels = 2;
    bool mStereo = false;
};
// "<name>:<channels>[:stereo]"; false with *error.
bool ParseEmulatorMeteringSource(const QString &text, sEmulatorMeteringSource *source,
                                 QString *error);

struct sConsoleObjectsOptions
{
    bool mVersionObject = true;
    UWORD mManagerMajor = 1;
    SurfexController::tVersionTriple mManagerTriple = {1, 3, 0};
    std::vector<sEmulatorLogin> mLogins;
    bool mHasConfig = false;
    QByteArray mConfig;
    int mChunkSize = SurfexController::kConfigChunkSize;
    QString mChunkFault; // "", "skip", "repeat", "last-changes" or "short"
    int mStallAfter = -1; // chunks sent before the download stalls; -1: all
    bool mRefuseDownload = false;
    int mTokenRefusal = 0; // 0 grants tokens
    QString mTokenFallbackPassword;
    QByteArray mTokenSecret;
    QString mUnitName;
    UWORD mUploadStatus = 0;
    bool mHasChallenge = false;
    QByteArray mChallenge; // sent as it is
    std::map<std::string, SurfexController::tNameParamList> mNames;
    int mMeteringSources = 0;
    std::vector<sEmulatorMeteringSource> mNamedSources; // after the numbered ones
    int mMeterPeriodMs = 50;
    bool mLayout = false; // answer every path by the whole-layout table
    std::vector<sEmulatorNamesFault> mFaults;
    bool mV1Frames = false;
    bool mSilentVersion = false; // the version object never answers
    std::set<ZK_NET_DATA_SCALE> mIgnoredMethods; // requests the manager never answers
};

// The emulator's command-line options of the console objects.
void AddConsoleObjectsOptions(QCommandLineParser &parser);
// False with *error when an option's value is unusable.
bool ReadConsoleObjectsOptions(const QCommandLineParser &parser, sConsoleObjectsOptions *options,
                               QString *error);

class cEmulatorConfigManager;
class cEmulatorLayout;
class cEmulatorObjectStore;
class cEmulatorMeteringSources;
class cSilentVersionObject;

// The console's own objects on the emulated unit: the configuration manager, the
// manager-version object and the metering-sources object. Built once the
// emulator's kernel runs; commands come from the emulator's standard input.
class cEmulatorConsoleObjects : public QObject
{
    Q_OBJECT

public:
    // queuedBytes tells how many bytes wait in a connection's send queue: the
    // chunks of a download go out as it drains.
    // The whole-layout mode hosts its objects in the store.
    cEmulatorConsoleObjects(const sConsoleObjectsOptions &options, cEmulatorObjectStore *store,
                            std::function<ULONG(UWORD)> queuedBytes, QObject *parent = nullptr);
    ~cEmulatorConsoleObjects() override;

    // True when the command line was one of these objects' commands.
    bool HandleCommand(const QStringList &words, const QString &line);
    static QString UsageText();
    // Prints the subscribers of one of these objects; false when none has the name.
    bool ListSubscribers(const QString &name);
    // Whether messages from this handle may carry secrets (challenges, tokens):
    // their payloads are not printed.
    bool HidesPayloadOf(ZK_NET_DATA_SCALE source) const;
    // Moves every metering source's readings by the step, as meter-stream
    // moves the hosted meter parameters (registry lock held); their own
    // timer publishes them.
    void WalkMeteringLevels(double stepDb);

private Q_SLOTS:
    void StreamMeters();
    void PumpDownloads();

private:
    std::unique_ptr<cEmulatorLayout> mLayout;
    std::unique_ptr<cEmulatorConfigManager> mManager;
    std::unique_ptr<SurfexController::cConfigManagerVersion> mVersion;
    std::unique_ptr<cEmulatorMeteringSources> mMetering;
    std::unique_ptr<cSilentVersionObject> mSilentVersion;
    QTimer *mMeterTimer = nullptr;
    QTimer *mPumpTimer = nullptr;
    std::function<ULONG(UWORD)> mQueuedBytes;
};
