#pragma once

#include "ZKNetTypes.h"

// What one peer may make this side hold, and how long failures are remembered.
// Each cap is generous for a real console with a full configuration, yet far
// below what a peer that never reads could pile up. README's table lists them.

// A host whose connection attempt for a find failed is answered at once with a
// failure, without a new attempt, for this long.
constexpr int ZKNET_FIND_FAILURE_HOLD_MS = 2000;
