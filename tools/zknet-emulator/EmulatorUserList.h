#pragma once

#include "ZKNetNetObject.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <vector>

// The console's user-list server: a net object named "Surfex Controller User
// List Server" with one parameter, the list of the unit's users. A subscriber
// that asks for a sync gets the list at once, and every change of the list is
// published to every subscriber. The value travels as raw bytes: the user
// count, then per user the name in UTF-8 with a NUL and a has-password byte
// (0 or 1).

struct sEmulatorUser
{
    QString mName;
    bool mHasPassword = false;
};

// Largest name the list can carry (UTF-8 bytes, the NUL not counted) and the
// largest number of users.
constexpr int kEmulatorUserNameMaxBytes = 127;
constexpr int kEmulatorMaxUsers = 255;

// Reads a user list written as comma-separated entries "<name>" or
// "<name>:<0|1>" (":1" means a password is needed); an empty text is no users.
// False with *error when a name is empty, too long, holds a NUL or the list is
// too long.
bool ParseEmulatorUsers(const QString &text, std::vector<sEmulatorUser> *users, QString *error);

// The list's bytes as the server sends them.
QByteArray EncodeEmulatorUsers(const std::vector<sEmulatorUser> &users);

class cEmulatorUserListServer : public cNetObject
{
public:
    explicit cEmulatorUserListServer(const std::vector<sEmulatorUser> &users);
    ~cEmulatorUserListServer() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

    // Replaces the value and publishes it (any thread: takes the registry lock).
    void SetUsers(const std::vector<sEmulatorUser> &users);
    // Any bytes as the value, for peers that must survive a damaged list.
    void SetValueBytes(const QByteArray &bytes);

private:
    QByteArray mValue; // guarded by the registry lock
};

// The emulator's "users" and "userbytes" commands; false when the line is
// neither. server may be null (no user-list server hosted).
bool HandleEmulatorUserListCommand(cEmulatorUserListServer *server, const QString &line);
