#pragma once

#include "ZKNetTypes.h"

// What one peer may make this side hold, and how long failures are remembered.
// Each cap is generous for a real console with a full configuration, yet far
// below what a peer that never reads could pile up. README's table lists them.

// A host whose connection attempt for a find failed is answered at once with a
// failure, without a new attempt, for this long.
constexpr int ZKNET_FIND_FAILURE_HOLD_MS = 2000;

// Subscriptions (inform-list entries) that one peer connection may hold on this
// side's objects, all objects together. A console with a full configuration
// holds a few thousand; every entry costs about 100 bytes.
constexpr ULONG ZKNET_MAX_PEER_SUBSCRIPTIONS = 16384;
// Delete-list entries (objects of the peer that confirmed a subscription) that
// one peer connection may hold on this side's objects, all objects together.
constexpr ULONG ZKNET_MAX_PEER_DELETE_ENTRIES = 16384;
// Handles of deleted objects that the registry keeps out of use while it
// waits for their peers' answers to the finds sent behind the withdrawals, all
// connections together. A relink of a whole layout (a few thousand drivers)
// stays well within it and settles by the answers; beyond it the handle
// withdrawn longest ago goes back to the free ring at once, and what its peers
// send to it before they answer is still dropped. So a peer that never answers
// keeps at most this many handles, and the table (ZKNET_MAX_HANDLE) never
// fills because of it.
constexpr ULONG ZKNET_MAX_HELD_WITHDRAWN_HANDLES = 16384;
// Bytes of encoded frames waiting in one connection's send queue (beside the
// socket's own write buffer of ZKNET_TCP_WRITE_HIGH_WATER). A peer that stops
// reading reaches it; a console that reads never comes near.
constexpr ULONG ZKNET_MAX_QUEUED_BYTES = 4 * 1024 * 1024;

// Largest sizes of the router's message pools (messages waiting for delivery).
constexpr ULONG ZKNET_POOL_SMALL_MAXIMUM = 100000; // 10-byte messages
constexpr ULONG ZKNET_POOL_MEDIUM_MAXIMUM = 5000; // 1280-byte messages
constexpr ULONG ZKNET_POOL_LARGE_BYTE_CAP = 16 * 1024 * 1024; // longer messages, in bytes

// Flow control of what connections receive: once any of the pools above holds
// this share of its maximum, TCP connections stop reading their sockets (the
// peer's sends then wait in TCP), and they read again once every pool is back
// below the resume share. The room left above the hold share takes most of
// what the reads in progress still decode; what the pools refuse of it stays
// with its connection and is posted first when reading resumes. So a peer that
// merely sends fast loses nothing, and one that never stops cannot make this
// side hold more.
constexpr ULONG ZKNET_POOL_HOLD_PERCENT = 75;
constexpr ULONG ZKNET_POOL_RESUME_PERCENT = 50;

// The accepting side closes a connection whose peer has not said hello (the
// first message of the protocol) within this long.
constexpr int ZKNET_HELLO_TIMEOUT_MS = 5000;
