#include "ThreadController.h"

cThreadWorker::cThreadWorker()
    : QObject(nullptr)
{ }

cThreadWorker::~cThreadWorker() = default;

void cThreadWorker::InitOnThread() { }

cThreadController::cThreadController(QThread::Priority priority)
    : QObject(nullptr)
    , mThread(nullptr)
    , mPriority(priority)
{ }

cThreadController::~cThreadController()
{
    // Read-modify-writes on both sides: a plain store here would overwrite the
    // finishing thread's mark when that thread has already finished (someone
    // quit and awaited it earlier), and the load below would then read this
    // thread's own store and order nothing.
    QuitThread();
    WaitForThread();
    // mThread is destroyed next (it is a member), then the QObject part.
}

void cThreadController::QuitThread()
{
    mHandOver.fetch_add(1, std::memory_order_acq_rel);
    mThread.quit();
}

void cThreadController::WaitForThread()
{
    mThread.wait();
    (void)mHandOver.load(std::memory_order_acquire);
}

void cThreadController::StartWorker(cThreadWorker *worker)
{
    worker->moveToThread(&mThread);
    // started is emitted on the new thread, where the worker now lives.
    connect(&mThread, &QThread::started, worker, &cThreadWorker::InitOnThread);
    // finished is emitted on the finishing thread, after its event loop has
    // ended: the worker and its children go there, before the thread is over.
    connect(
        &mThread, &QThread::finished, this,
        [this, worker] {
            (void)mHandOver.load(std::memory_order_acquire);
            delete worker;
            mHandOver.fetch_add(1, std::memory_order_acq_rel);
        },
        Qt::DirectConnection);
    mThread.start(mPriority);
}

cUnixSignalManager::cUnixSignalManager()
    : QObject(nullptr)
{ }

cUnixSignalManager::~cUnixSignalManager() = default;
