/*
 * Tests cContainer through a small subclass whose locations are its child rows, with leaf widgets
 * that count the calls reaching them. The tests build small trees, drive the outermost container
 * and then read the counters, the collected child lists or the model's signals. Children made with
 * a null parent pass to the container's model when added and are not deleted by hand; a child that
 * has a parent keeps it. The last test stacks tab containers deeply to bound how often a leaf is
 * told of its visibility.
 */
#include "ConfigTestKit.h"
#include "Container.h"
#include "NumberOfTabsProperty.h"
#include "TabContainer.h"
#include "UnknownWidget.h"

#include <QtTest/QtTest>

#include <climits>

namespace {

// A container whose locations are its children's rows.
class cRowContainer : public cContainer
{
    Q_OBJECT
public:
    using cContainer::cContainer;
    QString GetType() const override { return QStringLiteral("rows"); }
    // Gives -1 for a widget that is not a direct child, as indexOf does; addAndRemove relies on
    // it.
    int getContainerLocation(cWidget *WidgetToFind) const override
    {
        return GetChildrenModel()->indexOf(WidgetToFind);
    }
    QString GetLocationName(int location) const override
    {
        return QStringLiteral("Row ") + QString::number(location);
    }
};

// A widget that counts how often the container drives it.
class cCountingWidget : public cUnknownWidget
{
    Q_OBJECT
public:
    cCountingWidget(int id, QObject *parent)
        : cUnknownWidget(id, parent, QStringLiteral("counting"))
    { }
    // Counts the call and then lets the base class act, so that the widget really changes state.
    // onlineAndOffline depends on this, because a widget that is online already must be passed
    // over by its container.
    void SetOnline() override
    {
        ++mOnlineCalls;
        cUnknownWidget::SetOnline();
    }
    void SetOffline() override
    {
        ++mOfflineCalls;
        cUnknownWidget::SetOffline();
    }
    void SetIsVisible(bool visible) override
    {
        ++mVisibilityCalls;
        cUnknownWidget::SetIsVisible(visible);
    }
    int mOnlineCalls = 0;
    int mOfflineCalls = 0;
    int mVisibilityCalls = 0;
};

// The factory hands back a base class pointer; the cast is not checked at run time.
cTabContainer *NewTabContainer(int id, const cConfigBase &config, QObject *parent)
{
    return static_cast<cTabContainer *>(cTabContainer::Create(id, parent, config));
}

} // namespace

class tst_Container : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void allChildWidgets();
    void onlineAndOffline();
    void lowestGroupId_data();
    void lowestGroupId();
    void offsetGroupIds();
    void addAndRemove();
    void childrenReadWhileInserting();
    void ownership();
    void qmlFacing();
    void nestedVisibilityAppliedOnce_data();
    void nestedVisibilityAppliedOnce();
};

// The tree is outer{w1, w2{w3, w4{w6}}, w5, w7}. The expected order puts the direct children first
// and goes down into nested containers afterwards: w1, w2, w5, w7, then w3, w4, then w6. The outer
// container does not list itself; its entry in the result is the one put there beforehand.
void tst_Container::allChildWidgets()
{
    cRowContainer outer(1, nullptr);
    auto *w1 = new cCountingWidget(2, nullptr);
    auto *w2 = new cRowContainer(3, nullptr);
    auto *w3 = new cCountingWidget(4, nullptr);
    auto *w4 = new cRowContainer(5, nullptr);
    auto *w5 = new cCountingWidget(6, nullptr);
    auto *w6 = new cCountingWidget(7, nullptr);
    auto *w7 = new cCountingWidget(8, nullptr);
    outer.AddChild(w1);
    outer.AddChild(w2);
    outer.AddChild(w5);
    outer.AddChild(w7);
    w2->AddChild(w3);
    w2->AddChild(w4);
    w4->AddChild(w6);

    QList<cWidget *> widgets {&outer}; // appended to, not replaced
    outer.GetAllChildWidgets(widgets);
    QCOMPARE(widgets, (QList<cWidget *> {&outer, w1, w2, w5, w7, w3, w4, w6}));

    QList<cWidget *> none;
    cRowContainer empty(9, nullptr);
    empty.GetAllChildWidgets(none);
    QVERIFY(none.isEmpty());
}

// second goes online ahead of its container and must not be called again, while deep is reached
// through nested. Going offline also clears the disabled state, on the container itself as well as
// on its child.
void tst_Container::onlineAndOffline()
{
    cRowContainer container(1, nullptr);
    auto *first = new cCountingWidget(2, nullptr);
    auto *second = new cCountingWidget(3, nullptr);
    auto *nested = new cRowContainer(4, nullptr);
    auto *deep = new cCountingWidget(5, nullptr);
    nested->AddChild(deep);
    container.AddChild(first);
    container.AddChild(second);
    container.AddChild(nested);
    second->SetOnline();
    QCOMPARE(second->mOnlineCalls, 1);

    container.SetOnline();
    QVERIFY(container.IsOnline());
    QCOMPARE(first->mOnlineCalls, 1);
    QCOMPARE(second->mOnlineCalls, 1); // already online: left alone
    QCOMPARE(deep->mOnlineCalls, 1);
    QVERIFY(nested->IsOnline());

    container.setDisabled(true);
    first->setDisabled(true);
    container.SetOffline();
    QVERIFY(!container.IsOnline());
    QVERIFY(!container.disabled());
    QVERIFY(!first->disabled());
    QCOMPARE(first->mOfflineCalls, 1);
    QCOMPARE(second->mOfflineCalls, 1);
    QCOMPARE(deep->mOfflineCalls, 1);
    QVERIFY(!deep->IsOnline());
}

void tst_Container::lowestGroupId_data()
{
    QTest::addColumn<QString>("containerGroups");
    QTest::addColumn<QStringList>("childGroups");
    QTest::addColumn<int>("lowest");

    QTest::newRow("empty, no group") << "" << QStringList() << INT_MAX;
    QTest::newRow("child 3, container 5") << "5" << QStringList {QStringLiteral("3")} << 3;
    QTest::newRow("container lowest") << "2" << QStringList {QStringLiteral("3")} << 2;
    // Gives 6 although a child lists 1: in "8,1" the 1 stands second and does not count. A child
    // without a group is passed over.
    QTest::newRow("children only")
        << "" << QStringList {QString(), QStringLiteral("8,1"), QStringLiteral("6")} << 6;
    QTest::newRow("children in no group") << "" << QStringList {QString(), QString()} << INT_MAX;
}

void tst_Container::lowestGroupId()
{
    QFETCH(QString, containerGroups);
    QFETCH(QStringList, childGroups);
    QFETCH(int, lowest);

    cRowContainer container(1, nullptr);
    container.SetGroupsFromString(containerGroups);
    int id = 2;
    for (const QString &groups : childGroups) {
        auto *child = new cCountingWidget(id++, nullptr);
        child->SetGroupsFromString(groups);
        container.AddChild(child);
    }
    QCOMPARE(container.GetLowestGroupId(), lowest);
}

// The offset is added to each number in a list, so "2,3" becomes "12,13". nested has no group and
// stays without one, yet deep below it still moves from 4 to 14.
void tst_Container::offsetGroupIds()
{
    cRowContainer container(1, nullptr);
    auto *child = new cCountingWidget(2, nullptr);
    auto *nested = new cRowContainer(3, nullptr);
    auto *deep = new cCountingWidget(4, nullptr);
    container.SetGroupsFromString(QStringLiteral("1"));
    child->SetGroupsFromString(QStringLiteral("2,3"));
    deep->SetGroupsFromString(QStringLiteral("4"));
    nested->AddChild(deep);
    container.AddChild(child);
    container.AddChild(nested);
    container.OffsetGroupIds(10);
    QCOMPARE(container.GetGroupsString(), QStringLiteral("11"));
    QCOMPARE(child->GetGroupsString(), QStringLiteral("12,13"));
    QCOMPARE(nested->GetGroupsString(), QString());
    QCOMPARE(deep->GetGroupsString(), QStringLiteral("14"));
}

void tst_Container::addAndRemove()
{
    cRowContainer container(1, nullptr);
    QSignalSpy count(container.GetChildrenModel(), &QQmlObjectListModelBase::countChanged);
    container.AddChild(nullptr);
    QCOMPARE(count.count(), 0);
    QCOMPARE(container.GetChildrenModel()->count(), 0);

    auto *a = new cCountingWidget(2, nullptr);
    auto *b = new cCountingWidget(3, nullptr);
    container.AddChild(a);
    QCOMPARE(count.count(), 1);
    container.AddChild(b);
    QCOMPARE(container.getContainerLocation(b), 1);

    // Lives on the stack and is not added to the container, so removing it must leave the list
    // untouched and the signal count at 2, from the two additions.
    cCountingWidget stranger(4, nullptr);
    QCOMPARE(container.getContainerLocation(&stranger), -1);
    container.RemoveChild(&stranger);
    container.RemoveChild(nullptr);
    QCOMPARE(count.count(), 2);
    QCOMPARE(container.GetChildren(), (QList<cWidget *> {a, b}));

    QPointer<cCountingWidget> removed(a);
    container.RemoveChild(a);
    QCOMPARE(count.count(), 3);
    QCOMPARE(container.GetChildren(), (QList<cWidget *> {b}));
    QCOMPARE(container.getContainerLocation(b), 0);
    // A child the model parented is deleted later.
    QTRY_VERIFY(removed.isNull());
}

void tst_Container::childrenReadWhileInserting()
{
    // A layout that recounts its widgets when a row arrives sees the new child.
    cRowContainer container(1, nullptr);
    auto *first = new cCountingWidget(2, nullptr);
    auto *second = new cCountingWidget(3, nullptr);
    QList<int> seen;
    // The slot runs inside AddChild, as sender and context share a thread. It sees 1 and then 2
    // widgets because the child is in the list before rowsInserted goes out.
    connect(container.GetChildrenModel(), &QAbstractItemModel::rowsInserted, &container, [&] {
        QList<cWidget *> widgets;
        container.GetAllChildWidgets(widgets);
        seen.append(int(widgets.size()));
    });
    container.AddChild(first);
    container.AddChild(second);
    QCOMPARE(seen, (QList<int> {1, 2}));
}

// own has no parent and is taken over by the model, so it dies with the container at the end of
// the inner scope. kept belongs to elsewhere, and neither adding nor removing it changes that.
void tst_Container::ownership()
{
    QPointer<cCountingWidget> own;
    QObject elsewhere;
    auto *kept = new cCountingWidget(3, &elsewhere);
    {
        cRowContainer container(1, nullptr);
        own = new cCountingWidget(2, nullptr);
        container.AddChild(own);
        container.AddChild(kept);
        QCOMPARE(own->parent(), container.GetChildrenModel());
        QCOMPARE(kept->parent(), &elsewhere);
        container.RemoveChild(kept);
    }
    QVERIFY(own.isNull());
    QCoreApplication::processEvents(); // a deferred delete would run here
    QCOMPARE(kept->parent(), &elsewhere);
    QCOMPARE(elsewhere.children().size(), 1);
}

void tst_Container::qmlFacing()
{
    cRowContainer container(1, nullptr);
    cCountingWidget plain(2, nullptr);
    QCOMPARE(container.property("isContainer"), QVariant(true));
    QVERIFY(!plain.property("isContainer").isValid());
    auto *model = container.property("widgetChildren").value<QQmlObjectListModelBase *>();
    QCOMPARE(model, container.GetChildrenModel());
    auto *child = new cCountingWidget(3, nullptr);
    container.AddChild(child);
    // Starts at a value that is neither a row nor the -1 for not found, so a call that leaves the
    // result unset is noticed.
    int location = -2;
    QVERIFY(QMetaObject::invokeMethod(&container, "getContainerLocation",
                                      Q_RETURN_ARG(int, location), Q_ARG(cWidget *, child)));
    QCOMPARE(location, 0);
    QCOMPARE(container.GetLocationName(0), QStringLiteral("Row 0"));
    QCOMPARE(container.GetContainerHint(), 0);
}

void tst_Container::nestedVisibilityAppliedOnce_data()
{
    QTest::addColumn<int>("outerTab");
    QTest::newRow("outermost on its shown tab") << 0;
    QTest::newRow("outermost on a hidden tab") << 1;
}

void tst_Container::nestedVisibilityAppliedOnce()
{
    QFETCH(int, outerTab);

    // Containers are read from the inside out: each is inserted into the one
    // around it once its own children are in. The leaf hears of its
    // visibility as often under 31 containers as under two: inserting a
    // container passes on only a change, never a walk of its whole subtree.
    const cPlainTestConfig config;
    QObject owner;
    int calls[2] = {0, 0};
    for (int run = 0; run < 2; ++run) {
        const int levels = run == 0 ? 2 : 31;
        auto *leaf = new cCountingWidget(1000, &owner);
        cWidget *inner = leaf;
        cTabContainer *outer = nullptr;
        for (int level = 1; level <= levels; ++level) {
            outer = NewTabContainer(level, config, &owner);
            outer->setCurrentTabIndex(0);
            QVERIFY(outer->AddChild(inner, level == levels ? outerTab : 0));
            inner = outer;
        }
        // A layout's widget is told it is visible once it is placed.
        outer->SetIsVisible(true);
        // Switches to tab 1 and then to outerTab. With outerTab 0 the leaf's tab is left and shown
        // again; with 1 the second call changes nothing.
        outer->setCurrentTabIndex(1);
        outer->setCurrentTabIndex(outerTab);
        calls[run] = leaf->mVisibilityCalls;
    }
    // The two runs are compared with each other and not with a fixed count, so the number of calls
    // for one change may differ. What the test forbids is growth with depth.
    QVERIFY2(calls[1] <= calls[0],
             qPrintable(QStringLiteral("%1 calls under 31 containers, %2 under two")
                            .arg(calls[1])
                            .arg(calls[0])));
}

QTEST_GUILESS_MAIN(tst_Container)
#include "tst_container.moc"
