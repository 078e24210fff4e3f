#pragma once

// The ZKNet kernel test kit: a kernel per test, a recording network hook, a
// fake unit behind a connection id and a recording net object.
#include "FakeUnit.h"
#include "RecordingNetworkHook.h"
#include "RecordingObject.h"
#include "TestKernel.h"
