#include "ZKNetParameterDriver.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

cRegistryLockIfAny::cRegistryLockIfAny()
    : mLocked(GetRegistryRouter() != nullptr)
{
    if (mLocked)
        LockRegistryRouter();
}

cRegistryLockIfAny::~cRegistryLockIfAny()
{
    if (mLocked)
        UnlockRegistryRouter();
}

cZKNetParameterDriver::cZKNetParameterDriver(QObject *parent, const char *netObjectName,
                                             ZK_NET_DATA_SCALE numberOfParameters)
    : QObject(parent)
    , cNetObject(netObjectName, numberOfParameters, false, false)
{ }

cZKNetParameterDriver::~cZKNetParameterDriver()
{
    ShutDown();
}

void cZKNetParameterDriver::ShutDown()
{
    cRegistryLockIfAny lock;
    if (!mShutDown) {
        mShutDown = true;
        // Unregister tells the publishers on the delete list and those with a
        // subscription on the way; a publisher heard from is told as well,
        // whatever became of its confirmation.
        if (IsRegistered()) {
            for (const auto &publisher : mPublishers)
                WithdrawOnUnregister(publisher.first, publisher.second);
        }
        mPublishers.clear();
        if (GetRegistryRouter())
            Unregister();
    }
}

std::set<std::pair<UWORD, ZK_NET_DATA_SCALE>> cZKNetParameterDriver::GetPublishers() const
{
    cRegistryLockIfAny lock;
    return mPublishers;
}

void cZKNetParameterDriver::NotePublisher(const cZKNetMessage &message)
{
    if (message.mSource != ZK_NET_NO_HANDLE)
        mPublishers.insert({message.mConnectionId, message.mSource});
}

void cZKNetParameterDriver::PrepareValueMessage(cZKNetMessage &message, ULONG length) const
{
    message.SetLength(length);
    message.mConnectionId = ZK_NET_NO_CONNECTION;
    message.mDestination = ZK_NET_NO_HANDLE;
    message.mSource = GetHandle();
    message.mMethod = kDriverValueMethod;
}

void cZKNetParameterDriver::Publish(const cZKNetMessage &message)
{
    cRegistryLockIfAny lock;
    if (IsRegistered())
        SendToInformList(message);
}

bool cZKNetParameterDriver::HasPayload(const cZKNetMessage &message, ULONG length,
                                       const char *what) const
{
    if (message.mLength >= length && (length == 0 || message.mData))
        return true;
    ZKNET_ERROR("Dropped %s for %s: %u payload bytes, %u needed", what, NameText(),
                unsigned(message.mLength), unsigned(length));
    return false;
}

void cZKNetParameterDriver::QueueLink(const sParameterLinkingCommand &command, bool bidirectional)
{
    cSystemBuilder *builder = GetSystemBuilder();
    if (!builder) {
        ZKNET_ERROR("No system builder for the link of %s", command.mDestinationPath);
        return;
    }
    builder->AddLinkCommandToList(command, bidirectional);
}

bool cZKNetParameterDriver::QueueLinkByPaths(const char *sourcePath,
                                             ZK_NET_DATA_SCALE sourceParameter,
                                             const char *destinationPath,
                                             ZK_NET_DATA_SCALE destinationParameter, UBYTE remove,
                                             bool datagram, bool sync, bool bidirectional,
                                             tLinkFailureCallback onLinkFailure)
{
    sParameterLinkingCommand command;
    command.Clear();
    command.mSourceParam = sourceParameter;
    command.mDestParam = destinationParameter;
    command.mRemove = remove;
    command.mDataGram = datagram ? 1 : 0;
    command.mSync = sync ? 1 : 0;
    command.mBidirect = bidirectional ? 1 : 0;
    // A path that does not fit its field is refused (SetSourcePath reports it),
    // never cut into another path; the caller hears of it as of any link that
    // cannot be made.
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath)) {
        if (onLinkFailure)
            onLinkFailure(&command);
        return false;
    }
    command.mFailureCallback = std::move(onLinkFailure);
    if (!GetSystemBuilder()) {
        QueueLink(command, bidirectional); // reports the missing builder
        if (command.mFailureCallback)
            command.mFailureCallback(&command);
        return false;
    }
    QueueLink(command, bidirectional);
    return true;
}

void cZKNetParameterDriver::QueueAssignment(const char *parameterPath, int sourceParameter,
                                            UBYTE remove, tLinkFailureCallback onLinkFailure,
                                            bool datagram, bool sync, bool bidirectional)
{
    if (!IsRegistered() || !GetName()) {
        ZKNET_ERROR("Link to %s for a driver without a name", parameterPath ? parameterPath : "");
        if (onLinkFailure) {
            sParameterLinkingCommand command;
            command.Clear();
            onLinkFailure(&command);
        }
        return;
    }
    QueueLinkByPaths(parameterPath, ZK_NET_DATA_SCALE(sourceParameter), GetName(),
                     kDriverValueMethod, remove, datagram, sync, bidirectional,
                     std::move(onLinkFailure));
}
