// Configurations a person may be given, served by the console emulator (its
// whole-layout mode) and logged into through the real program's login page in
// a real window: a rooms panel whose link size is far out of range leaves the
// fader before it touchable, and a configuration of one landscape layout shows
// that layout in a window taller than wide.
#include "RealWindowKit.h"
#include "UnitsTestKit.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtTest/QtTest>

#include <functional>
#include <memory>

namespace {

const char kUser[] = "operator";
const char kPassword[] = "given-pass";
constexpr int kMenuBar = 25;

const char kHeader[]
    = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SurfexControllerConfig version=\"1.0.0\" screensaverActive=\"false\" "
      "screensaverAutoExit=\"false\" screensaverTimeout=\"10\" screensaverPIN=\"\" "
      "autoLogout=\"false\" autoLogoutTime=\"30\">\n<UIOptions/><Units/><Layouts>\n";
const char kFooter[] = "</Layouts><Resources/></SurfexControllerConfig>\n";

QString Layout(const QString &orientation, const QString &widgets)
{
    return QStringLiteral("<Layout name=\"Given\" orientation=\"%1\" screensaver=\"0\" "
                          "fixedAspectRatio=\"0\" aspectRatio1=\"1\" aspectRatio2=\"1\" "
                          "allUsers=\"1\" users=\"\" desktop=\"1\" phone=\"0\" tablet=\"1\" "
                          "allScenes=\"1\" scenes=\"\">\n")
               .arg(orientation)
        + widgets + QStringLiteral("</Layout>\n");
}

QString Widget(int id, const QString &type, const QRectF &r, const QString &attributes)
{
    return QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"%3\" y=\"%4\" width=\"%5\" "
                          "height=\"%6\" z=\"0\" group=\"\" contentSizeMode=\"fill\" "
                          "positionLock=\"0\" unitId=\"0\" %7/>\n")
        .arg(id)
        .arg(type)
        .arg(r.x())
        .arg(r.y())
        .arg(r.width())
        .arg(r.height())
        .arg(attributes);
}

// The background and a block of a colour of its own, shared by the layouts.
const QColor kBackground(0x1d, 0x21, 0x28);
const QColor kBlock(0x3c, 0x6e, 0x9f);

QString Background()
{
    return Widget(90, QStringLiteral("rect"), QRectF(0, 0, 1, 1),
                  QStringLiteral("colour=\"%1\" radius=\"0\"").arg(kBackground.name()));
}

bool Near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        <= tolerance;
}

// The unit serving a configuration, and the program logged into it.
class cGiven
{
public:
    QString Path(const QString &name) const { return mWork.filePath(name); }

    bool Start(const QString &configuration, QString *why, const QStringList &options = {})
    {
        const QString config = mWork.filePath(QStringLiteral("given.xml"));
        const QString logins = mWork.filePath(QStringLiteral("logins"));
        for (const auto &[path, text] :
             {std::pair {config, configuration.toUtf8()},
              std::pair {logins, QByteArray(QByteArray(kUser) + ' ' + kPassword + '\n')}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
                *why = QStringLiteral("cannot write ") + path;
                return false;
            }
        }
        QFile::setPermissions(logins, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QStringList arguments
            = QStringList {QStringLiteral("--unit-name"),
                           QStringLiteral("Studio"),
                           QStringLiteral("--info"),
                           QStringLiteral("{\"V\":[\"2\",\"0\",\"0\"],\"N\":\"Studio Rack\"}"),
                           QStringLiteral("--logins"),
                           logins,
                           QStringLiteral("--config"),
                           config,
                           QStringLiteral("--layout")}
            + options;
        if (!mEmulator.Start(arguments)
            || !mEmulator.WaitForLine(QStringLiteral("^announcing ")).hasMatch()) {
            *why = QStringLiteral("the emulator did not start");
            return false;
        }
        using namespace LoginPlaces;
        mWindow = StartInWindow(mProgram, 1024, 768);
        if (mWindow.isEmpty()) {
            *why = QStringLiteral("no window");
            return false;
        }
        // Discovery lists the unit as the third row.
        if (!WaitForUnitRow(mWindow, 2, QStringLiteral("given-login"))) {
            *why = QStringLiteral("no login page listing the unit");
            return false;
        }
        const QImage login = Screenshot(mWindow, QStringLiteral("given-login"));
        EnterLogin(mWindow, 2, QLatin1String(kUser), QLatin1String(kPassword));
        ClickContent(mWindow, 0.5, kConnectY);
        if (!WaitForContent(mWindow, login, QStringLiteral("given-content"), 150)) {
            *why = mProgram.Output();
            return false;
        }
        return true;
    }

    cEmulatorProcess &Emulator() { return mEmulator; }
    cRealProgram &Program() { return mProgram; }
    const QString &Window() const { return mWindow; }

private:
    QTemporaryDir mWork;
    cEmulatorProcess mEmulator;
    cRealProgram mProgram;
    QString mWindow;
};

} // namespace

class tst_RealWindowConfigured : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { UNITS_REQUIRE_PRIVATE_NETWORK(); }
    void roomsLinkSizeOutOfRangeLeavesTheFaderTouchable();
    void loneLandscapeLayoutShowsInPortrait();
    void tryEmulatorConsoleTab();
};

// The rooms panel comes after the fader and so stacks over it. Its link size
// of 1e9 (the range is 0 to 0.2) takes the range's top: its partition buttons
// stay inside it, and a drag on the fader moves the fader, not a partition.
void tst_RealWindowConfigured::roomsLinkSizeOutOfRangeLeavesTheFaderTouchable()
{
    const QRectF fader(0.05, 0.1, 0.1, 0.8);
    const QString config = QLatin1String(kHeader)
        + Layout(QStringLiteral("2"),
                 Background()
                     + Widget(
                         1, QStringLiteral("zknet_fader"), fader,
                         QStringLiteral("text=\"Fader\" textLabel=\"\" levelType=\"mainlevel\" "
                                        "channelType=\"ip\" channelNumber=\"1\""))
                     + Widget(2, QStringLiteral("tsl_zknet_rooms"), QRectF(0.5, 0.1, 0.45, 0.8),
                              QStringLiteral("text=\"Rooms\" textLabel=\"\" linkSize=\"1e9\"")))
        + QLatin1String(kFooter);
    cGiven given;
    QString why;
    QVERIFY2(given.Start(config, &why), qPrintable(why));
    // Both widgets linked.
    QVERIFY(!given.Emulator().LayoutObjectFor(QStringLiteral("mainlevel/ip/0")).isEmpty());
    QVERIFY(!given.Emulator().LayoutObjectFor(QStringLiteral("roomdivider/0/1")).isEmpty());
    QTest::qWait(1500);
    Screenshot(given.Window(), QStringLiteral("given-rooms-link-size"));

    const QString faderChange = QStringLiteral("^change object=mainlevel:ip:0 param=0");
    const QString dividerChange = QStringLiteral("^change object=roomdivider:");
    const int height = 768 - kMenuBar;
    const auto at = [&](double fx, double fy) {
        return QPoint(int((fader.x() + fx * fader.width()) * 1024),
                      kMenuBar + int((fader.y() + fy * fader.height()) * height));
    };
    DragWindow(given.Window(), at(0.5, 0.3), at(0.5, 0.8));
    QVERIFY2(given.Emulator().WaitForLine(faderChange, 10000).hasMatch(),
             qPrintable(given.Emulator().Text()));
    QCOMPARE(given.Emulator().CountLines(dividerChange), 0);
    // The configuration's value is reported, with the widget it belongs to.
    QVERIFY2(given.Program().Output().contains(QLatin1String(
                 "Widget 2 (type \"tsl_zknet_rooms\"): linkSize=\"1e9\" is outside its range")),
             qPrintable(given.Program().Output()));
    ExitByFileMenu(given.Program(), given.Window());
}

// One landscape layout in a window taller than wide: the layout serves both
// orientations on a desktop, so its widgets show (not a white page).
void tst_RealWindowConfigured::loneLandscapeLayoutShowsInPortrait()
{
    const QRectF block(0.1, 0.1, 0.8, 0.3);
    const QString config = QLatin1String(kHeader)
        + Layout(QStringLiteral("2"),
                 Background()
                     + Widget(1, QStringLiteral("rect"), block,
                              QStringLiteral("colour=\"%1\" radius=\"0\"").arg(kBlock.name())))
        + QLatin1String(kFooter);
    cGiven given;
    QString why;
    QVERIFY2(given.Start(config, &why), qPrintable(why));
    for (const QSize size : {QSize(768, 1024), QSize(1024, 768)}) {
        QVERIFY(PlaceWindow(given.Window(), size.width(), size.height()));
        const QString name
            = QStringLiteral("given-lone-landscape-%1x%2").arg(size.width()).arg(size.height());
        const int height = size.height() - kMenuBar;
        const QPoint inBlock(int((block.x() + 0.5 * block.width()) * size.width()),
                             kMenuBar + int((block.y() + 0.5 * block.height()) * height));
        const QPoint below(size.width() / 2, kMenuBar + int(0.75 * height));
        QImage image;
        const auto shows = [&] {
            image = Screenshot(given.Window(), name);
            return !image.isNull() && Near(image.pixelColor(inBlock), kBlock)
                && Near(image.pixelColor(below), kBackground);
        };
        QVERIFY2(
            QTest::qWaitFor(shows, 20000),
            qPrintable(QStringLiteral("%1: block %2, below %3")
                           .arg(name, image.isNull() ? QString() : image.pixelColor(inBlock).name(),
                                image.isNull() ? QString() : image.pixelColor(below).name())));
    }
    ExitByFileMenu(given.Program(), given.Window());
}

// The configuration scripts/try-emulator.sh serves, with its metering sources
// and its meter stream: the demo's meters move, and the "Console" tab (a
// widget of every console-linked kind) is photographed.
void tst_RealWindowConfigured::tryEmulatorConsoleTab()
{
    QTemporaryDir work;
    const QString made = work.filePath(QStringLiteral("Studio.xml"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-emulator-config.py"),
                QStringLiteral(SURFEX_SOURCE_DIR "/qml/Assets/demo/DemoMode.xml"), made});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    QFile file(made);
    QVERIFY(file.open(QIODevice::ReadOnly));
    cGiven given;
    QString why;
    QVERIFY2(given.Start(QString::fromUtf8(file.readAll()), &why,
                         {QStringLiteral("--metering-source"), QStringLiteral("postdelay/ip:16"),
                          QStringLiteral("--metering-source"), QStringLiteral("postfad/main:4")}),
             qPrintable(why));
    given.Emulator().Command(QStringLiteral("source-meter postdelay/ip -20"));
    given.Emulator().Command(QStringLiteral("source-meter postfad/main -12"));
    given.Emulator().Command(QStringLiteral("meter-stream 50 0.5"));
    // The first tab's first meter (input 1), in the tab container below the
    // layout's top tenth.
    const int height = 768 - kMenuBar;
    const auto inContainer = [&](const QRectF &f) {
        return QRectF(f.x() * 1024, kMenuBar + (0.1 + 0.9 * f.y()) * height, f.width() * 1024,
                      0.9 * f.height() * height)
            .toAlignedRect();
    };
    const QRect meter = inContainer(QRectF(0.11, 0.158, 0.024, 0.594));
    QTest::qWait(1500);
    const QImage first = Screenshot(given.Window(), QStringLiteral("try-emulator-meeting"));
    const auto moved = [&] {
        const QImage now = Screenshot(given.Window(), QStringLiteral("try-emulator-meeting-later"));
        int changed = 0;
        for (int y = meter.top(); y <= meter.bottom(); ++y) {
            for (int x = meter.left(); x <= meter.right(); ++x) {
                if (!Near(first.pixelColor(x, y), now.pixelColor(x, y), 40))
                    ++changed;
            }
        }
        return changed > meter.width() * 4;
    };
    QVERIFY2(QTest::qWaitFor(moved, 20000), "the demo's first meter did not move");
    // The fourth tab, "Console".
    const QRect bar = inContainer(QRectF(0, 0, 1, 0.1));
    ClickWindow(given.Window(), bar.x() + int(3.5 / 4 * bar.width()), bar.center().y());
    QTest::qWait(2500);
    const QImage console = Screenshot(given.Window(), QStringLiteral("try-emulator-console"));
    QVERIFY(!console.isNull());
    // The tab's own fractions: its content below the container's tab bar.
    const auto inTab = [&](const QRectF &f) {
        const double top = kMenuBar + 0.1 * height + 0.1 * 0.9 * height;
        const double tabHeight = 0.9 * 0.9 * height;
        return QRectF(f.x() * 1024, top + f.y() * tabHeight, f.width() * 1024,
                      f.height() * tabHeight)
            .toAlignedRect();
    };
    const auto count = [&](const QRect &area, const std::function<bool(const QColor &)> &is) {
        int found = 0;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x)
                found += is(console.pixelColor(x, y)) ? 1 : 0;
        }
        return found;
    };
    const auto dark = [](const QColor &c) { return c.lightness() < 90; };
    const auto white = [](const QColor &c) { return c.lightness() > 225; };
    // The zone source selector (0.6, 0.32, 0.38, 0.14) writes its source's name in
    // the middle of its white box and "OK" at its right, both in dark text.
    const QRect selector = inTab(QRectF(0.6, 0.32, 0.38, 0.14));
    const QRect name(selector.x() + selector.width() * 30 / 100,
                     selector.y() + selector.height() / 4, selector.width() * 25 / 100,
                     selector.height() / 2);
    const QRect ok(selector.x() + selector.width() * 83 / 100, selector.y() + selector.height() / 4,
                   selector.width() * 14 / 100, selector.height() / 2);
    QVERIFY2(count(name, dark) > 50, "the source selector shows no source name");
    QVERIFY2(count(ok, [](const QColor &c) { return c.lightness() < 200; }) > 20,
             "the source selector shows no OK");
    // The last meter's scale ends inside its panel (0.01 to 0.24 wide): nothing
    // light in the gap before the next panel.
    const QRect gap = inTab(QRectF(0.2405, 0.13, 0.004, 0.8));
    QVERIFY2(count(gap, white) == 0, "a meter's scale reaches past its panel's edge");
    // Button captions keep clear of their buttons' sides: no white text in the
    // outer tenth of each side of "PAFL clear" (0.25, 0.675) and "Zone source" (0.37, 0.835).
    for (const QRectF &button :
         {QRectF(0.25, 0.675, 0.11, 0.09), QRectF(0.37, 0.835, 0.11, 0.09)}) {
        const QRect face = inTab(button);
        const int side = face.width() / 10;
        const QRect left(face.x(), face.y() + face.height() / 4, side, face.height() / 2);
        const QRect right(face.right() - side, face.y() + face.height() / 4, side,
                          face.height() / 2);
        QVERIFY2(count(left, white) + count(right, white) == 0,
                 qPrintable(QStringLiteral("the caption of the button at %1, %2 fills it")
                                .arg(button.x())
                                .arg(button.y())));
    }
    ExitByFileMenu(given.Program(), given.Window());
}

QTEST_GUILESS_MAIN(tst_RealWindowConfigured)

#include "tst_realwindow_configured.moc"
