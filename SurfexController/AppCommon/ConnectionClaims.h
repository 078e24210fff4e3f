#pragma once

#include <string>

// The host texts whose ZKNet connection someone keeps open on purpose: a
// connection unit claims its host while it connects and while it is connected.
// Units with the same host text share one connection, so a helper that opened a
// connection for a moment (the user-list query) closes it only when nobody
// claims its host. Claims are counted; any thread.
void ClaimConnectionHost(const std::string &host);
void ReleaseConnectionHost(const std::string &host);
bool IsConnectionHostClaimed(const std::string &host);
