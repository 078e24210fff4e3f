/*
 * Combines discovered units with two fixed rows, Demo at index 0 and the typed-address row at
 * index 1, and keeps the login page's user names and password flags in step with the selected row.
 * Once Initialise has made the query, the finder's signals pass through it and come back as
 * UnitFound and UnitLost; before that they go straight to the rows. A typed address takes another
 * path: a reachability test, then a direct request to the query, whose answer fills the
 * typed-address row. A non-null mTcpPing marks a test in progress.
 */
#include "RunnerFoundUnitsManager.h"

#include "UserListQuery.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetTestDottedIPAddress.h"

#include <QtCore/QTimer>

cRunnerFoundUnitsManager::cRunnerFoundUnitsManager(const QStringList &FindNames, QObject *parent)
    : cFoundUnitsManager(FindNames, parent)
{
    mHasDemoRow = true;
    mUnits->insert(0,
                   new cQmlUnit(QStringLiteral("Demo"), QString(), cQmlUnit::Demo, QStringList(),
                                QString(), QStringList(), QList<bool>(), this));
    // Inserting Demo at 0 pushes the typed-address row to 1, so the initial selection has to name
    // the new index.
    SetSelectedUnitIndexQuietly(1);
}

cRunnerFoundUnitsManager::~cRunnerFoundUnitsManager()
{
    // The finder goes while the query can still hear its losses.
    StopUnitFinder();
    // Disconnecting first keeps a late answer from reaching this half-destroyed object.
    if (mUserListQuery) {
        mUserListQuery->disconnect(this);
        mUserListQuery->Release();
        mUserListQuery = nullptr;
    }
    delete mTcpPing;
    mTcpPing = nullptr;
}

void cRunnerFoundUnitsManager::Initialise(QObject *NetworkConnection)
{
    // A second call keeps the first query; replacing it would leave the finder connected to the
    // old one.
    if (mUserListQuery)
        return;
    mUserListQuery = new cUserListQuery(NetworkConnection);
    connect(mUserListQuery, &cUserListQuery::UserListResult, this,
            &cRunnerFoundUnitsManager::UnitFound);
    connect(mUserListQuery, &cUserListQuery::UnitLostSignal, this,
            &cRunnerFoundUnitsManager::UnitLost);
    connect(mUserListQuery, &cUserListQuery::DirectUserListResult, this,
            &cRunnerFoundUnitsManager::DirectUserListResult);
}

void cRunnerFoundUnitsManager::ConnectUnitFinder()
{
    if (!mUserListQuery) {
        // No query yet (networking not started): the rows follow discovery directly.
        cFoundUnitsManager::ConnectUnitFinder();
        return;
    }
    // The unique connection makes repeated calls harmless: without it a unit found once would be
    // reported to the query twice.
    connect(mUnitFinder, &cMultiUnitFinder::UnitFound, mUserListQuery,
            &cUserListQuery::UnitFoundSlot, Qt::UniqueConnection);
    connect(mUnitFinder, &cMultiUnitFinder::UnitLost, mUserListQuery, &cUserListQuery::UnitLostSlot,
            Qt::UniqueConnection);
}

void cRunnerFoundUnitsManager::UpdateSelectedUnitUserList()
{
    QStringList names;
    QList<bool> flags;
    // An index outside the rows leaves both lists empty, which clears what the page showed for the
    // previous selection.
    if (mSelectedUnitIndex >= 0 && mSelectedUnitIndex < mUnits->count()) {
        const QQmlObjectListModel<cUserListEntry> *users
            = static_cast<cQmlUnit *>(mUnits->get(mSelectedUnitIndex))->GetUserList();
        for (int i = 0; i < users->count(); ++i) {
            const auto *entry = static_cast<const cUserListEntry *>(users->get(i));
            names.append(entry->GetUserName());
            flags.append(entry->GetHasPassword());
        }
    }
    // The lists are compared separately, so a user who merely gains a password triggers the flags
    // signal and not the names signal.
    if (names != mSelectedUnitUserList) {
        mSelectedUnitUserList = names;
        Q_EMIT selectedUnitUserListChanged();
    }
    if (flags != mSelectedUnitUserHasPasswordList) {
        mSelectedUnitUserHasPasswordList = flags;
        Q_EMIT selectedUnitUserHasPasswordListChanged();
    }
}

void cRunnerFoundUnitsManager::SelectedUnitChanged()
{
    if (!mUserListQuery)
        return;
    // Rows 0 and 1 are no discovered units, and a selection of -1 also lands here, so the query is
    // given no address to follow.
    if (mSelectedUnitIndex < 2)
        mUserListQuery->SetSelectedUnitAddress(QString());
    else if (mSelectedUnitIndex < mUnits->count())
        mUserListQuery->SetSelectedUnitAddress(
            static_cast<cQmlUnit *>(mUnits->get(mSelectedUnitIndex))->GetIpAddress());
}

cQmlUnit *cRunnerFoundUnitsManager::OtherRow() const
{
    return static_cast<cQmlUnit *>(mUnits->get(OtherRowIndex()));
}

void cRunnerFoundUnitsManager::requestIPAddressUserList(const QString &Address)
{
    // A request made during a test is dropped whole, so mTypedAddress still names the address
    // under test when the result arrives.
    if (mTcpPing)
        return;
    mTypedAddress = Address;
    mTcpPing = new cTestDottedIPAddress(nullptr, Address.toLocal8Bit().toStdString());
    // Queued because the slot deletes the sender, which must not happen inside its own signal.
    // Connecting before Start means that a quick finish is not missed.
    connect(mTcpPing, &cTestDottedIPAddress::FinishedSignal, this,
            &cRunnerFoundUnitsManager::TcpPingFinishedSlot, Qt::QueuedConnection);
    mTcpPing->Start();
    SetUserListIPAddressError(QStringLiteral("Contacting unit..."), false);
}

void cRunnerFoundUnitsManager::TcpPingFinishedSlot()
{
    if (!mTcpPing)
        return;
    // The result has to be read before the test object goes; clearing the pointer then lets the
    // next request through.
    const int result = mTcpPing->GetResult();
    delete mTcpPing;
    mTcpPing = nullptr;
    // A reachable address without a query also ends in the failure text, as nothing could fetch
    // its users.
    if (result == cTestDottedIPAddress::Reachable && mUserListQuery) {
        mUserListQuery->RequestDirectUserList(mTypedAddress);
        SetUserListIPAddressError(QString(), false);
    } else {
        SetUserListIPAddressError(QStringLiteral("Failed to discover\nremote unit"), true);
    }
}

void cRunnerFoundUnitsManager::DirectUserListResult(bool Supported, const QString &,
                                                    const QStringList &UserList,
                                                    const QList<bool> &HasPassword)
{
    OtherRow()->SetUserList(UserList, HasPassword);
    // The page reads copies of the selected row's lists, so a changed row shows up after this
    // refresh.
    UpdateSelectedUnitUserList();
    // An empty answer needs explaining: with Supported true the page reads "User lists not
    // enabled" for 3000 ms.
    if (UserList.isEmpty())
        SetUserListIPAddressError(Supported ? QStringLiteral("User lists\nnot enabled")
                                            : QStringLiteral("User lists\nnot supported"),
                                  true);
}

void cRunnerFoundUnitsManager::ClearDirectRequestError()
{
    mUserListIPAddressError.clear();
    Q_EMIT userListIPAddressErrorChanged();
}

void cRunnerFoundUnitsManager::SetUserListIPAddressError(const QString &Text, bool ClearLater)
{
    mUserListIPAddressError = Text;
    Q_EMIT userListIPAddressErrorChanged();
    if (ClearLater)
        QTimer::singleShot(kStatusClearMs, this,
                           &cRunnerFoundUnitsManager::ClearDirectRequestError);
}

void cRunnerFoundUnitsManager::unitIPAddressChanged()
{
    // The users listed belong to the address typed before, so they go as soon as it is edited.
    OtherRow()->SetUserList(QStringList(), QList<bool>());
    UpdateSelectedUnitUserList();
}

void cRunnerFoundUnitsManager::pauseUserListQuery(bool Pause)
{
    if (mUserListQuery)
        mUserListQuery->SetPaused(Pause);
}
