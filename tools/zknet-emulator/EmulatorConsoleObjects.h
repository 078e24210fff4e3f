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
    cEmulatorConsoleObjects(const sConsoleObjectsOptions &options,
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

private Q_SLOTS:
    void StreamMeters();
    void PumpDownloads();

private:
    std::unique_ptr<cEmulatorConfigManager> mManager;
    std::unique_ptr<SurfexController::cConfigManagerVersion> mVersion;
    std::unique_ptr<cEmulatorMeteringSources> mMetering;
    std::unique_ptr<cSilentVersionObject> mSilentVersion;
    QTimer *mMeterTimer = nullptr;
    QTimer *mPumpTimer = nullptr;
    std::function<ULONG(UWORD)> mQueuedBytes;
};
