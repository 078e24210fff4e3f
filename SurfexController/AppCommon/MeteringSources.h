#pragma once

#include "ConfigManagerProtocol.h"
#include "ZKNetNetObject.h"
#include "ZKNetWidgetClientInterface.h"

#include <QtCore/QObject>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// One local net object that carries every metering source of a unit: it unpacks
// each source message into single readings, steps the shown values towards
// them on every action tick and publishes reading i as parameter i.
class cMeterRepeater : public cNetObject
{
public:
    static constexpr SWORD kRiseStep = 10240;
    static constexpr SWORD kFallStep = -384;

    cMeterRepeater(const char *name, ZK_NET_DATA_SCALE numberOfParameters);
    ~cMeterRepeater() override;

    void Reset();
    void AddMeteringSource(const SurfexController::sMeteringSourceDescription &description);
    // The repeater parameter (method) of a reading, 0 when there is none.
    ULONG LookUpParameter(const std::string &name, UBYTE channel, bool right) const;
    SWORD ApplyBallistics(size_t reading);

    void SetActive(bool active) { mActive.store(active); }
    bool IsActive() const { return mActive.load(); }
    size_t ReadingCount() const { return mReadings.size(); }
    // Target and shown value of a reading (dispatch thread, or registry lock held).
    std::pair<SWORD, SWORD> Reading(size_t index) const { return mReadings.at(index); }
    void SetReading(size_t index, SWORD target, SWORD shown)
    {
        mReadings.at(index) = {target, shown};
    }

    void EntrypointMessage(cZKNetMessage &message) override;
    void ActionTick() override;
    // Only while active: the ballistics move the readings every tick.
    bool WantsTicks() const override { return mActive.load(); }

private:
    struct sSource
    {
        SurfexController::sMeteringSourceDescription mDescription;
        ULONG mBase = 0;
    };
    std::map<std::string, sSource> mSourcesByName;
    std::multimap<ULONG, std::string> mNamesBySourceParameter;
    ULONG mNextBase = PARAMETER_BASE;
    std::vector<std::pair<SWORD, SWORD>> mReadings;
    std::atomic<bool> mActive {false};
    cZKNetMessage mOut;
};

// Learns a unit's metering sources through the names-and-parameters answer for
// "metering-sources", links their descriptions to itself, then builds the local
// meter repeater and links every source to it as datagrams.
class cMeteringSourcesClient : public QObject,
                               public cNetObject,
                               public SurfexController::cZKNetWidgetClientInterface
{
    Q_OBJECT

public:
    // Sources one answer may name (its entries less the object and the value
    // count). A longer answer is refused with one error line: metering counts
    // as set up, without a repeater. A description count fits one byte.
    static constexpr int kMaximumSources = 255;

    explicit cMeteringSourcesClient(const char *name);
    ~cMeteringSourcesClient() override;

    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) override;
    void EntrypointMessage(cZKNetMessage &message) override;

    // The repeater's name and parameter that stand for a meter name
    // ("meter/<a>/<b>/<channel>[/righths]"), when metering is set up with a repeater.
    bool GetRepeatedMeterNameAndParameter(const std::string &objectName, std::string &repeaterName,
                                          UWORD &parameter);

    bool IsSetupComplete() const { return mSetupComplete.load(); }
    bool HasRepeater() const;
    // The repeater (GUI thread; null before the first set-up with sources).
    cMeterRepeater *Repeater() const { return mRepeater; }

Q_SIGNALS:
    void AllDescriptionsReceivedSignal();
    void SetupCompleteSignal(bool RepeaterConnected);
    void ReLinkRequiredSignal();

private Q_SLOTS:
    void AllDescriptionsReceivedSlot();

private:
    // Guards the members below, shared between the dispatch and GUI threads.
    mutable std::mutex mMutex;
    std::string mMeteringSourcesPath;
    int mValueCount = 0;
    int mExpectedDescriptions = 0;
    std::vector<SurfexController::sMeteringSourceDescription> mDescriptions;
    bool mRelinkPending = false;

    std::atomic<bool> mSetupComplete {false};
    // Created and replaced on the GUI thread under the registry lock.
    cMeterRepeater *mRepeater = nullptr;
};

namespace SurfexController {

// The serving side of the description protocol: parameter 0 is the value count,
// parameter 1 + i description i; a subscriber with sync gets the value at once.
class cMeteringDescriberBase : public cNetObject
{
public:
    // extraParameters: further parameters after the descriptions (a unit's object
    // may carry its source readings there).
    cMeteringDescriberBase(const char *name, UWORD n, int valueCount,
                           ZK_NET_DATA_SCALE extraParameters = 0);
    ~cMeteringDescriberBase() override;

    void AddDescription(const sMeteringSourceDescription &description);
    void WriteDescription(UWORD index, cZKNetMessage &message) const;
    void PublishDescriptions();
    void ClearDescriptions();
    int GetValueCount() const { return mValueCount; }
    const std::vector<sMeteringSourceDescription> &Descriptions() const { return mDescriptions; }

    void EntrypointMessage(cZKNetMessage &message) override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

protected:
    std::vector<sMeteringSourceDescription> mDescriptions;
    int mValueCount;
    cZKNetMessage mOut;
};

} // namespace SurfexController
