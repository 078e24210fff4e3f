// Feeds arbitrary bytes to a TCP connection's receive path: frames of both
// versions and utility messages (hello exchange, version-2 negotiation,
// farewell), cut into chunks as the socket would deliver them.
// Input: one byte c (chunk size 1 + c), one byte of flags (bit 0: the
// connection already uses version-2 messages), then the received byte stream.
//
// Checks: every message that reaches the kernel carries the connection's id;
// a subscribe or unsubscribe carries it in its payload and is long enough for
// its layout; nothing reaches the kernel once a farewell was exchanged.

#include "ZKNetNetObject.h"
#include "ZKNetReceivedMessages.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTCPConnection.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr UWORD kConnectionId = 12;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Receives every message addressed to handle 1 and checks it.
class cCheckingObject : public cNetObject
{
public:
    cCheckingObject()
        : cNetObject("Checker", 0, false, false)
    { }
    ~cCheckingObject() override { Unregister(); }

    void EntrypointMessage(cZKNetMessage &message) override
    {
        ++mDelivered;
        Check(message.mConnectionId == kConnectionId);
        const ULONG layout = SubscriptionPayloadLength(message.mMethod, mUsesV2);
        if (layout) {
            Check(message.mLength >= layout);
            Check(message.GetUWORD(0) == kConnectionId);
        }
    }

    int mDelivered = 0;
    bool mUsesV2 = false;
};

// A connection that lets the fuzzer see when a message reached the kernel.
class cFuzzedConnection : public cTCPConnection
{
public:
    using cTCPConnection::cTCPConnection;
    int mPostedAfterFarewell = 0;

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override
    {
        const bool farewell = mByeReceived || mByeSent;
        const ULONG before = GetNumberOfBufferedMessages();
        cTCPConnection::ZKNetMessageReceived(message);
        if (farewell && GetNumberOfBufferedMessages() != before)
            ++mPostedAfterFarewell;
    }
};

cCheckingObject *gChecker = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication application(*argc, *argv);
    // Trace lines would flood the fuzzer's output.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0)
        dup2(null, 1);
    CreateRegistryRouter();
    gChecker = new cCheckingObject();
    Check(gChecker->GetHandle() == 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t chunk = 1 + size_t(data[0]);
    const bool usesV2 = data[1] & 1;
    const UBYTE *stream = data + 2;
    const size_t length = size - 2;

    QTcpSocket socket; // never connected: what the connection answers stays queued
    {
        cFuzzedConnection connection(&socket, kConnectionId);
        connection.mUsesV2Messages = usesV2;
        for (size_t at = 0; at < length; at += chunk) {
            // The layout a subscription must have follows the connection's
            // width as it is when the message arrives.
            gChecker->mUsesV2 = connection.mUsesV2Messages;
            const size_t count = std::min(chunk, length - at);
            connection.MessageReceived(stream + at, ULONG(count));
            GetRegistryRouter()->ProcessMessageBuffer();
        }
        Check(connection.mPostedAfterFarewell == 0);
        if (connection.mByeReceived)
            Check(connection.mByeSent); // a farewell is always answered
        connection.Disconnect(false);
        Check(connection.mClosing);
    }
    QCoreApplication::processEvents(); // the connection's pending Send goes with it
    return 0;
}
