/*
 * Adjusts how long a thread looks for work before sleeping and judges whether the machine has a
 * processor free for it. Look consults ProcessorsToSpare before it spins, calls Pause between
 * tries and Missed after a vain spin; Sleeping and Woken then bracket the sleep. The look time
 * belongs to one object, while the load verdict is shared by the whole process through atomics.
 */
#include "SpinBeforeSleep.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include <cstdlib>
#include <cstring>

#if defined(__linux__)
#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

// How long one look-up of the machine's load holds.
constexpr std::chrono::milliseconds kLoadLookUpHolds(10);

#if defined(__linux__)
int ThreadsReadyToRun()
{
    const int descriptor = ::open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return -1;
    char text[128];
    // One byte is held back for the terminator that the parser needs.
    const ssize_t length = ::read(descriptor, text, sizeof text - 1);
    ::close(descriptor);
    if (length <= 0)
        return -1;
    text[length] = 0;
    return cSpinBeforeSleep::ReadyToRunInLoadAverage(text);
}
#endif

} // namespace

cSpinBeforeSleep::cSpinBeforeSleep(std::chrono::microseconds longest,
                                   bool onlyWithProcessorsToSpare)
    : mLongest(longest)
    , mOnlyWithProcessorsToSpare(onlyWithProcessorsToSpare)
    , mLook(longest)
{ }

void cSpinBeforeSleep::Missed()
{
    // With a longest look of 80 microseconds the next ones last 70, 60 and so on. At zero Look
    // returns before spinning, so this is not called again and mLook cannot go negative.
    mLook -= mLongest / kMissesToStop;
    // Below a microsecond a look is not worth the clock readings.
    if (mLook < std::chrono::microseconds(1))
        mLook = std::chrono::nanoseconds::zero();
}

void cSpinBeforeSleep::Sleeping()
{
    mSleptAt = tClock::now();
    mAsleep = true;
}

void cSpinBeforeSleep::Woken()
{
    if (!mAsleep)
        return;
    mAsleep = false;
    if (tClock::now() - mSleptAt < mLongest)
        mLook = mLongest;
}

int cSpinBeforeSleep::ReadyToRunInLoadAverage(const char *text)
{
    if (!text)
        return -1;
    // Three averages, each followed by one blank, then "running/total".
    const char *field = text;
    for (int blanks = 0; blanks < 3; ++blanks) {
        field = std::strchr(field, ' ');
        if (!field)
            return -1;
        ++field;
    }
    // strtol would accept leading blanks or a sign, so a digit is required first.
    if (*field < '0' || *field > '9')
        return -1;
    char *end = nullptr;
    const long ready = std::strtol(field, &end, 10);
    // The upper bound keeps the narrowing to int in range, even when strtol saturates.
    if (*end != '/' || ready > 1000000)
        return -1;
    return int(ready);
}

bool cSpinBeforeSleep::ProcessorsToSpare()
{
#if defined(__linux__)
    static std::atomic<tClock::rep> nextLookUp {0};
    static std::atomic<bool> toSpare {true};
    static const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    const tClock::rep now = tClock::now().time_since_epoch().count();
    // The winner of the exchange moves the due time 10 ms on before it reads the load, so threads
    // arriving meanwhile use the stored verdict.
    tClock::rep due = nextLookUp.load(std::memory_order_relaxed);
    // One thread looks the load up; the others go on with what it found last.
    if (now >= due
        && nextLookUp.compare_exchange_strong(
            due, now + std::chrono::duration_cast<tClock::duration>(kLoadLookUpHolds).count(),
            std::memory_order_relaxed)) {
        // An unknown load counts as room to spare. With 4 processors, 3 ready threads allow a look
        // and 4 do not.
        const int ready = ThreadsReadyToRun();
        // The count includes the thread that asks.
        toSpare.store(ready < 0 || ready < processors, std::memory_order_relaxed);
    }
    return toSpare.load(std::memory_order_relaxed);
#else
    return true;
#endif
}

void cSpinBeforeSleep::Pause()
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}
