#pragma once

#include "QQmlObjectListModel.h"
#include "QmlUnit.h"
#include "ZKNetUnit.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

class cMultiUnitFinder;

// The console units that discovery finds, as the login page lists them: one
// fixed row for typing an address ("Other...", after a "Demo" row in the
// runner's subclass), then one cQmlUnit per unit found, ordered by name ignoring
// case. It owns the unit finder, which it publishes as the process-wide finder
// while it runs, tracks the selected row and remembers the last unit the user
// connected to (settings "LUI" and "LUN").
//
// The selection follows the unit, not the row: while a discovered unit is
// selected, units found or lost above it move its row and the selection with it.
// When discovery loses the selected unit (a console switched off or restarted),
// the selection stands in for it as the remembered unit gives it, and goes back
// to it when a unit of its name is found again, unless the user picked a row
// meanwhile.
//
// GUI thread only.
class cFoundUnitsManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cQmlUnit> *units READ GetUnits CONSTANT)
    Q_PROPERTY(int selectedUnitIndex READ GetSelectedUnitIndex WRITE setSelectedUnitIndex NOTIFY
                   selectedUnitIndexChanged)
    Q_PROPERTY(QString lastConnectionIpAddress READ GetLastConnectionIpAddress NOTIFY
                   lastConnectionIpAddressChanged)

public:
    // A unit name is used as the first segment of console paths, so it can hold
    // at most this many UTF-8 bytes (the room of a name in the router's table).
    static constexpr int kMaxUnitNameBytes = 63;

    cFoundUnitsManager(const QStringList &FindNames, QObject *parent);
    ~cFoundUnitsManager() override;

    // Whether a discovery answer can be listed: it came from an IPv4 address, and
    // its unit name holds no "/" and no NUL and fits a path segment. why tells
    // what is wrong otherwise.
    static bool IsListableUnit(const sUnit &Unit, QString *why = nullptr);
    // The unit's address as the rows store it: a dotted quad ("0.0.0.0" when it
    // has no IPv4 form).
    static QString AddressText(const sUnit &Unit);

    // Given the network connection object when networking starts; no effect here.
    virtual void Initialise(QObject *NetworkConnection);

    void StartUnitFinder();
    // Every unit found leaves the list; the process-wide finder is cleared first.
    void StopUnitFinder();

    cMultiUnitFinder *GetUnitFinder() const { return mUnitFinder; }
    QQmlObjectListModel<cQmlUnit> *GetUnits() const { return mUnits; }
    int GetSelectedUnitIndex() const { return mSelectedUnitIndex; }
    // The remembered name when it is a complete dotted IPv4 address, else empty.
    QString GetLastConnectionIpAddress() const;
    // The remembered unit's name when the last unit connected to was one of
    // the discovered rows, else empty.
    QString GetLastListedUnitName() const;
    // Whether a discovered row shows a unit of this name.
    bool IsListed(const QString &Name) const;
    bool HasDemoRow() const { return mHasDemoRow; }
    // The index of the "Other..." row and the number of fixed rows.
    int OtherRowIndex() const { return mHasDemoRow ? 1 : 0; }
    int FixedRowCount() const { return mHasDemoRow ? 2 : 1; }

    void setSelectedUnitIndex(int Index);
    Q_INVOKABLE QString getUnitName(int UnitIndex) const;
    Q_INVOKABLE void setLastUnitNameAndIndex(int Index, const QString &UnitName);
    Q_INVOKABLE void setLastUnitNameFromIndex(int Index);
    Q_INVOKABLE void setUserChangedSelectedUnit();

Q_SIGNALS:
    void selectedUnitIndexChanged();
    void lastConnectionIpAddressChanged();

protected Q_SLOTS:
    void UnitFound(const sUnit &Unit, const QStringList &UserList, const QList<bool> &HasPassword);
    void UnitLost(const sUnit &Unit);

protected:
    // Hooks of the runner's subclass.
    virtual void ConnectUnitFinder();
    virtual void UpdateSelectedUnitUserList();
    virtual void SelectedUnitChanged();

    // Makes the selection the remembered unit again (or the fixed row remembered).
    void SelectLastUnit();
    // Sets the selection without a signal (construction of a subclass).
    void SetSelectedUnitIndexQuietly(int Index);

    cMultiUnitFinder *mUnitFinder = nullptr;
    const QStringList mFindNames;
    QQmlObjectListModel<cQmlUnit> *mUnits;
    bool mHasDemoRow = false;
    int mSelectedUnitIndex = 0;
    bool mUserChangedSelectedUnit = false;
    int mLastUnitIndex = -1;
    QString mLastUnitName;

private:
    // The row of the discovered unit with this name and address; -1 when none.
    int FindDiscoveredRow(const QString &Name, const QString &Address) const;
    // Remembers which unit the selected row shows, when it shows a discovered one.
    void NoteSelectedUnit();
    // After rows moved: the selection goes where its unit is now.
    void FollowSelectedUnit();

    bool mSelectedIsDiscovered = false;
    QString mSelectedName;
    QString mSelectedAddress;
    // The name of the selected unit that discovery lost while the selection
    // stands in for it; empty when none is awaited.
    QString mAwaitedName;
    const QRegularExpression mDottedQuad;
};
