#pragma once

#include <chrono>

// How long a thread that works in bursts keeps looking for more work before it
// goes to sleep. Putting a thread to sleep and waking it again costs tens of
// microseconds; work that arrives while the thread is still looking is taken
// at once instead.
//
// The look adapts to the thread's traffic: it lasts at most `longest`; every
// look that finds nothing makes the next one shorter, by an eighth of
// `longest`, so that a thread whose work comes seldom stops looking after
// eight looks in vain; a look that finds work, or a sleep that ended sooner
// than `longest` (a look would have caught that work), makes the next look as
// long as it can be again.
//
// Looking keeps a processor busy that another thread could use, so a thread
// looks only while the machine has a processor to spare: when every processor
// has a thread to run, one that looks only makes others wait (a thread it has
// just woken may even have been put on its own processor), and sleeping is
// cheaper for everybody.
//
// One thread uses an object: the one that sleeps.
class cSpinBeforeSleep
{
public:
    using tClock = std::chrono::steady_clock;

    // onlyWithProcessorsToSpare false: looks whatever the machine's load.
    explicit cSpinBeforeSleep(std::chrono::microseconds longest,
                              bool onlyWithProcessorsToSpare = true);

    // Looks until found() returns true or the look's time is up; whether work
    // was found.
    template<typename tFound>
    bool Look(tFound found);

    // Around the sleep that follows a look that found nothing.
    void Sleeping();
    void Woken();

    std::chrono::nanoseconds CurrentLook() const { return mLook; }

    // Whether fewer threads are ready to run than there are processors; looked
    // up at most every few milliseconds, for the whole process.
    static bool ProcessorsToSpare();
    // The number of threads running or ready to run in a text of the form of
    // Linux's /proc/loadavg ("0.52 0.58 0.59 3/211 4567": the 3); -1 when the
    // text is not of that form.
    static int ReadyToRunInLoadAverage(const char *text);

private:
    void Found() { mLook = mLongest; }
    void Missed();
    static void Pause();

    static constexpr int kMissesToStop = 8;

    const std::chrono::nanoseconds mLongest;
    const bool mOnlyWithProcessorsToSpare;
    std::chrono::nanoseconds mLook;
    tClock::time_point mSleptAt {};
    bool mAsleep = false;
};

template<typename tFound>
bool cSpinBeforeSleep::Look(tFound found)
{
    if (found()) {
        Found();
        return true;
    }
    if (mLook.count() == 0 || (mOnlyWithProcessorsToSpare && !ProcessorsToSpare()))
        return false;
    const tClock::time_point until = tClock::now() + mLook;
    do {
        // A few cheap looks between readings of the clock.
        for (int i = 0; i < 16; ++i) {
            if (found()) {
                Found();
                return true;
            }
            Pause();
        }
    } while (tClock::now() < until);
    Missed();
    return false;
}
