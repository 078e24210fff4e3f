/*
 * Turns a text list of users into the byte value that a net object serves to its subscribers. The
 * constructor and SetUsers encode parsed entries into mValue. SetValueBytes stores raw bytes
 * directly and publishes them, and UpdateNewObject answers one subscriber with the stored value. A
 * text list goes through ParseEmulatorUsers before EncodeEmulatorUsers, because the encoder checks
 * none of the limits.
 */
#include "EmulatorUserList.h"

#include "EmulatorObjects.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <cstring>

namespace {

const char kServerName[] = "Surfex Controller User List Server";

cZKNetMessage ValueMessage(const QByteArray &value)
{
    cZKNetMessage message;
    message.SetLength(ULONG(value.size()));
    if (!value.isEmpty())
        std::memcpy(message.mData, value.constData(), size_t(value.size()));
    return message;
}

} // namespace

// On failure *users still holds the entries read before the bad one, so a caller must drop the
// list when this returns false.
bool ParseEmulatorUsers(const QString &text, std::vector<sEmulatorUser> *users, QString *error)
{
    users->clear();
    if (text.trimmed().isEmpty())
        return true;
    // The greedy first group leaves only the last ":0" or ":1" as the flag: "a:b:1" is the name
    // "a:b" with a password, while "a:2" does not match and is a name as a whole.
    static const QRegularExpression kFlag(QStringLiteral("^(.*):([01])$"));
    const QStringList entries = text.split(QLatin1Char(','));
    // The encoded count is a single byte, so 255 entries is the most it can express.
    if (entries.size() > kEmulatorMaxUsers) {
        *error = QStringLiteral("more than %1 users").arg(kEmulatorMaxUsers);
        return false;
    }
    for (const QString &entry : entries) {
        sEmulatorUser user;
        const QRegularExpressionMatch match = kFlag.match(entry.trimmed());
        if (match.hasMatch()) {
            user.mName = match.captured(1);
            user.mHasPassword = match.captured(2) == QLatin1String("1");
        } else {
            user.mName = entry.trimmed();
        }
        if (user.mName.isEmpty()) {
            *error = QStringLiteral("an empty user name");
            return false;
        }
        if (user.mName.contains(QChar(0))) {
            *error = QStringLiteral("a user name with a NUL");
            return false;
        }
        // The limit counts encoded bytes, not characters: 64 two-byte letters make 128 bytes and
        // are refused.
        if (user.mName.toUtf8().size() > kEmulatorUserNameMaxBytes) {
            *error = QStringLiteral("user name \"%1\" is longer than %2 bytes")
                         .arg(user.mName)
                         .arg(kEmulatorUserNameMaxBytes);
            return false;
        }
        users->push_back(user);
    }
    return true;
}

// For "ann:1,bob" the result is 11 bytes: 02, then 61 6e 6e 00 01, then 62 6f 62 00 00. No users
// gives the single byte 00.
QByteArray EncodeEmulatorUsers(const std::vector<sEmulatorUser> &users)
{
    QByteArray bytes;
    bytes.append(char(users.size()));
    for (const sEmulatorUser &user : users) {
        bytes.append(user.mName.toUtf8());
        bytes.append('\0');
        bytes.append(char(user.mHasPassword ? 1 : 0));
    }
    return bytes;
}

cEmulatorUserListServer::cEmulatorUserListServer(const std::vector<sEmulatorUser> &users)
    : cNetObject(kServerName, 1, false, false)
    , mValue(EncodeEmulatorUsers(users))
{ }

cEmulatorUserListServer::~cEmulatorUserListServer()
{
    // Done here rather than left to the base destructor, while mValue and this class's overrides
    // still exist.
    Unregister();
}

void cEmulatorUserListServer::EntrypointMessage(cZKNetMessage &message)
{
    EmulatorPrint(QStringLiteral("recv object=%1 %2")
                      .arg(QLatin1String(kServerName), EmulatorMessageText(message)));
    // Methods from PARAMETER_BASE up are dropped before the base class sees them; lower ones still
    // reach it.
    if (message.mMethod >= PARAMETER_BASE) {
        // The list is the unit's own: a peer cannot change it.
        EmulatorPrint(QStringLiteral("error: the user list is read only"));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cEmulatorUserListServer::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                              ZK_NET_DATA_SCALE destinationMethod,
                                              ZK_NET_DATA_SCALE sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE)
        return;
    cZKNetMessage message = ValueMessage(mValue);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = destinationMethod;
    SendNetMessage(message);
}

void cEmulatorUserListServer::SetUsers(const std::vector<sEmulatorUser> &users)
{
    SetValueBytes(EncodeEmulatorUsers(users));
}

void cEmulatorUserListServer::SetValueBytes(const QByteArray &bytes)
{
    // The lock spans both the store and the send, so two concurrent changes are published in the
    // order they were stored.
    LockRegistryRouter();
    mValue = bytes;
    cZKNetMessage message = ValueMessage(mValue);
    message.mConnectionId = ZK_NET_NO_CONNECTION;
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = PARAMETER_BASE;
    SendToInformList(message);
    UnlockRegistryRouter();
}

bool HandleEmulatorUserListCommand(cEmulatorUserListServer *server, const QString &line)
{
    // The word must be followed by white space or the line's end, so "usersx" is left to other
    // handlers. A bare "users" publishes an empty list.
    static const QRegularExpression kCommand(QStringLiteral("^\\s*(users|userbytes)(?:\\s(.*))?$"));
    const QRegularExpressionMatch match = kCommand.match(line);
    if (!match.hasMatch())
        return false;
    const QString argument = match.captured(2).trimmed();
    if (!server) {
        EmulatorPrint(
            QStringLiteral("error: no user-list server (start with --users) (%1)").arg(line));
        return true;
    }
    if (match.captured(1) == QLatin1String("userbytes")) {
        const QByteArray bytes = QByteArray::fromHex(argument.toLatin1());
        // fromHex skips characters that are not hex, so the bytes are turned back and compared.
        // "0g" fails this, as do the odd-length "abc", which comes back as "0abc", and "01 02"
        // with its blank.
        if (bytes.toHex() != argument.toLatin1().toLower()) {
            EmulatorPrint(QStringLiteral("error: \"%1\" is not hex bytes").arg(argument));
            return true;
        }
        server->SetValueBytes(bytes);
        EmulatorPrint(QStringLiteral("userbytes len=%1").arg(bytes.size()));
        return true;
    }
    std::vector<sEmulatorUser> users;
    QString error;
    if (!ParseEmulatorUsers(argument, &users, &error)) {
        EmulatorPrint(QStringLiteral("error: %1 (%2)").arg(error, line));
        return true;
    }
    server->SetUsers(users);
    EmulatorPrint(QStringLiteral("users count=%1").arg(users.size()));
    return true;
}
