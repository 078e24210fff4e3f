#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>

class QThread;

// A small timing facility: named stretches of code timed per thread.
//
// The process-wide registry keeps its tables for named entries; its recording
// and reporting are switched off in this system, so only its creation and the
// owner-thread check carry behaviour. cHeavyProfileEntry times one stretch.
class cHeavyProfile
{
public:
    class cHeavyProfileEntry
    {
    public:
        cHeavyProfileEntry() = default;
        ~cHeavyProfileEntry() = default;
        cHeavyProfileEntry(const cHeavyProfileEntry &) = delete;
        cHeavyProfileEntry &operator=(const cHeavyProfileEntry &) = delete;

        // The clock Start reads and End expects: milliseconds since the epoch, low 32 bits.
        static int CurrentTime();

        // Records a start on the calling thread; true when no other start was open.
        bool Start();
        // Ends the calling thread's open start at endTime (on the CurrentTime clock).
        void End(int endTime);

        int Overlaps() const;
        int Starts() const;
        int StartsOnThread(QThread *thread) const;
        int OpenStarts() const;
        int Minimum() const;
        int Maximum() const;
        qint64 Total() const;
        int Last() const;

    private:
        mutable QMutex mMutex;
        int mOverlaps = 0;
        int mStarts = 0;
        QHash<QThread *, int> mThreadStarts;
        QHash<QThread *, int> mThreadStartTimes;
        QList<QThread *> mOpenThreads;
        int mMinimum = 0x7FFFFFFF;
        int mMaximum = 0;
        qint64 mTotal = 0;
        int mLast = 0;
    };

    // The registry, created on the first call.
    static cHeavyProfile *Instance();
    // Deletes the registry; must not race with users of the instance.
    static void DeleteInstance();

    // Records the calling thread as the owner when none is recorded yet.
    void SetOwnerThread();
    bool IsOwnerThread() const;

private:
    cHeavyProfile() = default;
    ~cHeavyProfile() = default;

    QMutex mMutex;
    QHash<QString, void *> mEntries;
    QHash<QString, void *> mGroups;
    QHash<const void *, QString> mNames;
    QMutex mReportMutex;
    QHash<QString, void *> mReports;
    QThread *mOwnerThread = nullptr;
};

// Durations as readable text, largest unit first: "1days 1hours 1min 1sec 1ms".
QString FormatMilliseconds(int ms);
// "1min 1sec 1us 1ns"; minutes are not folded into hours.
QString FormatNanoseconds(qint64 ns);
