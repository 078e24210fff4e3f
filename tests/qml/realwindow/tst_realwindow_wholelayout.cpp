// One layout with a widget of every type key (scripts/make-whole-layout.py),
// served by the console emulator in its whole-layout mode and logged into
// through the login page of the real program in a real window. The stages
// follow one another over the same program and unit: every console-linked
// widget links; values moved at the unit show on the widgets and values
// moved on the widgets arrive at the unit; after a configuration-updated
// notice the layout is read again and every link holds exactly one
// subscription; the unit quits (every widget offline) and comes back (every
// widget linked again, one subscription per link).
#include "RealWindowKit.h"
#include "UnitsTestKit.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtCore/QTemporaryDir>
#include <QtGui/QColor>
#include <QtTest/QtTest>

#include <memory>

namespace {

const char kUser[] = "operator";
const char kPassword[] = "whole-pass";
constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kMenuBar = 25;

// One widget of the layout, as the script placed it.
struct sPlace
{
    int mId = 0;
    QString mKey;
    QString mCaption;
    QRectF mFractions;
    int mTab = 0;
};

bool KnownKey(const QString &key)
{
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All()) {
        if (entry.mKey == key)
            return true;
    }
    return false;
}

bool ConsoleLinked(const QString &key)
{
    return KnownKey(key)
        && (key.startsWith(QLatin1String("zknet_")) || key.startsWith(QLatin1String("tsl_zknet_")));
}

// A stripe strength above this is the disabled overlay (measured here: the
// overlay gives 22 and more over every widget kind, a widget without it below
// 10).
constexpr double kStripes = 15.0;

// The share of a region's pixels whose colour moved by more than a little.
double ChangedShare(const QImage &a, const QImage &b, const QRect &region)
{
    const QRect inner = region.intersected(a.rect()).intersected(b.rect());
    if (inner.isEmpty())
        return 0.0;
    int changed = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            if (std::abs(p.red() - q.red()) + std::abs(p.green() - q.green())
                    + std::abs(p.blue() - q.blue())
                > 40)
                ++changed;
        }
    }
    return double(changed) / (double(inner.width()) * inner.height());
}

// How strongly a region shows the disabled overlay: a tiled picture of white
// lines of slope -1, 25 pixels apart along x + y and about 7 wide (where the
// tiles begin depends on the widget's size). The mean brightness of the
// pixels of each phase of x + y modulo 25, then the largest difference
// between 7 neighbouring phases and the 7 opposite them: the overlay makes it
// large, what a widget draws has no such period.
double StripeStrength(const QImage &image, const QRect &region)
{
    double sums[25] = {};
    int counts[25] = {};
    const QRect inner = region.adjusted(3, 3, -3, -3).intersected(image.rect());
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const int phase = (x + y) % 25;
            sums[phase] += QColor(image.pixel(x, y)).valueF() * 255.0;
            ++counts[phase];
        }
    }
    double profile[25];
    for (int k = 0; k < 25; ++k) {
        if (counts[k] == 0)
            return 0.0;
        profile[k] = sums[k] / counts[k];
    }
    double strongest = 0.0;
    for (int start = 0; start < 25; ++start) {
        double on = 0.0;
        double off = 0.0;
        for (int k = 0; k < 7; ++k) {
            on += profile[(start + k) % 25];
            off += profile[(start + 12 + k) % 25];
        }
        strongest = std::max(strongest, (on - off) / 7.0);
    }
    return strongest;
}

} // namespace

class tst_RealWindowWholeLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyConsoleWidgetLinks();
    void generalWidgetsShow_data();
    void generalWidgetsShow();
    void valueFromTheUnit_data();
    void valueFromTheUnit();
    void valueFromTheWidget_data();
    void valueFromTheWidget();
    void configurationUpdatedKeepsOneSubscriptionPerLink();
    void unitLostAndBack();

private:
    bool StartEmulator();
    QString EmulatorLog() { return mEmulatorLog + (mEmulator ? mEmulator->Text() : QString()); }
    QRect PixelRect(const sPlace &place) const;
    const sPlace *Find(const QString &caption) const;
    // The places of the console-linked widgets that show (those on the hidden
    // tab do not), the kinds not yet linking included or not.
    QList<sPlace> ShownConsoleWidgets() const;
    // The objects the unit made for the layout's paths, by path.
    QMap<QString, QString> LayoutObjects();
    // Every subscription the unit holds on the layout's objects: one
    // "object param=.. conn=.." text each, with how often it is there.
    QMap<QString, int> Subscriptions();
    // Waits until the layout is on the screen with none of the console-linked
    // widgets disabled; the last picture is kept under the name.
    bool WaitUntilLinked(const QString &name, QString *why);
    void CheckOneSubscriptionPerLink(const QString &stage);
    // Sets a value at the unit ("set <object> <n> <value>") and waits until
    // the widget's picture changes.
    void CheckValueFromTheUnit(const QString &caption, const QString &command);
    // Shows the tab container's tab (1 the first) by a click on its button.
    void ShowTab(int tab);
    // Shows the tab of a widget on a tab other than the first until the
    // object goes (back to the first tab), and checks that the widget shows
    // without the disabled overlay there.
    struct sOnItsTab
    {
        sOnItsTab(tst_RealWindowWholeLayout &test, const sPlace &place);
        ~sOnItsTab();
        tst_RealWindowWholeLayout &mTest;
        bool mSwitched = false;
    };

    QTemporaryDir mWork;
    QString mConfig;
    QList<sPlace> mPlaces;
    std::unique_ptr<cEmulatorProcess> mEmulator;
    QString mEmulatorLog; // of the runs before the current one
    std::unique_ptr<cRealProgram> mProgram;
    QString mWindow;
    // The subscriptions once the layout had linked the first time.
    QMap<QString, int> mFirstSubscriptions;
};

bool tst_RealWindowWholeLayout::StartEmulator()
{
    mEmulator = std::make_unique<cEmulatorProcess>();
    // A metering source that no meter of the layout uses: the meters link to
    // the layout's meter objects, which "set" moves.
    return mEmulator->Start({QStringLiteral("--unit-name"), QStringLiteral("Studio"),
                             QStringLiteral("--info"),
                             QStringLiteral("{\"V\":[\"2\",\"0\",\"0\"],\"N\":\"Studio Rack\"}"),
                             QStringLiteral("--logins"), mWork.filePath(QStringLiteral("logins")),
                             QStringLiteral("--config"), mConfig, QStringLiteral("--layout"),
                             QStringLiteral("--metering-source"), QStringLiteral("postfad/main:2"),
                             QStringLiteral("--quiet-sends")})
        && mEmulator->WaitForLine(QStringLiteral("^announcing ")).hasMatch();
}

QRect tst_RealWindowWholeLayout::PixelRect(const sPlace &place) const
{
    const double height = kHeight - kMenuBar;
    return QRectF(place.mFractions.x() * kWidth, kMenuBar + place.mFractions.y() * height,
                  place.mFractions.width() * kWidth, place.mFractions.height() * height)
        .toAlignedRect();
}

const sPlace *tst_RealWindowWholeLayout::Find(const QString &caption) const
{
    for (const sPlace &place : mPlaces) {
        if (place.mCaption == caption)
            return &place;
    }
    return nullptr;
}

QList<sPlace> tst_RealWindowWholeLayout::ShownConsoleWidgets() const
{
    QList<sPlace> shown;
    for (const sPlace &place : mPlaces) {
        if (ConsoleLinked(place.mKey) && place.mTab <= 1)
            shown.append(place);
    }
    return shown;
}

QMap<QString, QString> tst_RealWindowWholeLayout::LayoutObjects()
{
    static const QRegularExpression line(QStringLiteral("^layout pattern=(.*) object=(\\S+) rule="),
                                         QRegularExpression::MultilineOption);
    QMap<QString, QString> objects;
    const QString log = EmulatorLog();
    for (auto it = line.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        objects.insert(match.captured(1), match.captured(2));
    }
    return objects;
}

QMap<QString, int> tst_RealWindowWholeLayout::Subscriptions()
{
    QMap<QString, int> found;
    const QStringList objects = LayoutObjects().values();
    for (const QString &object : objects) {
        const int before = mEmulator->CountLines(QStringLiteral("^subscribers object="));
        mEmulator->Command(QStringLiteral("subscribers ") + object);
        if (!QTest::qWaitFor(
                [&] {
                    return mEmulator->CountLines(QStringLiteral("^subscribers object=")) > before;
                },
                30000)) {
            QTest::qFail(qPrintable(QStringLiteral("no subscriber list for ") + object), __FILE__,
                         __LINE__);
            return found;
        }
    }
    // The lines name the object, the parameter, the connection and the handle.
    static const QRegularExpression line(
        QStringLiteral("^subscriber object=(\\S+) param=(\\d+) conn=(\\d+) handle=(\\d+) "));
    QStringList lines = mEmulator->Text().split(QLatin1Char('\n'));
    // Only the lists just asked for: from the first of them on.
    int first = int(lines.size());
    int lists = int(objects.size());
    for (int i = int(lines.size()) - 1; i >= 0 && lists > 0; --i) {
        if (lines[i].startsWith(QLatin1String("subscribers object=")))
            --lists;
        first = i;
    }
    for (int i = first; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = line.match(lines[i]);
        if (match.hasMatch())
            ++found[match.captured(1) + QLatin1String(" param=") + match.captured(2)
                    + QLatin1String(" conn=") + match.captured(3)];
    }
    return found;
}

bool tst_RealWindowWholeLayout::WaitUntilLinked(const QString &name, QString *why)
{
    const QList<sPlace> shown = ShownConsoleWidgets();
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(250);
        const QImage image = Screenshot(mWindow, name);
        QStringList disabled;
        for (const sPlace &place : shown) {
            const double strength = StripeStrength(image, PixelRect(place));
            if (strength > kStripes)
                disabled << QStringLiteral("%1 (%2, stripes %3)")
                                .arg(place.mCaption, place.mKey)
                                .arg(strength, 0, 'f', 1);
        }
        *why = disabled.join(QLatin1String(", "));
        if (!image.isNull() && !LooksLikeLoginPage(image) && disabled.isEmpty()) {
            double strongest = 0.0;
            for (const sPlace &place : shown)
                strongest = std::max(strongest, StripeStrength(image, PixelRect(place)));
            qInfo("%s: the strongest stripes over a linked widget %.1f", qPrintable(name),
                  strongest);
            return true;
        }
    }
    return false;
}

void tst_RealWindowWholeLayout::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QVERIFY(mWork.isValid());
    mConfig = mWork.filePath(QStringLiteral("whole.xml"));
    const QString places = mWork.filePath(QStringLiteral("places.tsv"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-whole-layout.py"), mConfig,
                QStringLiteral("--places"), places});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    QFile placesFile(places);
    QVERIFY(placesFile.open(QIODevice::ReadOnly | QIODevice::Text));
    while (!placesFile.atEnd()) {
        const QStringList fields
            = QString::fromUtf8(placesFile.readLine()).trimmed().split(QLatin1Char('\t'));
        QCOMPARE(fields.size(), 8);
        mPlaces.append({fields[0].toInt(), fields[1], fields[2],
                        QRectF(fields[3].toDouble(), fields[4].toDouble(), fields[5].toDouble(),
                               fields[6].toDouble()),
                        fields[7].toInt()});
    }
    // Every type key of the program is in the layout, and one that none claims.
    QSet<QString> keys;
    for (const sPlace &place : std::as_const(mPlaces))
        keys.insert(place.mKey);
    for (const WidgetTypeKeys::sEntry &entry : WidgetTypeKeys::All())
        QVERIFY2(keys.contains(entry.mKey), qPrintable(entry.mKey));
    QVERIFY(
        std::any_of(keys.cbegin(), keys.cend(), [](const QString &key) { return !KnownKey(key); }));

    QFile logins(mWork.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write(QByteArray(kUser) + ' ' + kPassword + '\n');
    logins.close();
    QFile::setPermissions(logins.fileName(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QVERIFY(StartEmulator());

    using namespace LoginPlaces;
    mProgram = std::make_unique<cRealProgram>();
    mWindow = StartInWindow(*mProgram, kWidth, kHeight);
    QVERIFY(!mWindow.isEmpty());
    // Discovery lists the unit as the third row.
    QVERIFY(WaitForUnitRow(mWindow, 2, QStringLiteral("whole-login")));
    const QImage login = Screenshot(mWindow, QStringLiteral("whole-login"));
    EnterLogin(mWindow, 2, QLatin1String(kUser), QLatin1String(kPassword));
    ClickContent(mWindow, 0.5, kConnectY);
    QVERIFY2(WaitForContent(mWindow, login, QStringLiteral("whole-content"), 150),
             qPrintable(mProgram->Output()));
}

void tst_RealWindowWholeLayout::cleanupTestCase()
{
    if (mProgram && !mWindow.isEmpty())
        ExitByFileMenu(*mProgram, mWindow);
    // What the unit and the program said, beside the screenshots.
    for (const auto &[name, text] :
         {std::pair {QStringLiteral("whole-emulator.log"), EmulatorLog()},
          std::pair {QStringLiteral("whole-program.log"),
                     mProgram ? mProgram->Output() : QString()}}) {
        QFile file(QStringLiteral(SURFEX_SCREENSHOT_DIR "/") + name);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text.toUtf8());
    }
}

// Every console-linked widget asks for its paths, every path is answered, and
// none of the widgets shows the disabled overlay.
void tst_RealWindowWholeLayout::everyConsoleWidgetLinks()
{
    QString why;
    QVERIFY2(WaitUntilLinked(QStringLiteral("whole-linked"), &why), qPrintable(why));
    // The picture once everything has settled (scripts/screenshot-whole-layout.sh
    // takes it).
    QTest::qWait(1500);
    QVERIFY(!Screenshot(mWindow, QStringLiteral("whole-linked")).isNull());
    static const QRegularExpression names(
        QStringLiteral("^names conn=\\d+ id=\\d+ pattern=(.*) status=(\\d+) "),
        QRegularExpression::MultilineOption);
    const QString log = EmulatorLog();
    int answered = 0;
    for (auto it = names.globalMatch(log); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QVERIFY2(match.captured(2) == QLatin1String("0"), qPrintable(match.captured(0)));
        ++answered;
    }
    QVERIFY(!log.contains(QLatin1String("error: layout")));
    QVERIFY2(!mProgram->Output().contains(QLatin1String("Failed to make link")),
             qPrintable(mProgram->Output()));
    // One object (at least) per linking widget, the hidden tab's included.
    int linking = 0;
    for (const sPlace &place : std::as_const(mPlaces))
        linking += ConsoleLinked(place.mKey) ? 1 : 0;
    QVERIFY2(LayoutObjects().size() >= linking,
             qPrintable(QStringList(LayoutObjects().keys()).join(QLatin1Char(' '))));
    QVERIFY(answered >= linking);
    mFirstSubscriptions = Subscriptions();
    QVERIFY(!mFirstSubscriptions.isEmpty());
    CheckOneSubscriptionPerLink(QStringLiteral("first link"));
}

// The widgets that link to nothing show what they are meant to: a share of
// their rectangle (at least) in a colour of theirs.
void tst_RealWindowWholeLayout::generalWidgetsShow_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<double>("share");
    // The text's white letters on its dark background.
    QTest::newRow("text") << QStringLiteral("Text") << QColor(Qt::white) << 0.001;
    QTest::newRow("rect") << QStringLiteral("Rectangle") << QColor(0x3c, 0x6e, 0x9f) << 0.6;
    // The image's green stripes.
    QTest::newRow("image") << QStringLiteral("Image") << QColor(110, 255, 54) << 0.3;
    // The clock's white face.
    QTest::newRow("datetime") << QStringLiteral("Clock") << QColor(Qt::white) << 0.5;
    // The placeholder's red question mark.
    QTest::newRow("unknown key") << QStringLiteral("Unknown") << QColor(Qt::red) << 0.001;
    // The selected tab's white button.
    QTest::newRow("tab_container") << QStringLiteral("Tabs") << QColor(Qt::white) << 0.04;
}

void tst_RealWindowWholeLayout::generalWidgetsShow()
{
    QFETCH(QString, caption);
    QFETCH(QColor, colour);
    QFETCH(double, share);
    const sPlace *place = Find(caption);
    QVERIFY(place);
    const QImage image = Screenshot(mWindow, QStringLiteral("whole-general"));
    const QRect rect = PixelRect(*place).intersected(image.rect());
    int matching = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) + std::abs(p.green() - colour.green())
                    + std::abs(p.blue() - colour.blue())
                < 60)
                ++matching;
        }
    }
    const double found = double(matching) / (double(rect.width()) * rect.height());
    QVERIFY2(found >= share, qPrintable(QStringLiteral("%1 in that colour").arg(found)));
}

void tst_RealWindowWholeLayout::ShowTab(int tab)
{
    const sPlace *container = nullptr;
    for (const sPlace &place : std::as_const(mPlaces)) {
        if (place.mKey == WidgetTypeKeys::TabContainer())
            container = &place;
    }
    QVERIFY(container);
    // The two tab buttons share the bar along the container's top.
    const QRect rect = PixelRect(*container);
    // The page below the bar changes once the tab shows.
    const QRect page = rect.adjusted(0, int(0.1 * rect.height()), 0, 0);
    const QImage before = Screenshot(mWindow, QStringLiteral("whole-tab-switch"));
    ClickWindow(mWindow, rect.x() + int((tab - 0.5) / 2.0 * rect.width()),
                rect.y() + int(0.05 * rect.height()));
    QVERIFY2(!WaitForPicture(mWindow, QStringLiteral("whole-tab-switch"),
                             [&](const QImage &now) {
                                 return DifferingShare(before.copy(page), now.copy(page)) > 0.05;
                             })
                  .isNull(),
             qPrintable(QStringLiteral("tab %1 did not show").arg(tab)));
}

tst_RealWindowWholeLayout::sOnItsTab::sOnItsTab(tst_RealWindowWholeLayout &test,
                                                const sPlace &place)
    : mTest(test)
{
    if (place.mTab <= 1)
        return;
    mTest.ShowTab(place.mTab);
    mSwitched = true;
    const double strength = StripeStrength(
        Screenshot(mTest.mWindow, QStringLiteral("whole-tab-") + QString::number(place.mTab)),
        mTest.PixelRect(place));
    QVERIFY2(strength <= kStripes, qPrintable(QString::number(strength)));
}

tst_RealWindowWholeLayout::sOnItsTab::~sOnItsTab()
{
    if (mSwitched)
        mTest.ShowTab(1);
}

// A value set at the unit shows on its widget: the widget's picture changes.
void tst_RealWindowWholeLayout::valueFromTheUnit_data()
{
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("command");
    const auto row = [](const char *caption, const char *command) {
        QTest::newRow(caption) << QString::fromUtf8(caption) << QString::fromUtf8(command);
    };
    row("Mute 1", "set mute:ip:0 0 true");
    row("Fader 2", "set mainlevel:ip:1 0 60000");
    row("Pan 3", "set pan:mainlevel:ip:2 0 0");
    row("Meter 4", "set meter:postdelay:ip:3 0 10");
    row("Chromatic 5", "set meter:postdelay:ip:4 0 10");
    row("Comp 6", "set grmeter:comp:ip:5 0 -30");
    row("LED 7", "set mute:ip:6 0 true");
    row("Name 9", "set channelname:ip:8 1 Changed");
    row("Source 2", "set sourcesel:1 1 2");
    row("Device", "set device_control:0:0 0 true 1 Device");
    row("Zone source", "set sourcesel:2 1 1");
    row("Zone 1", "set mainlevel:zone:0 0 60000");
    row("Zone 2", "set mainlevel:zone:1 0 60000");
    row("Zone meter 3", "set meter:postpre:ip:2 0 10");
    row("Chromatic 4", "set meter:postpre:ip:3 0 10");
    row("Limiter 5", "set grmeter:comp:ip:4 0 -30");
    row("Tessel LED", "set mute:ip:10 0 true");
    row("Name 12", "set channelname:ip:11 1 Changed");
    row("Zone 4 source", "set sourcesel:3 1 2");
    row("Rooms", "set rooms 2 Lobby");
    row("EQ", "set brixpeq:ip:0 5 50000");
    row("Mute 13", "set mute:ip:12 0 true");
    row("Fader 14", "set mainlevel:ip:13 0 60000");
}

void tst_RealWindowWholeLayout::valueFromTheUnit()
{
    QFETCH(QString, caption);
    QFETCH(QString, command);
    CheckValueFromTheUnit(caption, command);
}

void tst_RealWindowWholeLayout::CheckValueFromTheUnit(const QString &caption,
                                                      const QString &command)
{
    const sPlace *place = Find(caption);
    QVERIFY(place);
    const sOnItsTab onItsTab(*this, *place);
    if (QTest::currentTestFailed())
        return;
    const QString name = QStringLiteral("whole-unit-")
        + QString(caption).replace(QLatin1Char(' '), QLatin1Char('-'));
    const QImage before = Screenshot(mWindow, name + QLatin1String("-before"));
    // "set <object> <n> <value>": the unit reports the value it stored.
    const QStringList words = command.split(QLatin1Char(' '));
    QVERIFY(words.size() >= 4);
    const QString stored = QStringLiteral("^set object=%1 param=%2 ")
                               .arg(QRegularExpression::escape(words[1]), words[2]);
    const int sets = mEmulator->CountLines(stored);
    mEmulator->Command(command);
    QTRY_VERIFY2(mEmulator->CountLines(stored) > sets, qPrintable(command));
    double share = 0.0;
    for (int i = 0; i < 20 && share < 0.01; ++i) {
        QTest::qWait(150);
        share = ChangedShare(before, Screenshot(mWindow, name), PixelRect(*place));
    }
    QVERIFY2(share >= 0.01,
             qPrintable(QStringLiteral("%1: %2 of the widget changed").arg(caption).arg(share)));
}

// A value moved on the widget (a click or a drag at places of its picture,
// as fractions of its rectangle) arrives at the unit.
void tst_RealWindowWholeLayout::valueFromTheWidget_data()
{
    QTest::addColumn<QString>("caption");
    // First the unit's value that the gesture changes, when it matters.
    QTest::addColumn<QString>("prepare");
    // Points of a click (one point) or a drag (two), or several clicks one
    // after the other ("clicks").
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<QList<QPointF>>("points");
    // The start of each change line that must arrive, separated by ';'.
    QTest::addColumn<QString>("change");
    const auto row = [](const char *caption, const char *prepare, const char *gesture,
                        QList<QPointF> points, const char *change) {
        QTest::newRow(caption) << QString::fromUtf8(caption) << QString::fromUtf8(prepare)
                               << QString::fromUtf8(gesture) << points << QString::fromUtf8(change);
    };
    // Buttons: a click.
    row("Mute 1", "set mute:ip:0 0 false", "clicks", {{0.5, 0.5}}, "mute:ip:0 param=0 value=true");
    row("Device", "", "clicks", {{0.5, 0.5}}, "device_control:0:0 param=0");
    row("Zone source", "set sourcesel:2 1 0", "clicks", {{0.5, 0.5}},
        "sourcesel:2 param=1 value=1");
    row("Mute 13", "set mute:ip:12 0 false", "clicks", {{0.5, 0.5}},
        "mute:ip:12 param=0 value=true");
    // Faders and rotaries: a drag down or up.
    row("Fader 2", "", "drag", {{0.5, 0.3}, {0.5, 0.8}}, "mainlevel:ip:1 param=0");
    row("Pan 3", "", "drag", {{0.5, 0.5}, {0.5, 0.1}}, "pan:mainlevel:ip:2 param=0");
    row("Zone 1", "", "drag", {{0.5, 0.3}, {0.5, 0.8}}, "mainlevel:zone:0 param=0");
    row("Zone 2", "", "drag", {{0.5, 0.5}, {0.5, 0.1}}, "mainlevel:zone:1 param=0");
    // Source selectors: the next source, then OK.
    row("Source 2", "set sourcesel:1 1 0", "clicks", {{0.66, 0.5}, {0.92, 0.5}},
        "sourcesel:1 param=1 value=1");
    row("Zone 4 source", "set sourcesel:3 1 0", "clicks", {{0.66, 0.5}, {0.92, 0.5}},
        "sourcesel:3 param=1 value=1");
    // Rooms: the partition between rooms 1 and 2.
    row("Rooms", "", "clicks", {{0.51, 0.25}}, "roomdivider:0:1 param=0");
    // EQ: the third band's handle (500 Hz) dragged up (its gain), then, from
    // 0 dB again, past the graph's top-left corner: the unit gets 20 Hz
    // (frequency code 10699) and +15 dB (gain word 0x8000 + 15 x 256) in the
    // band's parameters 1 + 2 x 5 + 2 and + 4.
    row("EQ", "", "drag", {{0.466, 0.503}, {0.466, 0.25}}, "brixpeq:ip:0 param=");
    QTest::newRow("EQ to its limits")
        << QStringLiteral("EQ")
        << QStringLiteral("set brixpeq:ip:0 15 30976;set brixpeq:ip:0 15 32768")
        << QStringLiteral("drag") << QList<QPointF> {{0.466, 0.503}, {0.0, 0.0}}
        << QStringLiteral("brixpeq:ip:0 param=13 value=10699 ;"
                          "brixpeq:ip:0 param=15 value=36608 ");
    // The fader on the second tab.
    row("Fader 14", "", "drag", {{0.5, 0.5}, {0.5, 0.9}}, "mainlevel:ip:13 param=0");
}

void tst_RealWindowWholeLayout::valueFromTheWidget()
{
    QFETCH(QString, caption);
    QFETCH(QString, prepare);
    QFETCH(QString, gesture);
    QFETCH(QList<QPointF>, points);
    QFETCH(QString, change);
    const sPlace *place = Find(caption);
    QVERIFY(place);
    const sOnItsTab onItsTab(*this, *place);
    if (QTest::currentTestFailed())
        return;
    const QRect rect = PixelRect(*place);
    // Each value set at the unit (they differ one from the next) shows on the
    // widget before the gesture.
    for (const QString &command : prepare.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QImage before = Screenshot(mWindow, QStringLiteral("whole-prepare"));
        mEmulator->Command(command);
        QVERIFY2(!WaitForPicture(mWindow, QStringLiteral("whole-prepare"),
                                 [&](const QImage &now) {
                                     return DifferingShare(before.copy(rect), now.copy(rect))
                                         > 0.002;
                                 })
                      .isNull(),
                 qPrintable(QStringLiteral("the widget did not show \"%1\"").arg(command)));
    }
    const auto at = [&](QPointF f) {
        return QPoint(rect.x() + int(f.x() * rect.width()), rect.y() + int(f.y() * rect.height()));
    };
    QStringList patterns;
    QList<int> before;
    for (const QString &one : change.split(QLatin1Char(';'))) {
        patterns << QStringLiteral("^change object=") + QRegularExpression::escape(one);
        before << mEmulator->CountLines(patterns.last());
    }
    if (gesture == QLatin1String("drag")) {
        QCOMPARE(points.size(), 2);
        DragWindow(mWindow, at(points[0]), at(points[1]));
    } else {
        for (const QPointF &point : std::as_const(points)) {
            ClickWindow(mWindow, at(point).x(), at(point).y());
            QTest::qWait(400);
        }
    }
    const bool arrived = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < patterns.size(); ++i) {
                if (mEmulator->CountLines(patterns[i]) <= before[i])
                    return false;
            }
            return true;
        },
        30000);
    Screenshot(mWindow,
               QStringLiteral("whole-widget-")
                   + QString(caption).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY2(arrived, qPrintable(change));
}

void tst_RealWindowWholeLayout::CheckOneSubscriptionPerLink(const QString &stage)
{
    // The same parameters as at the first link (the connection may be another).
    const auto links = [](const QMap<QString, int> &subscriptions) {
        QStringList keys;
        for (const QString &key : subscriptions.keys())
            keys << key.left(key.indexOf(QLatin1String(" conn=")));
        keys.sort();
        return keys;
    };
    // The widgets have linked; withdrawals and subscriptions still on their
    // way settle, so the lists are read until they hold (the limit is only
    // reached when they never do).
    QMap<QString, int> now;
    QStringList wrong;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        now = Subscriptions();
        if (QTest::currentTestFailed())
            return;
        wrong.clear();
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            if (it.value() != 1)
                wrong << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        }
        if ((wrong.isEmpty() && links(now) == links(mFirstSubscriptions))
            || clock.elapsed() > 60000)
            break;
        QTest::qWait(1000);
    }
    QVERIFY2(wrong.isEmpty(),
             qPrintable(stage + QLatin1String(": ") + wrong.join(QLatin1String(", "))));
    QCOMPARE(links(now), links(mFirstSubscriptions));
}

// The unit tells the program that its configuration changed: the program
// downloads it again and reads the layout anew; afterwards the unit holds one
// subscription per link, none left over from the layout read before.
void tst_RealWindowWholeLayout::configurationUpdatedKeepsOneSubscriptionPerLink()
{
    const int downloads = mEmulator->CountLines(QStringLiteral("^download conn="));
    const int asked = mEmulator->CountLines(QStringLiteral("^names conn="));
    mEmulator->Command(QStringLiteral("config-updated"));
    QTRY_VERIFY_WITH_TIMEOUT(mEmulator->CountLines(QStringLiteral("^download conn=")) > downloads,
                             20000);
    // Every path is asked again.
    QTRY_VERIFY_WITH_TIMEOUT(mEmulator->CountLines(QStringLiteral("^names conn=")) - asked
                                 >= LayoutObjects().size(),
                             20000);
    QString why;
    QVERIFY2(WaitUntilLinked(QStringLiteral("whole-reloaded"), &why), qPrintable(why));
    QTest::qWait(2000);
    CheckOneSubscriptionPerLink(QStringLiteral("after the reload"));
}

// The unit quits: every console-linked widget shows the disabled overlay. It
// comes back: the program logs in again by itself and every widget links, with
// one subscription per link.
void tst_RealWindowWholeLayout::unitLostAndBack()
{
    QVERIFY(mEmulator->Quit());
    mEmulatorLog += mEmulator->Text() + QLatin1Char('\n');
    mEmulator.reset();
    const QList<sPlace> shown = ShownConsoleWidgets();
    QStringList enabled;
    for (int i = 0; i < 60; ++i) {
        QTest::qWait(250);
        const QImage image = Screenshot(mWindow, QStringLiteral("whole-offline"));
        enabled.clear();
        for (const sPlace &place : shown) {
            const double strength = StripeStrength(image, PixelRect(place));
            if (strength <= kStripes)
                enabled << QStringLiteral("%1 (%2, stripes %3)")
                               .arg(place.mCaption, place.mKey)
                               .arg(strength, 0, 'f', 1);
        }
        if (enabled.isEmpty()) {
            double weakest = 255.0;
            for (const sPlace &place : shown)
                weakest = std::min(weakest, StripeStrength(image, PixelRect(place)));
            qInfo("the weakest stripes over an offline widget %.1f", weakest);
            break;
        }
    }
    QVERIFY2(enabled.isEmpty(), qPrintable(enabled.join(QLatin1String(", "))));
    // What the widgets withdrew as the unit went away failed with it; that is
    // not a link that failed.
    QVERIFY2(!mProgram->Output().contains(QLatin1String("Failed to make link")),
             qPrintable(mProgram->Output()));

    QVERIFY(StartEmulator());
    QVERIFY2(
        mEmulator
            ->WaitForLine(QStringLiteral("^login conn=\\d+ scheme=\\S+ result=accepted"), 30000)
            .hasMatch(),
        qPrintable(mEmulator->Text()));
    QString why;
    QVERIFY2(WaitUntilLinked(QStringLiteral("whole-back"), &why), qPrintable(why));
    QTest::qWait(2000);
    CheckOneSubscriptionPerLink(QStringLiteral("after the unit came back"));
    // Values reach the widgets of both families again.
    CheckValueFromTheUnit(QStringLiteral("Mute 1"), QStringLiteral("set mute:ip:0 0 true"));
    CheckValueFromTheUnit(QStringLiteral("Zone 1"), QStringLiteral("set mainlevel:zone:0 0 60000"));
}

QTEST_GUILESS_MAIN(tst_RealWindowWholeLayout)

#include "tst_realwindow_wholelayout.moc"
