// The tables below read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII
// The tab container: its tabs and their names, the current tab, which
// children are visible, and its "Tab" elements read through the layout's
// widget factory (nested containers too) and written back.
#include "ConfigTestKit.h"
#include "IntProperty.h"
#include "NumberOfTabsProperty.h"
#include "RectangleWidget.h"
#include "RunnerWidgetFactory.h"
#include "StringProperty.h"
#include "TabContainer.h"
#include "TraceCapture.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtQuick/QQuickItem>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

// The id goes in first, then the three texts in one multi-argument call. That call replaces its
// markers in a single pass, so a percent sign inside nested children is not taken for a marker.
// Children are finished elements, which lets calls be nested for containers in containers.
QString Widget(int id, const QString &type, const QString &rest = QString(),
               const QString &children = QString())
{
    return QStringLiteral("<Widget id=\"%1\" type=\"%2\" x=\"0\" y=\"0\" width=\"0.5\" "
                          "height=\"0.5\" %3>%4</Widget>")
        .arg(id)
        .arg(type, rest, children);
}

QString Tab(const QString &name, const QString &widgets)
{
    return QStringLiteral("<Tab tabName=\"%1\">%2</Tab>").arg(name, widgets);
}

// GetTab() is dereferenced without a check, so this relies on a tab existing at each index from 0
// up to numberOfTabs() - 1.
QStringList TabNames(const cTabContainer &container)
{
    QStringList names;
    for (int i = 0; i < container.numberOfTabs(); ++i)
        names << container.GetTab(i)->tabName();
    return names;
}

QList<int> Ids(const QList<cWidget *> &widgets)
{
    QList<int> ids;
    for (const cWidget *widget : widgets)
        ids << widget->widgetId();
    return ids;
}

// A missing tab and an empty tab both give an empty list. Where the difference matters, the test
// has to look at GetTab() or the tab count as well.
QList<int> TabIds(const cTabContainer &container, int tab)
{
    const cTab *found = container.GetTab(tab);
    return found ? Ids(found->GetWidgets()) : QList<int>();
}

// The ids of every visible widget among the given ones and their children.
QList<int> VisibleIds(const QList<cWidget *> &widgets)
{
    QList<int> ids;
    for (cWidget *widget : widgets) {
        if (widget->isVisible())
            ids << widget->widgetId();
        // The descent does not depend on the container's own visibility. A child left visible
        // inside a hidden container therefore shows up in the result, and an empty list proves
        // that the whole tree is hidden.
        if (auto *container = qobject_cast<cContainer *>(widget))
            ids << VisibleIds(container->GetChildren());
    }
    // Sorted at each level, so expectations are written in ascending order of id, whichever tab or
    // depth a widget sits on.
    std::sort(ids.begin(), ids.end());
    return ids;
}

// No document start is written, so the text is a bare element that can be handed straight back to
// Read().
QString WriteXml(cWidget &widget)
{
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    return text;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function, and around each row of a
// data-driven one, so no widget, configuration or used id carries over from one row to the next.
class tst_TabContainer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();

    void newContainer();
    void numberOfTabs_data();
    void numberOfTabs();
    void switchingTabs_data();
    void switchingTabs();
    void defaultTab_data();
    void defaultTab();
    void attributesWriteBack();
    void nestedTwoDeep();
    void otherElementsTakeATabPosition();
    void unplacedTabsAreKept_data();
    void unplacedTabsAreKept();
    void brokenDocument_data();
    void brokenDocument();
    void fewerTabsKeepTheirChildren();
    void removeChild();
    void linkedItems();

private:
    // Reads one "Widget" element through the factory, capturing the trace.
    cWidget *Read(const QString &element, QStringList *trace = nullptr);

    std::unique_ptr<cConfigShowingApplication> mApplication;
    cPlainTestConfig *mConfig = nullptr;
    std::unique_ptr<QObject> mOwner;
    // Handed to the factory with each reading and filled with the ids of the widgets made. A test
    // that reads the same document twice clears it in between, since the ids of the first tree are
    // still in it.
    QSet<int> mUsedIds;
};

void tst_TabContainer::init()
{
    mApplication = std::make_unique<cConfigShowingApplication>();
    mConfig = new cPlainTestConfig(mApplication.get());
    mApplication->mConfig = mConfig;
    mOwner = std::make_unique<QObject>();
    mUsedIds.clear();
}

void tst_TabContainer::cleanup()
{
    // The owner goes first: deleting it deletes its child objects, and those were made with the
    // configuration and application, which must still exist at that moment.
    mOwner.reset();
    mApplication.reset();
}

// Gives null if the factory makes no widget, so callers check the result of their cast. The trace
// covers the whole reading, including containers nested inside the element.
cWidget *tst_TabContainer::Read(const QString &element, QStringList *trace)
{
    QXmlStreamReader reader(element);
    // Moves from the start of the text onto the root element, which is where the factory expects
    // the reader.
    reader.readNextStartElement();
    const cRunnerWidgetFactory factory;
    cWidget *widget = nullptr;
    const QStringList lines = CaptureTraceMessages(
        [&] { widget = factory.CreateFromXml(reader, mUsedIds, *mConfig, mOwner.get()); });
    if (trace)
        *trace = lines;
    // A reading that stops early or runs too far would upset whatever follows the element in a
    // real layout. This only warns: QVERIFY returns without a value and so cannot be used in a
    // function that has a result.
    if (widget && !(reader.isEndElement() && reader.name() == u"Widget"))
        qWarning("the reader is not on the widget's end");
    return widget;
}

void tst_TabContainer::newContainer()
{
    // On the stack, so it is destroyed when the test function ends, before cleanup() resets the
    // owner.
    cTabContainer container(1, mOwner.get(), mConfig);
    QCOMPARE(TabNames(container), (QStringList {"1", "2", "3", "4"}));
    QCOMPARE(container.numberOfTabs(), 4);
    QCOMPARE(container.currentTabIndex(), 0);
    QCOMPARE(container.tabPosition(), QStringLiteral("top"));
    QCOMPARE(container.imageOnIdentifier(), QStringLiteral("_basic"));
    QCOMPARE(container.imageOffIdentifier(), QStringLiteral("_basic"));
    QCOMPARE(container.tabOnColour(), QStringLiteral("#ffffff"));
    QCOMPARE(container.tabOffColour(), QStringLiteral("#a9a9a9"));
    QCOMPARE(container.textOnColour(), QStringLiteral("#000000"));
    QCOMPARE(container.textOffColour(), QStringLiteral("#ffffff"));
    // A container is not one of its own children, so it gets the same -1 as any widget that is on
    // none of its tabs.
    QCOMPARE(container.getContainerLocation(&container), -1);
    // Read by name through the meta-object, as QML would do. An undeclared property would give an
    // invalid variant, which converts to false, so this also proves that the property exists.
    QCOMPARE(container.property("isContainer").toBool(), true);
}

void tst_TabContainer::numberOfTabs_data()
{
    QTest::addColumn<QString>("numTabs");
    QTest::addColumn<int>("tabs");
    QTest::newRow("3") << "3" << 3;
    // The count is held between 1 and 20. Zero, a negative number and text that is no number each
    // end up as one tab, and 25 ends up as 20.
    QTest::newRow("0") << "0" << 1;
    QTest::newRow("-2") << "-2" << 1;
    QTest::newRow("abc") << "abc" << 1;
    QTest::newRow("20") << "20" << 20;
    QTest::newRow("25") << "25" << 20;
}

void tst_TabContainer::numberOfTabs()
{
    QFETCH(QString, numTabs);
    QFETCH(int, tabs);
    auto *container = qobject_cast<cTabContainer *>(
        Read(Widget(1, "tab_container", QStringLiteral("numTabs=\"%1\"").arg(numTabs))));
    QVERIFY(container);
    QCOMPARE(container->numberOfTabs(), tabs);
    QCOMPARE(container->GetTabsModel()->count(), tabs);
    // Only the names of existing tabs are offered for editing.
    for (int i = 0; i < cTabContainer::kMaximumTabs; ++i)
        QCOMPARE(container->GetTabNameProperty(i)->visible(), i < tabs);
    // The setting is written as read, not the number of tabs.
    const QString written = WriteXml(*container);
    QXmlStreamReader reader(written);
    reader.readNextStartElement();
    // For 25 the attribute stays 25 although 20 tabs exist. Text that is no number cannot be kept
    // that way: "abc" was stored as 0, and 0 is written.
    QCOMPARE(reader.attributes().value("numTabs").toString(),
             numTabs == "abc" ? QStringLiteral("0") : numTabs);
    int tabElements = 0;
    // Skipping each element to its end keeps the count to direct children. No Tab element was read
    // here, so this shows that empty tabs are written too: 20 of them for a setting of 25.
    while (reader.readNextStartElement()) {
        ++tabElements;
        reader.skipCurrentElement();
    }
    QCOMPARE(tabElements, tabs);
}

void tst_TabContainer::switchingTabs_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("signals");
    QTest::newRow("another tab") << 2 << 2 << 1;
    QTest::newRow("the current tab") << 0 << 0 << 0;
    QTest::newRow("-1") << -1 << 0 << 0;
    // With three tabs the last index is 2, so 3 is the first one too high. Like -1 it is ignored:
    // the current tab stays 0 and no signal is sent.
    QTest::newRow("the number of tabs") << 3 << 0 << 0;
}

void tst_TabContainer::switchingTabs()
{
    QFETCH(int, index);
    QFETCH(int, current);
    QFETCH(int, signals);
    auto *container = qobject_cast<cTabContainer *>(
        Read(Widget(1, "tab_container", "numTabs=\"3\"",
                    Tab("A", Widget(2, "rect") + Widget(3, "text")) + Tab("B", Widget(4, "rect"))
                        + Tab("C", Widget(5, "image")))));
    QVERIFY(container);
    // Only the first tab's children are visible.
    QCOMPARE(VisibleIds({container}), (QList<int> {1, 2, 3}));
    // Created after the reading, so that signals sent while the tabs were being filled are not
    // counted.
    QSignalSpy changes(container, &cTabContainer::currentTabIndexChanged);
    // The view writes the property.
    QVERIFY(container->setProperty("currentTabIndex", index));
    QCOMPARE(container->currentTabIndex(), current);
    QCOMPARE(changes.size(), signals);
    // The container itself plus the children of the expected tab: 1 and 5 after switching to index
    // 2, and 1, 2 and 3 in the rows that stay on index 0.
    QList<int> visible {1};
    visible << TabIds(*container, current);
    std::sort(visible.begin(), visible.end());
    QCOMPARE(VisibleIds({container}), visible);
    // A hidden container hides every child; shown again, the current tab's.
    // (The first visibility call walks every tab, leaving the last current.)
    container->SetIsVisible(false);
    QCOMPARE(VisibleIds({container}), QList<int>());
    // Hiding the container adds no change signal, even in the rows where its walk over the tabs
    // moves the current one.
    QCOMPARE(changes.size(), signals);
    container->SetIsVisible(true);
    // Expected in all four rows, although three of them were on index 0 before the container was
    // hidden: 2 is the last of the three tabs, and its only child is widget 5.
    QCOMPARE(container->currentTabIndex(), 2);
    QCOMPARE(VisibleIds({container}), (QList<int> {1, 5}));
}

void tst_TabContainer::defaultTab_data()
{
    QTest::addColumn<QString>("defaultTab");
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("signals");
    // The setting counts from 1 and the index from 0, so "2" selects index 1. Values outside 1 to
    // 3 leave the first tab current.
    QTest::newRow("2") << "2" << 1 << 1;
    QTest::newRow("1") << "1" << 0 << 0;
    QTest::newRow("5 of 3") << "5" << 0 << 0;
    QTest::newRow("0") << "0" << 0 << 0;
    // Turning this setting into an index by subtracting 1 would overflow an int, so the range has
    // to be checked without relying on that result.
    QTest::newRow("lowest int") << "-2147483648" << 0 << 0;
}

void tst_TabContainer::defaultTab()
{
    QFETCH(QString, defaultTab);
    QFETCH(int, current);
    QFETCH(int, signals);
    auto *container = qobject_cast<cTabContainer *>(Read(Widget(
        1, "tab_container", QStringLiteral("numTabs=\"3\" defaultTab=\"%1\"").arg(defaultTab),
        Tab("A", Widget(2, "rect")) + Tab("B", Widget(3, "rect")))));
    QVERIFY(container);
    QSignalSpy changes(container, &cTabContainer::currentTabIndexChanged);
    // Called by name, which fails unless the method is known to the meta-object. The row "2"
    // expects one signal after this point, so the default tab is chosen by this call and not
    // during the reading.
    QVERIFY(QMetaObject::invokeMethod(container, "selectDefaultTab"));
    QCOMPARE(container->currentTabIndex(), current);
    QCOMPARE(changes.size(), signals);
    QCOMPARE(VisibleIds({container}), (QList<int> {1, current == 0 ? 2 : 3}));
}

void tst_TabContainer::attributesWriteBack()
{
    const QString attributes = QStringLiteral(
        "numTabs=\"3\" defaultTab=\"2\" textFont=\"exo2\" onImageResourceId=\"12\" "
        "offImageResourceId=\"_basic\" tabOnColour=\"#ffffff\" tabOffColour=\"#b16c6c6c\" "
        "tabPosition=\"bottom\" textOnColour=\"#ff0000\" textOffColour=\"#00ff00\"");
    auto *container = qobject_cast<cTabContainer *>(
        Read(Widget(1, "tab_container", attributes,
                    Tab("Meeting", Widget(2, "rect")) + Tab("Ground Floor", QString())
                        + Tab("Restaurant", Widget(3, "text")))));
    QVERIFY(container);
    QCOMPARE(container->tabPosition(), QStringLiteral("bottom"));
    QCOMPARE(container->tabOffColour(), QStringLiteral("#b16c6c6c"));
    QCOMPARE(container->imageOnIdentifier(), QStringLiteral("12"));
    QCOMPARE(TabNames(*container), (QStringList {"Meeting", "Ground Floor", "Restaurant"}));

    const QString written = WriteXml(*container);
    QXmlStreamReader reader(written);
    reader.readNextStartElement();
    QStringList order;
    for (const QXmlStreamAttribute &attribute : reader.attributes())
        order << attribute.name().toString();
    // The first ten attributes are those written ahead of the container's own. The rest is
    // compared to the very end, so an added, missing or moved attribute fails here.
    QCOMPARE(order.mid(10),
             (QStringList {"numTabs", "defaultTab", "textFont", "onImageResourceId",
                           "offImageResourceId", "tabOnColour", "tabOffColour", "tabPosition",
                           "textOnColour", "textOffColour"}));
    // Wrapped in a dummy element so that the same parser splits up the input. Values are then
    // compared by name, independently of the order checked above.
    QXmlStreamReader original(QStringLiteral("<a ") + attributes + QStringLiteral("/>"));
    original.readNextStartElement();
    for (const QXmlStreamAttribute &attribute : original.attributes())
        QCOMPARE(reader.attributes().value(attribute.name().toString()), attribute.value());

    // A position that is no key selects the top.
    auto *other = qobject_cast<cTabContainer *>(
        Read(Widget(10, "tab_container", "tabPosition=\"Bottom\"")));
    // Keys are case-sensitive: "bottom" was accepted above, while "Bottom" falls back to the
    // default.
    QCOMPARE(other->tabPosition(), QStringLiteral("top"));
}

void tst_TabContainer::nestedTwoDeep()
{
    // Outer tabs: [rect 2, inner container 3], [rect 9]. The inner container's
    // tabs: [rect 4, innermost container 5], [rect 6]; the innermost's: [rect 7], [rect 8].
    const QString innermost = Widget(5, "tab_container", "numTabs=\"2\"",
                                     Tab("x", Widget(7, "rect")) + Tab("y", Widget(8, "rect")));
    const QString inner
        = Widget(3, "tab_container", "numTabs=\"2\" defaultTab=\"1\"",
                 Tab("p", Widget(4, "rect") + innermost) + Tab("q", Widget(6, "rect")));
    const QString element
        = Widget(1, "tab_container", "numTabs=\"2\"",
                 Tab("A", Widget(2, "rect") + inner) + Tab("B", Widget(9, "rect")));
    QStringList trace;
    auto *outer = qobject_cast<cTabContainer *>(Read(element, &trace));
    QVERIFY(outer);
    QCOMPARE(trace, QStringList());
    QCOMPARE(TabIds(*outer, 0), (QList<int> {2, 3}));
    QCOMPARE(TabIds(*outer, 1), QList<int> {9});
    auto *middle = qobject_cast<cTabContainer *>(outer->GetTab(0)->GetWidgets().at(1));
    QVERIFY(middle);
    QCOMPARE(TabIds(*middle, 0), (QList<int> {4, 5}));
    auto *deepest = qobject_cast<cTabContainer *>(middle->GetTab(0)->GetWidgets().at(1));
    QVERIFY(deepest);
    QCOMPARE(TabNames(*deepest), (QStringList {"x", "y"}));
    QCOMPARE(TabIds(*deepest, 1), QList<int> {8});
    // One set serves all three levels, so ids 1 to 9 are each recorded once, however deep the
    // widget is.
    QCOMPARE(mUsedIds.size(), 9);

    // Each inner container heard of its visibility first from the container
    // it was added to, which walks its tabs: its last tab is left current and
    // only that tab's children are shown, until its view picks its default tab.
    QCOMPARE(middle->currentTabIndex(), 1);
    QCOMPARE(deepest->currentTabIndex(), 1);
    // The outer container is on its first tab and shows 2 and 3. Container 3 is on its second tab
    // and shows 6, so 4 and 5 are hidden, and with 5 also its children 7 and 8.
    QCOMPARE(VisibleIds({outer}), (QList<int> {1, 2, 3, 6}));
    // The views are created outer first, each picking its default tab.
    for (cTabContainer *container : {outer, middle, deepest})
        container->selectDefaultTab();
    // All three containers are now on index 0: container 3 because its setting is 1, the other two
    // without any setting. That brings up 4 and 5, and 7 inside 5.
    QCOMPARE(VisibleIds({outer}), (QList<int> {1, 2, 3, 4, 5, 7}));
    // Switching the outer container hides everything on its first tab.
    outer->setCurrentTabIndex(1);
    QCOMPARE(VisibleIds({outer}), (QList<int> {1, 9}));
    outer->setCurrentTabIndex(0);
    // The inner containers kept their current tabs while hidden. Only the first visibility call
    // walks the tabs, so the same widgets come back.
    QCOMPARE(VisibleIds({outer}), (QList<int> {1, 2, 3, 4, 5, 7}));
    middle->setCurrentTabIndex(1);
    QCOMPARE(VisibleIds({outer}), (QList<int> {1, 2, 3, 6}));

    // Written and read again: the same tree.
    const QString written = WriteXml(*outer);
    mUsedIds.clear();
    auto *again = qobject_cast<cTabContainer *>(Read(written));
    QVERIFY(again);
    // The innermost container is on index 0 in the first tree and on index 1 in the one just read,
    // yet the texts must match: the current tab is not part of the document.
    QCOMPARE(WriteXml(*again), written);
}

void tst_TabContainer::otherElementsTakeATabPosition()
{
    auto *container = qobject_cast<cTabContainer *>(Read(Widget(
        1, "tab_container", "numTabs=\"3\"",
        Tab("A", Widget(2, "rect")) + QStringLiteral("<Foo>") + Widget(3, "rect")
            + QStringLiteral("</Foo>") + Tab("C", Widget(4, "rect") + QStringLiteral("<Note/>")))));
    QVERIFY(container);
    // The unknown element uses up index 1, whose tab keeps its default name "2". The next Tab
    // element therefore lands on index 2 and not on 1.
    QCOMPARE(TabNames(*container), (QStringList {"A", "2", "C"}));
    QCOMPARE(container->GetTabNameProperty(2)->stringValue(), QStringLiteral("C"));
    QCOMPARE(TabIds(*container, 1), QList<int>());
    QCOMPARE(TabIds(*container, 2), QList<int> {4});
    QCOMPARE(container->getContainerLocation(container->GetTab(2)->GetWidgets().at(0)), 2);
    // The widget inside the other element was never made.
    QVERIFY(!mUsedIds.contains(3));
}

void tst_TabContainer::unplacedTabsAreKept_data()
{
    QTest::addColumn<QString>("tabs");
    QTest::addColumn<QString>("numTabs");
    QTest::addColumn<QList<int>>("placed");
    QTest::addColumn<QString>("error");

    QString many;
    for (int i = 0; i < 23; ++i)
        many += Tab(QString::number(i), Widget(100 + i, "rect"));
    QList<int> first20;
    for (int i = 0; i < 20; ++i)
        first20 << 100 + i;
    // Ids 100 to 119 fill the 20 tabs. Ids 120 to 122 are left over, one on each of the three
    // remaining tabs.
    QTest::newRow("more than 20 tabs")
        << many << "20" << first20
        << "ERROR: Tab container 1: 3 Tab element(s) beyond its 20 tabs skipped, with 3 widget(s)";
    // Tabs B and C are both beyond the count, but the message speaks of one element: C holds no
    // widget, so nothing of it is lost and it is not counted.
    QTest::newRow("children of a tab that does not exist")
        << Tab("A", Widget(2, "rect")) + Tab("B", Widget(3, "rect") + Widget(4, "text"))
            + Tab("C", QString())
        << "1" << QList<int> {2}
        << "ERROR: Tab container 1: 1 Tab element(s) beyond its 1 tabs skipped, with 2 widget(s)";
    QTest::newRow("empty tabs beyond the count are no error")
        << Tab("A", Widget(2, "rect")) + Tab("B", QString()) << "1" << QList<int> {2} << QString();
}

void tst_TabContainer::unplacedTabsAreKept()
{
    QFETCH(QString, tabs);
    QFETCH(QString, numTabs);
    QFETCH(QList<int>, placed);
    QFETCH(QString, error);

    QStringList trace;
    auto *container = qobject_cast<cTabContainer *>(Read(
        Widget(1, "tab_container", QStringLiteral("numTabs=\"%1\"").arg(numTabs), tabs), &trace));
    QVERIFY(container);
    QCOMPARE(trace, error.isEmpty() ? QStringList() : QStringList {error});
    QCOMPARE(Ids(container->GetChildren()), placed);
    // The skipped widgets were not made, so their ids are free.
    for (int id : mUsedIds)
        QVERIFY(id == 1 || placed.contains(id));

    // Written back: the same document, and reading that gives the same again.
    const QString written = WriteXml(*container);
    // Counts start elements at every depth, so widgets inside skipped tabs are included.
    QXmlStreamReader writtenReader(written);
    int tabElements = 0;
    int widgetElements = 0;
    while (!writtenReader.atEnd()) {
        writtenReader.readNext();
        if (writtenReader.isStartElement()) {
            tabElements += writtenReader.name() == u"Tab";
            widgetElements += writtenReader.name() == u"Widget";
        }
    }
    // Holds because each row has at least as many Tab elements as tabs. With fewer, the empty tabs
    // would be written as extra elements.
    QCOMPARE(tabElements, int(tabs.count(QStringLiteral("<Tab "))));
    // One more than in the input, for the container's own element: 24 in the row with 23 tabs.
    QCOMPARE(widgetElements, int(tabs.count(QStringLiteral("<Widget "))) + 1);
    mUsedIds.clear();
    QStringList secondTrace;
    auto *again = qobject_cast<cTabContainer *>(Read(written, &secondTrace));
    QVERIFY(again);
    // The same message again shows that the skipped tabs were written in their old places and are
    // skipped once more.
    QCOMPARE(secondTrace, trace);
    QCOMPARE(WriteXml(*again), written);
}

void tst_TabContainer::brokenDocument_data()
{
    QTest::addColumn<QString>("element");
    const QString start = QStringLiteral(
        "<Widget id=\"1\" type=\"tab_container\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" "
        "numTabs=\"1\">");
    QTest::newRow("cut inside a placed tab") << start + "<Tab tabName=\"A\"><Widget id=\"2\" ";
    // The empty first Tab takes the only tab there is, so the damage lies in one that is skipped.
    // Skipping must stop at a reader error as well as at the end of an element.
    QTest::newRow("cut inside a skipped tab")
        << start + "<Tab/><Tab tabName=\"B\"><Widget id=\"3\" type=\"rect\">";
    QTest::newRow("mismatched end inside a skipped tab")
        << start + "<Tab/><Tab><Widget id=\"3\" type=\"rect\"></Tab></Widget>";
}

void tst_TabContainer::brokenDocument()
{
    // A damaged document ends the reading; the container comes back (or not)
    // without hanging, and what it holds can be written.
    QFETCH(QString, element);
    // Uses its own reader instead of Read(), because the error state has to be examined
    // afterwards.
    QXmlStreamReader reader(element);
    reader.readNextStartElement();
    const cRunnerWidgetFactory factory;
    cWidget *widget = nullptr;
    CaptureTraceMessages(
        [&] { widget = factory.CreateFromXml(reader, mUsedIds, *mConfig, mOwner.get()); });
    QVERIFY(reader.hasError());
    if (widget)
        QVERIFY(WriteXml(*widget).startsWith(QStringLiteral("<Widget")));
}

void tst_TabContainer::fewerTabsKeepTheirChildren()
{
    auto *container = qobject_cast<cTabContainer *>(
        Read(Widget(1, "tab_container", "numTabs=\"4\"",
                    Tab("A", Widget(2, "rect")) + Tab("B", QString()) + Tab("C", QString())
                        + Tab("D", Widget(3, "rect")))));
    QVERIFY(container);
    // Fetched while the fourth tab still exists; once the count is lowered, the widget cannot be
    // reached through GetTab(3).
    cWidget *onLast = container->GetTab(3)->GetWidgets().at(0);
    QSignalSpy count(container, &cTabContainer::numberOfTabsChanged);
    container->GetNumberOfTabsProperty()->SetIntValue(2);
    // One signal for the whole change from four to two, not one for each tab removed.
    QCOMPARE(count.size(), 1);
    QCOMPARE(container->numberOfTabs(), 2);
    // Widget 3 stays a child and still reports location 3 after its tab is gone, but it is left
    // out of the written element.
    QCOMPARE(container->GetChildren().size(), 2);
    QCOMPARE(container->getContainerLocation(onLast), 3);
    QVERIFY(!WriteXml(*container).contains(QStringLiteral("id=\"3\"")));
    // Tab switches no longer reach it.
    const bool before = onLast->isVisible();
    container->setCurrentTabIndex(1);
    container->setCurrentTabIndex(0);
    QCOMPARE(onLast->isVisible(), before);
    // Back to four: a new, empty fourth tab named as its setting says.
    container->GetNumberOfTabsProperty()->SetIntValue(4);
    // The new tab does not take back the old child, even though that child still reports location
    // 3. Only the name returns, because the setting outlived the tab.
    QCOMPARE(TabIds(*container, 3), QList<int>());
    QCOMPARE(container->GetTab(3)->tabName(), QStringLiteral("D"));
    QCOMPARE(container->getContainerLocation(onLast), 3);
    // Renaming through the setting renames the tab.
    container->GetTabNameProperty(0)->setStringValue(QStringLiteral("First"));
    QCOMPARE(container->GetTab(0)->tabName(), QStringLiteral("First"));
}

void tst_TabContainer::removeChild()
{
    cTabContainer container(1, mOwner.get(), mConfig);
    auto *a = new cRectangleWidget(2, &container);
    auto *b = new cRectangleWidget(3, &container);
    // The first tab is current, so a child added to index 1 is hidden at once, while one added to
    // index 0 is shown.
    QVERIFY(container.AddChild(a, 1));
    QVERIFY(!a->isVisible());
    QVERIFY(container.AddChild(b, 0));
    QVERIFY(b->isVisible());
    // No such tab, no child.
    QVERIFY(!container.AddChild(new cRectangleWidget(4, &container), 4));
    QVERIFY(!container.AddChild(nullptr, 0));
    QCOMPARE(container.GetChildren().size(), 2);
    container.RemoveChild(a);
    QCOMPARE(container.getContainerLocation(a), -1);
    QCOMPARE(TabIds(container, 1), QList<int>());
    QCOMPARE(Ids(container.GetChildren()), QList<int> {3});
    // Removing a widget that is no longer a child changes nothing.
    container.RemoveChild(a);
    QCOMPARE(container.GetChildren().size(), 1);
    QCOMPARE(container.GetLocationName(0), QStringLiteral("1"));
    QCOMPARE(container.GetLocationName(7), QString());
}

void tst_TabContainer::linkedItems()
{
    cTabContainer container(1, mOwner.get(), mConfig);
    cTab *tab = container.GetTab(0);
    auto *runner = new QQuickItem;
    auto *editor = new QQuickItem;
    tab->addLinkedContainerQuickItem(runner, false);
    tab->addLinkedContainerQuickItem(editor, true);
    tab->addLinkedContainerQuickItem(runner, false);
    // Items added with true come before those added with false, whatever the order of the calls.
    // An item added twice is listed twice.
    QCOMPARE(container.GetLocationQuickItems(0), (QList<QQuickItem *> {editor, runner, runner}));
    QCOMPARE(container.GetLocationQuickItems(9), QList<QQuickItem *>());
    // The tab is not told about the deletion, yet both entries of the item must disappear, or the
    // list would hand out dangling pointers.
    delete runner;
    QCOMPARE(container.GetLocationQuickItems(0), QList<QQuickItem *> {editor});
    delete editor;
    QCOMPARE(container.GetLocationQuickItems(0), QList<QQuickItem *>());
}

// The test class is declared in a source file, so the moc output for its Q_OBJECT has to be
// included after it, as the next line does.
QTEST_MAIN(tst_TabContainer)
#include "tst_tabcontainer.moc"
