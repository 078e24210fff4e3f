/*
 * Measures stretches of code per thread and turns durations into text. Start stores the calling
 * thread's clock reading; End finds it again by thread and folds the difference into the last,
 * minimum, maximum and total figures. Each entry guards its figures with its own mutex, which the
 * getters take as well. The process-wide instance is separate: it is created on demand and
 * remembers an owner thread.
 */
#include "HeavyProfile.h"

#include "ZKNetTrace.h"

#include <QtCore/QDateTime>
#include <QtCore/QMutexLocker>
#include <QtCore/QThread>

#include <atomic>

namespace {

QMutex gInstanceMutex;
std::atomic<cHeavyProfile *> gInstance {nullptr};

} // namespace

cHeavyProfile *cHeavyProfile::Instance()
{
    // Pairs with the release store below: a thread that sees the pointer also sees the constructed
    // object, without taking the mutex.
    cHeavyProfile *instance = gInstance.load(std::memory_order_acquire);
    if (instance)
        return instance;
    QMutexLocker locker(&gInstanceMutex);
    // Another thread may have created the instance while this one waited. Relaxed order is enough
    // here because the mutex already orders the two.
    instance = gInstance.load(std::memory_order_relaxed);
    if (!instance) {
        instance = new cHeavyProfile;
        gInstance.store(instance, std::memory_order_release);
    }
    return instance;
}

void cHeavyProfile::DeleteInstance()
{
    cHeavyProfile *instance = nullptr;
    {
        QMutexLocker locker(&gInstanceMutex);
        // The pointer is cleared under the lock and deleted after it; a later Instance call
        // creates a new object.
        instance = gInstance.exchange(nullptr);
    }
    delete instance;
}

void cHeavyProfile::SetOwnerThread()
{
    QMutexLocker locker(&mMutex);
    if (!mOwnerThread)
        mOwnerThread = QThread::currentThread();
}

bool cHeavyProfile::IsOwnerThread() const
{
    return mOwnerThread && mOwnerThread == QThread::currentThread();
}

int cHeavyProfile::cHeavyProfileEntry::CurrentTime()
{
    // The low 32 bits wrap about every 49.7 days, so a single reading means little and only
    // differences are used.
    return static_cast<int>(static_cast<quint32>(QDateTime::currentMSecsSinceEpoch()));
}

bool cHeavyProfile::cHeavyProfileEntry::Start()
{
    QMutexLocker locker(&mMutex);
    QThread *thread = QThread::currentThread();
    ++mThreadStarts[thread];
    ++mStarts;
    // Read before this start is appended. Any open start counts as an overlap, including one by
    // the same thread.
    const bool firstOpen = mOpenThreads.isEmpty();
    if (!firstOpen)
        ++mOverlaps;
    mOpenThreads.append(thread);
    // Replaces an earlier start time of this thread, so End measures from the latest Start.
    mThreadStartTimes.insert(thread, CurrentTime());
    return firstOpen;
}

void cHeavyProfile::cHeavyProfileEntry::End(int endTime)
{
    QMutexLocker locker(&mMutex);
    QThread *thread = QThread::currentThread();
    const auto start = mThreadStartTimes.constFind(thread);
    if (start == mThreadStartTimes.constEnd()) {
        ZKNET_ERROR("End called before start");
        return;
    }
    // 32-bit clock arithmetic: a wrap between start and end still gives the duration.
    const int elapsed
        = static_cast<int>(static_cast<quint32>(endTime) - static_cast<quint32>(start.value()));
    mLast = elapsed;
    // The minimum begins at 0x7FFFFFFF so that the first duration replaces it; until then Minimum
    // returns that value.
    mMinimum = qMin(mMinimum, elapsed);
    mMaximum = qMax(mMaximum, elapsed);
    mTotal += elapsed;
    // Removes every listing of the thread, matching the single start time kept for it: one End
    // closes all its open starts.
    mOpenThreads.removeAll(thread);
    mThreadStartTimes.remove(thread);
}

int cHeavyProfile::cHeavyProfileEntry::Overlaps() const
{
    QMutexLocker locker(&mMutex);
    return mOverlaps;
}

int cHeavyProfile::cHeavyProfileEntry::Starts() const
{
    QMutexLocker locker(&mMutex);
    return mStarts;
}

int cHeavyProfile::cHeavyProfileEntry::StartsOnThread(QThread *thread) const
{
    QMutexLocker locker(&mMutex);
    return mThreadStarts.value(thread);
}

int cHeavyProfile::cHeavyProfileEntry::OpenStarts() const
{
    QMutexLocker locker(&mMutex);
    return int(mOpenThreads.size());
}

int cHeavyProfile::cHeavyProfileEntry::Minimum() const
{
    QMutexLocker locker(&mMutex);
    return mMinimum;
}

int cHeavyProfile::cHeavyProfileEntry::Maximum() const
{
    QMutexLocker locker(&mMutex);
    return mMaximum;
}

qint64 cHeavyProfile::cHeavyProfileEntry::Total() const
{
    QMutexLocker locker(&mMutex);
    return mTotal;
}

int cHeavyProfile::cHeavyProfileEntry::Last() const
{
    QMutexLocker locker(&mMutex);
    return mLast;
}

QString FormatMilliseconds(int ms)
{
    QString text;
    // Each unit is printed only when at least one fits, then the remainder is passed down: 3600005
    // gives "1hours 5ms".
    if (ms >= 604800000) {
        text += QStringLiteral("%1weeks ").arg(ms / 604800000);
        ms %= 604800000;
    }
    if (ms >= 86400000) {
        text += QStringLiteral("%1days ").arg(ms / 86400000);
        ms %= 86400000;
    }
    if (ms >= 3600000) {
        text += QStringLiteral("%1hours ").arg(ms / 3600000);
        ms %= 3600000;
    }
    if (ms >= 60000) {
        text += QStringLiteral("%1min ").arg(ms / 60000);
        ms %= 60000;
    }
    if (ms >= 1000)
        text += QStringLiteral("%1sec ").arg(ms / 1000);
    // The seconds are still in ms, hence the modulo. This part is always printed, so 0 gives
    // "0ms".
    text += QStringLiteral("%1ms").arg(ms % 1000);
    return text;
}

QString FormatNanoseconds(qint64 ns)
{
    QString text;
    // Sixty seconds in nanoseconds exceed 32 bits, so the literal is 64-bit. Two hours give
    // "120min 0ns".
    if (ns >= Q_INT64_C(60000000000)) {
        text += QStringLiteral("%1min ").arg(ns / Q_INT64_C(60000000000));
        ns %= Q_INT64_C(60000000000);
    }
    if (ns >= 1000000000) {
        text += QStringLiteral("%1sec ").arg(ns / 1000000000);
        ns %= 1000000000;
    }
    if (ns >= 1000000) {
        text += QStringLiteral("%1ms ").arg(ns / 1000000);
        ns %= 1000000;
    }
    if (ns >= 1000)
        text += QStringLiteral("%1us ").arg(ns / 1000);
    text += QStringLiteral("%1ns").arg(ns % 1000);
    return text;
}
