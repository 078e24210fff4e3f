#pragma once

#include "ZKNetParameterDriver.h"

#include <QtCore/QString>

#include <mutex>
#include <string>

// A text parameter: the text's bytes and a terminating NUL.
class cZKNetStringDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetStringDriver(QObject *parent, const char *netObjectName);
    ~cZKNetStringDriver() override;

    // A copy taken under the value mutex.
    std::string GetValue() const;
    void SetValue(const std::string &value);
    // Publishes even when the value is unchanged (then without a signal).
    void ForceValue(const std::string &value);
    void SetValueFromNetwork(const std::string &value);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged(QString Value);

private:
    bool Store(const std::string &value);
    void Send(const std::string &value);

    mutable std::mutex mValueMutex;
    std::string mValue;
};
