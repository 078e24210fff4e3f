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
    mThread.quit();
    mThread.wait();
    // mThread is destroyed next (it is a member), then the QObject part.
}

void cThreadController::StartWorker(cThreadWorker *worker)
{
    worker->moveToThread(&mThread);
    // started is emitted on the new thread, where the worker now lives.
    connect(&mThread, &QThread::started, worker, &cThreadWorker::InitOnThread);
    // QThread runs the deferred deletions of the finishing thread before it ends.
    connect(&mThread, &QThread::finished, worker, &QObject::deleteLater);
    mThread.start(mPriority);
}

cUnixSignalManager::cUnixSignalManager()
    : QObject(nullptr)
{ }

cUnixSignalManager::~cUnixSignalManager() = default;
