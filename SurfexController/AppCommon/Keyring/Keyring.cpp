/*
 * Holds named values in memory and mirrors them, enciphered, into a single settings entry.
 * Unlocking derives the key from the passphrase and then loads the stored entry, or writes a new
 * one when there is none. A change is made in memory first, then the whole keyring is written
 * again, and the change is undone when the write fails. The plaintext is a random block, the
 * values in the order of their names and the check text; loading compares the check text before it
 * replaces the values in memory.
 */
#include "Keyring.h"

#include "KeyringConstants.h"
#include "SettingsWriter.h"
#include "ZKNetTrace.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QIODevice>
#include <QtCore/QRandomGenerator>
#include <QtCore/QSettings>
#include <QtCore/QStringList>

#include <openssl/evp.h>

#include <memory>

using namespace KeyringConstants;

namespace {

// Draws from the operating system's generator; bounded(256) gives 0 to 255, so the full range of a
// byte can occur.
QByteArray RandomBytes(int count)
{
    QByteArray bytes(count, Qt::Uninitialized);
    QRandomGenerator *generator = QRandomGenerator::system();
    for (int i = 0; i < count; ++i)
        bytes[i] = char(generator->bounded(256));
    return bytes;
}

// The explicit size leaves out the terminating zero, which would otherwise break the whole number
// of blocks.
QByteArray CheckText()
{
    return QByteArray(kCheckText, kCheckTextSize);
}

// AES-128-CBC without padding over a whole number of blocks.
bool CbcTransform(bool encipher, const QByteArray &key, const QByteArray &initialisationVector,
                  const QByteArray &input, QByteArray &output)
{
    // A longer key is accepted: PassphraseKey gives 32 bytes, of which AES-128 reads the first 16.
    // The empty key of a locked keyring is refused here.
    if (key.size() < kKeySize || initialisationVector.size() != kBlockSize
        || input.size() % kBlockSize != 0)
        return false;
    std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                            EVP_CIPHER_CTX_free);
    if (!context)
        return false;
    const auto *keyBytes = reinterpret_cast<const unsigned char *>(key.constData());
    const auto *ivBytes = reinterpret_cast<const unsigned char *>(initialisationVector.constData());
    // Padding is switched off after the cipher is set up. With it on, enciphering would add a
    // block and the length check on loading would refuse the result.
    if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, keyBytes, ivBytes,
                          encipher ? 1 : 0)
            != 1
        || EVP_CIPHER_CTX_set_padding(context.get(), 0) != 1)
        return false;

    QByteArray result(input.size(), Qt::Uninitialized);
    int written = 0;
    int finalWritten = 0;
    auto *out = reinterpret_cast<unsigned char *>(result.data());
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char *>(input.constData()),
                         int(input.size()))
            != 1
        || EVP_CipherFinal_ex(context.get(), out + written, &finalWritten) != 1)
        return false;
    result.resize(written + finalWritten);
    // Assigned only on success, so the caller's buffer is unchanged after a failure.
    output = result;
    return true;
}

QString SettingsKey()
{
    return QString::fromLatin1(kSettingsKey);
}

} // namespace

// Drawn once for the object and placed in front of each plaintext it stores. Loading skips the
// stored block and does not take it over.
cKeyring::cKeyring()
    : mRandomBlock(RandomBytes(kSlotSize))
{ }

// The text is cut at the first zero byte, so whatever follows one has no effect on the key. The
// bytes come from the local encoding, and Keccak_256 differs from Sha3_256; a change to either
// step gives other keys and leaves stored keyrings unreadable.
QByteArray cKeyring::PassphraseKey(const QString &passphrase)
{
    QByteArray bytes = passphrase.toLocal8Bit();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QCryptographicHash::hash(bytes, QCryptographicHash::Keccak_256);
}

// Replaces the key in memory and nothing else: the passphrase is not checked, the lock stays as it
// is and nothing is written.
void cKeyring::SetPassphrase(const QString &passphrase)
{
    mKey = PassphraseKey(passphrase);
}

bool cKeyring::Unlock(const QString &passphrase)
{
    if (!mLocked)
        return false;
    SetPassphrase(passphrase);
    if (IsStored()) {
        // Load does not look at the lock, so it can run before the lock is lifted. After a failure
        // the key is dropped again.
        const bool loaded = Load();
        if (loaded)
            mLocked = false;
        else
            mKey.clear();
        return loaded;
    }
    // The lock has to be lifted first, because Store refuses a locked keyring.
    mLocked = false;
    Store();
    return true;
}

// A locked keyring holds no values to compare with, so a trial load decides, and what it brought
// in is dropped again. An open one just compares keys and deciphers nothing.
bool cKeyring::CheckPassphrase(const QString &passphrase)
{
    if (!IsStored())
        return false;
    if (mLocked) {
        SetPassphrase(passphrase);
        const bool loaded = Load();
        mLocked = true;
        mKey.clear();
        mValues.clear();
        return loaded;
    }
    return PassphraseKey(passphrase) == mKey;
}

// Store enciphers the values in memory with whatever key is set, so exchanging the key and storing
// is the whole change.
bool cKeyring::ChangePassphrase(const QString &passphrase)
{
    if (mLocked)
        return false;
    const QByteArray oldKey = mKey;
    SetPassphrase(passphrase);
    if (Store())
        return true;
    // The stored keyring still opens with the old passphrase only.
    mKey = oldKey;
    return false;
}

// On false the output argument is left untouched.
bool cKeyring::GetValue(const QString &name, QByteArray &value) const
{
    if (mLocked)
        return false;
    const auto found = mValues.constFind(name);
    if (found == mValues.constEnd())
        return false;
    value = *found;
    return true;
}

bool cKeyring::SetValue(const QString &name, const QByteArray &value)
{
    if (mLocked || mKey.isEmpty() || value.size() != kSlotSize)
        return false;
    const auto previous = mValues.constFind(name);
    const bool existed = previous != mValues.constEnd();
    // Copied before the insert, which overwrites the entry the iterator refers to.
    const QByteArray old = existed ? *previous : QByteArray();
    mValues.insert(name, value);
    if (Store())
        return true;
    // What could not be stored is not kept either.
    if (existed)
        mValues.insert(name, old);
    else
        mValues.remove(name);
    return false;
}

bool cKeyring::RemoveValue(const QString &name)
{
    if (mLocked || mKey.isEmpty())
        return false;
    const auto found = mValues.constFind(name);
    // An unknown name still rewrites the keyring, so the result tells whether the stored form is
    // now without it.
    if (found == mValues.constEnd())
        return Store();
    const QByteArray old = *found;
    mValues.remove(name);
    if (Store())
        return true;
    mValues.insert(name, old);
    return false;
}

// Once the entry is gone, the next Unlock finds nothing stored and starts a new keyring under
// whatever passphrase it is given.
void cKeyring::Clear()
{
    SettingsWriter::Remove(SettingsKey());
    mLocked = true;
    mKey.clear();
    mValues.clear();
}

bool cKeyring::IsStored() const
{
    return QSettings().contains(SettingsKey());
}

bool cKeyring::Store()
{
    if (mLocked || mKey.isEmpty())
        return false;
    QByteArray blob;
    if (!SerializeAndEncryptData(blob))
        return false;
    // A store that cannot be written keeps nothing: the caller learns it.
    return SettingsWriter::SetValue(SettingsKey(), blob);
}

// Needs the key to be set beforehand. A missing entry gives an empty blob, whose version reads as
// 0 and is refused.
bool cKeyring::Load()
{
    return DeserializeAndDecryptData(QSettings().value(SettingsKey()).toByteArray());
}

bool cKeyring::EncryptData(const QByteArray &plaintext, QByteArray &ciphertext,
                           QByteArray &initialisationVector) const
{
    // A fresh vector for each call makes the same plaintext encipher differently every time it is
    // stored.
    initialisationVector = RandomBytes(kBlockSize);
    return CbcTransform(true, mKey, initialisationVector, plaintext, ciphertext);
}

bool cKeyring::DecryptData(const QByteArray &ciphertext, const QByteArray &initialisationVector,
                           QByteArray &plaintext) const
{
    return CbcTransform(false, mKey, initialisationVector, ciphertext, plaintext);
}

bool cKeyring::SerializeAndEncryptData(QByteArray &blob) const
{
    QByteArray plaintext = mRandomBlock;
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it) {
        // The slots carry no lengths, so a value of another size would shift those after it.
        if (it.value().size() != kSlotSize)
            return false;
        plaintext += it.value();
    }
    plaintext += CheckText();

    QByteArray ciphertext;
    QByteArray initialisationVector;
    if (!EncryptData(plaintext, ciphertext, initialisationVector))
        return false;

    QByteArray result;
    QDataStream stream(&result, QIODevice::WriteOnly);
    stream << quint32(kVersion);
    stream.setVersion(QDataStream::Qt_5_13);
    stream << quint32(mValues.size());
    // Same map order as the loop that built the plaintext; this order alone ties a name to its
    // slot.
    for (auto it = mValues.constBegin(); it != mValues.constEnd(); ++it)
        stream << it.key();
    stream << initialisationVector << ciphertext;
    blob = result;
    return stream.status() == QDataStream::Ok;
}

bool cKeyring::DeserializeAndDecryptData(const QByteArray &blob)
{
    QDataStream stream(blob);
    quint32 version = 0;
    stream >> version;
    if (version != quint32(kVersion)) {
        ZKNET_ERROR("Error unknown data version");
        return false;
    }

    quint32 count = 0;
    stream >> count;
    QStringList names;
    // A count larger than the names present ends at the first failed read, and the status check
    // further down then refuses the blob.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        QString name;
        stream >> name;
        names.append(name);
    }
    QByteArray initialisationVector;
    QByteArray ciphertext;
    stream >> initialisationVector >> ciphertext;
    if (stream.status() != QDataStream::Ok) {
        ZKNET_ERROR("Error unpacking data");
        return false;
    }

    // The length is checked before anything is deciphered.
    const qint64 expected = (qint64(names.size()) + 1) * kSlotSize + kCheckTextSize;
    // Two names call for (2 + 1) * 64 + 16 = 208 bytes, which is 13 cipher blocks. The 64-bit
    // arithmetic keeps a large number of names from overflowing.
    if (ciphertext.size() % kBlockSize != 0 || ciphertext.size() != expected) {
        ZKNET_ERROR("Unexpected data length");
        return false;
    }
    QByteArray plaintext;
    if (!DecryptData(ciphertext, initialisationVector, plaintext) || plaintext.size() != expected) {
        ZKNET_ERROR("Unexpected data length");
        return false;
    }
    // Compared before mValues is touched, so a failed load leaves the held values alone.
    if (plaintext.mid(expected - kCheckTextSize) != CheckText())
        return false; // a wrong passphrase

    // The stored keyring replaces what was held before.
    QMap<QString, QByteArray> values;
    // Slot 0 is the random block, so the first name gets bytes 64 to 127. Should a name occur
    // twice, the later slot wins.
    for (int i = 0; i < names.size(); ++i)
        values.insert(names.at(i), plaintext.mid((i + 1) * kSlotSize, kSlotSize));
    mValues = values;
    return true;
}
