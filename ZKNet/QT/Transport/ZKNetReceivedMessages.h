#pragma once

#include "ZKNetMessage.h"

#include <cstddef>

// Where a connection hands every complete ZKNet message it received, already
// stamped with the connection's id: the registry router's message buffer.
// The message is copied; the caller may reuse it at once.
void PostReceivedMessage(const cZKNetMessage &message);
// The same for count messages in their order, in one hand-off; the payloads
// of long messages change hands (cRegistryRouter::PostLocalMessages).
void PostReceivedMessages(cZKNetMessage *messages, size_t count);
// The same, but what the router's pools refuse is kept: the number of messages
// dealt with (from the first) is returned, and the caller posts the rest again
// when the router's hold has ended (cRegistryRouter::PostLocalMessagesUntilRefused).
size_t PostReceivedMessagesUntilRefused(cZKNetMessage *messages, size_t count);

// Makes a message received on a connection ready for the kernel: stamps the
// connection's id, and for subscribe and unsubscribe messages writes that id
// over the subscriber's connection id (payload bytes 0 and 1), so that the
// subscription refers back to the connection it arrived on. A subscribe or
// unsubscribe message shorter than its layout for the connection's handle
// width is refused with an error line (false): nothing may be read or written
// past its payload.
bool PrepareReceivedMessage(cZKNetMessage &message, UWORD connectionId, bool usesV2Messages);

// The payload length of a subscribe (M_OBJECT_ADD_TO_INFORM_LIST) or unsubscribe
// (M_OBJECT_REMOVE_FROM_INFORM_LIST) message for the handle width; 0 for any other method.
ULONG SubscriptionPayloadLength(ZK_NET_DATA_SCALE method, bool usesV2Messages);
