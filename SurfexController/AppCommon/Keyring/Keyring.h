#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

// Named 64-byte values kept in the settings value "KR", enciphered with
// AES-128-CBC under a key derived from a passphrase. The value names are stored
// in the clear; a fixed check text inside the ciphertext proves on loading that
// the passphrase was right. The keyring is locked until a passphrase opens it.
//
// Changes (SetValue, RemoveValue, Store) need an opened keyring and values of
// exactly 64 bytes: anything else is refused, so the stored form always stays
// readable. A change that the settings store cannot keep returns false and
// leaves the keyring as it was (values and passphrase).
class cKeyring
{
public:
    cKeyring();

    void SetPassphrase(const QString &passphrase);
    bool Unlock(const QString &passphrase);
    bool CheckPassphrase(const QString &passphrase);
    bool ChangePassphrase(const QString &passphrase);

    bool GetValue(const QString &name, QByteArray &value) const;
    bool SetValue(const QString &name, const QByteArray &value);
    bool RemoveValue(const QString &name);

    void Clear();
    bool IsStored() const;
    bool IsLocked() const { return mLocked; }

    bool Store();
    bool Load();

    bool EncryptData(const QByteArray &plaintext, QByteArray &ciphertext,
                     QByteArray &initialisationVector) const;
    bool DecryptData(const QByteArray &ciphertext, const QByteArray &initialisationVector,
                     QByteArray &plaintext) const;

private:
    static QByteArray PassphraseKey(const QString &passphrase);
    bool SerializeAndEncryptData(QByteArray &blob) const;
    bool DeserializeAndDecryptData(const QByteArray &blob);

    bool mLocked = true;
    QByteArray mKey;
    QMap<QString, QByteArray> mValues;
    QByteArray mRandomBlock;
};
