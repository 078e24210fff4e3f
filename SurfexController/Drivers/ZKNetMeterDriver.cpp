#include "ZKNetMeterDriver.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// The drivers whose level changed on another thread since the main thread's
// last wake-up, in the order they changed.
struct sDeferredLevels
{
    std::mutex mMutex;
    std::deque<cZKNetMeterDriver *> mDrivers;
    quint64 mHandOffs = 0;
};

sDeferredLevels &DeferredLevels()
{
    static sDeferredLevels *levels = new sDeferredLevels; // never destroyed: used to the very end
    return *levels;
}

} // namespace

cZKNetMeterDriver::cZKNetMeterDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 7)
{ }

cZKNetMeterDriver::~cZKNetMeterDriver()
{
    ShutDown();
    sDeferredLevels &levels = DeferredLevels();
    std::lock_guard<std::mutex> lock(levels.mMutex);
    if (mDeferred) {
        auto &drivers = levels.mDrivers;
        drivers.erase(std::remove(drivers.begin(), drivers.end(), this), drivers.end());
    }
}

quint64 cZKNetMeterDriver::GetHandOffs()
{
    sDeferredLevels &levels = DeferredLevels();
    std::lock_guard<std::mutex> lock(levels.mMutex);
    return levels.mHandOffs;
}

bool cZKNetMeterDriver::Defer()
{
    QCoreApplication *application = QCoreApplication::instance();
    QThread *home = thread();
    if (!application || QThread::currentThread() == home || home != application->thread())
        return false;
    sDeferredLevels &levels = DeferredLevels();
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(levels.mMutex);
        if (mDeferred)
            return true; // already queued: the wake-up reads the latest level
        mDeferred = true;
        wake = levels.mDrivers.empty();
        levels.mDrivers.push_back(this);
        if (wake)
            ++levels.mHandOffs;
    }
    if (wake)
        QMetaObject::invokeMethod(application, &cZKNetMeterDriver::SignalDeferred,
                                  Qt::QueuedConnection);
    return true;
}

void cZKNetMeterDriver::SignalDeferred()
{
    // One driver at a time, so that a driver deleted by a slot of another is
    // already out of the queue (its destructor takes it out).
    sDeferredLevels &levels = DeferredLevels();
    for (;;) {
        cZKNetMeterDriver *driver = nullptr;
        {
            std::lock_guard<std::mutex> lock(levels.mMutex);
            if (levels.mDrivers.empty())
                return;
            driver = levels.mDrivers.front();
            levels.mDrivers.pop_front();
            driver->mDeferred = false;
        }
        Q_EMIT driver->ValueChanged();
    }
}

float cZKNetMeterDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

void cZKNetMeterDriver::SetValue(float level)
{
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (level == mValue && !std::isnan(level) && !std::isnan(mValue))
            return;
        mValue = level;
    }
    if (!Defer())
        Q_EMIT ValueChanged();
}

void cZKNetMeterDriver::SetValueFromNetwork(SWORD raw)
{
    if (mReadingsHeld.load())
        return;
    SetValue(LevelOfRaw(raw));
}

void cZKNetMeterDriver::CreateAssignment(const char *parameterPath, int sourceParameter,
                                         UBYTE remove, tLinkFailureCallback onLinkFailure)
{
    QueueAssignment(parameterPath, sourceParameter, remove, std::move(onLinkFailure), true, false,
                    false);
}

void cZKNetMeterDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        if (!HasPayload(message, 2, "meter level"))
            return;
        NotePublisher(message);
        SetValueFromNetwork(message.GetSWORD(0));
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}
