#pragma once

#include "QQmlObjectListModel.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

// One user of a console unit as the login page offers it.
class cUserListEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userName READ GetUserName CONSTANT)
    Q_PROPERTY(bool hasPassword READ GetHasPassword CONSTANT)

public:
    cUserListEntry(const QString &UserName, bool HasPassword, QObject *parent);

    QString GetUserName() const { return mUserName; }
    // Whether the user has to give a password to log in.
    bool GetHasPassword() const { return mHasPassword; }

private:
    const QString mUserName;
    const bool mHasPassword;
};

// What QML sees of one console unit found on the network (or of a fixed row of
// the unit picker): name, address, kind, firmware version with the verdict
// whether this program may connect to it, product name and users.
//
// GUI thread only. Nothing but the user list changes after construction.
class cQmlUnit : public QObject
{
    Q_OBJECT

public:
    // A fixed underlying type: a kind read from elsewhere may lie outside the list.
    enum eUnitType : int {
        Demo = 0,
        Unknown = 1,
        KorvoRackora = 2,
        QuarnRackora = 3,
        DovraRackora = 4,
        TesselRackora = 5,
    };
    Q_ENUM(eUnitType)

private:
    Q_PROPERTY(QString name READ GetName NOTIFY nameChanged)
    Q_PROPERTY(QString readableIpAddress READ GetReadableIpAddress NOTIFY ipAddressChanged)
    Q_PROPERTY(eUnitType type READ GetType NOTIFY typeChanged)
    Q_PROPERTY(QString version READ GetVersion CONSTANT)
    Q_PROPERTY(bool validVersion READ IsValidVersion CONSTANT)
    Q_PROPERTY(QString productName READ GetProductName CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cUserListEntry> *userList READ GetUserList CONSTANT)

public:
    // UserList and HasPassword go together by position; a name without a flag
    // counts as needing no password.
    cQmlUnit(const QString &Name, const QString &IpAddress, eUnitType Type,
             const QStringList &Versions, const QString &ProductName, const QStringList &UserList,
             const QList<bool> &HasPassword, QObject *parent);
    ~cQmlUnit() override;

    // The kind of unit that answers to a discovery find name (exact comparison).
    static eUnitType UnitTypeFromFindName(const QString &FindName);

    // The version parts and the product name carried by the information text of
    // a discovery answer: a JSON object whose "V" is an array of strings and whose
    // "N" is a string. Anything else yields nothing; the text is read only within
    // its own length.
    static void ReadUnitInformation(const QString &Info, QStringList &Versions,
                                    QString &ProductName);

    // Replaces the users; a list equal to the current one (names and flags, in
    // order) keeps the current entries, so QML keeps its items.
    void SetUserList(const QStringList &UserList, const QList<bool> &HasPassword);

    // The minimum firmware of the kind; kinds without one log an error and give
    // the largest int.
    int GetMinimumMajorVersion() const;
    int GetMinimumMinorVersion() const;
    int GetMinimumMinorSubversion() const;

    QString GetName() const { return mName; }
    // The address as stored (a dotted quad from the found-units manager).
    QString GetIpAddress() const { return mIpAddress; }
    // The address without any IPv4-mapped prefix "::ffff:".
    QString GetReadableIpAddress() const;
    eUnitType GetType() const { return eUnitType(mType); }
    QStringList GetVersions() const { return mVersions; }
    // "V" and the parts joined with dots ("V1.8.2", "V2"); empty without parts.
    QString GetVersion() const;
    bool IsValidVersion() const;
    QString GetProductName() const { return mProductName; }
    QQmlObjectListModel<cUserListEntry> *GetUserList() const { return mUserList; }

Q_SIGNALS:
    void nameChanged();
    void ipAddressChanged();
    void typeChanged();

private:
    void AppendUsers(const QStringList &UserList, const QList<bool> &HasPassword);
    bool GetMinimumVersion(int &Major, int &Minor, int &Subversion) const;

    const QString mName;
    const QString mIpAddress;
    const int mType;
    const QStringList mVersions;
    const QString mProductName;
    QQmlObjectListModel<cUserListEntry> *mUserList;
};
