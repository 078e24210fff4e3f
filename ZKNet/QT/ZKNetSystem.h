#pragma once

#include "ZKNetMessagePool.h"
#include "ZKNetTypes.h"

// The kernel's process-wide objects: the registry router and, when asked, the
// system builder ("ZKNet System Builder": no parameters, a seek cache of 40
// entries, the given connection-closed policy). Both are reached through
// GetRegistryRouter() and GetSystemBuilder().
//
// Start-up, on the main thread:
//   SetNetworkConnectionAvailable(true);
//   CreateZKNetSystem(1, true);          // router, builder, network connection
//   (unit finder, lost-communication threads)
//   cSyscallThread *dispatch = new cSyscallThread;
//   cActionTickDriver *ticks = new cActionTickDriver;
//   dispatch->Start();
//   ticks->StartThread();
//   SetSystemRunning(true);
// Links are then handed to GetSystemBuilder()->AddLinkCommandToList(...) from
// any thread.
//
// Shutdown, on the main thread:
//   SetSystemRunning(false);
//   dispatch->Stop();                    // joins; the builder's queue is dropped
//   delete ticks; delete dispatch;
//   (lost-communication threads, network connection)
//   DestroyZKNetSystem();                // builder, then router
//
// False when a router exists already (nothing is created then).
bool CreateZKNetSystem(ULONG connectionClosedPolicy, bool createSystemBuilder,
                       const sMessagePoolConfig &pools = sMessagePoolConfig());
// Deletes the system builder (when there is one), then the router; every
// message still buffered is freed without delivery. Only after the dispatch
// thread has been joined.
void DestroyZKNetSystem();
