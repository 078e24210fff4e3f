/*
 * Drives cKeyring through its public calls and checks the bytes it leaves under the QSettings
 * value KR. ParseBlob and MakeBlob read and write the outer layout, KeyOf derives the key and
 * OpenSsl does the cipher work in a separate process, so the expected bytes do not come from the
 * keyring itself. The plaintext they agree on is a 64-byte leading block, then 64 bytes for each
 * name, then a 16-byte check text. The settings store is shared by the tests: initTestCase has to
 * redirect it before the first access, and init empties it before each test.
 */
#include "Keyring.h"
#include "KeyringConstants.h"
#include "TraceCapture.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDataStream>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

// Fields in stream order. The name count that precedes the names is not kept, since names.size()
// gives it. The names lie outside the ciphertext, and the values inside it follow the same order.
struct sBlob
{
    quint32 version = 0;
    QStringList names;
    QByteArray initialisationVector;
    QByteArray ciphertext;
};

// A default-constructed QSettings finds its file through the organisation and application names
// set in initTestCase, so this reads the store the keyring writes. With no value stored it returns
// an empty array.
QByteArray StoredBlob()
{
    return QSettings().value(QStringLiteral("KR")).toByteArray();
}

// Must read in exactly the order MakeBlob writes. An empty array gives version 0 and no names,
// because QDataStream zeroes the integers it cannot read.
sBlob ParseBlob(const QByteArray &bytes)
{
    sBlob blob;
    QDataStream stream(bytes);
    quint32 count = 0;
    stream >> blob.version >> count;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        stream >> name;
        blob.names.append(name);
    }
    stream >> blob.initialisationVector >> blob.ciphertext;
    return blob;
}

// Takes a version, vector and ciphertext of whatever value or length, without checking that they
// fit together, so the damaged rows can be built with it as well as good blobs.
QByteArray MakeBlob(quint32 version, const QStringList &names, const QByteArray &iv,
                    const QByteArray &ciphertext)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    // The cast fixes the count at four bytes whatever integer type size() returns; ParseBlob reads
    // a quint32 back. Version and count together take the first 8 bytes.
    stream << version << quint32(names.size());
    for (const QString &name : names)
        stream << name;
    stream << iv << ciphertext;
    return bytes;
}

// The hash is 32 bytes long and its first 16 become the AES-128 key. Keccak_256 pads differently
// from Sha3_256, so swapping one for the other would give another key and no stored blob would
// open.
QByteArray KeyOf(const QByteArray &passphrase)
{
    return QCryptographicHash::hash(passphrase, QCryptographicHash::Keccak_256).left(16);
}

// AES-128-CBC without padding, computed by the openssl command, independent of
// the code under test.
QByteArray OpenSsl(bool encipher, const QByteArray &key, const QByteArray &iv,
                   const QByteArray &input)
{
    QProcess process;
    // The command takes key and vector as hex digits. With -nopad the input has to be whole
    // 16-byte blocks, and the output is as long as the input.
    QStringList arguments {
        QStringLiteral("enc"),          QStringLiteral("-aes-128-cbc"),   QStringLiteral("-nopad"),
        QStringLiteral("-K"),           QString::fromLatin1(key.toHex()), QStringLiteral("-iv"),
        QString::fromLatin1(iv.toHex())};
    if (!encipher)
        arguments.append(QStringLiteral("-d"));
    process.start(QStringLiteral("openssl"), arguments);
    // An empty result stands for a command that could not be started; initTestCase turns that into
    // a failure before any test relies on it.
    if (!process.waitForStarted())
        return QByteArray();
    process.write(input);
    // Closing the channel signals the end of input. Without it the command would keep waiting for
    // more bytes and waitForFinished would run into its timeout.
    process.closeWriteChannel();
    process.waitForFinished();
    return process.readAllStandardOutput();
}

// 64 bytes is the one length SetValue accepts. A single repeated character makes each value easy
// to recognise at its offset in the plaintext.
QByteArray Value(char fill)
{
    return QByteArray(64, fill);
}

// The explicit length takes exactly 16 bytes, whether or not a terminator follows them.
const QByteArray kCheck(KeyringConstants::kCheckText, 16);

} // namespace

// Qt Test finds the private slots through the meta-object. It runs initTestCase once, then init
// before each test and each data row, and damagedBlobs once per row of damagedBlobs_data.
class tst_Keyring : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void unlockingAnEmptyStoreWritesAnEmptyKeyring();
    void storedValuesAreEncipheredAsLaidOut();
    void aKeyringWrittenByAnotherAesOpens();
    void wrongPassphraseStaysLockedWithoutALog();
    void checkPassphraseOnALockedKeyring();
    void damagedBlobs_data();
    void damagedBlobs();
    void changesNeedAnOpenKeyringAndWholeValues();
    void loadReplacesTheValuesHeld();
    void changePassphraseAndClear();
    void anUnwritableStoreKeepsWhatTheKeyringHad();

private:
    // Points the settings at a folder below a regular file, which no one (not
    // even root) can make, or back at the test's own folder.
    void BlockSettings(bool blocked);

    // Lives as long as the test object and deletes the folder with it, so the settings of the user
    // running the test are left alone.
    QTemporaryDir mConfigHome;
};

void tst_Keyring::initTestCase()
{
    QVERIFY(mConfigHome.isValid());
    // Has to come before the first QSettings is made: on Unix, Qt looks up the user's
    // configuration folder once and then keeps it.
    qputenv("XDG_CONFIG_HOME", mConfigHome.path().toLocal8Bit());
    // Both names go into the path of the settings file that the keyring and StoredBlob reach
    // without naming it.
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App"));
    // Enciphers one 16-byte block as a trial. A failure in initTestCase stops the whole run, so a
    // missing command shows up here and not as puzzling mismatches later.
    QVERIFY2(
        !OpenSsl(true, QByteArray(16, 'k'), QByteArray(16, 'i'), QByteArray(16, 'p')).isEmpty(),
        "the openssl command is needed for independent vectors");
}

void tst_Keyring::init()
{
    QSettings().clear();
}

void tst_Keyring::unlockingAnEmptyStoreWritesAnEmptyKeyring()
{
    cKeyring keyring;
    QVERIFY(keyring.IsLocked());
    QVERIFY(!keyring.IsStored());
    QVERIFY(keyring.Unlock(QStringLiteral("open sesame")));
    QVERIFY(!keyring.IsLocked());
    QVERIFY(keyring.IsStored());

    const sBlob blob = ParseBlob(StoredBlob());
    QCOMPARE(blob.version, 1u);
    QVERIFY(blob.names.isEmpty());
    QCOMPARE(blob.initialisationVector.size(), 16);
    // 80 bytes is the 64-byte leading block, no values, and the 16-byte check text. The check text
    // therefore starts at offset 64.
    QCOMPARE(blob.ciphertext.size(), 80);
    const QByteArray plaintext
        = OpenSsl(false, KeyOf("open sesame"), blob.initialisationVector, blob.ciphertext);
    QCOMPARE(plaintext.size(), 80);
    QCOMPARE(plaintext.mid(64), kCheck);

    // Unlocking an open keyring is refused.
    QVERIFY(!keyring.Unlock(QStringLiteral("open sesame")));
}

void tst_Keyring::storedValuesAreEncipheredAsLaidOut()
{
    cKeyring keyring;
    QVERIFY(keyring.Unlock(QStringLiteral("pass")));
    // Set in reverse alphabetical order, so finding alpha first in the blob shows that the names
    // are stored sorted and not in order of insertion.
    QVERIFY(keyring.SetValue(QStringLiteral("zeta"), Value('z')));
    QVERIFY(keyring.SetValue(QStringLiteral("alpha"), Value('a')));

    // Store has not been called here: SetValue writes the blob itself.
    const QByteArray first = StoredBlob();
    const sBlob blob = ParseBlob(first);
    QCOMPARE(blob.names, (QStringList {QStringLiteral("alpha"), QStringLiteral("zeta")}));
    const QByteArray plaintext
        = OpenSsl(false, KeyOf("pass"), blob.initialisationVector, blob.ciphertext);
    QCOMPARE(plaintext.size(), 3 * 64 + 16);
    // The value of name number i starts at 64 * (i + 1): alpha at 64, zeta at 128, and the check
    // text follows at 192.
    QCOMPARE(plaintext.mid(64, 64), Value('a'));
    QCOMPARE(plaintext.mid(128, 64), Value('z'));
    QCOMPARE(plaintext.mid(192), kCheck);

    // Every store draws a new vector but opens with the same random block.
    QVERIFY(keyring.Store());
    const sBlob again = ParseBlob(StoredBlob());
    QVERIFY(again.initialisationVector != blob.initialisationVector);
    QCOMPARE(OpenSsl(false, KeyOf("pass"), again.initialisationVector, again.ciphertext).left(64),
             plaintext.left(64));

    // A second keyring shares no memory with the first, so the value it returns must have come
    // through the store.
    cKeyring reader;
    QVERIFY(reader.Unlock(QStringLiteral("pass")));
    QByteArray value;
    QVERIFY(reader.GetValue(QStringLiteral("zeta"), value));
    QCOMPARE(value, Value('z'));
    QVERIFY(!reader.GetValue(QStringLiteral("missing"), value));
}

// The opposite direction to the test above: openssl enciphers and the keyring deciphers. Together
// they catch a cipher that is wrong in the same way both ways and would still open its own blobs.
void tst_Keyring::aKeyringWrittenByAnotherAesOpens()
{
    const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
    // The keyring does not depend on the content of the leading block, so a constant filler will
    // do. The total is 64 + 64 + 16 = 144 bytes, nine whole cipher blocks.
    const QByteArray plaintext = QByteArray(64, '\x5c') + Value('v') + kCheck;
    const QByteArray ciphertext = OpenSsl(true, KeyOf("secret"), iv, plaintext);
    // Also catches a failed openssl call, which would return fewer bytes or none.
    QCOMPARE(ciphertext.size(), plaintext.size());
    QSettings().setValue(QStringLiteral("KR"),
                         MakeBlob(1, {QStringLiteral("console")}, iv, ciphertext));

    cKeyring keyring;
    QVERIFY(keyring.Unlock(QStringLiteral("secret")));
    QByteArray value;
    QVERIFY(keyring.GetValue(QStringLiteral("console"), value));
    QCOMPARE(value, Value('v'));
}

void tst_Keyring::wrongPassphraseStaysLockedWithoutALog()
{
    {
        cKeyring writer;
        QVERIFY(writer.Unlock(QStringLiteral("right")));
        QVERIFY(writer.SetValue(QStringLiteral("name"), Value('n')));
    }
    cKeyring keyring;
    // Starts as true, so the false checked below must have come from Unlock.
    bool opened = true;
    const QStringList messages
        = CaptureTraceMessages([&] { opened = keyring.Unlock(QStringLiteral("wrong")); });
    QVERIFY(!opened);
    // A wrong passphrase is an ordinary answer and is silent, unlike the damaged blobs further
    // down, which each report one line.
    QVERIFY(messages.isEmpty());
    QVERIFY(keyring.IsLocked());
    QByteArray value;
    QVERIFY(!keyring.GetValue(QStringLiteral("name"), value));
    // The failed attempt left no key behind: the right one still opens.
    QVERIFY(keyring.Unlock(QStringLiteral("right")));
    QVERIFY(keyring.GetValue(QStringLiteral("name"), value));
}

void tst_Keyring::checkPassphraseOnALockedKeyring()
{
    cKeyring empty;
    QVERIFY(!empty.CheckPassphrase(QStringLiteral("anything"))); // nothing stored
    {
        cKeyring writer;
        QVERIFY(writer.Unlock(QStringLiteral("right")));
        QVERIFY(writer.SetValue(QStringLiteral("name"), Value('n')));
        QVERIFY(writer.CheckPassphrase(QStringLiteral("right")));
        QVERIFY(!writer.CheckPassphrase(QStringLiteral("wrong")));
    }
    cKeyring keyring;
    QByteArray value;
    // Checking a passphrase on a locked keyring answers the question without opening it: neither
    // the key nor the values stay behind, as the next two lines verify.
    QVERIFY(keyring.CheckPassphrase(QStringLiteral("right")));
    QVERIFY(keyring.IsLocked());
    QVERIFY(!keyring.GetValue(QStringLiteral("name"), value));
    QVERIFY(!keyring.CheckPassphrase(QStringLiteral("wrong")));
    QVERIFY(keyring.IsLocked());
    QVERIFY(!keyring.SetValue(QStringLiteral("name"), Value('x')));
}

void tst_Keyring::damagedBlobs_data()
{
    QTest::addColumn<QByteArray>("blob");
    QTest::addColumn<QString>("report");

    const QByteArray iv(16, '\x01');
    const QByteArray ciphertext
        = OpenSsl(true, KeyOf("pw"), iv, QByteArray(64, 'r') + Value('v') + kCheck);
    // The sound blob from which the rows depart. Its ciphertext is 144 bytes for one name: 64 + 64
    // + 16.
    const QByteArray good = MakeBlob(1, {QStringLiteral("v")}, iv, ciphertext);

    // Everything but the version is sound, so the version alone must cause the refusal.
    QTest::newRow("version 2") << MakeBlob(2, {QStringLiteral("v")}, iv, ciphertext)
                               << QStringLiteral("ERROR: Error unknown data version");
    // A setting that exists but is empty is not the same as no setting: it is refused as damaged,
    // while an absent one lets Unlock start an empty keyring.
    QTest::newRow("empty") << QByteArray() << QStringLiteral("ERROR: Error unknown data version");
    // The length in front of the ciphertext still says 144, but 124 bytes remain, so the stream
    // runs out while reading.
    QTest::newRow("cut inside the ciphertext")
        << good.left(good.size() - 20) << QStringLiteral("ERROR: Error unpacking data");
    QTest::newRow("names beyond the bytes")
        << MakeBlob(1, {}, iv, ciphertext).left(8) + QByteArray::fromHex("0000000a")
        << QStringLiteral("ERROR: Error unpacking data");
    // Two names call for 64 + 2 * 64 + 16 = 208 bytes, and the ciphertext has 144. The blob
    // unpacks well; the length check is what refuses it.
    QTest::newRow("one name too many")
        << MakeBlob(1, {QStringLiteral("v"), QStringLiteral("w")}, iv, ciphertext)
        << QStringLiteral("ERROR: Unexpected data length");
    // 147 bytes is not a multiple of the 16-byte cipher block.
    QTest::newRow("not whole blocks") << MakeBlob(1, {QStringLiteral("v")}, iv, ciphertext + "abc")
                                      << QStringLiteral("ERROR: Unexpected data length");
    QTest::newRow("short vector") << MakeBlob(1, {QStringLiteral("v")}, iv.left(8), ciphertext)
                                  << QStringLiteral("ERROR: Unexpected data length");
}

void tst_Keyring::damagedBlobs()
{
    QFETCH(QByteArray, blob);
    QFETCH(QString, report);

    QSettings().setValue(QStringLiteral("KR"), blob);
    cKeyring keyring;
    bool opened = true;
    const QStringList messages
        = CaptureTraceMessages([&] { opened = keyring.Unlock(QStringLiteral("pw")); });
    QVERIFY(!opened);
    QVERIFY(keyring.IsLocked());
    // Compares the whole list, so a second line for the same damage would fail too.
    QCOMPARE(messages, QStringList {report});
    // Nothing was overwritten by the failed attempt.
    QCOMPARE(StoredBlob(), blob);
}

void tst_Keyring::changesNeedAnOpenKeyringAndWholeValues()
{
    cKeyring keyring;
    // A locked keyring refuses to set, remove and store, and the IsStored check shows that none of
    // these calls wrote anything.
    QVERIFY(!keyring.SetValue(QStringLiteral("name"), Value('n')));
    QVERIFY(!keyring.RemoveValue(QStringLiteral("name")));
    QVERIFY(!keyring.Store());
    QVERIFY(!keyring.IsStored());

    QVERIFY(keyring.Unlock(QStringLiteral("pw")));
    QVERIFY(keyring.SetValue(QStringLiteral("name"), Value('n')));
    const QByteArray stored = StoredBlob();
    // 63 and 65 sit on either side of the accepted 64. One is tried on a name already held and one
    // on a new name; neither may alter the store or the values in memory.
    QVERIFY(!keyring.SetValue(QStringLiteral("name"), QByteArray(63, 'x')));
    QVERIFY(!keyring.SetValue(QStringLiteral("other"), QByteArray(65, 'x')));
    QCOMPARE(StoredBlob(), stored);
    QByteArray value;
    QVERIFY(keyring.GetValue(QStringLiteral("name"), value));
    QCOMPARE(value, Value('n'));
    QVERIFY(!keyring.GetValue(QStringLiteral("other"), value));

    QVERIFY(keyring.RemoveValue(QStringLiteral("name")));
    // Removing a name that is not held counts as success.
    QVERIFY(keyring.RemoveValue(QStringLiteral("never there")));
    cKeyring reader;
    QVERIFY(reader.Unlock(QStringLiteral("pw")));
    QVERIFY(!reader.GetValue(QStringLiteral("name"), value));
    // Back to the size of an empty keyring: 64 + 16, with no value left.
    QCOMPARE(ParseBlob(StoredBlob()).ciphertext.size(), 80);
}

void tst_Keyring::loadReplacesTheValuesHeld()
{
    cKeyring first;
    QVERIFY(first.Unlock(QStringLiteral("pw")));
    QVERIFY(first.SetValue(QStringLiteral("stale"), Value('s')));

    // Empties the store behind the first keyring, which still holds its stale value in memory.
    QSettings().clear();
    cKeyring second;
    // The same passphrase gives the same key, which lets the first keyring decipher what this one
    // stores.
    QVERIFY(second.Unlock(QStringLiteral("pw")));
    QVERIFY(second.SetValue(QStringLiteral("fresh"), Value('f')));

    // Load replaces the held values and does not merge: fresh appears and stale is gone.
    QVERIFY(first.Load());
    QByteArray value;
    QVERIFY(first.GetValue(QStringLiteral("fresh"), value));
    QVERIFY(!first.GetValue(QStringLiteral("stale"), value));
}

void tst_Keyring::changePassphraseAndClear()
{
    cKeyring locked;
    QVERIFY(!locked.ChangePassphrase(QStringLiteral("new")));

    cKeyring keyring;
    QVERIFY(keyring.Unlock(QStringLiteral("old")));
    QVERIFY(keyring.SetValue(QStringLiteral("name"), Value('n')));
    // Enciphers the values again under the new key and stores them at once; the reader below opens
    // the result without a call to Store.
    QVERIFY(keyring.ChangePassphrase(QStringLiteral("new")));

    cKeyring reader;
    QVERIFY(!reader.Unlock(QStringLiteral("old")));
    QVERIFY(reader.Unlock(QStringLiteral("new")));
    QByteArray value;
    QVERIFY(reader.GetValue(QStringLiteral("name"), value));
    QCOMPARE(value, Value('n'));

    // Clear removes the stored blob, drops the values and locks the keyring, all in one call.
    reader.Clear();
    QVERIFY(!reader.IsStored());
    QVERIFY(reader.IsLocked());
    QVERIFY(!reader.GetValue(QStringLiteral("name"), value));
}

void tst_Keyring::BlockSettings(bool blocked)
{
    QString folder = mConfigHome.path();
    if (blocked) {
        QFile blocker(mConfigHome.filePath(QStringLiteral("blocker")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        folder = blocker.fileName() + QStringLiteral("/config");
    }
    // setPath affects just the QSettings objects made afterwards. Both formats are redirected so
    // that the choice of format makes no difference. When unblocking, the folder is the one set in
    // initTestCase, so the earlier file is found again.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

void tst_Keyring::anUnwritableStoreKeepsWhatTheKeyringHad()
{
    cKeyring keyring;
    QVERIFY(keyring.Unlock(QStringLiteral("pw")));
    QVERIFY(keyring.SetValue(QStringLiteral("kept"), Value('k')));

    BlockSettings(true);
    // Each flag starts as the opposite of what is expected, so a call that never ran would be
    // noticed.
    bool set = true;
    bool removed = true;
    bool changed = true;
    bool opened = false;
    bool freshStored = true;
    cKeyring fresh;
    // Four of the five calls try to write, one line each: set, remove, change and the unlock of
    // the fresh keyring. IsStored just reads and adds none.
    const QStringList messages = CaptureTraceMessages([&] {
        set = keyring.SetValue(QStringLiteral("new"), Value('n'));
        removed = keyring.RemoveValue(QStringLiteral("kept"));
        changed = keyring.ChangePassphrase(QStringLiteral("other"));
        opened = fresh.Unlock(QStringLiteral("pw"));
        freshStored = fresh.IsStored();
    });
    // Restored before the first check, because a failing check returns from the test at once and
    // would leave the settings blocked for whatever runs next.
    BlockSettings(false);

    QVERIFY(!set);
    QVERIFY(!removed);
    QVERIFY(!changed);
    // Each write that was not kept says so, naming the setting but no value.
    QCOMPARE(messages.size(), 4);
    for (const QString &message : messages) {
        QVERIFY2(message.startsWith(QLatin1String("ERROR: Cannot write the setting \"KR\" in ")),
                 qPrintable(message));
        QVERIFY(message.endsWith(QLatin1String(": it cannot be written")));
    }
    // The keyring holds what it had, under the passphrase it had.
    QByteArray value;
    QVERIFY(!keyring.GetValue(QStringLiteral("new"), value));
    QVERIFY(keyring.GetValue(QStringLiteral("kept"), value));
    QCOMPARE(value, Value('k'));
    // The refused change to another passphrase must not have replaced the key in memory.
    QVERIFY(keyring.CheckPassphrase(QStringLiteral("pw")));
    // An empty store opens, though the empty keyring could not be written.
    QVERIFY(opened);
    QVERIFY(!freshStored);

    // What the store holds is what the keyring held before.
    cKeyring reader;
    QVERIFY(reader.Unlock(QStringLiteral("pw")));
    QVERIFY(reader.GetValue(QStringLiteral("kept"), value));
    QVERIFY(!reader.GetValue(QStringLiteral("new"), value));
    // The failed writes leave the keyring usable: once the folder can be written, the same call
    // succeeds.
    QVERIFY(keyring.SetValue(QStringLiteral("new"), Value('n')));
}

QTEST_GUILESS_MAIN(tst_Keyring)
#include "tst_keyring.moc"
