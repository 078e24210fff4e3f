#include "ThreadController.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>

namespace {

// A controller that lets the test look at its thread.
class cTestController : public cThreadController
{
public:
    using cThreadController::cThreadController;
    QThread *Thread() { return &mThread; }
    QThread::Priority Priority() const { return mPriority; }
};

// What a worker leaves behind when it is gone.
struct sWorkerRecord
{
    std::atomic<QThread *> mDiedOn {nullptr};
    std::atomic<bool> mChildGone {false};
};

// A child object that reports its destruction.
class cWatchedChild : public QObject
{
public:
    cWatchedChild(QObject *parent, std::atomic<bool> *gone)
        : QObject(parent)
        , mGone(gone)
    { }
    ~cWatchedChild() override { *mGone = true; }

private:
    std::atomic<bool> *mGone;
};

// Records where it ran and where it died; owns a child made on its thread.
class cRecordingWorker : public cThreadWorker
{
    Q_OBJECT

public:
    explicit cRecordingWorker(sWorkerRecord *record)
        : mRecord(record)
    { }
    ~cRecordingWorker() override { mRecord->mDiedOn = QThread::currentThread(); }

    void InitOnThread() override
    {
        mInitThread = QThread::currentThread();
        new cWatchedChild(this, &mRecord->mChildGone);
        ++mInitCount;
    }

    std::atomic<QThread *> mInitThread {nullptr};
    std::atomic<int> mInitCount {0};
    std::atomic<QThread *> mSlotThread {nullptr};

public Q_SLOTS:
    void RecordSlotThread() { mSlotThread = QThread::currentThread(); }

private:
    sWorkerRecord *mRecord;
};

} // namespace

class tst_ThreadController : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void destroyedWithoutStart();
    void workerRunsOnItsThread();
    void destructionDeletesWorkerOnItsThread();
    void startsWithItsPriority_data();
    void startsWithItsPriority();
};

void tst_ThreadController::destroyedWithoutStart()
{
    auto controller = std::make_unique<cTestController>();
    QVERIFY(!controller->Thread()->isRunning());
    QVERIFY(!controller->Thread()->isFinished());
    controller.reset(); // must return at once: nothing to wait for
}

void tst_ThreadController::workerRunsOnItsThread()
{
    sWorkerRecord record;
    cTestController controller(QThread::LowPriority);
    auto *worker = new cRecordingWorker(&record);
    controller.StartWorker(worker);

    QTRY_COMPARE(worker->mInitCount.load(), 1);
    QCOMPARE(worker->mInitThread.load(), controller.Thread());
    QVERIFY(worker->mInitThread.load() != QThread::currentThread());
    QCOMPARE(worker->thread(), controller.Thread());

    // Slots invoked from here run on the worker's thread as well.
    QMetaObject::invokeMethod(worker, "RecordSlotThread", Qt::QueuedConnection);
    QTRY_COMPARE(worker->mSlotThread.load(), controller.Thread());
    QCOMPARE(worker->mInitCount.load(), 1);
}

void tst_ThreadController::destructionDeletesWorkerOnItsThread()
{
    sWorkerRecord record;
    auto controller = std::make_unique<cTestController>();
    auto *worker = new cRecordingWorker(&record);
    QSignalSpy destroyed(worker, &QObject::destroyed);
    controller->StartWorker(worker);
    QTRY_COMPARE(worker->mInitCount.load(), 1);
    // The thread object goes with the controller: keep its address as a number.
    const quintptr workerThread = reinterpret_cast<quintptr>(controller->Thread());
    QVERIFY(!record.mChildGone);

    controller.reset();

    // Gone, on its own thread, with its children, before the destructor returned.
    QCOMPARE(destroyed.count(), 1);
    QCOMPARE(reinterpret_cast<quintptr>(record.mDiedOn.load()), workerThread);
    QVERIFY(record.mChildGone);
}

void tst_ThreadController::startsWithItsPriority_data()
{
    QTest::addColumn<bool>("useDefault");
    QTest::addColumn<QThread::Priority>("priority");
    QTest::newRow("default") << true << QThread::InheritPriority;
    QTest::newRow("lowest") << false << QThread::LowestPriority;
    QTest::newRow("low") << false << QThread::LowPriority;
    QTest::newRow("normal") << false << QThread::NormalPriority;
    QTest::newRow("high") << false << QThread::HighPriority;
}

void tst_ThreadController::startsWithItsPriority()
{
    QFETCH(bool, useDefault);
    QFETCH(QThread::Priority, priority);
    sWorkerRecord record;
    std::unique_ptr<cTestController> controller = useDefault
        ? std::make_unique<cTestController>()
        : std::make_unique<cTestController>(priority);
    QCOMPARE(controller->Priority(), priority);
    auto *worker = new cRecordingWorker(&record);
    controller->StartWorker(worker);
    QTRY_COMPARE(worker->mInitCount.load(), 1);
    QCOMPARE(controller->Thread()->priority(), priority);
}

QTEST_GUILESS_MAIN(tst_ThreadController)
#include "tst_threadcontroller.moc"
