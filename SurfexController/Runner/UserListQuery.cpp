/*
 * Keeps the list of found units and fetches their user lists, one request at a time. CheckPending
 * takes the direct request or the front of the queue, marks it in flight and hands a link command
 * to the system builder. The request ends in EntrypointMessage when the answer arrives, or in
 * LinkFailed; both report the result, clear the in-flight flag and post CheckPending again, which
 * keeps the queue moving. The unit lists and the current request are guarded by mMutex, which is
 * recursive because these methods call CurrentHost and IsFoundUnit while they hold it.
 */
#include "UserListQuery.h"

#include "ConnectionClaims.h"
#include "FoundUnitsManager.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTrace.h"
#include "ZKNetValueConversions.h"

#include <cstring>

namespace {

const char kQueryName[] = "SurfexControllerUserListQuery";
const char kServerName[] = "Surfex Controller User List Server";
// A name and its NUL.
constexpr ULONG kNameRoom = 128;

bool SameFoundUnit(const sUnit &a, const sUnit &b)
{
    // One name at two addresses counts as two units.
    return a.unitName == b.unitName
        && cFoundUnitsManager::AddressText(a) == cFoundUnitsManager::AddressText(b);
}

bool SameRequest(const sUnit &a, const sUnit &b)
{
    return a.address == b.address && a.unitName == b.unitName && a.findName == b.findName;
}

} // namespace

cUserListQuery::cUserListQuery(QObject *NetworkConnection)
    : QObject(nullptr)
    , cNetObject(kQueryName, 1, false, false)
    , mNetworkConnection(qobject_cast<cNetworkConnection *>(NetworkConnection))
    , mCallbackTarget(std::make_shared<sCallbackTarget>())
{
    mCallbackTarget->mQuery = this;
    // The signals carry sUnit over queued connections, which need the type registered.
    qRegisterMetaType<sUnit>("sUnit");
    mRefreshTimer.setParent(this);
    mRefreshTimer.setInterval(kRefreshIntervalMs);
    connect(&mRefreshTimer, &QTimer::timeout, this, &cUserListQuery::RefreshUserLists);
    // The timer runs from the start, but RefreshUserLists returns at once while the query is
    // paused, and it begins paused.
    mRefreshTimer.start();
}

cUserListQuery::~cUserListQuery()
{
    {
        // A failure callback holds this mutex while it runs LinkFailed. The destructor therefore
        // waits for a running one, and a later one finds a null pointer.
        std::lock_guard<std::mutex> lock(mCallbackTarget->mMutex);
        mCallbackTarget->mQuery = nullptr;
    }
    if (IsRegistered())
        Unregister();
}

void cUserListQuery::Release()
{
    // Unregistering comes before the deletion is posted, as the object lives on until the event
    // loop carries that out.
    LockRegistryRouter();
    Unregister();
    UnlockRegistryRouter();
    mRefreshTimer.stop();
    deleteLater();
}

int cUserListQuery::QueuedRequestCount()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    return int(mRequestQueue.size());
}

void cUserListQuery::SetSelectedUnitAddress(const QString &Address)
{
    if (Address == mSelectedUnitAddress)
        return;
    mSelectedUnitAddress = Address;
    RefreshUserLists();
}

void cUserListQuery::RequestDirectUserList(const QString &Address)
{
    // The wanted flag stays set until the answer or failure is reported, so mDirectAddress cannot
    // change under a request in flight. If a queued request is running, CheckPending returns and
    // the direct one is taken when that ends.
    if (mDirectRequestWanted)
        return;
    mDirectRequestWanted = true;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        mDirectAddress = Address;
    }
    CheckPending();
}

void cUserListQuery::UnitFoundSlot(const sUnit &Unit)
{
    // Answers that cannot be listed are not asked either.
    if (!cFoundUnitsManager::IsListableUnit(Unit))
        return;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (const sUnit &found : mFoundUnits) {
            if (SameFoundUnit(found, Unit))
                return;
        }
        mFoundUnits.push_back(Unit);
    }
    // The empty lists announce the unit at once, before its users have been asked for.
    Q_EMIT UserListResult(Unit, QStringList(), QList<bool>());
}

void cUserListQuery::UnitLostSlot(const sUnit &Unit)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (auto it = mFoundUnits.begin(); it != mFoundUnits.end(); ++it) {
        // UnitFoundSlot lets no duplicate in, so the first match is the only one, and the loop
        // must stop because erase invalidates the iterator. A request already queued for the unit
        // stays queued; IsFoundUnit later drops its result.
        if (SameFoundUnit(*it, Unit)) {
            Q_EMIT UnitLostSignal(Unit);
            mFoundUnits.erase(it);
            return;
        }
    }
}

void cUserListQuery::RefreshUserLists()
{
    if (mPaused)
        return;
    // The matches are copied so that the lock is released before links are made. Units that share
    // the address under different names are each asked.
    std::vector<sUnit> selected;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        for (const sUnit &found : mFoundUnits) {
            if (cFoundUnitsManager::AddressText(found) == mSelectedUnitAddress)
                selected.push_back(found);
        }
    }
    for (const sUnit &unit : selected)
        QueueUserListRequest(unit);
}

void cUserListQuery::QueueUserListRequest(const sUnit &Unit)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        // A unit that is slow to answer is not queued again at each timer tick.
        if (mRequestInFlight && SameRequest(mCurrentRequest, Unit))
            return;
        for (const sUnit &queued : mRequestQueue) {
            if (SameRequest(queued, Unit))
                return;
        }
        mRequestQueue.push_back(Unit);
    }
    CheckPending();
}

void cUserListQuery::CheckPendingLater()
{
    // Runs on the thread this object lives in; Qt drops the call if the object is deleted first.
    QMetaObject::invokeMethod(
        this, [this] { CheckPending(); }, Qt::QueuedConnection);
}

void cUserListQuery::CheckPending()
{
    QString host;
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        if (mDirectRequestInFlight || mRequestInFlight)
            return;
        if (mDirectRequestWanted) {
            mDirectRequestInFlight = true;
            host = mDirectAddress;
        } else {
            if (mRequestQueue.empty())
                return;
            // Leaving the queue and becoming the current request happen under one lock, so
            // QueueUserListRequest finds the unit in one place or the other.
            mRequestInFlight = true;
            mCurrentRequest = mRequestQueue.front();
            mRequestQueue.erase(mRequestQueue.begin());
            host = mCurrentRequest.unitName;
        }
        const std::string hostText = host.toUtf8().toStdString();
        // Noted before the link command is handed over, since the link may open the connection
        // itself. DisconnectFromUnit uses it to leave an earlier connection open.
        mHostWasConnected = mNetworkConnection
            && mNetworkConnection->FindConnectionIDForHost(hostText) != ZK_NET_NO_CONNECTION;
    }

    const QByteArray source = host.toUtf8() + '/' + QByteArray(kServerName);
    cSystemBuilder *builder = GetSystemBuilder();
    // The longest host gives a path of 92 + 1 + 34 = 127 bytes. A refused host ends through
    // LinkFailed like any other failure; otherwise the in-flight flag would stay set and hold up
    // every later request.
    if (host.isEmpty() || host.toUtf8().size() > kMaxHostBytes || host.contains(QChar(0))
        || !builder) {
        ZKNET_ERROR("User list of \"%s\" not asked for: %s",
                    host.toUtf8().left(kMaxHostBytes).constData(),
                    builder ? "the host is empty, too long or holds a NUL" : "no system builder");
        LinkFailed();
        return;
    }
    sParameterLinkingCommand command;
    command.Clear();
    command.mSourceParam = PARAMETER_BASE;
    command.mDestParam = PARAMETER_BASE;
    command.SetSourcePath(source.constData());
    command.SetDestinationPath(kQueryName);
    command.mDataGram = 0;
    command.mSync = 1;
    command.mRemove = 0;
    // Captures the shared target instead of this, because the callback can outlive the query.
    // LinkFailed runs with the target's mutex held, so nothing it calls directly may destroy the
    // query: the destructor takes the same non-recursive mutex.
    command.mFailureCallback = [target = mCallbackTarget](sParameterLinkingCommand *) {
        std::lock_guard<std::mutex> lock(target->mMutex);
        if (target->mQuery)
            target->mQuery->LinkFailed();
    };
    builder->AddLinkCommandToList(command, false);
}

QString cUserListQuery::CurrentHost()
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    // At most one of the two flags is set, as CheckPending sets one only when both are clear.
    if (mDirectRequestInFlight)
        return mDirectAddress;
    if (mRequestInFlight)
        return mCurrentRequest.unitName;
    return QString();
}

bool cUserListQuery::IsFoundUnit(const sUnit &Unit)
{
    std::lock_guard<std::recursive_mutex> lock(mMutex);
    for (const sUnit &found : mFoundUnits) {
        if (SameFoundUnit(found, Unit))
            return true;
    }
    return false;
}

bool cUserListQuery::ReadUserListReply(const UBYTE *Data, ULONG Length, QStringList &UserList,
                                       QList<bool> &HasPassword)
{
    UserList.clear();
    HasPassword.clear();
    if (Length == 0 || !Data) {
        ZKNET_ERROR("User list answer without a user count");
        return false;
    }
    const int count = Data[0];
    UserList.reserve(count);
    HasPassword.reserve(count);
    ULONG position = 1;
    for (int user = 0; user < count; ++user) {
        // The flag's index was below Length, so position never passes Length and the subtraction
        // cannot wrap. For the six bytes 1, 'B', 'o', 'b', 0, 1 the room is 5, the NUL is at index
        // 4, the flag at index 5, and position ends at 6.
        const ULONG room = qMin<ULONG>(kNameRoom, Length - position);
        const void *end = room ? std::memchr(Data + position, 0, room) : nullptr;
        if (!end) {
            ZKNET_ERROR("User list answer of %u bytes breaks off in user %d of %d: %s",
                        unsigned(Length), user + 1, count,
                        room < kNameRoom ? "the name has no end" : "the name is too long");
            return false;
        }
        const ULONG nameLength = ULONG(static_cast<const UBYTE *>(end) - (Data + position));
        const ULONG flagAt = position + nameLength + 1;
        if (flagAt >= Length) {
            ZKNET_ERROR("User list answer of %u bytes breaks off in user %d of %d: no password "
                        "byte",
                        unsigned(Length), user + 1, count);
            return false;
        }
        // Name and flag are added together, so both lists stay equally long even when a later user
        // is cut off.
        UserList.append(QString::fromUtf8(reinterpret_cast<const char *>(Data + position),
                                          qsizetype(nameLength)));
        HasPassword.append(UBYTEToBool(Data[flagAt]));
        position = flagAt + 1;
    }
    return true;
}

void cUserListQuery::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        // Read before the flags are cleared, because CurrentHost depends on them. It is empty for
        // an answer that no request waits for, and then no connection or link is touched.
        const QString host = CurrentHost();
        QStringList names;
        QList<bool> flags;
        // An answer that breaks off is reported with the users read so far, and the request ends
        // all the same.
        ReadUserListReply(message.mData, message.mLength, names, flags);
        if (mDirectRequestInFlight) {
            Q_EMIT DirectUserListResult(true, mDirectAddress, names, flags);
            mDirectRequestInFlight = false;
            mDirectRequestWanted = false;
        } else if (mRequestInFlight) {
            // The unit may have been lost while the answer was on its way.
            if (IsFoundUnit(mCurrentRequest))
                Q_EMIT UserListResult(mCurrentRequest, names, flags);
            mRequestInFlight = false;
        }
        // A connection that stays open keeps the link, and a link made again
        // would not sync: it is removed, so the next question is answered.
        if (!host.isEmpty() && !DisconnectFromUnit(host))
            RemoveLink(host);
    }
    // The lock was held until the connection was dealt with, so the next request could not
    // overwrite mHostWasConnected before DisconnectFromUnit read it.
    CheckPendingLater();
}

void cUserListQuery::RemoveLink(const QString &Host)
{
    cSystemBuilder *builder = GetSystemBuilder();
    if (!builder)
        return;
    const QByteArray source = Host.toUtf8() + '/' + QByteArray(kServerName);
    sParameterLinkingCommand command;
    command.Clear();
    // Names the same two ends and parameters as the link made in CheckPending.
    command.mSourceParam = PARAMETER_BASE;
    command.mDestParam = PARAMETER_BASE;
    command.SetSourcePath(source.constData());
    command.SetDestinationPath(kQueryName);
    command.mRemove = 1;
    // A link that is gone already (its unit closed meanwhile) needs no removal.
    command.mFailureCallback = [](sParameterLinkingCommand *) {};
    builder->AddLinkCommandToList(command, false);
}

void cUserListQuery::LinkFailed()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mMutex);
        const QString host = CurrentHost();
        if (!host.isEmpty())
            DisconnectFromUnit(host);
        if (mDirectRequestInFlight) {
            mDirectRequestInFlight = false;
            mDirectRequestWanted = false;
            Q_EMIT DirectUserListResult(false, mDirectAddress, QStringList(), QList<bool>());
        } else if (mRequestInFlight) {
            mRequestInFlight = false;
            // For a queued request, receivers see a failure as an empty list; only the direct
            // signal carries a flag for it.
            if (IsFoundUnit(mCurrentRequest))
                Q_EMIT UserListResult(mCurrentRequest, QStringList(), QList<bool>());
        }
    }
    CheckPendingLater();
}

bool cUserListQuery::DisconnectFromUnit(const QString &Host)
{
    if (!mNetworkConnection)
        return false;
    const std::string host = Host.toUtf8().toStdString();
    // Someone else's connection (opened before the request, or claimed by a
    // unit that logs in or downloads over it) stays open.
    if (mHostWasConnected || IsConnectionHostClaimed(host))
        return false;
    // With no connection left there is nothing to close, and the result is still true, so
    // EntrypointMessage does not ask for the link's removal.
    const UWORD id = mNetworkConnection->FindConnectionIDForHost(host);
    if (id != ZK_NET_NO_CONNECTION)
        mNetworkConnection->DisconnectConnectionID(id);
    return true;
}
