// zknet-emulator: a console unit on loopback for tests and manual checks.
// Usage and the object file format are described in README.md.

#include "ConsoleEmulator.h"
#include "EmulatorObjects.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

namespace {

// The running emulator, or null (main thread only).
cConsoleEmulator *gEmulator = nullptr;

// Reads standard input line by line on a thread of its own and hands each line
// to the emulator on the main thread; the end of input asks it to quit. The
// thread is never joined: it may sit in a read that never returns.
void ReadStandardInput(QCoreApplication *app)
{
    const auto hand = [app](const QString &text) {
        QMetaObject::invokeMethod(
            app,
            [text] {
                if (gEmulator)
                    gEmulator->HandleCommand(text);
            },
            Qt::QueuedConnection);
    };
    std::string line;
    while (std::getline(std::cin, line))
        hand(QString::fromUtf8(line.c_str()));
    hand(QStringLiteral("quit"));
}

} // namespace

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
    parser.addOptions({addressOption, portOption, findOption, unitOption, infoOption, objectsOption,
                       firstIdOption, noAnnounceOption, noQueriesOption});
    parser.process(app);

    sConsoleEmulatorOptions options;
    if (!options.mAddress.setAddress(parser.value(addressOption))) {
        EmulatorPrint(
            QStringLiteral("error: \"%1\" is not an address").arg(parser.value(addressOption)));
        return 2;
    }
    bool ok = false;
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
        for (const QString &error : errors)
            EmulatorPrint(QStringLiteral("error: %1: %2").arg(file.fileName(), error));
    }

    int result = 0;
    {
        cConsoleEmulator emulator(options);
        QObject::connect(&emulator, &cConsoleEmulator::QuitRequested, &app, &QCoreApplication::quit,
                         Qt::QueuedConnection);
        if (!emulator.Start(objects))
            return 1;
        gEmulator = &emulator;
        std::thread(ReadStandardInput, &app).detach();
        result = app.exec();
        gEmulator = nullptr;
    }
    EmulatorPrint(QStringLiteral("stopped"));
    // Not a normal return: the input thread may still be blocked in its read.
    std::fflush(stdout);
    std::_Exit(result);
}
