/*
 * Checks a message for an IPv4 address, packs it into a fixed-size record behind a format version
 * byte and sends it to the object's inform list. One control message is reused for all sends, so
 * it is filled and sent under the registry router lock.
 */
#include "CustomIPNetObject.h"

#include "CustomIPMessage.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>

#include <cstring>

namespace {

constexpr UBYTE kFormatVersion = 2;

} // namespace

cCustomIPNetObject::cCustomIPNetObject(const char *netObjectName)
    : cNetObject(netObjectName, 1, false, false)
{ }

cCustomIPNetObject::~cCustomIPNetObject()
{
    Unregister();
}

bool cCustomIPNetObject::IsValidAddress(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^((25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)\\.){3}(25[0-5]|2[0-4][0-9]|[01]?[0-9][0-9]?)$"));
    return pattern.match(text).hasMatch();
}

bool cCustomIPNetObject::SendMessage(const QString &address, UWORD port, bool isTCP,
                                     const std::vector<UBYTE> &bytes)
{
    if (!IsValidAddress(address)) {
        ZKNET_ERROR("Custom IP message not sent: \"%s\" is not an IPv4 address",
                    address.left(64).toUtf8().constData());
        return false;
    }
    if (bytes.size() > size_t(sCustomIPMessageLong::kMaximumLength)) {
        ZKNET_ERROR("Custom IP message not sent: %zu bytes, at most %d allowed", bytes.size(),
                    sCustomIPMessageLong::kMaximumLength);
        return false;
    }

    sCustomIPMessageLong record;
    const QByteArray addressText = address.toUtf8(); // a valid address fits the field
    std::memcpy(record.mAddress, addressText.constData(), size_t(addressText.size()));
    record.mPort = port;
    record.mProtocol
        = isTCP ? sCustomIPMessageLong::kProtocolTCP : sCustomIPMessageLong::kProtocolUDP;
    record.mLength = UWORD(bytes.size());
    if (!bytes.empty())
        std::memcpy(record.mData, bytes.data(), bytes.size());

    LockRegistryRouter();
    mControlMessage.mConnectionId = ZK_NET_NO_CONNECTION;
    mControlMessage.mDestination = ZK_NET_NO_HANDLE;
    mControlMessage.mMethod = PARAMETER_BASE;
    // Byte 0 holds the version and the record starts at position 1, hence the extra byte.
    mControlMessage.SetLength(1 + record.WireSize());
    mControlMessage.PutUBYTE(kFormatVersion, 0);
    int position = 1;
    // A record that cannot be written is not sent. True means the message went to the inform list,
    // not that a device received it.
    const bool written = record.ToMessage(mControlMessage, position);
    if (written)
        SendToInformList(mControlMessage);
    UnlockRegistryRouter();
    return written;
}
