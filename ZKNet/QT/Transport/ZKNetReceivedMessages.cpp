/*
 * Stamps messages from a peer with their connection id, drops subscriptions that are too short,
 * and hands messages to the registry router singly or in batches. With no router, they are logged
 * and dropped.
 */
#include "ZKNetReceivedMessages.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

ULONG SubscriptionPayloadLength(ZK_NET_DATA_SCALE method, bool usesV2Messages)
{
    // Connection id, handle, destination method, source method; a subscribe adds
    // its datagram and sync flags.
    switch (method) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
        // The two flags add two bytes in either layout: 8 + 2 = 10, or 14 + 2 = 16.
        return usesV2Messages ? 16 : 10;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
        return usesV2Messages ? 14 : 8;
    default:
        return 0;
    }
}

bool PrepareReceivedMessage(cZKNetMessage &message, UWORD connectionId, bool usesV2Messages)
{
    message.mConnectionId = connectionId;
    const ULONG layout = SubscriptionPayloadLength(message.mMethod, usesV2Messages);
    // Any other method has layout 0; its payload is neither checked nor changed.
    if (layout == 0)
        return true;
    if (message.mLength < layout) {
        ZKNET_PEER_ERROR(connectionId,
                         "Subscription message (method %u) of %u bytes is shorter than its %u-byte "
                         "layout, dropped, mConnectionId = %d, mSource = 0x%X",
                         message.mMethod, message.mLength, layout, connectionId, message.mSource);
        return false;
    }
    // Replaces the id in the payload's first field; the length check above guarantees room for it.
    message.PutUWORD(connectionId, 0);
    return true;
}

void PostReceivedMessage(const cZKNetMessage &message)
{
    if (cRegistryRouter *router = GetRegistryRouter()) {
        router->PostLocalMessage(message);
        return;
    }
    ZKNET_ERROR("Received message dropped: no registry router, mConnectionId = %d, "
                "mDestination = 0x%X, mMethod = 0x%X",
                message.mConnectionId, message.mDestination, message.mMethod);
}

void PostReceivedMessages(cZKNetMessage *messages, size_t count)
{
    if (cRegistryRouter *router = GetRegistryRouter()) {
        router->PostLocalMessages(messages, count);
        return;
    }
    // Each call looks the router up again, so one installed meanwhile still gets the rest.
    for (size_t i = 0; i < count; ++i)
        PostReceivedMessage(messages[i]);
}

size_t PostReceivedMessagesUntilRefused(cZKNetMessage *messages, size_t count)
{
    if (cRegistryRouter *router = GetRegistryRouter())
        return router->PostLocalMessagesUntilRefused(messages, count);
    PostReceivedMessages(messages, count);
    // Counts the whole batch as taken even if it was dropped, so the caller sees no refusal.
    return count;
}
