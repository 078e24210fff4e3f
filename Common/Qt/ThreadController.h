#pragma once

#include <QtCore/QObject>
#include <QtCore/QThread>

#include <atomic>

// A Qt object that is moved onto a controller's thread and does its work there.
// Created without a parent (moving an object to another thread requires it).
class cThreadWorker : public QObject
{
    Q_OBJECT

public:
    cThreadWorker();
    ~cThreadWorker() override;

public Q_SLOTS:
    // Runs once on the worker's thread when that thread starts. Workers create
    // their sockets and timers here so that those belong to the worker thread.
    virtual void InitOnThread();
};

// Owns one thread and runs one worker on it. The controller lives on the thread
// that created it; the worker lives on mThread from StartWorker on.
//
// Destroying the controller quits the thread's event loop and waits for the
// thread without a time limit; the worker is deleted on its own thread as the
// thread finishes, so it is gone when the destructor returns. Worker slots must
// therefore return promptly to their event loop.
class cThreadController : public QObject
{
    Q_OBJECT

public:
    explicit cThreadController(QThread::Priority priority = QThread::InheritPriority);
    ~cThreadController() override;

    cThreadController(const cThreadController &) = delete;
    cThreadController &operator=(const cThreadController &) = delete;

    // Moves worker onto the thread, runs its InitOnThread there once the thread
    // has started, deletes it on the thread when the thread finishes, and starts
    // the thread with the controller's priority. Call it once per controller.
    void StartWorker(cThreadWorker *worker);

protected:
    // Ask the thread's event loop to end / wait for the thread to be over,
    // with the hand-over below: what the caller did before QuitThread happens
    // before the worker's deletion, which happens before WaitForThread returns.
    void QuitThread();
    void WaitForThread();

    QThread mThread;
    QThread::Priority mPriority;

private:
    // The hand-over of QuitThread/WaitForThread (the destructor uses both),
    // made visible also to tools that cannot see inside Qt's own
    // synchronisation: what a thread did before asking the thread to quit
    // happens before the worker is deleted, and the worker's deletion happens
    // before a wait returns, also when the thread was quit and awaited earlier.
    // Each side adds one (read-modify-write, so no side's mark hides another's).
    std::atomic<int> mHandOver {0};
};

// A Qt object class with no behaviour of its own beyond construction and destruction.
class cUnixSignalManager : public QObject
{
    Q_OBJECT

public:
    cUnixSignalManager();
    ~cUnixSignalManager() override;
};
