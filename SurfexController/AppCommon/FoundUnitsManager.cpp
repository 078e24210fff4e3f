/*
 * Turns the unit finder's found and lost signals into edits of a sorted row model and keeps the
 * selection on the right unit while rows move. The selection is held as a row index plus the name
 * and address of the unit in that row; NoteSelectedUnit refreshes the latter whenever a different
 * row is chosen, and FollowSelectedUnit uses them to find the row again. SelectLastUnit falls back
 * on the unit remembered in the settings, and mAwaitedName brings back a selected unit that was
 * lost. Discovery runs between StartUnitFinder and StopUnitFinder.
 */
#include "FoundUnitsManager.h"

#include "SettingsWriter.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetTrace.h"

#include <QtCore/QSettings>

namespace {

const char kLastUnitIndexKey[] = "LUI";
const char kLastUnitNameKey[] = "LUN";

} // namespace

cFoundUnitsManager::cFoundUnitsManager(const QStringList &FindNames, QObject *parent)
    : QObject(parent)
    , mFindNames(FindNames)
    , mUnits(new QQmlObjectListModel<cQmlUnit>(this, QByteArray(), QByteArray()))
    , mDottedQuad(QStringLiteral("^(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})$"))
{
    // Lets an sUnit be carried by a queued signal, which Qt needs when sender and receiver live in
    // different threads.
    qRegisterMetaType<sUnit>("sUnit");
    // The fixed row goes in first, so discovered rows start at FixedRowCount.
    mUnits->append(new cQmlUnit(QStringLiteral("Other..."), QString(), cQmlUnit::Unknown,
                                QStringList(), QString(), QStringList(), QList<bool>(), this));
    // With nothing stored, the index is 0, the first fixed row, and the name is empty.
    QSettings settings;
    mLastUnitIndex = settings.value(QLatin1String(kLastUnitIndexKey), 0).toInt();
    mLastUnitName = settings.value(QLatin1String(kLastUnitNameKey), QString()).toString();
}

cFoundUnitsManager::~cFoundUnitsManager()
{
    // Normally stopped already; otherwise the finder goes quietly, and no thread
    // can reach it through the process-wide handle any more.
    if (mUnitFinder) {
        gMultiUnitFinder.ClearIfSetTo(mUnitFinder);
        mUnitFinder->disconnect(this);
        delete mUnitFinder;
        mUnitFinder = nullptr;
    }
}

// The tests run in order and the first failure supplies the reason. An IPv4-mapped IPv6 address
// passes, as it converts to IPv4. When the unit is listable, why is set to an empty string.
bool cFoundUnitsManager::IsListableUnit(const sUnit &Unit, QString *why)
{
    bool ipv4 = false;
    Unit.address.toIPv4Address(&ipv4);
    QString reason;
    if (!ipv4)
        reason = QStringLiteral("its address has no IPv4 form");
    else if (Unit.unitName.contains(QLatin1Char('/')))
        reason = QStringLiteral("its name holds a \"/\"");
    else if (Unit.unitName.contains(QChar(0)))
        reason = QStringLiteral("its name holds a NUL");
    else if (Unit.unitName.toUtf8().size() > kMaxUnitNameBytes)
        reason = QStringLiteral("its name is longer than %1 bytes").arg(kMaxUnitNameBytes);
    if (why)
        *why = reason;
    return reason.isEmpty();
}

// Going through the IPv4 number gives a plain and an IPv4-mapped address the same text, so a lost
// unit matches the row that was added when it was found.
QString cFoundUnitsManager::AddressText(const sUnit &Unit)
{
    return QHostAddress(Unit.address.toIPv4Address()).toString();
}

void cFoundUnitsManager::Initialise(QObject *) { }

// A second call while the finder runs does nothing. The signals are connected before the first
// find name is added, so no early answer is missed.
void cFoundUnitsManager::StartUnitFinder()
{
    if (mUnitFinder)
        return;
    mUnitFinder = new cMultiUnitFinder(this);
    gMultiUnitFinder.Set(mUnitFinder);
    ConnectUnitFinder();
    for (const QString &name : mFindNames)
        mUnitFinder->AddFindName(name, true);
}

void cFoundUnitsManager::StopUnitFinder()
{
    if (!mUnitFinder)
        return;
    gMultiUnitFinder.ClearIfSetTo(mUnitFinder);
    // Done while the finder is still connected, so that losses it reports now reach UnitLost and
    // take their rows out.
    mUnitFinder->RemoveAllFindNames();
    delete mUnitFinder;
    mUnitFinder = nullptr;
}

void cFoundUnitsManager::ConnectUnitFinder()
{
    // The signal carries the unit alone, so the user list and password flags are passed as empty;
    // an override can connect a richer source.
    connect(mUnitFinder, &cMultiUnitFinder::UnitFound, this,
            [this](const sUnit &Unit) { UnitFound(Unit, QStringList(), QList<bool>()); });
    connect(mUnitFinder, &cMultiUnitFinder::UnitLost, this, &cFoundUnitsManager::UnitLost);
}

// Empty hook, called also when the selected row stays the same, since the users of its unit may
// have changed.
void cFoundUnitsManager::UpdateSelectedUnitUserList() { }

// Empty hook for a selection that was set anew. FollowSelectedUnit does not call it, because there
// the unit is the same and just its row has moved.
void cFoundUnitsManager::SelectedUnitChanged() { }

QString cFoundUnitsManager::GetLastConnectionIpAddress() const
{
    const QRegularExpressionMatch match = mDottedQuad.match(mLastUnitName);
    if (!match.hasMatch())
        return QString();
    for (int group = 1; group <= 4; ++group) {
        if (match.captured(group).toInt() > 255)
            return QString();
    }
    return mLastUnitName;
}

QString cFoundUnitsManager::GetLastListedUnitName() const
{
    // A remembered index at or above the "Other..." row means a fixed row, whose name is not that
    // of a discovered unit.
    return mLastUnitIndex > OtherRowIndex() ? mLastUnitName : QString();
}

bool cFoundUnitsManager::IsListed(const QString &Name) const
{
    for (int row = FixedRowCount(); row < mUnits->count(); ++row) {
        if (static_cast<const cQmlUnit *>(mUnits->get(row))->GetName() == Name)
            return true;
    }
    return false;
}

void cFoundUnitsManager::setSelectedUnitIndex(int Index)
{
    // The user's own pick, even of the row that stands in: no unit is awaited.
    mAwaitedName.clear();
    // The index and the noted unit are updated before the signal, so a handler reads the new
    // state. This does not set mUserChangedSelectedUnit; until setUserChangedSelectedUnit is
    // called, the next unit found may move the selection to the remembered one.
    if (Index != mSelectedUnitIndex) {
        mSelectedUnitIndex = Index;
        NoteSelectedUnit();
        Q_EMIT selectedUnitIndexChanged();
        SelectedUnitChanged();
    }
    UpdateSelectedUnitUserList();
}

void cFoundUnitsManager::SetSelectedUnitIndexQuietly(int Index)
{
    mSelectedUnitIndex = Index;
    NoteSelectedUnit();
}

// An index outside the list gives an empty name.
QString cFoundUnitsManager::getUnitName(int UnitIndex) const
{
    if (UnitIndex < 0 || UnitIndex >= mUnits->count())
        return QString();
    return static_cast<cQmlUnit *>(mUnits->get(UnitIndex))->GetName();
}

// Each setting is written just when its value differs from the one held.
void cFoundUnitsManager::setLastUnitNameAndIndex(int Index, const QString &UnitName)
{
    if (Index != mLastUnitIndex) {
        mLastUnitIndex = Index;
        SettingsWriter::SetValue(QLatin1String(kLastUnitIndexKey), Index);
    }
    // Choosing the demo row is remembered by index alone, so the name or address of the last real
    // connection survives it.
    if (mHasDemoRow && Index == 0)
        return;
    if (UnitName != mLastUnitName) {
        mLastUnitName = UnitName;
        SettingsWriter::SetValue(QLatin1String(kLastUnitNameKey), UnitName);
    }
}

void cFoundUnitsManager::setLastUnitNameFromIndex(int Index)
{
    setLastUnitNameAndIndex(Index, getUnitName(Index));
}

void cFoundUnitsManager::setUserChangedSelectedUnit()
{
    mUserChangedSelectedUnit = true;
}

// Name and address must both match, as two units may share a name. Fixed rows are left out of the
// search.
int cFoundUnitsManager::FindDiscoveredRow(const QString &Name, const QString &Address) const
{
    for (int row = FixedRowCount(); row < mUnits->count(); ++row) {
        const auto *unit = static_cast<const cQmlUnit *>(mUnits->get(row));
        if (unit->GetName() == Name && unit->GetIpAddress() == Address)
            return row;
    }
    return -1;
}

// Copies the identity of the selected unit while the index is still right, because a later
// insertion or removal makes the index point elsewhere. A fixed row or an index outside the list
// clears it.
void cFoundUnitsManager::NoteSelectedUnit()
{
    mSelectedIsDiscovered
        = mSelectedUnitIndex >= FixedRowCount() && mSelectedUnitIndex < mUnits->count();
    if (mSelectedIsDiscovered) {
        const auto *unit = static_cast<const cQmlUnit *>(mUnits->get(mSelectedUnitIndex));
        mSelectedName = unit->GetName();
        mSelectedAddress = unit->GetIpAddress();
    } else {
        mSelectedName.clear();
        mSelectedAddress.clear();
    }
}

void cFoundUnitsManager::FollowSelectedUnit()
{
    if (!mSelectedIsDiscovered)
        return;
    const int row = FindDiscoveredRow(mSelectedName, mSelectedAddress);
    // Nothing is signalled when the unit has not moved. If it is no longer listed, the index stays
    // and UnitLost picks the replacement.
    if (row < 0 || row == mSelectedUnitIndex)
        return;
    mSelectedUnitIndex = row;
    Q_EMIT selectedUnitIndexChanged();
}

void cFoundUnitsManager::UnitFound(const sUnit &Unit, const QStringList &UserList,
                                   const QList<bool> &HasPassword)
{
    QString why;
    if (!IsListableUnit(Unit, &why)) {
        // The name is cut to one byte over the limit, which keeps an overlong one from filling the
        // log.
        ZKNET_ERROR("Unit \"%s\" from %s not listed: %s",
                    Unit.unitName.toUtf8().left(kMaxUnitNameBytes + 1).constData(),
                    qPrintable(Unit.address.toString()), qPrintable(why));
        return;
    }
    const cQmlUnit::eUnitType type = cQmlUnit::UnitTypeFromFindName(Unit.findName);
    QStringList versions;
    QString productName;
    if (type == cQmlUnit::KorvoRackora || type == cQmlUnit::QuarnRackora
        || type == cQmlUnit::DovraRackora || type == cQmlUnit::TesselRackora)
        cQmlUnit::ReadUnitInformation(Unit.info, versions, productName);
    const QString address = AddressText(Unit);

    // One pass looks for the unit itself and for its place. Names equal but for case do not end
    // the loop, so a duplicate is met before the break. With "Other..." at 0, "alpha" at 1 and
    // "Gamma" at 2, "beta" stops at row 2 and pushes "Gamma" to 3.
    int row = FixedRowCount();
    for (; row < mUnits->count(); ++row) {
        auto *listed = static_cast<cQmlUnit *>(mUnits->get(row));
        if (listed->GetName() == Unit.unitName && listed->GetIpAddress() == address) {
            // A unit already listed gets its users refreshed; its row, type and versions stay as
            // they are.
            listed->SetUserList(UserList, HasPassword);
            UpdateSelectedUnitUserList();
            return;
        }
        if (QString::compare(Unit.unitName, listed->GetName(), Qt::CaseInsensitive) < 0)
            break;
    }
    mUnits->insert(row,
                   new cQmlUnit(Unit.unitName, address, type, versions, productName, UserList,
                                HasPassword, this));
    // The insertion may have pushed the selected unit down a row, so the index is corrected before
    // anything below reads it.
    FollowSelectedUnit();
    UpdateSelectedUnitUserList();
    if (!mAwaitedName.isEmpty() && Unit.unitName == mAwaitedName) {
        // The unit that was selected when it went away is back: the selection
        // returns to it, whether the user or the remembered unit had chosen it.
        mAwaitedName.clear();
        mSelectedUnitIndex = row;
        NoteSelectedUnit();
        Q_EMIT selectedUnitIndexChanged();
        SelectedUnitChanged();
        UpdateSelectedUnitUserList();
    } else if (!mUserChangedSelectedUnit) {
        // Until the user has chosen, every newly listed unit gives the remembered one another
        // chance to be selected.
        SelectLastUnit();
    }
}

void cFoundUnitsManager::UnitLost(const sUnit &Unit)
{
    const int row = FindDiscoveredRow(Unit.unitName, AddressText(Unit));
    if (row < 0)
        return;
    QObject *unit = mUnits->get(row);
    // Read before the row is removed: afterwards the index means another row, and SelectLastUnit
    // overwrites the noted name.
    const bool wasSelected = mSelectedIsDiscovered && row == mSelectedUnitIndex;
    const QString selectedName = mSelectedName;
    mUnits->remove(row);
    // Later, not now: a QML binding may still be reading the row's object.
    unit->deleteLater();
    if (!wasSelected) {
        // Another unit went away, so the selected one keeps its selection and at most moves up a
        // row.
        FollowSelectedUnit();
        return;
    }
    SelectLastUnit();
    // Until a unit of that name is listed again, the row chosen here only
    // stands in for it (another unit of the same name, listed still, is as
    // good). A stand-in that goes as well leaves the first unit awaited.
    if (mAwaitedName.isEmpty() && (!mSelectedIsDiscovered || mSelectedName != selectedName))
        mAwaitedName = selectedName;
}

// For a discovered unit the remembered index tells just its kind, since rows differ from one run
// to the next; the row is found by name. With index 4 and a name now at row 2, row 2 is selected,
// and the "Other..." row if the name is not listed. A remembered fixed row is taken by its index.
void cFoundUnitsManager::SelectLastUnit()
{
    int selected = mLastUnitIndex;
    if (mLastUnitIndex > OtherRowIndex()) {
        selected = OtherRowIndex();
        for (int row = 0; row < mUnits->count(); ++row) {
            if (static_cast<cQmlUnit *>(mUnits->get(row))->GetName() == mLastUnitName) {
                selected = row;
                break;
            }
        }
    }
    mSelectedUnitIndex = selected;
    NoteSelectedUnit();
    // Sent even when the index is unchanged, as the row may now show a different unit.
    Q_EMIT selectedUnitIndexChanged();
    SelectedUnitChanged();
    UpdateSelectedUnitUserList();
}
