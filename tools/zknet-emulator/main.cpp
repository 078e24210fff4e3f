// zknet-emulator: a console unit on loopback for tests and manual checks.
// Usage and the object file format are described in README.md.

#include "ConsoleEmulator.h"
#include "EmulatorConsoleObjects.h"
#include "EmulatorObjects.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <QtCore/QSocketNotifier>

#include <cerrno>

#include <unistd.h>

namespace {

// Hands standard input to the emulator line by line, on the main thread, as it
// becomes readable; the end of input asks it to quit.
class cStdinReader
{
public:
    // The emulator is held by reference and must outlive the reader. The notifier is also the
    // connection's context object, so the lambda, which captures this, is disconnected when the
    // notifier is destroyed.
    explicit cStdinReader(cConsoleEmulator &emulator)
        : mEmulator(emulator)
        , mNotifier(STDIN_FILENO, QSocketNotifier::Read)
    {
        QObject::connect(&mNotifier, &QSocketNotifier::activated, &mNotifier, [this] { Read(); });
    }

private:
    // Makes one read per activation, then hands on each complete line. If "users a" and a line end
    // arrive followed by "us", one command runs and "us" waits in mPending for the next chunk.
    void Read()
    {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // An interrupted read or one with no data yet is not the end of input; the notifier fires
        // again when there is something to read. Other errors are treated like the end.
        if (got < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (got <= 0) {
            // A descriptor at its end stays readable, so an enabled notifier would keep firing and
            // send "quit" over and over.
            mNotifier.setEnabled(false);
            // A last line without a line end still counts as a command and runs ahead of the quit.
            if (!mPending.isEmpty())
                mEmulator.HandleCommand(QString::fromUtf8(mPending));
            mEmulator.HandleCommand(QStringLiteral("quit"));
            return;
        }
        mPending.append(chunk, int(got));
        qsizetype end;
        while ((end = mPending.indexOf('\n')) >= 0) {
            const QByteArray line = mPending.left(end);
            // The line is taken out before it is handled, so mPending holds just the unread rest
            // while the command runs.
            mPending.remove(0, end + 1);
            mEmulator.HandleCommand(QString::fromUtf8(line));
        }
    }

    cConsoleEmulator &mEmulator;
    QSocketNotifier mNotifier;
    // Bytes after the last line end. They stay undecoded until the line is complete, so a UTF-8
    // character split between two reads is not damaged.
    QByteArray mPending;
};

} // namespace

// Exit codes: 2 when an option value or the objects file cannot be used, 1 when the emulator does
// not start, otherwise the event loop's result.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zknet-emulator"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stands in for a ZKNet console unit."));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Address to listen on (127.0.0.1)."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port to listen on (51321; 0: any)."),
                                        QStringLiteral("port"), QStringLiteral("51321"));
    const QCommandLineOption findOption(QStringLiteral("find-name"),
                                        QStringLiteral("Kind of unit: the find name answered."),
                                        QStringLiteral("name"), QStringLiteral("Vireo Find"));
    const QCommandLineOption unitOption(QStringLiteral("unit-name"),
                                        QStringLiteral("Unit name announced."),
                                        QStringLiteral("name"), QStringLiteral("Emulator"));
    const QCommandLineOption infoOption(QStringLiteral("info"),
                                        QStringLiteral("Information text of the announcement."),
                                        QStringLiteral("text"), QString());
    const QCommandLineOption objectsOption(QStringLiteral("objects"),
                                           QStringLiteral("File describing the hosted objects."),
                                           QStringLiteral("file"));
    const QCommandLineOption firstIdOption(
        QStringLiteral("first-connection-id"),
        QStringLiteral("First id given to accepted connections (1)."), QStringLiteral("id"),
        QStringLiteral("1"));
    const QCommandLineOption noAnnounceOption(QStringLiteral("no-announce"),
                                              QStringLiteral("Do not announce the unit."));
    const QCommandLineOption noQueriesOption(QStringLiteral("no-queries"),
                                             QStringLiteral("Do not answer bare queries."));
    const QCommandLineOption quietSendsOption(
        QStringLiteral("quiet-sends"),
        QStringLiteral("Print no send or senddatagram line per message sent."));
    parser.addOptions({addressOption, portOption, findOption, unitOption, infoOption, objectsOption,
                       firstIdOption, noAnnounceOption, noQueriesOption, quietSendsOption});
    AddConsoleObjectsOptions(parser);
    const QCommandLineOption usersOption(
        QStringLiteral("users"),
        QStringLiteral("Host the user-list server with these users: name[:0|1],..."),
        QStringLiteral("list"));
    parser.addOption(usersOption);
    // Options have to be registered by now, including those from AddConsoleObjectsOptions: process
    // ends the program itself on an unknown option or after printing help.
    parser.process(app);

    sConsoleEmulatorOptions options;
    if (!options.mAddress.setAddress(parser.value(addressOption))) {
        EmulatorPrint(
            QStringLiteral("error: \"%1\" is not an address").arg(parser.value(addressOption)));
        return 2;
    }
    bool ok = false;
    // toUShort refuses text that is no number and values above 65535, so "70000" ends here, while
    // 0 passes and leaves the choice of port open.
    options.mPort = parser.value(portOption).toUShort(&ok);
    if (!ok) {
        EmulatorPrint(QStringLiteral("error: \"%1\" is not a port").arg(parser.value(portOption)));
        return 2;
    }
    const uint firstId = parser.value(firstIdOption).toUInt(&ok);
    if (!ok || firstId == 0 || firstId + options.mConnectionIdCount >= ZK_NET_NO_CONNECTION) {
        EmulatorPrint(QStringLiteral("error: \"%1\" is not a usable connection id")
                          .arg(parser.value(firstIdOption)));
        return 2;
    }
    options.mFirstConnectionId = UWORD(firstId);
    options.mFindName = parser.value(findOption);
    options.mUnitName = parser.value(unitOption);
    options.mInfo = parser.value(infoOption);
    options.mAnnounce = !parser.isSet(noAnnounceOption);
    options.mAnswerQueries = !parser.isSet(noQueriesOption);
    options.mQuietSends = parser.isSet(quietSendsOption);
    QString why;
    if (!ReadConsoleObjectsOptions(parser, &options.mConsoleObjects, &why)) {
        EmulatorPrint(QStringLiteral("error: %1").arg(why));
        return 2;
    }

    // The presence of the option, not its text, decides whether the server is hosted: an empty
    // list gives a server with no users, while leaving the option out gives no server.
    if (parser.isSet(usersOption)) {
        QString error;
        if (!ParseEmulatorUsers(parser.value(usersOption), &options.mUsers, &error)) {
            EmulatorPrint(QStringLiteral("error: --users: %1").arg(error));
            return 2;
        }
        options.mUserListServer = true;
    }

    std::vector<sEmulatorObjectSpec> objects;
    if (parser.isSet(objectsOption)) {
        QFile file(parser.value(objectsOption));
        if (!file.open(QIODevice::ReadOnly)) {
            EmulatorPrint(QStringLiteral("error: cannot read \"%1\": %2")
                              .arg(file.fileName(), file.errorString()));
            return 2;
        }
        QStringList errors;
        objects = ParseEmulatorObjects(QString::fromUtf8(file.readAll()), &errors);
        // Errors in the objects file are printed but do not stop the start; the emulator goes on
        // with the objects ParseEmulatorObjects returned. Only a file that cannot be opened is
        // fatal.
        for (const QString &error : errors)
            EmulatorPrint(QStringLiteral("error: %1: %2").arg(file.fileName(), error));
    }

    // Declared outside the block so that the result survives it. At the block's end the reader is
    // destroyed first, then the emulator it refers to, and "stopped" is printed after both are
    // gone.
    int result = 0;
    {
        cConsoleEmulator emulator(options);
        // Queued, so the quit runs from the event loop and not inside the command that asked for
        // it. A request made before exec also waits in the queue, where a direct call to quit
        // would have no effect.
        QObject::connect(&emulator, &cConsoleEmulator::QuitRequested, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (!emulator.Start(objects))
            return 1;
        // Created after a successful start, so no command from standard input reaches an emulator
        // that is not running. Input that arrived earlier is read once exec runs the notifier.
        cStdinReader reader(emulator);
        result = app.exec();
    }
    EmulatorPrint(QStringLiteral("stopped"));
    return result;
}
