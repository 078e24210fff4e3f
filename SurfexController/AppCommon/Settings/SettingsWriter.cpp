#include "SettingsWriter.h"

#include "ZKNetTrace.h"

#include <QtCore/QSettings>

namespace {

const char *StatusText(QSettings::Status status)
{
    switch (status) {
    case QSettings::AccessError:
        return "it cannot be written";
    case QSettings::FormatError:
        return "it is damaged";
    case QSettings::NoError:
        break;
    }
    return "unknown error";
}

bool Sync(QSettings &settings, const QString &key, const char *what)
{
    settings.sync();
    if (settings.status() == QSettings::NoError)
        return true;
    ZKNET_ERROR("Cannot %s the setting \"%s\" in %s: %s", what, qPrintable(key),
                qPrintable(settings.fileName()), StatusText(settings.status()));
    return false;
}

} // namespace

namespace SettingsWriter {

// The settings class keeps a change that could not be written in its shared
// copy of the file, where every later reader in the process would see it: a
// failed change is undone there, so the process sees what the file holds.
bool SetValue(const QString &key, const QVariant &value)
{
    QSettings settings;
    const bool had = settings.contains(key);
    const QVariant previous = settings.value(key);
    settings.setValue(key, value);
    if (Sync(settings, key, "write"))
        return true;
    if (had)
        settings.setValue(key, previous);
    else
        settings.remove(key);
    return false;
}

bool Remove(const QString &key)
{
    QSettings settings;
    if (!settings.contains(key))
        return true;
    const QVariant previous = settings.value(key);
    settings.remove(key);
    if (Sync(settings, key, "remove"))
        return true;
    settings.setValue(key, previous);
    return false;
}

} // namespace SettingsWriter
