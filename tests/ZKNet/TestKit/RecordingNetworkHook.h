#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetworkHooks.h"

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <vector>

class cFakeUnit;

// A network hook for tests: connections are declared by the test (id, host
// text, version-2 flag); every message the kernel hands to the network is
// recorded per connection and per path (stream or datagram) and, when a fake
// unit sits behind the connection, handed to it. Thread-safe.
class cRecordingNetworkHook : public cNetworkHook
{
public:
    struct sConnectCall
    {
        std::string mHost;
        ULONG mDeadlineMs;
    };
    struct sSentMessage
    {
        cZKNetMessage mMessage;
        bool mDatagram;
    };

    cRecordingNetworkHook();
    ~cRecordingNetworkHook() override;

    // Makes this the process's network hook (and takes it back).
    void Install();
    void Uninstall();

    // A unit reachable under host through connection id. An established
    // connection answers IsConnectedToHost at once; one that is not is opened
    // by the first ConnectToHost.
    void AddConnection(UWORD id, const std::string &host, bool usesV2, bool established = true);
    void RemoveConnection(UWORD id);
    void SetUsesV2(UWORD id, bool usesV2);
    // How long ConnectToHost takes for a connection that is not established yet
    // (never longer than the deadline it is given; past it the attempt fails).
    void SetConnectDuration(std::chrono::milliseconds duration);
    // Hands everything sent on id to unit (null detaches).
    void AttachUnit(UWORD id, cFakeUnit *unit);

    std::vector<cZKNetMessage> StreamMessages(UWORD id) const;
    std::vector<cZKNetMessage> DatagramMessages(UWORD id) const;
    std::vector<sSentMessage> AllSent() const; // in sending order, every connection
    std::vector<sConnectCall> ConnectCalls() const;
    void ClearRecords();

    // cNetworkHook
    bool IsConnectedToHost(const char *host) override;
    UWORD ConnectToHost(const char *host, ULONG deadlineMs) override;
    std::string GetHostName(UWORD connectionId) override;
    UBYTE GetNumberOfConnections() override;
    bool SendMessageTCP(const cZKNetMessage &message) override;
    bool SendMessageUDP(const cZKNetMessage &message) override;
    bool ConnectionUsesV2Messages(UWORD connectionId) override;

private:
    struct sConnection
    {
        std::string mHost;
        bool mUsesV2 = false;
        bool mEstablished = false;
        cFakeUnit *mUnit = nullptr;
        std::vector<cZKNetMessage> mStream;
        std::vector<cZKNetMessage> mDatagrams;
    };

    void Send(const cZKNetMessage &message, bool datagram);

    mutable std::mutex mMutex;
    std::map<UWORD, sConnection> mConnections;
    std::vector<sSentMessage> mAllSent;
    std::vector<sConnectCall> mConnectCalls;
    std::chrono::milliseconds mConnectDuration {0};
    bool mInstalled = false;
};
