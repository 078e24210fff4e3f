/*
 * Brings meter readings from remote sources to local parameters. The describer offers a value
 * count and one description per source; the client links itself to these, collects the
 * descriptions and, when the set is complete, fills a repeater and links it to the source
 * parameters. The repeater sorts incoming readings into targets and on each tick publishes values
 * that move towards them. A meter's object name can be turned into a repeater parameter once setup
 * is complete. The client's mutex guards the set being collected, and the registry router lock
 * covers rebuilding the repeater and looking up in it.
 */
#include "MeteringSources.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTrace.h"
#include "ZKNetValueConversions.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>

#include <algorithm>
#include <climits>
#include <cstdlib>

using namespace SurfexController;

namespace {

// A stereo source has two readings per channel, so a count of 4 gives 8 readings.
int ReadingsOf(const sMeteringSourceDescription &description)
{
    return (description.mStereo ? 2 : 1) * int(description.mCount);
}

bool StartsWithMeter(const std::string &part)
{
    return part == "meter" || part == "grmeter";
}

// Splits at each '/'; a trailing '/' adds no empty part.
std::vector<std::string> SplitParts(const std::string &name)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // An empty part in the middle is kept: "a//b" gives "a", "" and "b". For "a/" the start
    // reaches the end of the text after the first part, and an empty name gives no parts.
    while (start < name.size()) {
        const size_t slash = name.find('/', start);
        if (slash == std::string::npos) {
            parts.push_back(name.substr(start));
            break;
        }
        parts.push_back(name.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

// The decimal integer at the start of text (leading blanks and a sign allowed,
// trailing characters ignored); false when there is none or it is out of range.
bool LeadingInteger(const std::string &text, long *value)
{
    const char *begin = text.c_str();
    char *end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    const long parsed = std::strtol(begin, &end, 10);
    // A long can be wider than an int, so the int range is tested separately; callers can then
    // convert the result without loss.
    if (end == begin || errno == ERANGE || parsed < INT_MIN || parsed > INT_MAX)
        return false;
    *value = parsed;
    return true;
}

} // namespace

// --- the repeater ----------------------------------------------------------------

cMeterRepeater::cMeterRepeater(const char *name, ZK_NET_DATA_SCALE numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
{ }

cMeterRepeater::~cMeterRepeater()
{
    // Done here so that it runs while the members of this class still exist.
    Unregister();
}

// Numbering starts again from the beginning, so parameters looked up before a reset may stand for
// other readings afterwards.
void cMeterRepeater::Reset()
{
    mSourcesByName.clear();
    mNamesBySourceParameter.clear();
    mReadings.clear();
    mNextBase = PARAMETER_BASE;
}

// Hands out consecutive parameters in the order of the calls. After a mono source of 4 channels at
// PARAMETER_BASE, a stereo source of 2 channels gets base PARAMETER_BASE + 4 and the table grows
// to 8 readings. A name already known keeps its first description and base, though the numbering
// still moves on.
void cMeterRepeater::AddMeteringSource(const sMeteringSourceDescription &description)
{
    mNamesBySourceParameter.emplace(description.mSourceParameter, description.mName);
    if (!mSourcesByName.count(description.mName))
        mSourcesByName[description.mName] = sSource {description, mNextBase};
    mNextBase += ULONG(ReadingsOf(description));
    mReadings.resize(mNextBase - PARAMETER_BASE, {0, 0});
}

// Returns 0 for an unknown name or a channel beyond the source's count, and the caller takes 0 as
// not found.
ULONG cMeterRepeater::LookUpParameter(const std::string &name, UBYTE channel, bool right) const
{
    const auto found = mSourcesByName.find(name);
    if (found == mSourcesByName.end() || channel >= found->second.mDescription.mCount)
        return 0;
    const sSource &source = found->second;
    // Left and right alternate, so channel 1 on the right is the base plus 3. For a mono source
    // the side is ignored.
    if (source.mDescription.mStereo)
        return source.mBase + 2u * channel + (right ? 1u : 0u);
    return source.mBase + channel;
}

// Moves the shown value towards the target by one step at most and does not pass it. With a rise
// step of 100, a value at 0 with target 250 would go to 100, 200 and 250. The sums are made in
// int, where they cannot wrap as 16-bit values would. The fall step is added as well, so it has to
// be negative for the value to fall.
SWORD cMeterRepeater::ApplyBallistics(size_t reading)
{
    auto &value = mReadings.at(reading);
    const int target = value.first;
    int shown = value.second;
    if (target > shown)
        shown = std::min(target, std::max(shown + kRiseStep, -32767));
    else if (target < shown)
        shown = std::max(target, std::min(shown + kFallStep, 32767));
    value.second = SWORD(shown);
    return value.second;
}

void cMeterRepeater::EntrypointMessage(cZKNetMessage &message)
{
    // Numbers below PARAMETER_BASE are not parameters and belong to the base class.
    if (message.mMethod < PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    // While the client rebuilds the tables the repeater is inactive, and readings that arrive then
    // are dropped.
    if (!mActive.load())
        return;
    // The method is the source's parameter number, not one of the repeater's own, because the
    // client links both ends under the same number. Several sources can share one message and pick
    // their parts out of it.
    const auto range = mNamesBySourceParameter.equal_range(message.mMethod);
    for (auto it = range.first; it != range.second; ++it) {
        const auto source = mSourcesByName.find(it->second);
        if (source == mSourcesByName.end())
            continue;
        const sMeteringSourceDescription &description = source->second.mDescription;
        const int readings = ReadingsOf(description);
        for (int i = 0; i < readings; ++i) {
            // With first 2, stride 4 and offset 2, reading 1 lies at (2 + 1) * 4 + 2 = 14 and
            // needs a message of at least 16 bytes.
            const ULONG at = (ULONG(description.mFirst) + ULONG(i)) * description.mStride
                + description.mOffset;
            // A reading beyond the message keeps its last target.
            if (at + 2 > message.mLength)
                continue;
            const size_t index = source->second.mBase - PARAMETER_BASE + size_t(i);
            // Only the target is set here; the shown value moves in ActionTick, so the rate of
            // messages does not affect the ballistics.
            if (index < mReadings.size())
                mReadings[index].first = message.GetSWORD(at);
        }
    }
}

void cMeterRepeater::ActionTick()
{
    if (!mActive.load())
        return;
    // The descriptions may add up to more readings than the repeater has parameters; those beyond
    // are not published.
    const size_t published = std::min<size_t>(mReadings.size(), GetNumberOfParameters());
    for (size_t i = 0; i < published; ++i) {
        // Each published reading is sent on every tick, changed or not, and advances by one step
        // per tick.
        const SWORD shown = ApplyBallistics(i);
        mOut.SetLength(2);
        mOut.PutSWORD(shown, 0);
        mOut.mConnectionId = ZK_NET_NO_CONNECTION;
        mOut.mSource = ZK_NET_NO_HANDLE;
        mOut.mMethod = PARAMETER_BASE + ZK_NET_DATA_SCALE(i);
        SendToInformList(mOut);
    }
}

// --- the client ------------------------------------------------------------------

cMeteringSourcesClient::cMeteringSourcesClient(const char *name)
    : QObject(nullptr)
    , cNetObject(name, 0, false, false)
{
    // With the default connection type the slot runs in the thread this object lives in, whichever
    // thread delivers the last description.
    connect(this, &cMeteringSourcesClient::AllDescriptionsReceivedSignal, this,
            &cMeteringSourcesClient::AllDescriptionsReceivedSlot);
}

cMeteringSourcesClient::~cMeteringSourcesClient()
{
    // Unregistering comes before the repeater is deleted, and the deletion is made under the
    // router lock that lookups take as well.
    Unregister();
    LockRegistryRouter();
    delete mRepeater;
    mRepeater = nullptr;
    UnlockRegistryRouter();
}

bool cMeteringSourcesClient::HasRepeater() const
{
    return mRepeater != nullptr;
}

// The first entry gives only the path of the object; the second stands for the value count and the
// others for descriptions. The client links itself to all but the first, and the answers arrive in
// EntrypointMessage.
void cMeteringSourcesClient::NetObjectNamesAndParametersReceived(
    eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    // The object, its value count and at least one description: anything less
    // has no source to repeat.
    if (status != eRequestNameParamSuccess || namesAndParameters.size() < 3) {
        // Complete means finished here, not successful: the signal carries false, and without a
        // repeater a lookup is still refused.
        mSetupComplete.store(true);
        Q_EMIT SetupCompleteSignal(false);
        return;
    }
    // Each source costs a link and a description; an answer beyond the bound is
    // refused whole, with one line, and the unit is left without metering.
    const size_t sources = namesAndParameters.size() - 2;
    if (sources > size_t(kMaximumSources)) {
        ZKNET_ERROR("The metering-sources answer names %zu sources, more than the %d taken: "
                    "metering is off",
                    sources, kMaximumSources);
        mSetupComplete.store(true);
        Q_EMIT SetupCompleteSignal(false);
        return;
    }
    {
        // The expected number has to be in place before the links are asked for, as
        // EntrypointMessage uses it to recognise a description.
        std::lock_guard<std::mutex> lock(mMutex);
        mMeteringSourcesPath = namesAndParameters.front().first;
        // Five entries are the object, its count and 3 descriptions, for which four links are
        // requested below.
        mExpectedDescriptions = int(namesAndParameters.size()) - 2;
        mDescriptions.clear();
    }
    cSystemBuilder *builder = GetSystemBuilder();
    if (!builder) {
        ZKNET_ERROR("No system builder: the metering sources cannot be linked");
        return;
    }
    auto entry = namesAndParameters.begin();
    for (++entry; entry != namesAndParameters.end(); ++entry) {
        sParameterLinkingCommand command;
        if (!command.SetSourcePath(entry->first.c_str()) || !command.SetDestinationPath(GetName()))
            continue;
        // The same number at both ends lets EntrypointMessage tell the count from a description,
        // and one description from another, by the method.
        command.mSourceParam = ZK_NET_DATA_SCALE(entry->second);
        command.mDestParam = ZK_NET_DATA_SCALE(entry->second);
        // The sync asks for the present value when the link is made, which the describer answers
        // in UpdateNewObject; the first set of descriptions does not have to wait for a
        // publication.
        command.mSync = 1;
        command.mDataGram = 0;
        builder->AddLinkCommandToList(command, false);
    }
}

// The first parameter carries the value count, the following ones the descriptions, and the rest
// goes to the base class. The count is merely kept until the repeater is made.
void cMeteringSourcesClient::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == PARAMETER_BASE) {
        UWORD count = 0;
        if (!ReadMeteringValueCount(message, &count)) {
            ZKNET_ERROR("Metering value count of %u bytes is too short", unsigned(message.mLength));
            return;
        }
        std::lock_guard<std::mutex> lock(mMutex);
        mValueCount = count;
        return;
    }
    bool all = false;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        const ZK_NET_DATA_SCALE first = PARAMETER_BASE + 1;
        // The first test keeps the subtraction from going below zero. Raising the expected number
        // to at least 0 keeps a negative one from turning into a huge bound in the conversion.
        if (message.mMethod < first
            || message.mMethod - first >= ZK_NET_DATA_SCALE(std::max(mExpectedDescriptions, 0))) {
            // The lock is given up first, so the base class does not run with mMutex held.
            lock.unlock();
            cNetObject::EntrypointMessage(message);
            return;
        }
        sMeteringSourceDescription description;
        if (!ReadMeteringDescription(message, &description)) {
            ZKNET_ERROR("Metering description %u is malformed (%u bytes)",
                        unsigned(message.mMethod - first), unsigned(message.mLength));
            return;
        }
        // Through the boolean conversion, which reports a byte other than 0 and 1.
        description.mStereo = UBYTEToBool(message.GetUBYTE(ULONG(description.mName.size()) + 7));
        // A description after setup means the sources are being described anew. The repeater falls
        // silent and lookups are refused until the new set is complete. Clearing the flag makes
        // this happen once per set, and the pending mark makes the slot end with the relink
        // signal.
        if (mSetupComplete.load()) {
            if (mRepeater)
                mRepeater->SetActive(false);
            mSetupComplete.store(false);
            mRelinkPending = true;
        }
        mDescriptions.push_back(description);
        all = int(mDescriptions.size()) == mExpectedDescriptions;
    }
    // Emitted after the lock is released: in the object's own thread the slot runs at once and
    // takes mMutex itself, which would deadlock.
    if (all)
        Q_EMIT AllDescriptionsReceivedSignal();
}

// Takes the complete set out under the mutex and works on local copies from there, so mMutex is
// not held while the router is locked or links are requested.
void cMeteringSourcesClient::AllDescriptionsReceivedSlot()
{
    std::vector<sMeteringSourceDescription> descriptions;
    std::string sourcesPath;
    int valueCount = 0;
    bool relink = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (int(mDescriptions.size()) != mExpectedDescriptions)
            return; // a later description arrived meanwhile: wait for the whole set
        // The swap also leaves the member empty, ready for the next set.
        descriptions.swap(mDescriptions);
        sourcesPath = mMeteringSourcesPath;
        valueCount = mValueCount;
        relink = mRelinkPending;
        mRelinkPending = false;
    }
    const std::string repeaterName = std::string(GetName() ? GetName() : "") + "_Repeater";
    LockRegistryRouter();
    if (mRepeater
        && ZK_NET_DATA_SCALE(std::max(valueCount, 0)) > mRepeater->GetNumberOfParameters()) {
        // A larger set of readings than the repeater was made for.
        delete mRepeater;
        mRepeater = nullptr;
    }
    if (!mRepeater)
        mRepeater
            = new cMeterRepeater(repeaterName.c_str(), ZK_NET_DATA_SCALE(std::max(valueCount, 0)));
    // Switched off before the tables are emptied, because both EntrypointMessage and ActionTick
    // test this flag before they use them.
    mRepeater->SetActive(false);
    mRepeater->Reset();
    for (const sMeteringSourceDescription &description : descriptions)
        mRepeater->AddMeteringSource(description);
    UnlockRegistryRouter();

    if (cSystemBuilder *builder = GetSystemBuilder()) {
        // The repeater is linked under the source's own parameter number, since that is the number
        // by which it finds the sources a message belongs to.
        for (const sMeteringSourceDescription &description : descriptions) {
            sParameterLinkingCommand command;
            if (!command.SetSourcePath(sourcesPath.c_str())
                || !command.SetDestinationPath(repeaterName.c_str()))
                continue;
            command.mSourceParam = description.mSourceParameter;
            command.mDestParam = description.mSourceParameter;
            command.mDataGram = 1;
            command.mSync = 0;
            builder->AddLinkCommandToList(command, false);
        }
    } else {
        ZKNET_ERROR("No system builder: the metering sources cannot be linked to the repeater");
    }
    // Activated after the tables are filled, and completion is announced after that, so a lookup
    // is not answered from a half-built repeater.
    mRepeater->SetActive(true);
    mSetupComplete.store(true);
    // After a rebuild the parameters may be numbered differently, so those who looked theirs up
    // before are told to link again.
    if (relink)
        Q_EMIT ReLinkRequiredSignal();
    else
        Q_EMIT SetupCompleteSignal(true);
}

// "meter/a/b/3/righths" asks for source "a/b", channel 3, right side; if that is a stereo source
// with at least 4 channels, the answer is its base plus 7. On false the parameter is left
// unchanged.
bool cMeteringSourcesClient::GetRepeatedMeterNameAndParameter(const std::string &objectName,
                                                              std::string &repeaterName,
                                                              UWORD &parameter)
{
    if (!mSetupComplete.load() || !mRepeater) {
        ZKNET_ERROR("MeterRepeater not connected");
        return false;
    }
    if (objectName.empty()) {
        ZKNET_ERROR("Unexpected empty ObjectName");
        return false;
    }
    const std::vector<std::string> parts = SplitParts(objectName);
    if (parts.empty() || !StartsWithMeter(parts[0])) {
        ZKNET_ERROR("Expected ObjectParts[0] to be 'meter' or 'grmeter', got '%s'",
                    parts.empty() ? "" : parts[0].c_str());
        return false;
    }
    if (parts.size() < 4) {
        ZKNET_ERROR("Expected at least 4 ObjectParts, got %d", int(parts.size()));
        return false;
    }
    long channel = 0;
    if (!LeadingInteger(parts[3], &channel)) {
        ZKNET_ERROR("ChannelNumber is not a number: '%s'", parts[3].c_str());
        return false;
    }
    // The channel is passed on as one byte, in which 256 would wrap to channel 0.
    if (channel > 255) {
        ZKNET_ERROR("ChannelNumber out of range: %d", int(channel));
        return false;
    }
    if (channel < 0) {
        // A negative channel would wrap onto a real one (-1 onto 255).
        ZKNET_ERROR("ChannelNumber out of range: %d", int(channel));
        return false;
    }
    // Any other fifth part, or none, selects the left reading.
    const bool right = parts.size() >= 5 && parts[4] == "righths";
    LockRegistryRouter();
    const ULONG p = mRepeater->LookUpParameter(parts[1] + "/" + parts[2], UBYTE(channel), right);
    // The name is copied under the lock, because the slot may replace the repeater under the same
    // lock. It is filled in even when the parameter turns out not to exist.
    repeaterName = mRepeater->GetName() ? mRepeater->GetName() : "";
    UnlockRegistryRouter();
    // Besides the 0 for not found, a number that would not fit the 16-bit result is refused.
    if (p == 0 || p > 0xFFFF)
        return false;
    parameter = UWORD(p);
    return true;
}

// --- the describer ---------------------------------------------------------------

namespace SurfexController {

// One parameter for the value count, n for the descriptions, then the extra ones: with n = 3 the
// extra ones begin at PARAMETER_BASE + 4. The list itself starts empty, as n only reserves room.
cMeteringDescriberBase::cMeteringDescriberBase(const char *name, UWORD n, int valueCount,
                                               ZK_NET_DATA_SCALE extraParameters)
    : cNetObject(name, ZK_NET_DATA_SCALE(n) + 1 + extraParameters, false, false)
    , mValueCount(valueCount)
{
    mDescriptions.reserve(n);
}

cMeteringDescriberBase::~cMeteringDescriberBase()
{
    Unregister();
}

// The order of the calls fixes the parameter: the first description is at PARAMETER_BASE + 1.
// Nothing is sent until PublishDescriptions or a request.
void cMeteringDescriberBase::AddDescription(const sMeteringSourceDescription &description)
{
    mDescriptions.push_back(description);
}

// An index beyond the list throws from at(), before the method is set.
void cMeteringDescriberBase::WriteDescription(UWORD index, cZKNetMessage &message) const
{
    WriteMeteringDescription(message, mDescriptions.at(index));
    message.mMethod = PARAMETER_BASE + 1 + index;
}

// Goes to all subscribers. A client that has finished its setup takes the first of these as the
// start of a new set and rebuilds its repeater.
void cMeteringDescriberBase::PublishDescriptions()
{
    for (size_t i = 0; i < mDescriptions.size(); ++i) {
        WriteDescription(UWORD(i), mOut);
        mOut.mConnectionId = ZK_NET_NO_CONNECTION;
        mOut.mSource = ZK_NET_NO_HANDLE;
        SendToInformList(mOut);
    }
}

// Until descriptions are added again, requests for them go to the base class and a new subscriber
// to one is sent nothing.
void cMeteringDescriberBase::ClearDescriptions()
{
    mDescriptions.clear();
}

// A message to the count or a description serves as a request: its content is overwritten with the
// current value, which goes to all subscribers. A sender therefore cannot change these parameters.
void cMeteringDescriberBase::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == PARAMETER_BASE) {
        WriteUWORD(message, UWORD(mValueCount));
        message.mMethod = PARAMETER_BASE;
        SendToInformList(message);
        return;
    }
    // The first comparison keeps the subtraction in the second from going below zero.
    if (message.mMethod > PARAMETER_BASE
        && message.mMethod - PARAMETER_BASE - 1 < mDescriptions.size()) {
        const UWORD index = UWORD(message.mMethod - PARAMETER_BASE - 1);
        WriteMeteringDescription(message, mDescriptions[index]);
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cMeteringDescriberBase::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                             ZK_NET_DATA_SCALE destinationMethod,
                                             ZK_NET_DATA_SCALE sourceMethod)
{
    // The sync of a new subscriber: the current value of what it subscribed to.
    const ZK_NET_DATA_SCALE method = sourceMethod;
    if (method == PARAMETER_BASE) {
        WriteUWORD(mOut, UWORD(mValueCount));
    } else if (method > PARAMETER_BASE && method - PARAMETER_BASE - 1 < mDescriptions.size()) {
        WriteMeteringDescription(mOut, mDescriptions[method - PARAMETER_BASE - 1]);
    } else {
        // Other parameters, the extra ones among them, have no value to sync here.
        return;
    }
    // Addressed to the one new subscriber instead of the whole inform list, and under the
    // parameter number it uses at its own end.
    mOut.mConnectionId = connectionId;
    mOut.mDestination = handle;
    mOut.mSource = mHandle;
    mOut.mMethod = destinationMethod;
    SendNetMessage(mOut);
}

} // namespace SurfexController
