/*
 * Script text is evaluated against a model and an item factory published as globals, and the
 * outcome is checked both through script results and by reading the model from C++. Each test
 * function, and each data row, gets a fresh engine, model and factory. Tests usually fill the
 * model first and then turn warnings into failures; as the helper that runs scripts warns on a
 * script error, an unexpected exception after that point fails the test too. The later tests cover
 * map, including callbacks that change the model while it is being walked.
 */
#include "QQmlObjectListModel.h"

#include <QtQml/QJSEngine>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

// The model as script sees it: every QML-callable operation called from a
// script engine, overloads chosen by argument type, bad arguments survived.

class cEntry : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)

public:
    explicit cEntry(const QString &label, QObject *parent = nullptr)
        : QObject(parent)
        , mLabel(label)
    {
        setObjectName(label);
    }

    QString label() const { return mLabel; }
    void setLabel(const QString &label)
    {
        // Emits on every call, even when the label stays the same.
        mLabel = label;
        Q_EMIT labelChanged();
    }

Q_SIGNALS:
    void labelChanged();

private:
    QString mLabel;
};

// A QObject that is not an entry, used to check that the model turns away objects of the wrong
// type.
class cOther : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
};

// Makes entries for scripts. Entries made "loose" have no parent, the others
// belong to the factory.
class cFactory : public QObject
{
    Q_OBJECT

public:
    // The engine may collect a parentless object returned from an invokable call. Adding it to the
    // model gives it the model as parent, which takes it out of the collector's reach.
    Q_INVOKABLE QObject *loose(const QString &label) { return new cEntry(label); }
    // The factory stays the parent while the item is in the model, so script can go on using the
    // item after it has been removed.
    Q_INVOKABLE QObject *held(const QString &label) { return new cEntry(label, this); }
    Q_INVOKABLE QObject *other() { return new cOther(this); }
    // What an owner does with an item it created: take it out, delete it.
    Q_INVOKABLE void discard(QObject *model, QObject *item)
    {
        // The item must leave the model while it is still alive. The delete that follows is
        // immediate, unlike the model's own deferred one, so nothing may touch the item once this
        // returns.
        qobject_cast<QQmlObjectListModelBase *>(model)->remove(item);
        delete item;
    }
};

using cEntryModel = QQmlObjectListModel<cEntry>;

// "a,b,c" as a list of texts; an empty text gives an empty list.
QStringList L(const char *labels)
{
    const QString text = QString::fromLatin1(labels);
    // Splitting an empty text would give a list with one empty entry, which does not equal the
    // labels of an empty model.
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char(','));
}

class tst_ObjectListModelScript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void changingOperations();
    void overloadsFollowTheArgument();
    void queries();
    void badArguments_data();
    void badArguments();
    void countPropertyAndSignal();
    void toVarArray();
    void mapCallsOncePerItem();
    void mapSurvivesThrowsAndNonFunctions();
    void mapWithoutAnEngine();
    void mapWhileTheCallbackChangesTheModel_data();
    void mapWhileTheCallbackChangesTheModel();

private:
    QJSValue Run(const QString &code);
    QStringList Labels() const;

    std::unique_ptr<QJSEngine> mEngine;
    std::unique_ptr<QObject> mOwner;
    // Both raw pointers refer to children of mOwner and are valid only between init() and
    // cleanup().
    cEntryModel *mModel = nullptr;
    cFactory *mFactory = nullptr;
};

void tst_ObjectListModelScript::init()
{
    mEngine = std::make_unique<QJSEngine>();
    mOwner = std::make_unique<QObject>();
    // Like the owners of the application: the model is the owner's child and
    // handed to script, which never takes it over.
    mModel = new cEntryModel(mOwner.get(), QByteArray(), QByteArray("label"));
    mFactory = new cFactory;
    // cFactory has no constructor taking a parent, so it is set here. It must be in place before
    // script sees the object, because the parent is what keeps the engine from collecting it.
    mFactory->setParent(mOwner.get());
    mEngine->globalObject().setProperty(QStringLiteral("model"), mEngine->newQObject(mModel));
    mEngine->globalObject().setProperty(QStringLiteral("factory"), mEngine->newQObject(mFactory));
}

void tst_ObjectListModelScript::cleanup()
{
    // The engine goes first, so its wrappers are gone before the objects they refer to are deleted
    // with the owner.
    mEngine.reset();
    mOwner.reset();
    mModel = nullptr;
    mFactory = nullptr;
}

QJSValue tst_ObjectListModelScript::Run(const QString &code)
{
    const QJSValue result = mEngine->evaluate(code);
    // The error value is still returned, so a caller can check it as well. Under failOnWarning
    // this warning alone fails the test.
    if (result.isError())
        qWarning("script error: %s", qPrintable(result.toString()));
    return result;
}

QStringList tst_ObjectListModelScript::Labels() const
{
    QStringList labels;
    for (int row = 0; row < mModel->rowCount(); ++row)
        labels.append(qobject_cast<cEntry *>(mModel->get(row))->label());
    return labels;
}

void tst_ObjectListModelScript::changingOperations()
{
    QAbstractItemModelTester tester(mModel, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    Run(QStringLiteral("model.append(factory.loose('b'));"
                       "model.prepend(factory.loose('a'));"
                       "model.append(factory.held('d'));"
                       "model.insert(2, factory.loose('c'));"));
    QCOMPARE(Labels(), L("a,b,c,d"));
    // The loose entry was adopted by the model, while the held one at row 3 keeps the factory as
    // its parent.
    QCOMPARE(mModel->get(0)->parent(), mModel);
    QCOMPARE(mModel->get(3)->parent(), mFactory);

    // The target is the row to land in front of, counted before the move. From a,b,c,d the first
    // call gives b,a,c,d, and the second takes d from row 3 to the top: d,b,a,c.
    Run(QStringLiteral("model.move(0, 2); model.move(3, 0);"));
    QCOMPARE(Labels(), L("d,b,a,c"));

    // Row 1 is b, a loose entry the model owns, so removing it must also delete it. The guarded
    // pointer turns null once the deferred delete has been delivered by hand.
    QPointer<QObject> removed = mModel->get(1);
    Run(QStringLiteral("model.remove(1);"));
    QCOMPARE(Labels(), L("d,a,c"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!removed);

    Run(QStringLiteral("model.remove(model.get(0));"));
    QCOMPARE(Labels(), L("a,c"));
    Run(QStringLiteral("model.clear();"));
    QCOMPARE(mModel->rowCount(), 0);
}

void tst_ObjectListModelScript::overloadsFollowTheArgument()
{
    // The labels look like row numbers on purpose: '7' sits at row 0 and '0' at row 2, so get(0)
    // and get('0') give different items and a wrong overload shows at once.
    Run(QStringLiteral("model.append(factory.held('7'));"
                       "model.append(factory.held('x'));"
                       "model.append(factory.held('0'));"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    // A number picks the row, a text the uid.
    QCOMPARE(Run(QStringLiteral("model.get(1).label")).toString(), QStringLiteral("x"));
    QCOMPARE(Run(QStringLiteral("model.get('x').label")).toString(), QStringLiteral("x"));
    QCOMPARE(Run(QStringLiteral("model.get('0').label")).toString(), QStringLiteral("0"));
    QCOMPARE(Run(QStringLiteral("model.get(0).label")).toString(), QStringLiteral("7"));
    QVERIFY(Run(QStringLiteral("model.get('y')")).isNull());

    // An object removes that object, a number that row.
    Run(QStringLiteral("model.remove(model.get('0'));"));
    QCOMPARE(Labels(), L("7,x"));
    // Row 0 holds the entry labelled 7 here. The entry labelled 0 has already been removed as an
    // object.
    Run(QStringLiteral("model.remove(0);"));
    QCOMPARE(Labels(), L("x"));
}

void tst_ObjectListModelScript::queries()
{
    // The factory holds all three, so the script variables stay usable after an item leaves the
    // model.
    Run(QStringLiteral("var a = factory.held('a'), b = factory.held('b'),"
                       "    outsider = factory.held('outsider');"
                       "model.append(a); model.append(b);"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));

    // Results are compared as with ===, so a number returned as text would fail. Roles start at
    // Qt::UserRole, 256, with the object itself, then objectName, then the entry's own label; role
    // names are case-sensitive and unknown ones give -1.
    const struct
    {
        const char *code;
        QJSValue expected;
    } cases[] = {
        {"model.size()", QJSValue(2)},
        // The property shadows the slot of the same name.
        {"model.count", QJSValue(2)},
        {"model.isEmpty()", QJSValue(false)},
        {"model.contains(b)", QJSValue(true)},
        {"model.contains(outsider)", QJSValue(false)},
        {"model.indexOf(b)", QJSValue(1)},
        {"model.indexOf(outsider)", QJSValue(-1)},
        {"model.roleForName('qtObject')", QJSValue(256)},
        {"model.roleForName('objectName')", QJSValue(257)},
        {"model.roleForName('label')", QJSValue(258)},
        {"model.roleForName('Label')", QJSValue(-1)},
        {"model.roleForName('model')", QJSValue(-1)},
        {"model.getFirst() === a", QJSValue(true)},
        {"model.getLast() === b", QJSValue(true)},
        {"model.get(1) === b", QJSValue(true)},
        {"model.get('a') === a", QJSValue(true)},
        {"model.get(2)", QJSValue(QJSValue::NullValue)},
        {"model.get(-1)", QJSValue(QJSValue::NullValue)},
    };
    for (const auto &test : cases) {
        const QJSValue result = Run(QString::fromLatin1(test.code));
        QVERIFY2(result.strictlyEquals(test.expected),
                 qPrintable(QString::fromLatin1(test.code) + QStringLiteral(" gave ")
                            + result.toString()));
    }

    // Removing row 0 moves b from row 1 to row 0, and the removed object must no longer be found.
    Run(QStringLiteral("model.remove(a);"));
    QVERIFY(Run(QStringLiteral("model.contains(a)")).strictlyEquals(QJSValue(false)));
    QVERIFY(Run(QStringLiteral("model.indexOf(b)")).strictlyEquals(QJSValue(0)));
}

void tst_ObjectListModelScript::badArguments_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QJSValue>("expected");

    // Calls without a return value yield undefined in script, whereas a lookup that finds nothing
    // yields null. The strict comparison keeps the two apart.
    const QJSValue none(QJSValue::UndefinedValue);
    const QJSValue null(QJSValue::NullValue);
    QTest::newRow("append null") << QStringLiteral("model.append(null)") << none;
    QTest::newRow("append undefined") << QStringLiteral("model.append(undefined)") << none;
    QTest::newRow("append other type") << QStringLiteral("model.append(factory.other())") << none;
    // The factory is a valid QObject but not an entry, so the refusal has to come from the type
    // check and not from a null test.
    QTest::newRow("append the factory") << QStringLiteral("model.append(factory)") << none;
    QTest::newRow("prepend null") << QStringLiteral("model.prepend(null)") << none;
    QTest::newRow("insert null") << QStringLiteral("model.insert(0, null)") << none;
    QTest::newRow("insert past the end")
        << QStringLiteral("model.insert(5, factory.held('x'))") << none;
    QTest::newRow("insert at -1") << QStringLiteral("model.insert(-1, factory.held('x'))") << none;
    QTest::newRow("move past the end") << QStringLiteral("model.move(0, 9)") << none;
    QTest::newRow("move from -1") << QStringLiteral("model.move(-1, 0)") << none;
    // Landing in front of row 1 is where row 0 already is, so this valid-looking move must emit
    // nothing.
    QTest::newRow("move onto the next row") << QStringLiteral("model.move(0, 1)") << none;
    QTest::newRow("remove null") << QStringLiteral("model.remove(null)") << none;
    QTest::newRow("remove other type") << QStringLiteral("model.remove(factory.other())") << none;
    QTest::newRow("remove outsider") << QStringLiteral("model.remove(factory.held('x'))") << none;
    QTest::newRow("remove -1") << QStringLiteral("model.remove(-1)") << none;
    // Every row of this table runs against a model holding a and b, so 2 is the first row past the
    // end.
    QTest::newRow("remove past the end") << QStringLiteral("model.remove(2)") << none;
    QTest::newRow("get past the end") << QStringLiteral("model.get(2)") << null;
    QTest::newRow("get unknown uid") << QStringLiteral("model.get('nobody')") << null;
    QTest::newRow("get empty uid") << QStringLiteral("model.get('')") << null;
    QTest::newRow("contains null") << QStringLiteral("model.contains(null)") << QJSValue(false);
    QTest::newRow("contains other type")
        << QStringLiteral("model.contains(factory.other())") << QJSValue(false);
    QTest::newRow("indexOf undefined")
        << QStringLiteral("model.indexOf(undefined)") << QJSValue(-1);
    QTest::newRow("indexOf other type") << QStringLiteral("model.indexOf(factory)") << QJSValue(-1);
    QTest::newRow("roleForName empty") << QStringLiteral("model.roleForName('')") << QJSValue(-1);
    QTest::newRow("map with nothing callable") << QStringLiteral("model.map(12)") << none;
    QTest::newRow("map with null") << QStringLiteral("model.map(null)") << none;
}

void tst_ObjectListModelScript::badArguments()
{
    QFETCH(QString, code);
    QFETCH(QJSValue, expected);

    Run(QStringLiteral("model.append(factory.held('a')); model.append(factory.held('b'));"));
    // The spies are created after the model is filled, so any count above zero comes from the call
    // under test.
    QSignalSpy rowsChanged(mModel, &QAbstractItemModel::rowsInserted);
    QSignalSpy rowsRemoved(mModel, &QAbstractItemModel::rowsRemoved);
    QSignalSpy rowsMoved(mModel, &QAbstractItemModel::rowsMoved);
    QSignalSpy countChanged(mModel, &QQmlObjectListModelBase::countChanged);

    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const QJSValue result = Run(code);
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QVERIFY2(result.strictlyEquals(expected), qPrintable(result.toString()));
    QCOMPARE(Labels(), L("a,b"));
    QCOMPARE(rowsChanged.count() + rowsRemoved.count() + rowsMoved.count() + countChanged.count(),
             0);
}

void tst_ObjectListModelScript::countPropertyAndSignal()
{
    Run(QStringLiteral("var seen = [];"
                       "model.countChanged.connect(function() { seen.push(model.count); });"
                       "model.append(factory.held('a'));"
                       "model.append(factory.held('b'));"
                       "model.move(1, 0);"
                       "model.remove(7);"
                       "model.clear();"));
    // The two appends give 1 and 2, the move and the refused remove(7) give nothing, and clear()
    // gives 0. The handler reads model.count itself, so the new count must be in place before the
    // signal goes out.
    QCOMPARE(Run(QStringLiteral("seen.join(',')")).toString(), QStringLiteral("1,2,0"));
    // Read-only: the assignment changes nothing.
    Run(QStringLiteral("model.append(factory.held('c'));"));
    // Evaluated directly instead of through Run(), because an engine may either throw on the
    // assignment or ignore it; both are accepted as long as the count stays 1.
    QJSValue assigned = mEngine->evaluate(QStringLiteral("model.count = 5; model.count"));
    QVERIFY(assigned.isError() || assigned.toInt() == 1);
    QCOMPARE(mModel->count(), 1);
}

void tst_ObjectListModelScript::toVarArray()
{
    // The labels go in as b, a so that a sorted result could not pass for row order.
    Run(QStringLiteral("model.append(factory.held('b')); model.append(factory.held('a'));"
                       "var list = model.toVarArray();"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QCOMPARE(Run(QStringLiteral("list.length")).toInt(), 2);
    QCOMPARE(Run(QStringLiteral("list.map(function(e) { return e.label; }).join()")).toString(),
             QStringLiteral("b,a"));
    // The array must hold the very objects of the model, not copies.
    QVERIFY(Run(QStringLiteral("list[1] === model.get(1)")).toBool());
}

void tst_ObjectListModelScript::mapCallsOncePerItem()
{
    Run(QStringLiteral("for (var l of ['a', 'b', 'c']) model.append(factory.held(l));"
                       "model.move(2, 0);"
                       "var calls = [];"
                       "model.map(function() {"
                       "    calls.push(arguments.length + ':' + arguments[0].label);"
                       "});"));
    // Moving c to the top makes row order differ from the order of insertion. The leading 1 shows
    // that the callback gets the item alone, unlike Array.map, which also passes the index and the
    // array.
    QCOMPARE(Run(QStringLiteral("calls.join()")).toString(), QStringLiteral("1:c,1:a,1:b"));
    // Whatever the callback returns is dropped.
    QVERIFY(Run(QStringLiteral("model.map(function(e) { return e; })")).isUndefined());
}

void tst_ObjectListModelScript::mapSurvivesThrowsAndNonFunctions()
{
    Run(QStringLiteral("for (var l of ['a', 'b', 'c']) model.append(factory.held(l));"
                       "var seen = [];"
                       "model.map(function(e) {"
                       "    if (e.label === 'b') throw new Error('refused');"
                       "    seen.push(e.label);"
                       "});"));
    // The exception thrown for b ends that one call; the walk goes on to c.
    QCOMPARE(Run(QStringLiteral("seen.join()")).toString(), QStringLiteral("a,c"));

    // Switched on only after the throwing callback has run, so a warning about that exception does
    // not fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const char *notCallable[]
        = {"model.map(12)", "model.map('text')", "model.map({})", "model.map(undefined)"};
    for (const char *code : notCallable) {
        const QJSValue result = Run(QString::fromLatin1(code));
        QVERIFY2(!result.isError(), code);
    }
    QCOMPARE(Labels(), L("a,b,c"));
}

void tst_ObjectListModelScript::mapWithoutAnEngine()
{
    // A model that was never handed to script has no engine to call in.
    QObject owner;
    auto *model = new cEntryModel(&owner);
    model->append(new cEntry(QStringLiteral("a")));
    Run(QStringLiteral("var count = 0; var callback = function() { ++count; };"));
    // A top-level var becomes a property of the global object, which is how C++ gets hold of the
    // function. The call goes to a model that script has not seen, so the counter must stay at 0.
    model->map(mEngine->globalObject().property(QStringLiteral("callback")));
    QCOMPARE(Run(QStringLiteral("count")).toInt(), 0);

    // The empty model calls nothing either.
    Run(QStringLiteral("model.map(callback);"));
    QCOMPARE(Run(QStringLiteral("count")).toInt(), 0);
}

void tst_ObjectListModelScript::mapWhileTheCallbackChangesTheModel_data()
{
    // The rows together pin down one rule: map visits the items the model held at the start, in
    // their order at that time, and skips those that have left the model since. Items added during
    // the walk are not visited.
    QTest::addColumn<QString>("callback");
    QTest::addColumn<QString>("visited");
    QTest::addColumn<QStringList>("labels");

    // A walk by row number would fail here: with a removed, b slides to row 0 and row 1 is already
    // c, so b would be missed.
    QTest::newRow("removes the current item") << QStringLiteral("function(e) { model.remove(e); }")
                                              << QStringLiteral("a,b,c,d") << QStringList();
    QTest::newRow("removes the next item")
        << QStringLiteral("function(e) { if (e.label === 'a') model.remove(1); }")
        << QStringLiteral("a,c,d") << L("a,c,d");
    QTest::newRow("clears the model")
        << QStringLiteral("function(e) { model.clear(); }") << QStringLiteral("a") << QStringList();
    // While b is visited, row 2 is c, which is deleted at once. The walk has to notice that c is
    // gone without touching the dead object.
    QTest::newRow("deletes the next item")
        << QStringLiteral("function(e) { if (e.label === 'b') factory.discard(model, "
                          "model.get(2)); }")
        << QStringLiteral("a,b,d") << L("a,b,d");
    // Each new item goes on top of the previous one, so the marked labels end up in reverse:
    // d+,c+,b+,a+ before the original four.
    QTest::newRow("prepends") << QStringLiteral(
        "function(e) { model.prepend(factory.held(e.label + '+')); }")
                              << QStringLiteral("a,b,c,d") << L("d+,c+,b+,a+,a,b,c,d");
    // The move gives d,a,b,c during the first call. A walk by row number would then meet a again
    // at row 1 and never reach d.
    QTest::newRow("moves the last to the top")
        << QStringLiteral("function(e) { if (e.label === 'a') model.move(3, 0); }")
        << QStringLiteral("a,b,c,d") << L("d,a,b,c");
}

void tst_ObjectListModelScript::mapWhileTheCallbackChangesTheModel()
{
    QFETCH(QString, callback);
    QFETCH(QString, visited);
    QFETCH(QStringList, labels);

    // Loose entries are owned by the model, so removing one from inside the callback also
    // schedules its deletion while the walk is still running.
    Run(QStringLiteral("for (var l of ['a', 'b', 'c', 'd']) model.append(factory.loose(l));"
                       "var visited = [];"));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // The label is recorded before the callback under test runs, so an item counts as visited even
    // if that callback removes it.
    const QJSValue result = Run(QStringLiteral("var f = ") + callback
                                + QStringLiteral(";"
                                                 "model.map(function(e) {"
                                                 "    visited.push(e.label); f(e);"
                                                 "});"));
    QVERIFY2(!result.isError(), qPrintable(result.toString()));
    QCOMPARE(Run(QStringLiteral("visited.join()")).toString(), visited);
    QCOMPARE(Labels(), labels);
}

// Creates a QCoreApplication without any GUI, which QJSEngine needs before it can be constructed.
QTEST_GUILESS_MAIN(tst_ObjectListModelScript)

#include "tst_objectlistmodelscript.moc"
