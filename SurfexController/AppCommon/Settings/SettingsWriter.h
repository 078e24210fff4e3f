#pragma once

#include <QtCore/QString>
#include <QtCore/QVariant>

// Writes to the settings store of the application's organisation and name
// that say whether they were kept. Each write goes to the file at once; when
// the store cannot be written (a folder that cannot be made, a file that
// cannot be replaced) the write returns false and prints one error line that
// names the key and the file, never the value. A failed write changes nothing
// that a later read of the store sees.
namespace SettingsWriter {

bool SetValue(const QString &key, const QVariant &value);
bool Remove(const QString &key);

} // namespace SettingsWriter
