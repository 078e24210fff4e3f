#pragma once

// The process-wide wake of the dispatch thread: a semaphore of wake tokens and
// a count of waiters that exist for the whole life of the process, so a poster
// on any thread can wake the dispatch thread at any time, before it exists and
// after it is gone.
//
// The dispatch thread announces itself as a waiter, checks for work and sleeps
// until it gets a token (WaitForDispatchWork); every poster first makes its
// change visible (message queued, flag cleared) and then, only when somebody
// is waiting or about to wait, hands out a token per waiter. The waiter
// announces itself before it checks, so either it sees the poster's change or
// the poster sees it, and a token given between its check and its sleep ends
// the sleep at once. No wake-up can be lost. No lock is taken on either side.

// After a change that may end the sleep: wakes the dispatch thread if it waits.
void WakeDispatchThread();

// Checks and sleeps: while keepSleeping(context) is true, waits on the wake
// condition (the check runs with the wake mutex held). keepSleeping must only
// read atomics; it must not take any lock.
void WaitForDispatchWork(bool (*keepSleeping)(void *context), void *context);
