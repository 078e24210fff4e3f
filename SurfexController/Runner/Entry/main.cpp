// The program entry: builds the process-wide objects in order, loads the user
// interface, runs the event loop with networking started and tears down in
// reverse order.
#include "Application.h"
#include "EmbeddedAssets.h"
#include "FontFamilies.h"
#include "ImageProvider.h"
#include "ResourceFontManager.h"
#include "SurfexQml.h"
#include "ZKNetTrace.h"

#include <QtCore/QSocketNotifier>
#include <QtGui/QFont>
#include <QtGui/QFontDatabase>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlApplicationEngine>
#include <QtQml/QQmlContext>
#include <QtQuickControls2/QQuickStyle>

#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const char kEntryFunction[] = "int qMain(int, char**)";

#define ENTRY_ERROR(...) PrintErrorMessage(__FILE__, __LINE__, kEntryFunction, __VA_ARGS__)
#define ENTRY_DEBUG(...) PrintDebugMessage(__FILE__, __LINE__, kEntryFunction, __VA_ARGS__)

// A termination request (the desktop session ending, Ctrl+C in a terminal)
// ends the event loop like a Quit does, so the orderly teardown still runs and
// the settings and window geometry are saved.
int gTerminationPipe[2] = {-1, -1};

void OnTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(gTerminationPipe[0], &byte, 1);
}

void QuitOnTerminationSignals(QObject *owner)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, gTerminationPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(gTerminationPipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(gTerminationPipe[1], &byte, 1);
        QCoreApplication::exit(0);
    });
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_handler = OnTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace

int qMain(int argc, char **argv)
{
    QQuickStyle::setStyle(QStringLiteral("Universal"));
    // Qt reads the rounding policy only while it creates the application.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App"));
    QuitOnTerminationSignals(&application);
    RegisterEmbeddedAssets();

    // The built-in fonts are registered before any item is made, and once:
    // the widget views take their families from the registry.
    if (!cFontFamilies::RegisterBuiltIn(FontCodeToFamily.keys()))
        ENTRY_ERROR("Could not load font");
    QFont font(QStringLiteral("Lato"), 8);
    QGuiApplication::setFont(font);

    bool kioskChoiceGiven = false;
    bool kioskChoice = false;
    if (argc == 2) {
        if (std::strcmp(argv[1], "KioskMode") == 0) {
            ENTRY_DEBUG("Set app to Kiosk Mode");
            kioskChoiceGiven = true;
            kioskChoice = true;
        } else if (std::strcmp(argv[1], "NoKioskMode") == 0) {
            kioskChoiceGiven = true;
            kioskChoice = false;
        } else {
            ENTRY_ERROR("Invalid arguments use \"KioskMode\" or \"NoKioskMode\"");
        }
    } else if (argc > 2) {
        ENTRY_ERROR("Invalid number of argument use \"KioskMode\" or \"NoKioskMode\"");
    }

    cApplication app(0, kioskChoiceGiven, false, kioskChoice);
    SurfexQml::RegisterTypes();
    gApplication = &app;

    int result = -1;
    cResourceFontManager *fontManager = nullptr;
    {
        QQmlApplicationEngine engine;
        SurfexQml::RemoveUrlInterceptors(engine);
        application.installEventFilter(&app);
        auto *imageProvider = new cImageProvider(&app);
        engine.rootContext()->setContextProperty(QStringLiteral("_application"), &app);
        engine.rootContext()->setContextProperty(QStringLiteral("_imageProvider"), imageProvider);
        engine.addImageProvider(QStringLiteral("imageProvider"), imageProvider); // owns it now
        // One font manager for every network access of the engine; it outlives
        // the engine.
        fontManager = new cResourceFontManager(&app);
        cResourceFontManagerFactory fontManagerFactory(fontManager);
        engine.setNetworkAccessManagerFactory(&fontManagerFactory);
        engine.load(QUrl(QStringLiteral("qrc:/main.qml")));
        if (!engine.rootObjects().isEmpty()) {
            app.StartNetworking();
            result = QGuiApplication::exec();
            engine.removeImageProvider(QStringLiteral("imageProvider"));
        }
        application.removeEventFilter(&app);
    }
    delete fontManager;
    gApplication = nullptr;
    return result;
}

int main(int argc, char **argv)
{
    return qMain(argc, argv);
}
