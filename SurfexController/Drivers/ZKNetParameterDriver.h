#pragma once

#include "ZKNetNetObject.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <set>
#include <utility>

// The value parameter of every driver (method 4096) and the switch-delta
// parameter of the switch drivers (4097), which they refuse.
constexpr ZK_NET_DATA_SCALE kDriverValueMethod = PARAMETER_BASE;
constexpr ZK_NET_DATA_SCALE kDriverSwitchDeltaMethod = PARAMETER_BASE + 1;

using tLinkFailureCallback = std::function<void(sParameterLinkingCommand *)>;

// Holds the router's registry lock for a scope when there is a router; a
// driver made without a kernel (a widget read by a tool or a test that runs
// none) takes no lock and reports nothing.
class cRegistryLockIfAny
{
public:
    cRegistryLockIfAny();
    ~cRegistryLockIfAny();
    cRegistryLockIfAny(const cRegistryLockIfAny &) = delete;
    cRegistryLockIfAny &operator=(const cRegistryLockIfAny &) = delete;

private:
    bool mLocked;
};

// What every parameter driver shares: a Qt object (first base, for the
// driver's signals; it lives on the GUI thread with its widget as parent) and a
// net object registered under the driver's name (second base), publishing under
// the router's registry lock and linking through the system builder.
//
// A driver goes without leaving a subscription behind: its destructor, before
// anything of it is destroyed and under the registry lock, tells every console
// object that delivered to it, confirmed a subscription or was sent one not
// answered yet that it is gone, so those objects drop it from their inform
// lists, and unregisters. Its handle is not given to another object before
// those consoles have answered behind that message, so a value they sent to
// the driver in the meantime is dropped. Every driver
// class calls ShutDown() first in its own destructor, so that the dispatch
// thread never delivers to a driver whose parts are being destroyed.
//
// Change signals reach the driver's widget (and through it the view) paced:
// a value stored on the driver's own thread (the GUI thread: the view's
// writes, demo values) is signalled at once, but the console's values, which
// arrive on the dispatch thread, are gathered. The first driver that changes
// wakes the main thread once; that wake-up signals every driver changed since,
// each once and with its latest value, and never sooner than one display
// frame after the one before. A console that changes a value faster than the
// screen shows it so costs one signal per frame, never a queue of copies of
// every value, and the last value always arrives.
class cZKNetParameterDriver : public QObject, public cNetObject
{
    Q_OBJECT

public:
    cZKNetParameterDriver(QObject *parent, const char *netObjectName,
                          ZK_NET_DATA_SCALE numberOfParameters);
    ~cZKNetParameterDriver() override;

    // Queues a link (or, with mRemove set, its removal) at the process-wide
    // system builder. Widgets that fill a command for a driver themselves hand
    // it over here. A missing builder is reported and the command dropped.
    static void QueueLink(const sParameterLinkingCommand &command, bool bidirectional);
    // Fills one command from its two ends and flags and queues it. A path that
    // does not fit its field (or is missing) is refused: reported, and the
    // failure callback runs at once, on the calling thread, with the command
    // as far as it was filled. Returns whether the command was queued.
    static bool QueueLinkByPaths(const char *sourcePath, ZK_NET_DATA_SCALE sourceParameter,
                                 const char *destinationPath,
                                 ZK_NET_DATA_SCALE destinationParameter, UBYTE remove,
                                 bool datagram, bool sync, bool bidirectional,
                                 tLinkFailureCallback onLinkFailure);

    // The console objects (connection id, handle) this driver has heard from.
    std::set<std::pair<UWORD, ZK_NET_DATA_SCALE>> GetPublishers() const;
    // The console objects of a closed connection went with it: the driver no
    // longer tells them that it goes.
    void ConnectionClosed(UWORD connectionId, bool flag) override;

    // How many wake-ups of the main thread the gathered changes have cost
    // since start-up, and how many times they were signalled (for tests and
    // benchmarks).
    static quint64 GetHandOffs();
    static quint64 GetFlushes();
    // The shortest time between two signalling rounds of gathered changes:
    // one frame of a 60 Hz display.
    static constexpr int kFrameIntervalMs = 17;

protected:
    // Unregisters, withdrawing from every publisher, and drops a change still
    // waiting to be signalled; idempotent.
    void ShutDown();
    // Called by a driver class after its value changed: signals it
    // (EmitChange) at once on the driver's own thread, otherwise at the main
    // thread's next paced round.
    void SignalChange();
    // Emits the class's change signals with its current value; nothing here
    // (a net object that signals every message itself).
    virtual void EmitChange() { }
    // Publishes a value message of parameter 0 to the driver's subscribers,
    // under the router's registry lock.
    void Publish(const cZKNetMessage &message);
    // A value message from this driver: connection and destination none,
    // source the driver's handle, method 4096, payload of the given length.
    void PrepareValueMessage(cZKNetMessage &message, ULONG length) const;
    // Records the sender of a delivered value (dispatch thread, registry lock held).
    void NotePublisher(const cZKNetMessage &message);
    // Whether a delivered value message carries at least length bytes; when
    // not, reports it once for this message.
    bool HasPayload(const cZKNetMessage &message, ULONG length, const char *what) const;
    // Builds the command of CreateAssignment and queues it; a link that cannot
    // even be queued runs the failure callback.
    void QueueAssignment(const char *parameterPath, int sourceParameter, UBYTE remove,
                         tLinkFailureCallback onLinkFailure, bool datagram, bool sync,
                         bool bidirectional);

private:
    // Queues the driver for the next paced round; false when the change must
    // be signalled directly (on the driver's own thread, or a driver that does
    // not live on the main thread).
    bool Defer();
    static void ScheduleFlush();
    static void Flush();

    // Guarded by the router's registry lock.
    std::set<std::pair<UWORD, ZK_NET_DATA_SCALE>> mPublishers;
    bool mShutDown = false;
    // Queued for the next round: written under the queue's lock, read without
    // it only where nothing can queue the driver meanwhile (its shutdown).
    std::atomic<bool> mDeferred {false};
};
