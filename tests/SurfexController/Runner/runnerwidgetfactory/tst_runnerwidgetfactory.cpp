/*
 * Checks how the runner's widget factory turns layout XML into widgets: the class a type key
 * gives, the elements it refuses and what it traces for them, how ids are claimed, how tab
 * containers nest, and where the limits on depth and number stop the reading. Apart from the key
 * table test, the tests build an XML string, send it through ReadWidgets and compare the returned
 * widgets, the trace lines, the reader's position and the id set they passed in. The fixture makes
 * a new configuration and a new parent object for each test row, and the parent owns the widgets
 * unless a test brings its own. Trace lines are mostly compared as whole lists, so an added,
 * reworded or reordered message fails here as well.
 */
#include "RunnerConfig.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "TestKernel.h"
#include "TraceCapture.h"
#include "UnknownWidget.h"
#include "WidgetHooks.h"
#include "WidgetTypeKeys.h"
#include "ZKNetGRMeterWidget.h"
#include "ZKNetMeterBase.h"
#include "ZKNetTestKit.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <memory>

namespace {

// Reads the "Widget" elements of a layout body one after another through the
// factory, as the layout reader does; every created widget is a child of the
// parent object.
struct sReadResult
{
    QList<cWidget *> mWidgets; // null for an element the factory refused
    // Holds the lines traced during the reading alone, in the order they came.
    QStringList mTrace;
    // After each element: the reader stood on that element's end.
    QList<bool> mOnEndElement;
    // readNextStartElement returns false both at the end of the layout and after an error, so the
    // loop's end alone does not tell which it was.
    bool mReaderError = false;
};

// The id set belongs to the caller and is filled by the reading, so a test can look at the claimed
// ids afterwards. A caller that needs the widget count or the budget flag passes its own factory,
// since the default one is gone once the call returns.
sReadResult ReadWidgets(const QString &body, const cConfigBase &config, QObject *parent,
                        QSet<int> &usedIds, const cRunnerWidgetFactory &factory = {})
{
    sReadResult result;
    // A body may hold several sibling elements, while XML allows one root, hence the wrapper.
    QXmlStreamReader reader(QStringLiteral("<Layout>") + body + QStringLiteral("</Layout>"));
    // Steps onto the wrapper, so that the loop below sees its direct children. Without this the
    // first element handed to the factory would be Layout itself.
    reader.readNextStartElement();
    result.mTrace = CaptureTraceMessages([&] {
        // This works only if the factory leaves the reader on the end tag of the element it was
        // given. A reader left further inside would make the next call return a child of that
        // element, or end the loop too soon.
        while (reader.readNextStartElement()) {
            result.mWidgets.append(factory.CreateFromXml(reader, usedIds, config, parent));
            // Must be noted before the loop condition moves the reader on.
            result.mOnEndElement.append(reader.isEndElement()
                                        && reader.name() == QLatin1String("Widget"));
        }
    });
    // Taken after the loop, because the call that ends the loop can itself run into the error.
    result.mReaderError = reader.hasError();
    return result;
}

// Both arguments go into the text as they are, without escaping, so attributes must come with
// their quotes and children must be well-formed XML.
QString WidgetElement(const QString &attributes, const QString &children = QString())
{
    return QStringLiteral("<Widget ") + attributes + QStringLiteral(">") + children
        + QStringLiteral("</Widget>");
}

// The names of a container's tabs, in tab order.
QStringList TabNames(const cTabContainer &container)
{
    QStringList names;
    for (int i = 0; i < container.numberOfTabs(); ++i)
        names << container.GetTab(i)->tabName();
    return names;
}

QList<cWidget *> TabWidgets(const cTabContainer &container, int tab)
{
    // A missing tab and a tab without widgets give the same empty list, so callers check the size
    // or use value(0) before they use a widget.
    const cTab *found = container.GetTab(tab);
    return found ? found->GetWidgets() : QList<cWidget *>();
}

// A chain of tab containers, each on the first tab of the one around it, with
// a rectangle at the bottom: levels widget elements in all, ids 1 to levels
// from the outside in. Built without recursion, as deep as a console may send.
QString NestedContainers(int levels)
{
    const QString geometry = QStringLiteral(" x=\"0\" y=\"0\" width=\"1\" height=\"1\"");
    QString text;
    // Opens levels - 1 containers. NestedContainers(3) gives container 1, in it container 2, and
    // in that rectangle 3; NestedContainers(1) gives the rectangle alone. The containers carry no
    // numTabs, so the tests that use this rely on a container having a first tab by default.
    for (int id = 1; id < levels; ++id)
        text += QStringLiteral("<Widget id=\"%1\" type=\"tab_container\"").arg(id) + geometry
            + QStringLiteral("><Tab>");
    text += QStringLiteral("<Widget id=\"%1\" type=\"rect\"").arg(levels) + geometry
        + QStringLiteral("/>");
    // Must close exactly as many containers as the first loop opened, or the XML is not
    // well-formed and the reader reports an error.
    for (int id = 1; id < levels; ++id)
        text += QStringLiteral("</Tab></Widget>");
    return text;
}

// The depth of the deepest widget under a widget (1 for a widget on its own),
// and the number of widgets there, the widget included.
void Measure(cWidget *widget, int &depth, int &count)
{
    depth = 0;
    count = 0;
    int level = 1;
    // Follows the first widget on the first tab only, which is enough for the chains
    // NestedContainers builds; siblings are not counted, so depth and count come out equal. A loop
    // instead of recursion keeps the stack flat however long the chain is.
    for (cWidget *at = widget; at; ++level) {
        depth = level;
        ++count;
        auto *container = qobject_cast<cTabContainer *>(at);
        // A widget that is not a tab container has no children here and ends the walk.
        const QList<cWidget *> children
            = container ? TabWidgets(*container, 0) : QList<cWidget *>();
        at = children.isEmpty() ? nullptr : children.first();
    }
}

// The tests list bare messages, while the captured lines carry this prefix. An empty list stays
// empty and so stands for no trace at all.
QStringList Errors(const QStringList &messages)
{
    QStringList lines;
    for (const QString &message : messages)
        lines << QStringLiteral("ERROR: ") + message;
    return lines;
}

} // namespace

// Qt Test runs each private slot as a test, apart from init and cleanup, which it calls before and
// after every test row. A slot ending in _data fills the rows for the slot of the same name.
class tst_RunnerWidgetFactory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void everyKeyHasItsClass_data();
    void everyKeyHasItsClass();
    void unknownKeysBecomePlaceholders_data();
    void unknownKeysBecomePlaceholders();
    void sizeAndPageChecks_data();
    void sizeAndPageChecks();
    void idsAndTypes_data();
    void idsAndTypes();
    void droppedWidgetKeepsItsId();
    void tabContainerReadsItsTabs();
    void tabContainerWritesItsTabs();
    void demoModeStartsEveryWidgetOnce();
    void nestingLimit_data();
    void nestingLimit();
    void widgetBudget_data();
    void widgetBudget();

private:
    // The on/off controls make their drivers when they are made, and drivers
    // register with the router.
    cTestKernel mKernel;
    // Owns mConfig and must outlive mParent, because the widgets under mParent are made with that
    // configuration.
    std::unique_ptr<QObject> mApplication;
    // A plain pointer into mApplication's children; never delete it directly.
    cRunnerConfig *mConfig = nullptr;
    // Owns the widgets a test creates, so resetting it deletes them all at once.
    std::unique_ptr<QObject> mParent;
};

void tst_RunnerWidgetFactory::init()
{
    mApplication = std::make_unique<QObject>();
    mConfig = new cRunnerConfig(mApplication.get());
    mParent = std::make_unique<QObject>();
}

void tst_RunnerWidgetFactory::cleanup()
{
    // The demo mode test installs a query of its own. Clearing it here rather than in that test
    // also covers a failed check, which returns from the test early.
    SetDemoModeQuery(nullptr);
    // The widgets go first, while the configuration they were made with still exists.
    mParent.reset();
    mApplication.reset();
    // The object was deleted together with mApplication, so the pointer would dangle until the
    // next init.
    mConfig = nullptr;
}

void tst_RunnerWidgetFactory::everyKeyHasItsClass_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("className");
    QTest::addColumn<bool>("consoleLinked");

    // One row for each of the 27 keys: five plain widgets, then 22 linked to the console. A new
    // key in the factory needs a row here and a new count in the test below.
    const struct
    {
        const char *key;
        const char *className;
        bool linked;
    } rows[] = {
        {"image", "cImageWidget", false},
        {"tab_container", "cTabContainer", false},
        {"text", "cTextWidget", false},
        {"rect", "cRectangleWidget", false},
        {"datetime", "cDateTimeWidget", false},
        {"zknet_button", "cZKNetButtonWidgetKorvo", true},
        {"tsl_zknet_button", "cZKNetButtonWidgetTessel", true},
        {"zknet_meter", "cZKNetMeterWidgetKorvo", true},
        {"tsl_zknet_meter", "cZKNetMeterWidgetTessel", true},
        {"zknet_fader", "cZKNetFaderWidgetKorvo", true},
        {"tsl_zknet_fader", "cZKNetFaderWidgetTessel", true},
        {"zknet_grmeter", "cZKNetGRMeterWidgetKorvo", true},
        {"tsl_zknet_grmeter", "cZKNetGRMeterWidgetTessel", true},
        {"zknet_chrom_meter", "cZKNetChromaticMeterWidgetKorvo", true},
        {"tsl_zknet_chrom_meter", "cZKNetChromaticMeterWidgetTessel", true},
        {"zknet_source_sel", "cZKNetSourceSelectorWidgetKorvo", true},
        {"tsl_zknet_source_sel", "cZKNetSourceSelectorWidgetTessel", true},
        {"zknet_led", "cZKNetLEDWidgetKorvo", true},
        {"zknet_panel_led", "cZKNetPanelLEDWidgetKorvo", true},
        {"tsl_zknet_panel_led", "cZKNetPanelLEDWidgetTessel", true},
        {"tsl_zknet_led", "cZKNetLEDWidgetTessel", true},
        {"zknet_rotary", "cZKNetRotaryWidgetKorvo", true},
        {"tsl_zknet_rotary", "cZKNetRotaryWidgetTessel", true},
        {"zknet_text", "cZKNetTextWidgetKorvo", true},
        {"tsl_zknet_text", "cZKNetTextWidgetTessel", true},
        {"tsl_zknet_rooms", "cZKNetRoomsWidget", true},
        {"tsl_zknet_peq", "cZKNetPEQWidgetTessel", true},
    };
    // The key doubles as the row name, so a failure report names the key directly.
    for (const auto &row : rows)
        QTest::newRow(row.key) << QString::fromLatin1(row.key) << QString::fromLatin1(row.className)
                               << row.linked;
}

void tst_RunnerWidgetFactory::everyKeyHasItsClass()
{
    QFETCH(QString, key);
    QFETCH(QString, className);
    QFETCH(bool, consoleLinked);

    // The rows prove that the listed keys work; the count catches a key that was registered
    // without a row in the table.
    QCOMPARE(cRunnerWidgetFactory::NumberOfRegisteredKeys(), 27);
    // Creates from the key directly, without XML, so no id set and no size or page check is
    // involved.
    cWidget *widget = cRunnerWidgetFactory::Create(key, 42, *mConfig, mParent.get());
    QVERIFY(widget);
    QCOMPARE(widget->parent(), mParent.get());
    QCOMPARE(widget->widgetId(), 42);
    QCOMPARE(widget->GetType(), key);
    // The key must come back through the Qt property as well as through the getter.
    QCOMPARE(widget->property("type").toString(), key);
    // The meta object names the most derived class that has the Q_OBJECT macro. A class that lost
    // the macro would report its base class here and fail.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    // Compares in both directions: a plain widget that turned into a console-linked one fails too.
    QCOMPARE(qobject_cast<cZKNetWidget *>(widget) != nullptr, consoleLinked);
    // The factory's key and the key-to-file map agree.
    QVERIFY(WidgetTypeKeys::QmlFileForKey(key) != WidgetTypeKeys::UnknownWidgetQmlFile());
    if (consoleLinked) {
        // Console-linked widgets have their unit selector once created.
        QCOMPARE(widget->GetPropertyCategory(ePropertyCategory::Unit).size(), 1);
    }
}

void tst_RunnerWidgetFactory::unknownKeysBecomePlaceholders_data()
{
    // The first three keys are close to registered ones and show that matching is exact, with no
    // case folding and no trimming of spaces.
    QTest::addColumn<QString>("key");
    QTest::newRow("other case") << "ZKNET_BUTTON";
    QTest::newRow("capital first letter") << "Image";
    QTest::newRow("trailing space") << "rect ";
    QTest::newRow("unheard of") << "zknet_toaster";
}

void tst_RunnerWidgetFactory::unknownKeysBecomePlaceholders()
{
    QFETCH(QString, key);
    QSet<int> used;
    const sReadResult read = ReadWidgets(
        WidgetElement(QStringLiteral("id=\"3\" type=\"%1\" x=\"0.1\" y=\"0.1\" width=\"0.2\" "
                                     "height=\"0.2\"")
                          .arg(key),
                      QStringLiteral("<Extra/>")),
        *mConfig, mParent.get(), used);
    QCOMPARE(read.mWidgets.size(), 1);
    // An unknown key is not an error: a placeholder takes its place, keeps the key exactly as
    // written, space included, and nothing is traced. The Extra child must be passed over, or the
    // reader would not stand on the widget's end.
    QVERIFY(qobject_cast<cUnknownWidget *>(read.mWidgets.at(0)));
    QCOMPARE(read.mWidgets.at(0)->GetType(), key);
    QCOMPARE(read.mTrace, QStringList());
    QVERIFY(read.mOnEndElement.at(0));
}

void tst_RunnerWidgetFactory::sizeAndPageChecks_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QStringList>("errors");

    const QStringList none;
    // Each dropped widget gives one line naming its id and type key.
    const auto coords = [](const char *type) {
        return Errors({QStringLiteral("Error loading widget coords: id 1, type \"%1\"")
                           .arg(QLatin1String(type))});
    };
    const auto outside = [](const char *type) {
        return Errors({QStringLiteral("Widget lies wholly outside the layout: id 1, type \"%1\"")
                           .arg(QLatin1String(type))});
    };
    // Every row uses id 1, which the expected messages and the id set in the test count on.
    auto row = [](const char *name, const char *type, const char *geometry, bool kept,
                  const QStringList &errors) {
        QTest::newRow(name) << QStringLiteral("id=\"1\" type=\"%1\" %2")
                                   .arg(QLatin1String(type), QLatin1String(geometry))
                            << kept << errors;
    };
    row("inside", "rect", "x=\"0.5\" y=\"0.5\" width=\"0.2\" height=\"0.2\"", true, none);
    // Touching the page is not enough. A left edge at exactly 1 has no part of the widget inside,
    // so it counts as outside.
    row("on the right edge", "rect", "x=\"1\" y=\"0.5\" width=\"0.2\" height=\"0.2\"", false,
        outside("rect"));
    // -0.2 + 0.2 = 0, so the right edge just meets the page and the widget is dropped. In the next
    // row but one step wider, -0.2 + 0.3 = 0.1 lies inside and the widget is kept.
    row("ends on the left edge", "rect", "x=\"-0.2\" y=\"0.5\" width=\"0.2\" height=\"0.2\"", false,
        outside("rect"));
    row("reaches in from the left", "rect", "x=\"-0.2\" y=\"0.5\" width=\"0.3\" height=\"0.2\"",
        true, none);
    row("on the bottom edge", "text", "x=\"0.5\" y=\"1\" width=\"0.2\" height=\"0.2\"", false,
        outside("text"));
    row("ends on the top edge", "text", "x=\"0.5\" y=\"-0.5\" width=\"0.2\" height=\"0.5\"", false,
        outside("text"));
    // A missing position does not count as 0, for a widget of size 0.5 at 0 would be on the page.
    // The next row keeps a widget of size 1.5, so the default must lie before the page, near
    // enough for that size to reach in.
    row("no position, small", "zknet_fader", "width=\"0.5\" height=\"0.5\"", false,
        outside("zknet_fader"));
    row("no position, large", "zknet_fader", "width=\"1.5\" height=\"1.5\"", true, none);
    // A missing width is refused by the size check, with its own message, although the position is
    // on the page.
    row("no width", "zknet_fader", "x=\"0.1\" y=\"0.1\" height=\"0.5\"", false,
        coords("zknet_fader"));
    row("no height", "image", "x=\"0.1\" y=\"0.1\" width=\"0.5\"", false, coords("image"));
    row("negative width", "image", "x=\"0.1\" y=\"0.1\" width=\"-0.01\" height=\"0.5\"", false,
        coords("image"));
    // Zero is a valid size, unlike a missing or negative one. At 0.1 the widget still ends inside
    // the page, since 0.1 + 0 is greater than 0.
    row("zero size", "image", "x=\"0.1\" y=\"0.1\" width=\"0\" height=\"0\"", true, none);
    // The text nan parses to a real NaN, and every ordering comparison with NaN is false. A size
    // check written only as "less than 0" would let it through.
    row("width not a number", "image", "x=\"0.1\" y=\"0.1\" width=\"nan\" height=\"0.5\"", false,
        coords("image"));
    row("height not a number", "image", "x=\"0.1\" y=\"0.1\" width=\"0.5\" height=\"nan\"", false,
        coords("image"));
    // For a position the same property of NaN works the other way: no comparison finds the widget
    // outside, so it is kept.
    row("position not a number", "image", "x=\"nan\" y=\"nan\" width=\"0.5\" height=\"0.5\"", true,
        none);
    // Text that is no number at all reads as 0, so this row behaves like the zero size above and
    // not like a missing width.
    row("width text reads 0", "image", "x=\"0.1\" y=\"0.1\" width=\"wide\" height=\"0.5\"", true,
        none);
    // Panel LEDs are exempt from the page check, and with them both key variants. They are not
    // exempt from the size check, as the row without a width shows.
    row("panel LED far outside", "zknet_panel_led", "x=\"5\" y=\"5\" width=\"0.1\" height=\"0.1\"",
        true, none);
    row("Tessel panel LED far outside", "tsl_zknet_panel_led",
        "x=\"-3\" y=\"7\" width=\"0.1\" height=\"0.1\"", true, none);
    row("panel LED without width", "zknet_panel_led", "x=\"5\" y=\"5\" height=\"0.1\"", false,
        coords("zknet_panel_led"));
    // The exemption goes by the exact key. In upper case the key gives a placeholder, and the page
    // check applies to it as usual.
    row("panel LED key in other case", "ZKNET_PANEL_LED",
        "x=\"5\" y=\"5\" width=\"0.1\" height=\"0.1\"", false, outside("ZKNET_PANEL_LED"));
    row("placeholder without height", "unknown_kind", "x=\"0.1\" y=\"0.1\" width=\"0.1\"", false,
        coords("unknown_kind"));
}

void tst_RunnerWidgetFactory::sizeAndPageChecks()
{
    QFETCH(QString, attributes);
    QFETCH(bool, kept);
    QFETCH(QStringList, errors);

    // A marker widget after the tested one shows that the reader went on
    // from the right place.
    const QString body
        = WidgetElement(attributes, QStringLiteral("<Child><Widget id=\"9\"/></Child>"))
        + WidgetElement(QStringLiteral("id=\"2\" type=\"rect\" x=\"0\" y=\"0\" width=\"1\" "
                                       "height=\"1\""));
    QSet<int> used;
    const sReadResult read = ReadWidgets(body, *mConfig, mParent.get(), used);
    // A dropped widget still has an entry, a null one, so the marker is at index 1 in every row.
    QCOMPARE(read.mWidgets.size(), 2);
    QCOMPARE(read.mWidgets.at(0) != nullptr, kept);
    QCOMPARE(read.mTrace, errors);
    QVERIFY(read.mOnEndElement.at(0));
    QVERIFY(read.mWidgets.at(1));
    QCOMPARE(read.mWidgets.at(1)->widgetId(), 2);
    // Id 1 is claimed whether the widget was kept or dropped. Id 9 is missing because the Child
    // element is skipped without reading the widget in it.
    QCOMPARE(used, (QSet<int> {1, 2}));
    // Dropped widgets are deleted: only what was kept remains a child.
    QCOMPARE(mParent->findChildren<cWidget *>(QString(), Qt::FindDirectChildrenOnly).size(),
             kept ? 2 : 1);
    QVERIFY(!read.mReaderError);
}

void tst_RunnerWidgetFactory::idsAndTypes_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<int>("id");
    QTest::addColumn<QStringList>("errors");

    const QString geometry = QStringLiteral(" x=\"0\" y=\"0\" width=\"0.5\" height=\"0.5\"");
    // The stream operator needs the exact type of the column. The QString around the sum ensures
    // that where + yields a string builder object instead of a string.
    QTest::newRow("plain") << QString(QStringLiteral("id=\"7\" type=\"text\"") + geometry) << 7
                           << QStringList();
    // Text that is no number reads as id 0, and 0 is an accepted id.
    QTest::newRow("id not a number")
        << QString(QStringLiteral("id=\"abc\" type=\"text\"") + geometry) << 0 << QStringList();
    // The expected id -1 means that the element is refused. A missing id and a written -1 give the
    // same message, so -1 cannot be used as an id in a layout.
    QTest::newRow("no id") << QString(QStringLiteral("type=\"text\"") + geometry) << -1
                           << Errors({QStringLiteral("Error loading widget id")});
    QTest::newRow("id -1") << QString(QStringLiteral("id=\"-1\" type=\"text\"") + geometry) << -1
                           << Errors({QStringLiteral("Error loading widget id")});
    // The id is fine here, but without a type the element is refused and id 7 stays free.
    QTest::newRow("no type") << QString(QStringLiteral("id=\"7\"") + geometry) << -1
                             << Errors({QStringLiteral("Error loading widget type")});
    QTest::newRow("empty type") << QString(QStringLiteral("id=\"7\" type=\"\"") + geometry) << -1
                                << Errors({QStringLiteral("Error loading widget type")});
}

void tst_RunnerWidgetFactory::idsAndTypes()
{
    QFETCH(QString, attributes);
    QFETCH(int, id);
    QFETCH(QStringList, errors);

    // The refused element has children that must be skipped with it.
    const QString body = WidgetElement(attributes,
                                       QStringLiteral("<Tab><Widget id=\"8\" "
                                                      "type=\"rect\" x=\"0\" y=\"0\" "
                                                      "width=\"1\" height=\"1\"/></Tab>"))
        + WidgetElement(QStringLiteral("id=\"100\" type=\"rect\" x=\"0\" y=\"0\" width=\"1\" "
                                       "height=\"1\""));
    QSet<int> used;
    const sReadResult read = ReadWidgets(body, *mConfig, mParent.get(), used);
    QCOMPARE(read.mTrace, errors);
    QCOMPARE(read.mWidgets.size(), 2);
    // An element refused for its id or type claims nothing, in contrast to one dropped for its
    // size or place. Neither its own id 7 nor the nested id 8 is in the set; only the following
    // widget's 100 is.
    if (id < 0) {
        QVERIFY(!read.mWidgets.at(0));
        QCOMPARE(used, QSet<int> {100});
    } else {
        QVERIFY(read.mWidgets.at(0));
        QCOMPARE(read.mWidgets.at(0)->widgetId(), id);
    }
    QVERIFY(read.mWidgets.at(1));
    QCOMPARE(read.mWidgets.at(1)->widgetId(), 100);
}

// An id is taken by the first element that carries it, even if that element is then dropped. Which
// later widget is refused therefore does not depend on the size and place of the earlier one.
void tst_RunnerWidgetFactory::droppedWidgetKeepsItsId()
{
    const QString body
        // dropped by the page check, but id 5 is taken
        = WidgetElement(QStringLiteral("id=\"5\" type=\"rect\" x=\"2\" y=\"0\" width=\"0.1\" "
                                       "height=\"0.1\""))
        // dropped by the size check, id 6 taken
        + WidgetElement(QStringLiteral("id=\"6\" type=\"rect\" x=\"0\" y=\"0\" width=\"0.1\""))
        + WidgetElement(QStringLiteral("id=\"5\" type=\"rect\" x=\"0\" y=\"0\" width=\"0.1\" "
                                       "height=\"0.1\""))
        + WidgetElement(QStringLiteral("id=\"6\" type=\"text\" x=\"0\" y=\"0\" width=\"0.1\" "
                                       "height=\"0.1\""))
        + WidgetElement(QStringLiteral("id=\"7\" type=\"text\" x=\"0\" y=\"0\" width=\"0.1\" "
                                       "height=\"0.1\""))
        + WidgetElement(QStringLiteral("id=\"7\" type=\"image\" x=\"0\" y=\"0\" width=\"0.1\" "
                                       "height=\"0.1\""));
    QSet<int> used;
    const sReadResult read = ReadWidgets(body, *mConfig, mParent.get(), used);
    QCOMPARE(read.mWidgets.size(), 6);
    // Entries 0 and 1 are dropped by the checks, 2 and 3 reuse their ids, and 5 reuses the id of
    // entry 4. Only entry 4, the first with id 7, becomes a widget.
    for (int i : {0, 1, 2, 3, 5})
        QVERIFY2(!read.mWidgets.at(i), qPrintable(QString::number(i)));
    QVERIFY(read.mWidgets.at(4));
    QCOMPARE(read.mWidgets.at(4)->GetType(), QStringLiteral("text"));
    // The duplicates at 2 and 3 are sound in size and place, so the id alone gets them refused,
    // and a different type does not help.
    QCOMPARE(read.mTrace,
             Errors({QStringLiteral("Widget lies wholly outside the layout: id 5, type \"rect\""),
                     QStringLiteral("Error loading widget coords: id 6, type \"rect\""),
                     QStringLiteral("Widget id already used: id 5, type \"rect\""),
                     QStringLiteral("Widget id already used: id 6, type \"text\""),
                     QStringLiteral("Widget id already used: id 7, type \"image\"")}));
    QCOMPARE(used, (QSet<int> {5, 6, 7}));
}

void tst_RunnerWidgetFactory::tabContainerReadsItsTabs()
{
    const QString full = QStringLiteral(" x=\"0.1\" y=\"0.1\" width=\"0.2\" height=\"0.2\"");
    // Each child element of the container uses up a tab position, whatever its name: Meeting 0,
    // Foo 1, Restaurant 2, Spare 3. With numTabs at 3 the positions 0 to 2 exist, so Spare falls
    // outside.
    const QString tabs = QStringLiteral("<Tab tabName=\"Meeting\">")
        + WidgetElement(QStringLiteral("id=\"2\" type=\"zknet_fader\"") + full)
        + WidgetElement(QStringLiteral("id=\"3\" type=\"text\"") + full)
        + QStringLiteral("<Note/></Tab>")
        // not a tab, but it takes tab position 1
        + QStringLiteral("<Foo>") + WidgetElement(QStringLiteral("id=\"20\" type=\"text\"") + full)
        + QStringLiteral("</Foo>")
        + QStringLiteral("<Tab tabName=\"Restaurant\">")
        // the container's own id, taken already
        + WidgetElement(QStringLiteral("id=\"1\" type=\"text\"") + full)
        + WidgetElement(QStringLiteral("id=\"4\" type=\"zknet_button\"") + full)
        // outside the page: dropped, but the id is taken
        + WidgetElement(QStringLiteral("id=\"5\" type=\"text\" x=\"3\" y=\"0\" width=\"0.2\" "
                                       "height=\"0.2\""))
        + QStringLiteral("</Tab>")
        // beyond the three tabs: its widgets have no place
        + QStringLiteral("<Tab tabName=\"Spare\">")
        + WidgetElement(QStringLiteral("id=\"6\" type=\"text\"") + full) + QStringLiteral("</Tab>");
    const QString body
        = WidgetElement(QStringLiteral("id=\"1\" type=\"tab_container\" numTabs=\"3\" x=\"0\" "
                                       "y=\"0\" width=\"1\" height=\"1\""),
                        tabs)
        + WidgetElement(QStringLiteral("id=\"2\" type=\"rect\"") + full)
        + WidgetElement(QStringLiteral("id=\"30\" type=\"rect\"") + full);
    QSet<int> used;
    const sReadResult read = ReadWidgets(body, *mConfig, mParent.get(), used);
    // The widgets of the tab beyond the three are skipped with one error line;
    // each dropped widget gives its own.
    QCOMPARE(read.mTrace,
             Errors({QStringLiteral("Widget id already used: id 1, type \"text\""),
                     QStringLiteral("Widget lies wholly outside the layout: id 5, type \"text\""),
                     QStringLiteral("Tab container 1: 1 Tab element(s) beyond its 3 tabs skipped, "
                                    "with 1 widget(s)"),
                     QStringLiteral("Widget id already used: id 2, type \"rect\"")}));
    QCOMPARE(read.mWidgets.size(), 3);
    auto *container = qobject_cast<cTabContainer *>(read.mWidgets.at(0));
    QVERIFY(container);
    QVERIFY(read.mOnEndElement.at(0));
    // Nested ids are taken in the layout's set: the later id 2 is refused.
    QVERIFY(!read.mWidgets.at(1));
    QVERIFY(read.mWidgets.at(2));
    // Id 5 is in the set although its widget was dropped. Ids 6 and 20 are not, because the
    // surplus tab and the Foo element are skipped without claiming what is in them.
    QCOMPARE(used, (QSet<int> {1, 2, 3, 4, 5, 30}));

    QCOMPARE(container->numberOfTabs(), 3);
    // The middle tab got no name from the Foo element and keeps its default, the position counted
    // from one: index 1 gives "2".
    QCOMPARE(TabNames(*container),
             (QStringList {QStringLiteral("Meeting"), QStringLiteral("2"),
                           QStringLiteral("Restaurant")}));
    const QList<cWidget *> first = TabWidgets(*container, 0);
    QCOMPARE(first.size(), 2);
    QCOMPARE(first.at(0)->widgetId(), 2);
    QCOMPARE(first.at(1)->widgetId(), 3);
    QCOMPARE(TabWidgets(*container, 1).size(), 0);
    const QList<cWidget *> third = TabWidgets(*container, 2);
    QCOMPARE(third.size(), 1);
    QCOMPARE(third.at(0)->widgetId(), 4);
    // The location is the index of the tab that holds the widget. The container itself and a
    // widget outside it both give -1.
    QCOMPARE(container->getContainerLocation(first.at(1)), 0);
    QCOMPARE(container->getContainerLocation(third.at(0)), 2);
    QCOMPARE(container->getContainerLocation(container), -1);
    QCOMPARE(container->getContainerLocation(read.mWidgets.at(2)), -1);
    QCOMPARE(container->property("widgetChildren").value<QObject *>()->property("count").toInt(),
             3);

    // Only the current tab's children are visible; a switch moves that.
    QVERIFY(first.at(0)->isVisible());
    QVERIFY(!third.at(0)->isVisible());
    container->setCurrentTabIndex(2);
    QVERIFY(!first.at(0)->isVisible());
    QVERIFY(third.at(0)->isVisible());
    // An index past the last tab is ignored and the current tab stays, rather than being cut down
    // to the last one.
    container->setCurrentTabIndex(3); // no such tab
    QCOMPARE(container->currentTabIndex(), 2);
    // Hiding the container must reach the children on the current tab, which were visible until
    // now.
    container->SetIsVisible(false);
    QVERIFY(!third.at(0)->isVisible());
}

void tst_RunnerWidgetFactory::tabContainerWritesItsTabs()
{
    const QString full = QStringLiteral(" x=\"0.1\" y=\"0.1\" width=\"0.2\" height=\"0.2\"");
    // Tab A holds an inner container with a console-linked LED, and tab B holds a text, so the
    // writing has to go through two levels and more than one tab.
    const QString body = WidgetElement(
        QStringLiteral("id=\"1\" type=\"tab_container\" numTabs=\"2\" x=\"0\" y=\"0\" width=\"1\" "
                       "height=\"1\""),
        QStringLiteral("<Tab tabName=\"A\">")
            + WidgetElement(
                QStringLiteral("id=\"2\" type=\"tab_container\" numTabs=\"1\"") + full,
                QStringLiteral("<Tab tabName=\"Inner\">")
                    + WidgetElement(QStringLiteral("id=\"3\" type=\"zknet_led\"") + full)
                    + QStringLiteral("</Tab>"))
            + QStringLiteral("</Tab><Tab tabName=\"B\">")
            + WidgetElement(QStringLiteral("id=\"4\" type=\"text\"") + full)
            + QStringLiteral("</Tab>"));
    QSet<int> used;
    const sReadResult first = ReadWidgets(body, *mConfig, mParent.get(), used);
    // Checked before the writing below, which uses the pointer.
    QVERIFY(first.mWidgets.at(0));
    QString written;
    // No document start is written, because ReadWidgets wraps the text in a Layout element and an
    // XML declaration inside it would be an error.
    QXmlStreamWriter writer(&written);
    first.mWidgets.at(0)->WriteXml(writer);
    // The drivers' names are taken while the first widgets live.
    mParent = std::make_unique<QObject>();

    // What was written reads back to the same tabs and children.
    QObject secondParent;
    // A fresh set is needed: the first one already holds ids 1 to 4 and would make the factory
    // refuse everything read back.
    QSet<int> secondUsed;
    const sReadResult second = ReadWidgets(written, *mConfig, &secondParent, secondUsed);
    QCOMPARE(second.mTrace, QStringList());
    auto *container = qobject_cast<cTabContainer *>(second.mWidgets.at(0));
    QVERIFY(container);
    QCOMPARE(TabNames(*container), (QStringList {QStringLiteral("A"), QStringLiteral("B")}));
    QCOMPARE(secondUsed, (QSet<int> {1, 2, 3, 4}));
    // value(0) gives null for an empty list where at(0) would assert, so a lost child shows up as
    // a failed check.
    auto *inner = qobject_cast<cTabContainer *>(TabWidgets(*container, 0).value(0));
    QVERIFY(inner);
    QCOMPARE(TabNames(*inner), QStringList {QStringLiteral("Inner")});
    QCOMPARE(TabWidgets(*inner, 0).value(0)->GetType(), QStringLiteral("zknet_led"));
    QCOMPARE(TabWidgets(*container, 1).value(0)->widgetId(), 4);
    // QCOMPARE compares floats with a tolerance, so a tiny rounding difference from the trip
    // through text does not fail.
    QCOMPARE(TabWidgets(*container, 1).value(0)->widthFraction(), 0.2f);
}

void tst_RunnerWidgetFactory::demoModeStartsEveryWidgetOnce()
{
    const QString full = QStringLiteral(" x=\"0.1\" y=\"0.1\" width=\"0.2\" height=\"0.2\"");
    const QString body = WidgetElement(QStringLiteral("id=\"1\" type=\"zknet_meter\"") + full)
        + WidgetElement(QStringLiteral("id=\"2\" type=\"tab_container\" numTabs=\"1\"") + full,
                        QStringLiteral("<Tab>")
                            + WidgetElement(QStringLiteral("id=\"3\" type=\"tsl_zknet_grmeter\"")
                                            + full)
                            + QStringLiteral("</Tab>"));
    // The pass with false shows that the widgets follow the query, and are not simply in demo mode
    // whenever one is set.
    for (const bool demo : {false, true}) {
        // Set before the reading. Nothing else is called between the reading and the checks, so
        // creation through the factory must be enough to put the widgets in demo mode.
        SetDemoModeQuery([demo] { return demo; });
        // Local to the pass, so the widgets of one pass are deleted before the next begins. The id
        // set is new as well, since both passes read the same ids.
        QObject parent;
        QSet<int> used;
        const sReadResult read = ReadWidgets(body, *mConfig, &parent, used);
        auto *meter = dynamic_cast<cZKNetMeterBase *>(read.mWidgets.at(0));
        auto *container = qobject_cast<cTabContainer *>(read.mWidgets.at(1));
        QVERIFY(meter && container);
        // The widget on the container's tab starts its demo too.
        auto *nested = dynamic_cast<cZKNetGRMeterWidget *>(TabWidgets(*container, 0).value(0));
        QVERIFY(nested);
        QCOMPARE(meter->IsDemoMode(), demo);
        QCOMPARE(nested->IsDemoMode(), demo);
    }
}

void tst_RunnerWidgetFactory::nestingLimit_data()
{
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("depthRead");

    // Taken from the factory, so the rows move along when the limit is changed. The levels count
    // the rectangle at the bottom too: one level past the limit means that only the rectangle is
    // lost.
    const int limit = cWidgetFactoryBase::kMaximumNestingDepth;
    QTest::newRow("two levels") << 2 << 2;
    QTest::newRow("at the limit") << limit << limit;
    QTest::newRow("one level past") << limit + 1 << limit;
    // What a console sent: 21,800 nested tab containers in 3 MB.
    QTest::newRow("a console's 21800 levels") << 21800 << limit;
}

void tst_RunnerWidgetFactory::nestingLimit()
{
    QFETCH(int, levels);
    QFETCH(int, depthRead);

    // The id is far above the 21800 that the longest chain uses, so it cannot collide with a
    // nested one.
    const QString after = WidgetElement(
        QStringLiteral("id=\"900000\" type=\"rect\" x=\"0\" y=\"0\" width=\"1\" height=\"1\""));
    QSet<int> used;
    const sReadResult read
        = ReadWidgets(NestedContainers(levels) + after, *mConfig, mParent.get(), used);
    // The element past the limit goes whole, with one line for all it holds.
    const QStringList skipped = read.mTrace.filter(QStringLiteral("nests deeper than"));
    // One line however much is skipped: the row with 21800 levels must not trace once for each
    // level.
    QCOMPARE(skipped.size(), levels > depthRead ? 1 : 0);
    // No other message may appear, so the containers around the skipped element are read without
    // complaint.
    QCOMPARE(read.mTrace.size(), skipped.size());
    QCOMPARE(read.mWidgets.size(), 2);
    QVERIFY(read.mWidgets.at(0));
    int depth = 0;
    int count = 0;
    Measure(read.mWidgets.at(0), depth, count);
    // The widgets down to the limit are kept; the outer containers are not thrown away because
    // something inside them went too deep.
    QCOMPARE(depth, depthRead);
    QCOMPARE(count, depthRead);
    // The reader goes on after the deep element.
    QVERIFY(read.mOnEndElement.at(0));
    QVERIFY(read.mWidgets.at(1));
    QCOMPARE(read.mWidgets.at(1)->widgetId(), 900000);
    // Too deep a nesting costs one element but does not stop the reading, unlike a used-up budget,
    // which puts the reader in error.
    QVERIFY(!read.mReaderError);
}

void tst_RunnerWidgetFactory::widgetBudget_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("budget");
    QTest::addColumn<int>("created");
    QTest::addColumn<bool>("exceeded");

    // Five rectangles side by side, with ids 1 to 5, so that a budget of 5 just fits and a budget
    // of 4 refuses the last.
    QString flat;
    for (int id = 1; id <= 5; ++id)
        flat += WidgetElement(
            QStringLiteral("id=\"%1\" type=\"rect\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"")
                .arg(id));
    QTest::newRow("flat, at the budget") << flat << 5 << 5 << false;
    QTest::newRow("flat, one past") << flat << 4 << 4 << true;
    // Nested widgets count as much as the layout's own.
    QTest::newRow("nested, at the budget") << NestedContainers(6) << 6 << 6 << false;
    // The chain is five containers and a rectangle. With a budget of 5 the containers use it up
    // and the rectangle is the one too many.
    QTest::newRow("nested, one past") << NestedContainers(6) << 5 << 5 << true;
    // A budget of 0 is this test's mark for leaving the factory's default in place; it is not
    // passed to the factory.
    QTest::newRow("the default") << flat << 0 << 5 << false;
}

void tst_RunnerWidgetFactory::widgetBudget()
{
    QFETCH(QString, body);
    QFETCH(int, budget);
    QFETCH(int, created);
    QFETCH(bool, exceeded);

    // The count and the flag live in the factory object and are read after the call, so the test
    // needs one that outlasts ReadWidgets.
    cRunnerWidgetFactory factory;
    // Has to come before the budget is set, as it checks what a new factory starts with.
    QCOMPARE(factory.GetWidgetBudget(), cWidgetFactoryBase::kDefaultWidgetBudget);
    if (budget > 0)
        factory.SetWidgetBudget(budget);
    QSet<int> used;
    const sReadResult read = ReadWidgets(body, *mConfig, mParent.get(), used, factory);
    QCOMPARE(factory.WidgetBudgetExceeded(), exceeded);
    // The widget that went past the budget is not counted: with a budget of 4 and five rectangles
    // the count stays at 4.
    QCOMPARE(factory.GetWidgetCount(), created);
    // The widget past the budget stops the reading, with one line.
    QCOMPARE(read.mTrace,
             exceeded ? Errors(
                 {QStringLiteral("The configuration has more than %1 widgets").arg(budget)})
                      : QStringList());
    // The factory raises an error on the reader itself, and that ends the loop in ReadWidgets.
    // Whoever drives the reader can tell a stopped layout from a complete one by this error.
    QCOMPARE(read.mReaderError, exceeded);
}

// Runs on a core application without a GUI, so the tests need no display. The moc file is included
// after it because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(tst_RunnerWidgetFactory)
#include "tst_runnerwidgetfactory.moc"
