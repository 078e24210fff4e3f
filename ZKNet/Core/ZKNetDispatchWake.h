#pragma once

// The process-wide wake of the dispatch thread: one mutex and one condition
// that exist for the whole life of the process, so a poster on any thread can
// wake the dispatch thread at any time, before it exists and after it is gone.
//
// The dispatch thread checks for work and goes to sleep with the wake mutex
// held (WaitForDispatchWork); every poster first makes its change visible
// (message queued, flag cleared) and then wakes. A poster that finds nobody
// waiting or about to wait skips the mutex: the waiter announces itself before
// it checks, so either it sees the poster's change or the poster sees it.
// No wake-up can be lost. The wake mutex is taken alone, never with another lock.

// After a change that may end the sleep: wakes the dispatch thread if it waits.
void WakeDispatchThread();

// Checks and sleeps: while keepSleeping(context) is true, waits on the wake
// condition (the check runs with the wake mutex held). keepSleeping must only
// read atomics; it must not take any lock.
void WaitForDispatchWork(bool (*keepSleeping)(void *context), void *context);
