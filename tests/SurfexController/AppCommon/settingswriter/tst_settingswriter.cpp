// Settings writes against stores that cannot keep them: a folder that cannot
// be made (fails for root too) and a store its user may only read (run as an
// unprivileged user, which the test becomes through setpriv when it is root).
#include "SettingsWriter.h"
#include "TraceCapture.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <unistd.h>

namespace {

const QString kKey = QStringLiteral("HP");
const QString kValue = QStringLiteral("digest-text-that-must-not-show");

// Points the application's settings at this folder.
void UseSettingsFolder(const QString &folder)
{
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
}

} // namespace

class tst_SettingsWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writes_data();
    void writes();
    void aReadOnlyStoreKeepsWhatItHeld();

private:
    QTemporaryDir mDir;
};

void tst_SettingsWriter::initTestCase()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App"));
}

void tst_SettingsWriter::writes_data()
{
    QTest::addColumn<bool>("writable");
    QTest::newRow("writable store") << true;
    QTest::newRow("store under a file") << false;
}

void tst_SettingsWriter::writes()
{
    QFETCH(bool, writable);
    QVERIFY(mDir.isValid());
    const QString name
        = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QString folder = mDir.filePath(name);
    if (!writable) {
        // A regular file where the store's folder would be: no one, not even
        // root, can make the folders below it.
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        folder += QStringLiteral("/config");
    }
    UseSettingsFolder(folder);

    bool stored = !writable;
    bool removed = !writable;
    QStringList lines = CaptureTraceMessages([&] {
        stored = SettingsWriter::SetValue(kKey, kValue);
        removed = SettingsWriter::Remove(QStringLiteral("never written"));
    });
    QCOMPARE(stored, writable);
    QVERIFY(removed); // nothing there to remove
    QCOMPARE(QSettings().value(kKey).toString(), writable ? kValue : QString());
    if (writable) {
        QVERIFY(lines.isEmpty());
        QVERIFY(QFile::exists(QSettings().fileName()));
        return;
    }
    QCOMPARE(lines.size(), 1);
    QCOMPARE(lines.first(),
             QStringLiteral("ERROR: Cannot write the setting \"HP\" in %1: it cannot be written")
                 .arg(QSettings().fileName()));
    QVERIFY(!lines.first().contains(kValue));
}

void tst_SettingsWriter::aReadOnlyStoreKeepsWhatItHeld()
{
    if (::geteuid() == 0) {
        // Root may write any file: run this case again as an ordinary user.
        const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
        if (setpriv.isEmpty())
            QSKIP("running as root without setpriv");
        QProcess child;
        child.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
        child.setProcessEnvironment(environment);
        child.start(setpriv,
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
                     QStringLiteral("aReadOnlyStoreKeepsWhatItHeld")});
        QVERIFY(child.waitForFinished(30000));
        const QString output = QString::fromUtf8(child.readAll());
        // Not reachable for an ordinary user here: the program, or a library
        // it loads, lies below a folder only root may enter.
        if (output.contains(QLatin1String("cannot execute")) || child.exitCode() == 126
            || output.contains(QLatin1String("error while loading shared libraries")))
            QSKIP("the test program cannot run as an ordinary user here");
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        return;
    }

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/settingswriter-XXXXXX"));
    QVERIFY(dir.isValid());
    UseSettingsFolder(dir.path());
    QVERIFY(SettingsWriter::SetValue(kKey, QStringLiteral("old")));
    QVERIFY(SettingsWriter::SetValue(QStringLiteral("U"), QStringLiteral("user")));
    const QString path = QSettings().fileName();
    const QString folder = QFileInfo(path).path();
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));

    bool stored = true;
    bool removed = true;
    const QStringList lines = CaptureTraceMessages([&] {
        stored = SettingsWriter::SetValue(kKey, kValue);
        removed = SettingsWriter::Remove(QStringLiteral("U"));
    });
    QVERIFY(!stored);
    QVERIFY(!removed);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).startsWith(QLatin1String("ERROR: Cannot write the setting \"HP\"")));
    QVERIFY(lines.at(1).startsWith(QLatin1String("ERROR: Cannot remove the setting \"U\"")));
    // Later readers in this process see what the file holds, not the changes.
    QCOMPARE(QSettings().value(kKey).toString(), QStringLiteral("old"));
    QCOMPARE(QSettings().value(QStringLiteral("U")).toString(), QStringLiteral("user"));

    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QSettings file(path, QSettings::IniFormat);
    QCOMPARE(file.value(kKey).toString(), QStringLiteral("old"));
}

QTEST_GUILESS_MAIN(tst_SettingsWriter)
#include "tst_settingswriter.moc"
