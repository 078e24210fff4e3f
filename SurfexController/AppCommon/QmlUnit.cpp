/*
 * Holds the console unit object that the unit picker shows, and judges whether a unit's firmware
 * is new enough to connect to. Two static helpers turn discovery texts into constructor arguments:
 * one maps the find name to a kind, the other splits the information text into version parts and
 * product name. The constructor stores these and fills the user list, which can later be replaced
 * as a whole. Version text and verdict are worked out afresh on each call from the stored kind and
 * parts.
 */
#include "QmlUnit.h"

#include "ZKNetTrace.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

#include <climits>

cUserListEntry::cUserListEntry(const QString &UserName, bool HasPassword, QObject *parent)
    : QObject(parent)
    , mUserName(UserName)
    , mHasPassword(HasPassword)
{ }

cQmlUnit::cQmlUnit(const QString &Name, const QString &IpAddress, eUnitType Type,
                   const QStringList &Versions, const QString &ProductName,
                   const QStringList &UserList, const QList<bool> &HasPassword, QObject *parent)
    : QObject(parent)
    , mName(Name)
    , mIpAddress(IpAddress)
    , mType(int(Type))
    , mVersions(Versions)
    , mProductName(ProductName)
    , mUserList(new QQmlObjectListModel<cUserListEntry>(this, QByteArray(), QByteArray()))
{
    AppendUsers(UserList, HasPassword);
}

cQmlUnit::~cQmlUnit() = default;

cQmlUnit::eUnitType cQmlUnit::UnitTypeFromFindName(const QString &FindName)
{
    if (FindName == QLatin1String("Vireo Find"))
        return KorvoRackora;
    if (FindName == QLatin1String("Quarn Find"))
        return QuarnRackora;
    if (FindName == QLatin1String("Dovra Find"))
        return DovraRackora;
    if (FindName == QLatin1String("Tessel Find"))
        return TesselRackora;
    return Unknown;
}

void cQmlUnit::ReadUnitInformation(const QString &Info, QStringList &Versions, QString &ProductName)
{
    // Both outputs are emptied first, so every early return below leaves no values from an earlier
    // call.
    Versions.clear();
    ProductName.clear();
    if (Info.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(Info.toLocal8Bit(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonObject object = document.object();
    const QJsonValue versions = object.value(QLatin1String("V"));
    if (versions.isArray()) {
        const QJsonArray parts = versions.toArray();
        // A part that isn't a JSON string becomes an empty string but keeps its place: ["1", 8,
        // "1"] gives "1", "", "1", and the middle part later counts as 0.
        for (const QJsonValue &part : parts)
            Versions.append(part.toString());
    }
    const QJsonValue name = object.value(QLatin1String("N"));
    if (name.isString())
        ProductName = name.toString();
}

void cQmlUnit::AppendUsers(const QStringList &UserList, const QList<bool> &HasPassword)
{
    QList<cUserListEntry *> entries;
    entries.reserve(UserList.size());
    for (qsizetype i = 0; i < UserList.size(); ++i) {
        const bool hasPassword = i < HasPassword.size() && HasPassword.at(i);
        // With the unit as parent, the model neither adopts the entry nor deletes it on removal,
        // so SetUserList has to do that.
        entries.append(new cUserListEntry(UserList.at(i), hasPassword, this));
    }
    mUserList->appendItems(entries);
}

void cQmlUnit::SetUserList(const QStringList &UserList, const QList<bool> &HasPassword)
{
    if (mUserList->count() == UserList.size()) {
        bool same = true;
        for (int i = 0; i < mUserList->count() && same; ++i) {
            const auto *entry = static_cast<const cUserListEntry *>(mUserList->get(i));
            // A missing flag reads as false here just as in AppendUsers; otherwise a short flag
            // list would never match the entries built from it.
            const bool hasPassword = i < HasPassword.size() && HasPassword.at(i);
            same = entry->GetUserName() == UserList.at(i) && entry->GetHasPassword() == hasPassword;
        }
        if (same)
            return;
    }
    // The old entries are the unit's children, so the model only lets them go;
    // they are deleted once control returns to the event loop, after QML has
    // dropped its delegates.
    QList<QObject *> old;
    // The pointers are gathered before clear(), after which the model can no longer hand them out.
    for (int i = 0; i < mUserList->count(); ++i)
        old.append(mUserList->get(i));
    mUserList->clear();
    for (QObject *entry : old)
        entry->deleteLater();
    AppendUsers(UserList, HasPassword);
}

bool cQmlUnit::GetMinimumVersion(int &Major, int &Minor, int &Subversion) const
{
    switch (mType) {
    case KorvoRackora:
        Major = 1;
        Minor = 8;
        Subversion = 1;
        return true;
    case DovraRackora:
        Major = 1;
        Minor = 5;
        Subversion = 0;
        return true;
    default:
        ZKNET_ERROR("Can't get minimum version for unit type: %d", mType);
        // The outputs are set on this path too, because the three getters below ignore the return
        // value.
        Major = Minor = Subversion = INT_MAX;
        return false;
    }
}

int cQmlUnit::GetMinimumMajorVersion() const
{
    int major, minor, subversion;
    GetMinimumVersion(major, minor, subversion);
    return major;
}

int cQmlUnit::GetMinimumMinorVersion() const
{
    int major, minor, subversion;
    GetMinimumVersion(major, minor, subversion);
    return minor;
}

int cQmlUnit::GetMinimumMinorSubversion() const
{
    int major, minor, subversion;
    GetMinimumVersion(major, minor, subversion);
    return subversion;
}

QString cQmlUnit::GetReadableIpAddress() const
{
    QString address = mIpAddress;
    address.remove(QStringLiteral("::ffff:"), Qt::CaseInsensitive);
    return address;
}

QString cQmlUnit::GetVersion() const
{
    if (mVersions.isEmpty())
        return QString();
    return QLatin1Char('V') + mVersions.join(QLatin1Char('.'));
}

namespace {

// A version part as a number: text that is no base-10 int counts as 0.
int VersionPart(const QString &part)
{
    bool ok = false;
    const int value = part.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

bool cQmlUnit::IsValidVersion() const
{
    // Kinds without a minimum are settled here, before GetMinimumVersion would log an error for
    // them; a number outside the enum is refused.
    switch (mType) {
    case Demo:
    case Unknown:
    case QuarnRackora:
    case TesselRackora:
        return true;
    case KorvoRackora:
    case DovraRackora:
        break;
    default:
        return false;
    }
    // Exactly three parts are needed, so "2" alone fails even against a minimum of 1.8.1; this
    // also keeps the at() calls below in range.
    if (mVersions.size() != 3)
        return false;
    int major, minor, subversion;
    GetMinimumVersion(major, minor, subversion);
    const int unitMajor = VersionPart(mVersions.at(0));
    // The first part that differs decides. Against 1.8.1, 2.0.0 passes here, 1.7.9 fails on the
    // minor part and 1.8.0 on the last.
    if (unitMajor != major)
        return unitMajor > major;
    const int unitMinor = VersionPart(mVersions.at(1));
    if (unitMinor != minor)
        return unitMinor > minor;
    // A capital X passes once major and minor equal the minimum: 1.8.X is accepted, while 1.7.X
    // has already failed. Read as a number it would count as 0 and miss 1.8.1.
    if (mVersions.at(2) == QLatin1String("X"))
        return true;
    return VersionPart(mVersions.at(2)) >= subversion;
}
