// The bytes of a user-list answer: users with their password flags, and
// answers that end early or carry names without an end.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "TraceCapture.h"
#include "UserListQuery.h"

#include <QtTest/QtTest>

// Runs one table of raw answers through cUserListQuery::ReadUserListReply. read_data() supplies
// the bytes together with the names, flags, result and trace line they should give; read() makes
// the call and compares. A new case needs just a new row.
class tst_UserListReply : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void read_data();
    void read();
};

namespace {

// Builds one user as it stands in the answer: the name's bytes, a zero byte that ends it, then one
// flag byte. User("Alice", 0) is 5 + 1 + 1 = 7 bytes. The flag is a char so that it is appended as
// a raw byte and not as a digit.
QByteArray User(const QByteArray &name, char flag)
{
    return name + '\0' + flag;
}

} // namespace

void tst_UserListReply::read_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<bool>>("flags");
    QTest::addColumn<bool>("complete");
    QTest::addColumn<QString>("error"); // start of the error line; empty: none

    QTest::newRow("two users") << (QByteArray(1, 2) + User("Alice", 0) + User("Bert", 1))
                               << QStringList {"Alice", "Bert"} << QList<bool> {false, true} << true
                               << "";
    QTest::newRow("no users") << QByteArray(1, 0) << QStringList() << QList<bool>() << true << "";
    QTest::newRow("flag 2 counts as true")
        << (QByteArray(1, 1) + User("Alice", 2)) << QStringList {"Alice"} << QList<bool> {true}
        << true << "ERROR: Bad conversion to boolean for UBYTE with value 0x2";
    QTest::newRow("name of 127 bytes")
        << (QByteArray(1, 2) + User(QByteArray(127, 'n'), 1) + User("Bert", 0))
        << QStringList {QString(127, 'n'), "Bert"} << QList<bool> {true, false} << true << "";
    // One byte more than the longest name accepted, see the row before. The answer is 1 + (128 +
    // 2) + (4 + 2) = 137 bytes. Reading stops at the bad user, so Bert, though intact, is not
    // returned.
    QTest::newRow("name of 128 bytes")
        << (QByteArray(1, 2) + User(QByteArray(128, 'n'), 1) + User("Bert", 0)) << QStringList()
        << QList<bool>() << false
        << "ERROR: User list answer of 137 bytes breaks off in user 1 of 2: the name is too long";
    QTest::newRow("utf-8 name") << (QByteArray(1, 1) + User("Zo\xc3\xab", 0))
                                << QStringList {QString::fromUtf8("Zo\xc3\xab")}
                                << QList<bool> {false} << true << "";
    QTest::newRow("empty name") << (QByteArray(1, 1) + User("", 1)) << QStringList {""}
                                << QList<bool> {true} << true << "";
    // Users read before the break are kept: the count says 3, the 8 bytes hold Alice alone, and
    // the result is her entry with complete false.
    QTest::newRow("fewer users than counted")
        << (QByteArray(1, 3) + User("Alice", 0)) << QStringList {"Alice"} << QList<bool> {false}
        << false << "ERROR: User list answer of 8 bytes breaks off in user 2 of 3";
    QTest::newRow("name without its end")
        << (QByteArray(1, 1) + QByteArray("Ali")) << QStringList() << QList<bool>() << false
        << "ERROR: User list answer of 4 bytes breaks off in user 1 of 1: the name has no end";
    // The length 6 takes in the literal's closing zero, so the name ends properly and just the
    // flag byte is missing.
    QTest::newRow("no password byte")
        << (QByteArray(1, 1) + QByteArray("Alice", 6)) << QStringList() << QList<bool>() << false
        << "ERROR: User list answer of 7 bytes breaks off in user 1 of 1: no password byte";
    QTest::newRow("empty answer") << QByteArray() << QStringList() << QList<bool>() << false
                                  << "ERROR: User list answer without a user count";
    QTest::newRow("bytes after the users")
        << (QByteArray(1, 1) + User("Alice", 1) + QByteArray("junk")) << QStringList {"Alice"}
        << QList<bool> {true} << true << "";
    QTest::newRow("255 users") <<
        [] {
            // The largest count one byte can hold. As a signed char it would be -1, so this row
            // fails for a reader that does not take the count as unsigned.
            QByteArray bytes(1, char(255));
            for (int i = 0; i < 255; ++i)
                bytes += User(QByteArray::number(i), char(i & 1));
            return bytes;
        }() <<
        [] {
            QStringList names;
            for (int i = 0; i < 255; ++i)
                names.append(QString::number(i));
            return names;
        }() <<
        [] {
            QList<bool> flags;
            for (int i = 0; i < 255; ++i)
                flags.append(i & 1);
            return flags;
        }() << true << "";
}

void tst_UserListReply::read()
{
    QFETCH(QByteArray, payload);
    QFETCH(QStringList, names);
    QFETCH(QList<bool>, flags);
    QFETCH(bool, complete);
    QFETCH(QString, error);
    // An exactly sized copy: reading past it is a fault the sanitizers see.
    std::vector<UBYTE> bytes(payload.begin(), payload.end());
    // Both lists start with a stale entry, so the comparison shows that the call replaces their
    // contents, also when it fails before the first user.
    QStringList readNames {"stale"};
    QList<bool> readFlags {true};
    bool readComplete = false;
    const QStringList trace = CaptureTraceMessages([&] {
        readComplete = cUserListQuery::ReadUserListReply(bytes.empty() ? nullptr : bytes.data(),
                                                         ULONG(bytes.size()), readNames, readFlags);
    });
    QCOMPARE(readNames, names);
    QCOMPARE(readFlags, flags);
    QCOMPARE(readComplete, complete);
    if (error.isEmpty()) {
        QVERIFY2(trace.isEmpty(), qPrintable(trace.join('\n')));
    } else {
        QCOMPARE(trace.size(), 1);
        // Compared by its start, so whatever follows the given text on the line does not matter.
        QVERIFY2(trace.first().startsWith(error), qPrintable(trace.first()));
    }
}

QTEST_GUILESS_MAIN(tst_UserListReply)
#include "tst_userlistreply.moc"
