#pragma once

#include "ZKNetTypes.h"

#include <QtCore/QtGlobal>

// What the connections call in the network connection manager. The manager
// implements it and installs itself with SetNetworkConnectionInterface when it
// is created; it clears the installation before it tears its connections down,
// and it is destroyed only after every connection thread has ended, so a
// connection thread that read the installed pointer may finish its call.
//
// With nothing installed the connections behave as if the manager were gone:
// utility datagrams and new companions are not reported, incoming connections
// are refused.
class cNetworkConnectionInterface
{
public:
    virtual ~cNetworkConnectionInterface();

    // The connection's UDP companion has learned its peer's port (connection thread).
    virtual void NotifyNewUDPConnection(UWORD connectionId) = 0;
    // A utility payload that arrived on a UDP companion (connection thread).
    virtual void UtilityMessageReceived(UBYTE *data, int length, UWORD connectionId) = 0;
    // An accepted TCP socket, by its native descriptor (the listening server's thread).
    virtual void IncomingRemoteConnection(qintptr socketDescriptor) = 0;
};

// Installs (or, with null, removes) the manager the connections report to.
void SetNetworkConnectionInterface(cNetworkConnectionInterface *manager);
// The installed manager, or null.
cNetworkConnectionInterface *GetNetworkConnectionInterface();
