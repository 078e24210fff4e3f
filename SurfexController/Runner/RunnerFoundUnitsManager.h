#pragma once

#include "FoundUnitsManager.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

class cTestDottedIPAddress;
class cUserListQuery;

// The runner's found-units manager: a "Demo" row before "Other...", the user
// lists of discovered units through the user-list query, and a user list for
// an address typed into the "Other..." row (tested for reachability first),
// with short status texts for the login page.
//
// GUI thread; the query's answers and the reachability test's end arrive queued.
class cRunnerFoundUnitsManager : public cFoundUnitsManager
{
    Q_OBJECT
    Q_PROPERTY(QStringList selectedUnitUserList READ GetSelectedUnitUserList NOTIFY
                   selectedUnitUserListChanged)
    Q_PROPERTY(QList<bool> selectedUnitUserHasPasswordList READ GetSelectedUnitUserHasPasswordList
                   NOTIFY selectedUnitUserHasPasswordListChanged)
    Q_PROPERTY(
        bool selectedUnitIsIPAddress READ IsSelectedUnitIPAddress NOTIFY selectedUnitIndexChanged)
    Q_PROPERTY(bool hasUserListIPAddressError READ HasUserListIPAddressError NOTIFY
                   userListIPAddressErrorChanged)
    Q_PROPERTY(QString userListIPAddressError READ GetUserListIPAddressError NOTIFY
                   userListIPAddressErrorChanged)

public:
    // How long a status text of a direct request stays.
    static constexpr int kStatusClearMs = 3000;

    cRunnerFoundUnitsManager(const QStringList &FindNames, QObject *parent);
    ~cRunnerFoundUnitsManager() override;

    void Initialise(QObject *NetworkConnection) override;

    cUserListQuery *GetUserListQuery() const { return mUserListQuery; }
    QStringList GetSelectedUnitUserList() const { return mSelectedUnitUserList; }
    QList<bool> GetSelectedUnitUserHasPasswordList() const
    {
        return mSelectedUnitUserHasPasswordList;
    }
    bool IsSelectedUnitIPAddress() const { return mSelectedUnitIndex == 1; }
    bool HasUserListIPAddressError() const { return !mUserListIPAddressError.isEmpty(); }
    QString GetUserListIPAddressError() const { return mUserListIPAddressError; }

    Q_INVOKABLE void requestIPAddressUserList(const QString &Address);
    Q_INVOKABLE void unitIPAddressChanged();
    Q_INVOKABLE void pauseUserListQuery(bool Pause);

Q_SIGNALS:
    void selectedUnitUserListChanged();
    void selectedUnitUserHasPasswordListChanged();
    void userListIPAddressErrorChanged();

protected:
    void ConnectUnitFinder() override;
    void UpdateSelectedUnitUserList() override;
    void SelectedUnitChanged() override;

private Q_SLOTS:
    void DirectUserListResult(bool Supported, const QString &Address, const QStringList &UserList,
                              const QList<bool> &HasPassword);
    void ClearDirectRequestError();
    void TcpPingFinishedSlot();

private:
    void SetUserListIPAddressError(const QString &Text, bool ClearLater);
    cQmlUnit *OtherRow() const;

    cUserListQuery *mUserListQuery = nullptr;
    QStringList mSelectedUnitUserList;
    QList<bool> mSelectedUnitUserHasPasswordList;
    QString mUserListIPAddressError;
    cTestDottedIPAddress *mTcpPing = nullptr;
    QString mTypedAddress;
};
