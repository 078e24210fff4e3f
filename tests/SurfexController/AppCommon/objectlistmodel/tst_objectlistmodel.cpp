/*
 * Tests a list model template for QObject items, through its typed interface and through its
 * untyped base: role numbers, reads and writes by role, row signals, ownership of items, lookup by
 * key and reporting of item changes. Small item classes supply properties with special traits,
 * such as a missing notify signal, a shared one or a reserved name. A log object turns the model's
 * signals into texts, so a test performs an operation and compares the whole sequence with the
 * expected one. Roles are written as plain numbers that follow property order, so adding or
 * reordering a property shifts the expected tables. A log must be created or emptied after the
 * setup, or the setup's own signals enter the comparison.
 */
#include "NamedItem.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QPointer>
#include <QtCore/QStringListModel>
#include <QtCore/QThread>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <memory>

// Item types ------------------------------------------------------------------

class cItem : public cNamedItem
{
    Q_OBJECT
    Q_PROPERTY(QString fixed READ fixed CONSTANT)
    Q_PROPERTY(int quiet READ quiet WRITE setQuiet)
    Q_PROPERTY(int low READ low WRITE setLow NOTIFY rangeChanged)
    Q_PROPERTY(int high READ high WRITE setHigh NOTIFY rangeChanged)

public:
    using cNamedItem::cNamedItem;

    // The property has no setter, so its role 260 can be read through the model while a write to
    // it is refused.
    QString fixed() const { return QStringLiteral("fixed"); }
    int quiet() const { return mQuiet; }
    // Emits nothing, and the property declares no notify signal. A write through the model
    // therefore succeeds without a dataChanged, and a direct call here goes unreported.
    void setQuiet(int quiet) { mQuiet = quiet; }
    int low() const { return mLow; }
    // Emits without comparing with the old value, and on the signal that the other bound also
    // uses, so a receiver can't tell from the signal which of the two changed.
    void setLow(int low)
    {
        mLow = low;
        Q_EMIT rangeChanged();
    }
    int high() const { return mHigh; }
    void setHigh(int high)
    {
        mHigh = high;
        Q_EMIT rangeChanged();
    }

    // QObject::receivers() is protected, so the item has to expose the number itself. It counts
    // connections, which lets a test see a doubled or leftover one even when the signal is not
    // emitted.
    int rangeReceivers() const { return receivers(SIGNAL(rangeChanged())); }

Q_SIGNALS:
    // Notify signal of two properties. The model is expected to connect to it once and to report
    // the role of the property declared later, 263, whichever bound was set.
    void rangeChanged();

private:
    int mQuiet = 0;
    int mLow = 0;
    int mHigh = 0;
};

// Plays two parts. As the item type of a model, its own property follows the inherited ones and
// gets role 264. As an item in a model of the base type, that property has no role, so changing it
// is not reported.
class cDerivedItem : public cItem
{
    Q_OBJECT
    Q_PROPERTY(QString extra READ extra WRITE setExtra NOTIFY extraChanged)

public:
    using cItem::cItem;
    QString extra() const { return mExtra; }
    void setExtra(const QString &extra)
    {
        mExtra = extra;
        Q_EMIT extraChanged();
    }

Q_SIGNALS:
    void extraChanged();

private:
    QString mExtra;
};

// Redeclares an inherited property name: a read by name finds its own.
class cShadowItem : public cItem
{
    Q_OBJECT
    Q_PROPERTY(QString name READ shadowName CONSTANT)

public:
    using cItem::cItem;
    QString shadowName() const { return QStringLiteral("shadow"); }
};

// Gives the shortest role table, with 258 as its last number. It derives from QObject directly, so
// it also serves as an item that belongs to one model and must be refused by a model of another
// item type.
class cOneProperty : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int level READ level WRITE setLevel NOTIFY levelChanged)

public:
    int level() const { return mLevel; }
    void setLevel(int level)
    {
        mLevel = level;
        Q_EMIT levelChanged();
    }

Q_SIGNALS:
    void levelChanged();

private:
    int mLevel = 0;
};

// The reserved name is declared first, so the test can see whether a skipped property still uses
// up its number: index would be 258, and label keeps 259.
class cIndexFirst : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int index READ index CONSTANT)
    Q_PROPERTY(QString label READ label CONSTANT)

public:
    int index() const { return 1; }
    QString label() const { return QStringLiteral("label"); }
};

// Properties count up from 258: id 258, index 259, class 260, model 261, modelData 262, Model 263,
// ids 264. The last two differ from a reserved name by case or by one letter and must stay usable.
// A keyword works as a property name because moc reads the Q_PROPERTY text, while the compiler
// sees no declaration in it.
class cAllReserved : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int id READ number CONSTANT)
    Q_PROPERTY(int index READ number CONSTANT)
    Q_PROPERTY(int class READ number CONSTANT)
    Q_PROPERTY(int model READ number CONSTANT)
    Q_PROPERTY(int modelData READ number CONSTANT)
    Q_PROPERTY(int Model READ number CONSTANT)
    Q_PROPERTY(int ids READ number CONSTANT)

public:
    int number() const { return 7; }
};

// A QObject of no item type, used to check that the untyped calls test the class of what they are
// given.
class cStranger : public QObject
{
    Q_OBJECT
};

using cItemModel = QQmlObjectListModel<cItem>;
using tRoles = QHash<int, QByteArray>;

// A model type with a meta-object of its own, whose methods follow the base's.
class cModelWithMethods : public QQmlObjectListModel<cItem>
{
    Q_OBJECT

public:
    int mPings = 0;

public Q_SLOTS:
    // Counts its calls, so a test can tell a call it asked for from an item change that ended up
    // in the wrong method.
    void ping() { ++mPings; }

Q_SIGNALS:
    void pinged();
};

// Records what a model announces, one text per signal, so that a test can
// compare the whole sequence including the count seen at each moment.
class cModelLog : public QObject
{
    Q_OBJECT

public:
    // Each connection has this object as its context, so it ends when either the log or the model
    // is destroyed. Entries are added in the order the signals arrive, and signals sent before
    // construction are not recorded.
    explicit cModelLog(QQmlObjectListModelBase *model)
        : mModel(model)
    {
        connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    Add(QStringLiteral("aboutToInsert %1 %2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    // The state is read while the signal is being delivered. With two rows and one
                    // more inserted it gives "inserted 2 2 (count 2, rows 3)": the list has grown
                    // already, the count has not.
                    Add(QStringLiteral("inserted %1 %2").arg(first).arg(last) + State());
                });
        connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    Add(QStringLiteral("aboutToRemove %1 %2").arg(first).arg(last));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    Add(QStringLiteral("removed %1 %2").arg(first).arg(last) + State());
                });
        connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    // The target is written as the signal gives it, counted in the rows before the
                    // move. Moving the first of two rows to the end gives "0 0 2", not "0 0 1".
                    Add(QStringLiteral("aboutToMove %1 %2 %3").arg(first).arg(last).arg(to));
                });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    Add(QStringLiteral("moved %1 %2 %3").arg(first).arg(last).arg(to));
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // Roles keep the order in which the model lists them, so a test also fixes
                    // that order: "[258,0]" and "[0,258]" are different entries.
                    QStringList numbers;
                    for (int role : roles)
                        numbers.append(QString::number(role));
                    Add(QStringLiteral("data %1 %2 [%3]")
                            .arg(from.row())
                            .arg(to.row())
                            .arg(numbers.join(QLatin1Char(','))));
                });
        // No expected sequence contains a reset or a layout change. They are logged so that a
        // model which answered an operation with one of them would fail the comparison.
        connect(model, &QAbstractItemModel::modelReset, this,
                [this] { Add(QStringLiteral("reset")); });
        connect(model, &QAbstractItemModel::layoutChanged, this,
                [this] { Add(QStringLiteral("layout")); });
        // Reads the count at the moment of the signal, so the entry shows whether the new value is
        // in place before listeners are told.
        connect(model, &QQmlObjectListModelBase::countChanged, this,
                [this] { Add(QStringLiteral("count %1").arg(mModel->count())); });
    }

    // Returns the entries and leaves the log empty in one step, so the next call gives just what
    // happened since. A call whose result is dropped serves to discard setup signals.
    QStringList Take() { return std::exchange(mEntries, {}); }

private:
    // Sets the cached count beside the real number of rows, since the two differ while the end of
    // an insertion or removal is being announced.
    QString State() const
    {
        return QStringLiteral(" (count %1, rows %2)").arg(mModel->count()).arg(mModel->rowCount());
    }
    void Add(const QString &entry) { mEntries.append(entry); }

    // Not owned. It is read from slots that the model's own signals call, so the model exists
    // whenever this is used.
    QQmlObjectListModelBase *mModel;
    QStringList mEntries;
};

// Lists objectName and not the name property, so the result is unaffected by setName(). It goes by
// rowCount(), which follows the list itself and not the cached count.
QStringList Names(const QQmlObjectListModelBase &model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names.append(model.get(row)->objectName());
    return names;
}

// An index with the given row (and column 0) of a long list.
QModelIndex RowIndex(int row, int column = 0)
{
    // The list is static because an index keeps a pointer to its model and would dangle if the
    // list ended with this call. Rows 0 to 19 in column 0 exist; other values give an invalid
    // index.
    static QStringListModel rows(QStringList(20, QString()));
    return rows.index(row, column);
}

void DeleteLaterNow()
{
    // A null receiver means all objects, and the event type limits delivery to pending
    // deleteLater() requests. Other queued events stay where they are, so a test sees the effect
    // of the deletion alone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The test ----------------------------------------------------------------------

class tst_ObjectListModel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order of declaration. A slot with the suffix _data is not a
    // test: it fills the table for the slot of the same name, which then runs once for each row of
    // it.
    void roleTable_data();
    void roleTable();
    void reservedNamesWarnAtEachConstruction();
    void roleForName_data();
    void roleForName();
    void data_data();
    void data();
    void displayRole();
    void setData_data();
    void setData();
    void propertyChangesBecomeDataChanged_data();
    void propertyChangesBecomeDataChanged();
    void rowSignalsAndCount_data();
    void rowSignalsAndCount();
    void moves_data();
    void moves();
    void refusalsChangeNothing_data();
    void refusalsChangeNothing();
    void unparentedItemsBelongToTheModel();
    void parentedItemsStayTheirParents();
    void reattachingConnectsOnce();
    void destroyingTheModel();
    void queries();
    void emptyModelQueries();
    void toVarArrayIsTyped();
    void uidIndex();
    void metaObjectInterface();
    void invokingThroughTheMetaObject();
    void countProperty();
    void notifyFromAnotherThread();
    void changesFollowTheirRows_data();
    void changesFollowTheirRows();
    void queuedChangesAreCheckedOnArrival_data();
    void queuedChangesAreCheckedOnArrival();
    void subclassItemsReadByName();
    void subclassOfTheModelKeepsItsMethods();
    void handlerServesConnectionsMadeToIt();
};

void tst_ObjectListModel::roleTable_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<tRoles>("roles");

    // Numbering starts at Qt::UserRole, 256, with the item itself. The properties follow in
    // meta-object order, base class first, so objectName from QObject gets 257 and the first
    // declared property 258.
    QTest::newRow("one property") << QByteArray(
        "one") << tRoles {{256, "qtObject"}, {257, "objectName"}, {258, "level"}};
    // A property needs no notify signal to get a role (quiet), and two properties that share a
    // signal still get separate ones (low and high).
    const tRoles itemRoles {{256, "qtObject"}, {257, "objectName"}, {258, "name"}, {259, "value"},
                            {260, "fixed"},    {261, "quiet"},      {262, "low"},  {263, "high"}};
    QTest::newRow("item") << QByteArray("item") << itemRoles;
    tRoles derived = itemRoles;
    derived.insert(264, "extra");
    QTest::newRow("inherited properties first") << QByteArray("derived") << derived;
    // The display role, Qt::DisplayRole with the value 0, comes in addition: name stays reachable
    // under 258 as well.
    tRoles display = itemRoles;
    display.insert(0, "display");
    QTest::newRow("display role name") << QByteArray("display") << display;
    QTest::newRow("uid role name adds no role") << QByteArray("uid") << itemRoles;
}

// Builds the model that a table row asks for; the caller owns it. The second constructor argument
// names the property served as display role, the third the one used as lookup key. A kind that is
// not compared here, such as "item", gives a model with neither.
std::unique_ptr<QQmlObjectListModelBase> MakeModel(const QByteArray &kind)
{
    if (kind == "one")
        return std::make_unique<QQmlObjectListModel<cOneProperty>>();
    if (kind == "derived")
        return std::make_unique<QQmlObjectListModel<cDerivedItem>>();
    if (kind == "display")
        return std::make_unique<cItemModel>(nullptr, QByteArray("name"));
    if (kind == "uid")
        return std::make_unique<cItemModel>(nullptr, QByteArray(), QByteArray("name"));
    return std::make_unique<cItemModel>();
}

void tst_ObjectListModel::roleTable()
{
    QFETCH(QByteArray, kind);
    QFETCH(tRoles, roles);

    // Must come before the model is built, because the constructor is what warns about unusable
    // role names. None of the item classes used here has such a name.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    const auto model = MakeModel(kind);
    QCOMPARE(model->roleNames(), roles);
}

void tst_ObjectListModel::reservedNamesWarnAtEachConstruction()
{
    // A second round shows that the warning belongs to each model built and not to the first one
    // of its type. An ignored message that fails to appear makes the test fail, so each round
    // demands its own warning.
    for (int round = 0; round < 2; ++round) {
        QTest::ignoreMessage(QtWarningMsg,
                             "Can't have \"index\" as a role name in "
                             "QQmlObjectListModel<cIndexFirst>");
        QQmlObjectListModel<cIndexFirst> model;
        // Number 258 is left out and label is not moved down to it, so the numbers of later
        // properties don't depend on which names are refused.
        QCOMPARE(model.roleNames(),
                 (tRoles {{256, "qtObject"}, {257, "objectName"}, {259, "label"}}));
    }

    const char *reserved[] = {"id", "index", "class", "model", "modelData"};
    for (const char *name : reserved) {
        const QByteArray text = QByteArray("Can't have \"") + name
            + "\" as a role name in QQmlObjectListModel<cAllReserved>";
        QTest::ignoreMessage(QtWarningMsg, text.constData());
    }
    // Messages announced to ignoreMessage() are taken out first, so the five expected warnings
    // pass and a sixth one, for Model or ids, would fail the test.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    QQmlObjectListModel<cAllReserved> model;
    // Only exact names are reserved; each reserved one still used up a number.
    QCOMPARE(model.roleNames(),
             (tRoles {{256, "qtObject"}, {257, "objectName"}, {263, "Model"}, {264, "ids"}}));
    // A refused name gets the same answer as an unknown one, although the item does have a
    // property of that name.
    QCOMPARE(model.roleForName("model"), -1);
    QCOMPARE(model.roleForName("Model"), 263);
}

void tst_ObjectListModel::roleForName_data()
{
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("role");

    QTest::newRow("object role") << QByteArray("item") << QByteArray("qtObject") << 256;
    // Names are compared exactly: neither another case nor, further down, the beginning of a name
    // finds a role.
    QTest::newRow("other case") << QByteArray("item") << QByteArray("qtobject") << -1;
    QTest::newRow("upper case") << QByteArray("item") << QByteArray("QTOBJECT") << -1;
    QTest::newRow("objectName") << QByteArray("item") << QByteArray("objectName") << 257;
    QTest::newRow("own property") << QByteArray("item") << QByteArray("value") << 259;
    // The number is the same as in a model of the base type, because inherited properties come
    // first in the table.
    QTest::newRow("inherited") << QByteArray("derived") << QByteArray("name") << 258;
    QTest::newRow("own of derived") << QByteArray("derived") << QByteArray("extra") << 264;
    QTest::newRow("prefix") << QByteArray("item") << QByteArray("nam") << -1;
    QTest::newRow("empty") << QByteArray("item") << QByteArray() << -1;
    QTest::newRow("reserved") << QByteArray("item") << QByteArray("model") << -1;
    QTest::newRow("no display role") << QByteArray("item") << QByteArray("display") << -1;
    // Zero is a valid answer, so a caller has to compare with -1 and can't treat the result as
    // true or false.
    QTest::newRow("display role") << QByteArray("display") << QByteArray("display") << 0;
}

void tst_ObjectListModel::roleForName()
{
    QFETCH(QByteArray, kind);
    QFETCH(QByteArray, name);
    QFETCH(int, role);
    QCOMPARE(MakeModel(kind)->roleForName(name), role);
}

void tst_ObjectListModel::data_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("expected");

    // Row and role are plain numbers for the two items set up in the test: "a" with value 11 in
    // row 0, "b" with value 12 in row 1.
    QTest::newRow("name") << 1 << 258 << QVariant(QStringLiteral("b"));
    QTest::newRow("objectName") << 0 << 257 << QVariant(QStringLiteral("a"));
    QTest::newRow("value") << 1 << 259 << QVariant(12);
    QTest::newRow("constant") << 0 << 260 << QVariant(QStringLiteral("fixed"));
    QTest::newRow("row -1") << -1 << 258 << QVariant();
    // With two items, 2 is the first row that does not exist, so this catches a bounds check that
    // is off by one.
    QTest::newRow("row past the end") << 2 << 258 << QVariant();
    QTest::newRow("unknown role") << 0 << 300 << QVariant();
    // 255 lies directly below the first role and 0 below that, so both check that the lookup
    // refuses numbers under its range and doesn't count from them.
    QTest::newRow("role between") << 0 << 255 << QVariant();
    QTest::newRow("display role without a name") << 0 << 0 << QVariant();
    QTest::newRow("edit role") << 0 << int(Qt::EditRole) << QVariant();
}

void tst_ObjectListModel::data()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, expected);

    cItemModel model;
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    // The two values differ, so an answer taken from the wrong row can't match the expected one.
    a->setValue(11);
    b->setValue(12);
    model.append(a);
    model.append(b);

    // The model reads nothing but the row of the index, so an index of a longer
    // list stands in for rows the model itself would refuse to make.
    const QModelIndex index = row < 0 ? QModelIndex() : RowIndex(row);
    const QVariant value = model.data(index, role);
    QCOMPARE(value, expected);
    // Variants holding different number types can compare equal, so the type is compared
    // separately. For the refused reads both sides are the invalid type.
    QCOMPARE(value.metaType(), expected.metaType());
}

void tst_ObjectListModel::displayRole()
{
    cItemModel model(nullptr, QByteArray("name"));
    cModelLog log(&model);
    auto *a = new cItem(QStringLiteral("a"));
    model.append(a);
    // Drops the entries of the insertion, so the comparisons below start with the first property
    // change.
    log.Take();

    QCOMPARE(model.data(model.index(0), Qt::DisplayRole), QVariant(QStringLiteral("a")));
    a->setName(QStringLiteral("b"));
    // One change of the property behind the display role gives a single signal with both roles,
    // the property's own first.
    QCOMPARE(log.Take(), QStringList {QStringLiteral("data 0 0 [258,0]")});
    // Other roles carry no display role along.
    a->setValue(3);
    QCOMPARE(log.Take(), QStringList {QStringLiteral("data 0 0 [259]")});

    // A write to the display role goes to the property it stands for, and the resulting signal
    // looks the same as after a direct setName().
    QVERIFY(model.setData(model.index(0), QStringLiteral("c"), Qt::DisplayRole));
    QCOMPARE(a->name(), QStringLiteral("c"));
    QCOMPARE(log.Take(), QStringList {QStringLiteral("data 0 0 [258,0]")});

    // A display role name that names no property: the role exists but serves
    // nothing, and a write leaves no dynamic property behind.
    QQmlObjectListModel<cItem> ghost(nullptr, QByteArray("nothing"));
    auto *b = new cItem(QStringLiteral("b"));
    ghost.append(b);
    QCOMPARE(ghost.roleForName("display"), 0);
    QCOMPARE(ghost.data(ghost.index(0), Qt::DisplayRole), QVariant());
    // QObject::setProperty() creates a dynamic property when the name is unknown, so an unchecked
    // write here would attach one to the item. The refusal has to come before such a call.
    QVERIFY(!ghost.setData(ghost.index(0), 5, Qt::DisplayRole));
    QVERIFY(b->dynamicPropertyNames().isEmpty());
}

void tst_ObjectListModel::setData_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("role");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QStringList>("signals");

    const auto none = QStringList();
    // Here the expected entries come from the item's notify signal: a property that has one is
    // reported once for the write, not a second time by the model.
    QTest::newRow("objectName") << 0 << 257 << QVariant(QStringLiteral("renamed")) << true
                                << QStringList {QStringLiteral("data 0 0 [257]")};
    QTest::newRow("name") << 1 << 258 << QVariant(QStringLiteral("x")) << true
                          << QStringList {QStringLiteral("data 1 1 [258]")};
    // The text is converted to the property's type, so "42" is stored as the int 42. Text that
    // can't be converted, as in the next case, leaves the item as it was and the call returns
    // false.
    QTest::newRow("value from text") << 1 << 259 << QVariant(QStringLiteral("42")) << true
                                     << QStringList {QStringLiteral("data 1 1 [259]")};
    QTest::newRow("value not convertible")
        << 1 << 259 << QVariant(QStringLiteral("forty")) << false << none;
    QTest::newRow("read-only") << 0 << 260 << QVariant(QStringLiteral("x")) << false << none;
    // The result says whether the property was written, not whether anyone was told: here it is
    // true while the log stays empty.
    QTest::newRow("without notify") << 0 << 261 << QVariant(5) << true << none;
    QTest::newRow("object role") << 0 << 256 << QVariant::fromValue<QObject *>(nullptr) << false
                                 << none;
    QTest::newRow("unknown role") << 0 << 300 << QVariant(1) << false << none;
    QTest::newRow("display role without a name") << 0 << 0 << QVariant(1) << false << none;
    QTest::newRow("row -1") << -1 << 258 << QVariant(QStringLiteral("x")) << false << none;
    QTest::newRow("row past the end") << 2 << 258 << QVariant(QStringLiteral("x")) << false << none;
}

void tst_ObjectListModel::setData()
{
    QFETCH(int, row);
    QFETCH(int, role);
    QFETCH(QVariant, value);
    QFETCH(bool, written);
    // This variable name requires a build without Qt's lower-case keyword macros, because a macro
    // called signals would replace it. The forms Q_SIGNALS, Q_SLOTS and Q_EMIT used in this file
    // work in such a build.
    QFETCH(QStringList, signals);

    cItemModel model;
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    model.append(a);
    model.append(b);
    cModelLog log(&model);

    const QModelIndex index = row < 0 ? QModelIndex() : RowIndex(row);
    QCOMPARE(model.setData(index, value, role), written);
    QCOMPARE(log.Take(), signals);
    // Compared as text because the stored type may differ from the written one: 42 as int against
    // "42". After a refused write the old value must still be there, which is checked for rows 0
    // and 1 and roles 257 to 263, where there is a property to read.
    if (written)
        QCOMPARE(model.data(index, role).toString(), value.toString());
    else if (row >= 0 && row < 2 && role > 256 && role < 264)
        QVERIFY(model.data(index, role).toString() != value.toString());
    // A write by property name that matched nothing would show up here as a dynamic property on
    // one of the items.
    QVERIFY(a->dynamicPropertyNames().isEmpty());
    QVERIFY(b->dynamicPropertyNames().isEmpty());
}

void tst_ObjectListModel::propertyChangesBecomeDataChanged_data()
{
    QTest::addColumn<QByteArray>("change");
    QTest::addColumn<QStringList>("signals");

    // Rows follow the setup in the test: a is row 0, b row 1 and the derived item row 2.
    QTest::newRow("name") << QByteArray("name") << QStringList {QStringLiteral("data 1 1 [258]")};
    QTest::newRow("value") << QByteArray("value") << QStringList {QStringLiteral("data 0 0 [259]")};
    QTest::newRow("objectName") << QByteArray("objectName")
                                << QStringList {QStringLiteral("data 1 1 [257]")};
    // Both range properties notify through one signal: the later one's role.
    QTest::newRow("shared signal, first")
        << QByteArray("low") << QStringList {QStringLiteral("data 0 0 [263]")};
    QTest::newRow("shared signal, second")
        << QByteArray("high") << QStringList {QStringLiteral("data 0 0 [263]")};
    QTest::newRow("without notify") << QByteArray("quiet") << QStringList();
    // Relies on the item's setter: setting the name it already has emits nothing, so there is
    // nothing for the model to pass on.
    QTest::newRow("setter without change") << QByteArray("same") << QStringList();
    QTest::newRow("subclass item, inherited property")
        << QByteArray("derivedName") << QStringList {QStringLiteral("data 2 2 [258]")};
    // The model's roles come from its item type and not from the class of the single item. The
    // signal is emitted, but no role exists that could report it.
    QTest::newRow("subclass item, own property") << QByteArray("derivedExtra") << QStringList();
    QTest::newRow("removed item") << QByteArray("removed") << QStringList();
}

void tst_ObjectListModel::propertyChangesBecomeDataChanged()
{
    QFETCH(QByteArray, change);
    QFETCH(QStringList, signals);

    QObject holder;
    cItemModel model;
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    auto *derived = new cDerivedItem(QStringLiteral("d"));
    // The parent keeps this item alive after its removal. Without one the model would adopt it on
    // append and schedule its deletion on removal.
    auto *gone = new cItem(QStringLiteral("gone"), &holder);
    model.append(a);
    model.append(b);
    model.append(derived);
    model.append(gone);
    model.remove(gone);
    // Created after the setup, so the four insertions and the removal are not in the log.
    cModelLog log(&model);

    if (change == "name")
        b->setName(QStringLiteral("x"));
    else if (change == "value")
        a->setValue(5);
    else if (change == "objectName")
        b->setObjectName(QStringLiteral("y"));
    else if (change == "low")
        a->setLow(3);
    else if (change == "high")
        a->setHigh(3);
    else if (change == "quiet")
        a->setQuiet(9);
    else if (change == "same")
        a->setName(QStringLiteral("a"));
    else if (change == "derivedName")
        derived->setName(QStringLiteral("e"));
    else if (change == "derivedExtra")
        derived->setExtra(QStringLiteral("more"));
    else if (change == "removed")
        gone->setName(QStringLiteral("still gone"));
    QCOMPARE(log.Take(), signals);
}

void tst_ObjectListModel::rowSignalsAndCount_data()
{
    QTest::addColumn<QByteArray>("operation");
    QTest::addColumn<QStringList>("signals");
    QTest::addColumn<QStringList>("names");

    // The start is two rows, a and b. The order is the same for insertions and removals: about to
    // change, changed with the count still at its old value, then the count signal with the new
    // one.
    QTest::newRow("append") << QByteArray("append")
                            << QStringList {QStringLiteral("aboutToInsert 2 2"),
                                            QStringLiteral("inserted 2 2 (count 2, rows 3)"),
                                            QStringLiteral("count 3")}
                            << QStringList {QStringLiteral("a"), QStringLiteral("b"),
                                            QStringLiteral("c")};
    QTest::newRow("prepend") << QByteArray("prepend")
                             << QStringList {QStringLiteral("aboutToInsert 0 0"),
                                             QStringLiteral("inserted 0 0 (count 2, rows 3)"),
                                             QStringLiteral("count 3")}
                             << QStringList {QStringLiteral("c"), QStringLiteral("a"),
                                             QStringLiteral("b")};
    QTest::newRow("insert") << QByteArray("insert")
                            << QStringList {QStringLiteral("aboutToInsert 1 1"),
                                            QStringLiteral("inserted 1 1 (count 2, rows 3)"),
                                            QStringLiteral("count 3")}
                            << QStringList {QStringLiteral("a"), QStringLiteral("c"),
                                            QStringLiteral("b")};
    // A position equal to the number of rows is valid and means behind the last one; one more than
    // that is refused.
    QTest::newRow("insert at the end")
        << QByteArray("insertEnd")
        << QStringList {QStringLiteral("aboutToInsert 2 2"),
                        QStringLiteral("inserted 2 2 (count 2, rows 3)"), QStringLiteral("count 3")}
        << QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    // Several items are announced as one range, 2 to 3, with a single count signal that goes from
    // 2 directly to 4.
    QTest::newRow("append items") << QByteArray("appendItems")
                                  << QStringList {QStringLiteral("aboutToInsert 2 3"),
                                                  QStringLiteral("inserted 2 3 (count 2, rows 4)"),
                                                  QStringLiteral("count 4")}
                                  << QStringList {QStringLiteral("a"), QStringLiteral("b"),
                                                  QStringLiteral("c"), QStringLiteral("d")};
    QTest::newRow("remove row") << QByteArray("removeRow")
                                << QStringList {QStringLiteral("aboutToRemove 0 0"),
                                                QStringLiteral("removed 0 0 (count 2, rows 1)"),
                                                QStringLiteral("count 1")}
                                << QStringList {QStringLiteral("b")};
    QTest::newRow("remove item") << QByteArray("removeItem")
                                 << QStringList {QStringLiteral("aboutToRemove 1 1"),
                                                 QStringLiteral("removed 1 1 (count 2, rows 1)"),
                                                 QStringLiteral("count 1")}
                                 << QStringList {QStringLiteral("a")};
    // The call returns the removed items in list order. Items the model owned are already
    // scheduled for deletion by then, so the pointers stay valid until deferred deletions are next
    // processed.
    QTest::newRow("remove last items")
        << QByteArray("removeLastItems")
        << QStringList {QStringLiteral("aboutToRemove 1 1"),
                        QStringLiteral("removed 1 1 (count 2, rows 1)"), QStringLiteral("count 1")}
        << QStringList {QStringLiteral("a")};
    // A number larger than the list is cut to its size: 5 asked of 2 rows removes rows 0 to 1.
    QTest::newRow("remove more last items than there are")
        << QByteArray("removeLastItemsPastTheStart")
        << QStringList {QStringLiteral("aboutToRemove 0 1"),
                        QStringLiteral("removed 0 1 (count 2, rows 0)"), QStringLiteral("count 0")}
        << QStringList();
    // Clearing is announced as the removal of all rows and not as a reset, so views learn which
    // rows went.
    QTest::newRow("clear") << QByteArray("clear")
                           << QStringList {QStringLiteral("aboutToRemove 0 1"),
                                           QStringLiteral("removed 0 1 (count 2, rows 0)"),
                                           QStringLiteral("count 0")}
                           << QStringList();
    // The target is the row before which the item is placed, counted before the move. For two
    // rows, 0 to 2 puts a behind b. The number of rows stays the same, so no count signal follows.
    QTest::newRow("move") << QByteArray(
        "move") << QStringList {QStringLiteral("aboutToMove 0 0 2"), QStringLiteral("moved 0 0 2")}
                          << QStringList {QStringLiteral("b"), QStringLiteral("a")};
}

void tst_ObjectListModel::rowSignalsAndCount()
{
    QFETCH(QByteArray, operation);
    QFETCH(QStringList, signals);
    QFETCH(QStringList, names);

    cItemModel model;
    // Created before the first append, so it checks the model's consistency at every change from
    // the empty list on, and reports a violation as a failure of this test.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    model.append(a);
    model.append(b);
    cModelLog log(&model);
    // Made without a parent for all cases, though some operations use one of them or neither; the
    // end of the test sorts out who deletes them.
    auto *c = new cItem(QStringLiteral("c"));
    auto *d = new cItem(QStringLiteral("d"));

    // Through this reference the untyped overloads taking QObject pointers are called, the ones
    // that QML would use. The cases called on the model itself go through the typed interface.
    QQmlObjectListModelBase &base = model;
    if (operation == "append")
        base.append(c);
    else if (operation == "prepend")
        base.prepend(c);
    else if (operation == "insert")
        base.insert(1, c);
    else if (operation == "insertEnd")
        model.insert(2, c);
    else if (operation == "appendItems")
        model.appendItems({c, d});
    else if (operation == "removeRow")
        base.remove(0);
    else if (operation == "removeItem")
        base.remove(b);
    else if (operation == "removeLastItems")
        QCOMPARE(model.removeLastItems(1), QList<cItem *> {b});
    else if (operation == "removeLastItemsPastTheStart")
        QCOMPARE(model.removeLastItems(5), (QList<cItem *> {a, b}));
    else if (operation == "clear")
        base.clear();
    else if (operation == "move")
        base.move(0, 2);
    QCOMPARE(log.Take(), signals);
    QCOMPARE(Names(model), names);
    QCOMPARE(model.count(), int(names.size()));
    QCOMPARE(model.size(), int(names.size()));
    // An inserted item has the model as parent and is deleted with it. One that no operation used
    // still has no parent and must be deleted here.
    if (!c->parent())
        delete c;
    if (!d->parent())
        delete d;
}

void tst_ObjectListModel::moves_data()
{
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("pos");
    QTest::addColumn<QString>("order");

    // With the list a, b, c, the target 2 means before c, so a moved from 0 to 2 lands in row 1
    // and gives b, a, c.
    QTest::newRow("first before last") << 0 << 2 << QStringLiteral("bac");
    QTest::newRow("last to the top") << 2 << 0 << QStringLiteral("cab");
    // Valid targets run from 0 to 3, one more than the rows, since 3 means behind the last item.
    QTest::newRow("first to the end") << 0 << 3 << QStringLiteral("bca");
    QTest::newRow("up by one") << 1 << 0 << QStringLiteral("bac");
    QTest::newRow("last up by one") << 2 << 1 << QStringLiteral("acb");
    QTest::newRow("middle to the end") << 1 << 3 << QStringLiteral("acb");
    // Before row 1 is where row 0 stands already, so targets equal to the source or one above it
    // change nothing and must not be announced.
    QTest::newRow("onto the next row") << 0 << 1 << QStringLiteral("abc");
    QTest::newRow("middle onto the next row") << 1 << 2 << QStringLiteral("abc");
    QTest::newRow("onto itself") << 1 << 1 << QStringLiteral("abc");
    QTest::newRow("source -1") << -1 << 0 << QStringLiteral("abc");
    QTest::newRow("source past the end") << 3 << 0 << QStringLiteral("abc");
    QTest::newRow("destination past the end") << 0 << 4 << QStringLiteral("abc");
    QTest::newRow("destination -1") << 1 << -1 << QStringLiteral("abc");
}

void tst_ObjectListModel::moves()
{
    QFETCH(int, idx);
    QFETCH(int, pos);
    QFETCH(QString, order);

    cItemModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    for (const char *name : {"a", "b", "c"})
        model.append(new cItem(QString::fromLatin1(name)));
    cModelLog log(&model);

    // Moves out of range or without effect have to be dropped silently, so even a warning counts
    // as a failure.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    model.move(idx, pos);
    QCOMPARE(Names(model).join(QString()), order);
    const QStringList signals = log.Take();
    // An unchanged order marks the cases that do nothing, so this comparison also decides that no
    // signal may have been sent. A real move must never be listed with the order "abc".
    if (order == QStringLiteral("abc")) {
        QCOMPARE(signals, QStringList());
    } else {
        // The first arg() fills both places of %1, because a single row is first and last at once:
        // a move from 0 to 2 gives "0 0 2".
        const QString move = QStringLiteral("%1 %1 %2").arg(idx).arg(pos);
        QCOMPARE(
            signals,
            (QStringList {QStringLiteral("aboutToMove ") + move, QStringLiteral("moved ") + move}));
    }
    // The rows still follow their items.
    for (int row = 0; row < 3; ++row) {
        // Changing each item in turn shows that the model reports the row where the item stands
        // after the move, not the one where it was added.
        auto *item = qobject_cast<cItem *>(model.get(row));
        item->setValue(row + 1);
        QCOMPARE(log.Take(), QStringList {QStringLiteral("data %1 %1 [259]").arg(row)});
    }
}

void tst_ObjectListModel::refusalsChangeNothing_data()
{
    QTest::addColumn<QByteArray>("operation");

    // Each text is both the name of the case and the key compared in the test. The two must agree
    // letter by letter, because a text without a branch would perform no operation.
    for (const char *operation : {"append null",
                                  "append stranger",
                                  "prepend null",
                                  "prepend stranger",
                                  "insert null",
                                  "insert stranger",
                                  "insert at -1",
                                  "insert past the end",
                                  "remove null",
                                  "remove stranger",
                                  "remove item not in the list",
                                  "remove -1",
                                  "remove past the end",
                                  "typed append null",
                                  "typed insert null",
                                  "typed remove null",
                                  "append no items",
                                  "append only null items",
                                  "clear empty model",
                                  "remove no last items",
                                  "remove -1 last items",
                                  "remove last items of an empty model",
                                  "append item of the wrong base"}) {
        QTest::newRow(operation) << QByteArray(operation);
    }
}

void tst_ObjectListModel::refusalsChangeNothing()
{
    QFETCH(QByteArray, operation);

    QObject holder;
    cItemModel model;
    // A second model that stays empty, with a log of its own, for the operations that can't be
    // tried on the two-item model.
    cItemModel empty;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.append(new cItem(QStringLiteral("a")));
    model.append(new cItem(QStringLiteral("b")));
    cModelLog log(&model);
    cModelLog emptyLog(&empty);
    cStranger stranger;
    QQmlObjectListModel<cOneProperty> otherModel;
    // Adopted by the other model, so the check of its parent at the end shows that a refused
    // append doesn't take an item away from its owner.
    auto *wrongBase = new cOneProperty;
    otherModel.append(wrongBase);
    // Has no parent, so a model that adopted the item before checking the position would be
    // noticed by the parent check. As the insertion is refused, the test has to delete it.
    auto *loose = new cItem(QStringLiteral("loose"));
    auto *outsider = new cItem(QStringLiteral("outsider"), &holder);
    QQmlObjectListModelBase &base = model;

    // Set after the setup and before the operation: refusals must be silent as well as without
    // effect.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    if (operation == "append null")
        base.append(nullptr);
    else if (operation == "append stranger")
        base.append(&stranger);
    else if (operation == "prepend null")
        base.prepend(nullptr);
    else if (operation == "prepend stranger")
        base.prepend(&stranger);
    else if (operation == "insert null")
        base.insert(0, nullptr);
    else if (operation == "insert stranger")
        base.insert(1, &stranger);
    else if (operation == "insert at -1")
        base.insert(-1, loose);
    else if (operation == "insert past the end")
        base.insert(3, loose);
    else if (operation == "remove null")
        base.remove(static_cast<QObject *>(nullptr));
    else if (operation == "remove stranger")
        base.remove(&stranger);
    else if (operation == "remove item not in the list")
        base.remove(outsider);
    else if (operation == "remove -1")
        base.remove(-1);
    else if (operation == "remove past the end")
        base.remove(2);
    else if (operation == "typed append null")
        model.append(static_cast<cItem *>(nullptr));
    else if (operation == "typed insert null")
        model.insert(0, static_cast<cItem *>(nullptr));
    else if (operation == "typed remove null")
        model.remove(static_cast<cItem *>(nullptr));
    else if (operation == "append no items")
        model.appendItems({});
    else if (operation == "append only null items")
        model.appendItems({nullptr, nullptr});
    else if (operation == "clear empty model")
        empty.clear();
    else if (operation == "remove no last items")
        QCOMPARE(model.removeLastItems(0), QList<cItem *>());
    else if (operation == "remove -1 last items")
        QCOMPARE(model.removeLastItems(-1), QList<cItem *>());
    else if (operation == "remove last items of an empty model")
        QCOMPARE(empty.removeLastItems(2), QList<cItem *>());
    else if (operation == "append item of the wrong base")
        base.append(wrongBase);

    QCOMPARE(log.Take(), QStringList());
    QCOMPARE(emptyLog.Take(), QStringList());
    QCOMPARE(Names(model), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
    QCOMPARE(model.count(), 2);
    QCOMPARE(loose->parent(), nullptr);
    QCOMPARE(stranger.parent(), nullptr);
    QCOMPARE(wrongBase->parent(), &otherModel);
    QCOMPARE(outsider->parent(), &holder);
    delete loose;
}

void tst_ObjectListModel::unparentedItemsBelongToTheModel()
{
    // Five calls lead to a removal, and each has to let go of the item in the same way. Every
    // round uses a fresh model and a fresh item.
    for (const QByteArray way :
         {"remove row", "remove item", "remove object", "remove last items", "clear"}) {
        cItemModel model;
        // The guarded pointer turns null when the item is destroyed, which lets the test see the
        // moment of deletion without touching freed memory.
        QPointer<cItem> item = new cItem(QStringLiteral("a"));
        model.append(item);
        // An item without a parent is adopted on being added; one that has a parent keeps it, as
        // the next test shows.
        QCOMPARE(item->parent(), &model);
        QCOMPARE(item->nameReceivers(), 1);

        if (way == "remove row")
            model.remove(0);
        else if (way == "remove item")
            model.remove(item.data());
        else if (way == "remove object")
            model.remove(static_cast<QObject *>(item.data()));
        else if (way == "remove last items")
            model.removeLastItems(1);
        else
            model.clear();
        // Gone from the list and from the model's connections, deleted on the
        // next turn of the event loop.
        QVERIFY2(item, way.constData());
        QCOMPARE(model.rowCount(), 0);
        // The connections are cut in the removal itself and not by the later deletion, so a change
        // made in between no longer reaches the model.
        QCOMPARE(item->nameReceivers(), 0);
        QCOMPARE(item->valueReceivers(), 0);
        QCOMPARE(item->rangeReceivers(), 0);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        item->setName(QStringLiteral("after"));
        QCOMPARE(changes.count(), 0);
        // No event loop runs during this function, so the deferred deletion has to be delivered by
        // hand.
        DeleteLaterNow();
        QVERIFY2(!item, way.constData());
    }
}

void tst_ObjectListModel::parentedItemsStayTheirParents()
{
    QObject holder;
    cItemModel model;
    auto *item = new cItem(QStringLiteral("a"), &holder);
    auto *other = new cItem(QStringLiteral("b"), &holder);
    model.appendItems({item, other});
    QCOMPARE(item->parent(), &holder);

    QPointer<cItem> watched = item;
    // One item leaves by a single removal and the other by clearing, so both paths are checked
    // with items that belong to someone else.
    model.remove(item);
    model.clear();
    // If either path had scheduled a deletion, it would take place here and turn the watched
    // pointer null.
    DeleteLaterNow();
    QVERIFY(watched);
    QCOMPARE(item->parent(), &holder);
    QCOMPARE(other->parent(), &holder);
    // The counts can't be negative, so a sum of zero means that each of the three signals has lost
    // its connection to the model.
    QCOMPARE(item->nameReceivers() + item->valueReceivers() + item->rangeReceivers(), 0);
    QCOMPARE(other->nameReceivers() + other->valueReceivers() + other->rangeReceivers(), 0);
    // Connections of others to the item survive its removal.
    int seen = 0;
    connect(other, &cItem::nameChanged, this, [&seen] { ++seen; });
    model.append(other);
    model.remove(other);
    other->setName(QStringLiteral("c"));
    // Removal may disconnect the model alone. Cutting all connections of the signal would silence
    // this listener too, and the count would stay 0.
    QCOMPARE(seen, 1);
}

void tst_ObjectListModel::reattachingConnectsOnce()
{
    QObject holder;
    cItemModel model;
    auto *item = new cItem(QStringLiteral("a"), &holder);
    // Repeated adding and removing would raise the receiver counts to 2 and 3 if a removal left
    // its connections behind.
    for (int round = 0; round < 3; ++round) {
        model.append(item);
        QCOMPARE(item->nameReceivers(), 1);
        QCOMPARE(item->valueReceivers(), 1);
        // One signal shared by two properties: one connection.
        QCOMPARE(item->rangeReceivers(), 1);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
        item->setValue(round + 1);
        QCOMPARE(changes.count(), 1);
        model.remove(0);
    }

    // Attaching an item that is attached already never doubles a connection;
    // its changes are reported for the first row that holds it.
    model.append(item);
    // The same item now holds rows 0 and 1, yet a change gives one signal, for row 0. Nothing is
    // reported for row 1.
    model.append(item);
    QCOMPARE(item->nameReceivers(), 1);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    item->setName(QStringLiteral("twice"));
    QCOMPARE(changes.count(), 1);
    QCOMPARE(changes.at(0).at(0).toModelIndex().row(), 0);
}

void tst_ObjectListModel::destroyingTheModel()
{
    QObject holder;
    auto *model = new cItemModel;
    QPointer<cItem> owned = new cItem(QStringLiteral("a"));
    QPointer<cItem> foreign = new cItem(QStringLiteral("b"), &holder);
    model->append(owned);
    model->append(foreign);
    // The spies copy what they receive and outlive the model, so they can be read after it is
    // gone.
    QSignalSpy aboutToRemove(model, &QAbstractItemModel::rowsAboutToBeRemoved);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy count(model, &QQmlObjectListModelBase::countChanged);

    delete model;
    // Here the item is destroyed at once together with its parent, unlike a removed item, which
    // waits for the event loop.
    QVERIFY(!owned);
    QVERIFY(foreign);
    QCOMPARE(foreign->nameReceivers(), 0);
    foreign->setName(QStringLiteral("after"));
    // Destruction is not announced as a removal, so listeners hear of it through the destroyed()
    // signal of QObject at most.
    QCOMPARE(aboutToRemove.count() + removed.count() + reset.count() + count.count(), 0);
}

void tst_ObjectListModel::queries()
{
    QObject holder;
    cItemModel model;
    auto *a = new cItem(QStringLiteral("a"));
    // An item of a class derived from the model's item type is accepted like any other.
    auto *b = new cDerivedItem(QStringLiteral("b"));
    auto *c = new cItem(QStringLiteral("c"), &holder);
    auto *outsider = new cItem(QStringLiteral("outsider"), &holder);
    cStranger stranger;
    model.appendItems({a, b, c});

    QCOMPARE(model.contains(a), true);
    QCOMPARE(model.indexOf(a), 0);
    QCOMPARE(model.contains(b), true);
    QCOMPARE(model.indexOf(b), 1);
    QCOMPARE(model.indexOf(c), 2);
    QCOMPARE(model.contains(nullptr), false);
    QCOMPARE(model.indexOf(nullptr), -1);
    QCOMPARE(model.contains(&stranger), false);
    QCOMPARE(model.indexOf(&stranger), -1);
    QCOMPARE(model.contains(outsider), false);
    QCOMPARE(model.indexOf(outsider), -1);

    QCOMPARE(model.get(0), a);
    QCOMPARE(model.get(2), c);
    QCOMPARE(model.get(-1), nullptr);
    QCOMPARE(model.get(3), nullptr);
    QCOMPARE(model.getFirst(), a);
    QCOMPARE(model.getLast(), c);
    // This model was built without a lookup key, so a search by text finds nothing even though an
    // item has that name.
    QCOMPARE(model.get(QStringLiteral("a")), nullptr);
    QCOMPARE(model.isEmpty(), false);
    QCOMPARE(model.rowCount(RowIndex(0)), 3);

    const QVariant object = model.data(model.index(1), Qt::UserRole);
    // The object role hands out a plain QObject pointer, whatever the class of the item; here the
    // item is a cDerivedItem.
    QCOMPARE(object.metaType(), QMetaType::fromType<QObject *>());
    QCOMPARE(object.value<QObject *>(), b);

    model.remove(b);
    // The removed item still exists at this point, because its deletion waits for the event loop.
    // That is why its pointer can still be passed to the queries.
    QCOMPARE(model.contains(b), false);
    QCOMPARE(model.indexOf(b), -1);
    QCOMPARE(model.indexOf(c), 1);

    // During the end notification the cached count trails the list.
    struct sSeen
    {
        // The starting values can't come from a model with one row, so a handler that was not
        // called would show in the comparisons.
        int count = -1, size = -1, rows = -1;
        bool empty = true;
        QObject *last = nullptr;
    } seen;
    cItemModel fresh;
    connect(&fresh, &QAbstractItemModel::rowsInserted, this, [&] {
        // The values are assigned by position, so their order must match the order of the members.
        seen = {fresh.count(), fresh.size(), fresh.rowCount(), fresh.isEmpty(), fresh.getLast()};
    });
    QSignalSpy countChanged(&fresh, &QQmlObjectListModelBase::countChanged);
    auto *first = new cItem(QStringLiteral("first"));
    fresh.append(first);
    // Two groups of answers: count() and size() still give the old number during this signal,
    // while rowCount(), isEmpty() and getLast() look at the list. Code that reacts to inserted
    // rows should use the second group.
    QCOMPARE(seen.count, 0);
    QCOMPARE(seen.size, 0);
    QCOMPARE(seen.rows, 1);
    QCOMPARE(seen.empty, false);
    QCOMPARE(seen.last, first);
    QCOMPARE(fresh.count(), 1);
    QCOMPARE(countChanged.count(), 1);
}

void tst_ObjectListModel::emptyModelQueries()
{
    // The model is const, so this also shows that the queries can be called without write access.
    const cItemModel model;
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(model.count(), 0);
    QCOMPARE(model.size(), 0);
    QVERIFY(model.isEmpty());
    QCOMPARE(model.get(0), nullptr);
    QCOMPARE(model.getFirst(), nullptr);
    QCOMPARE(model.getLast(), nullptr);
    QCOMPARE(model.get(QString()), nullptr);
    QVERIFY(model.toVarArray().isEmpty());
    // An empty model can't make a valid index for row 0, so one from another list is needed to
    // reach the bounds check.
    QCOMPARE(model.data(RowIndex(0), Qt::UserRole), QVariant());
}

void tst_ObjectListModel::toVarArrayIsTyped()
{
    cItemModel model;
    QList<cItem *> items;
    for (const char *name : {"c", "a", "b"})
        items.append(new cItem(QString::fromLatin1(name)));
    model.appendItems(items);
    // The items are added as c, a, b. Moving row 2 to the top gives b, c, a, which are the entries
    // 2, 0 and 1 of the local list.
    model.move(2, 0);

    const QVariantList list = model.toVarArray();
    QCOMPARE(list.size(), 3);
    const QList<cItem *> expected {items[2], items[0], items[1]};
    for (int i = 0; i < 3; ++i) {
        // Each entry carries the pointer type of the model's items and not plain QObject pointers.
        // The name is compared because a variant holding another pointer type might still convert
        // and pass the check below.
        QCOMPARE(list[i].metaType().name(), "cItem*");
        QCOMPARE(list[i].value<cItem *>(), expected[i]);
    }

    QQmlObjectListModel<cDerivedItem> derived;
    derived.append(new cDerivedItem(QStringLiteral("d")));
    // value(0) gives an invalid variant for an empty list, so a missing entry fails the comparison
    // and doesn't read out of bounds.
    QCOMPARE(derived.toVarArray().value(0).metaType().name(), "cDerivedItem*");
}

void tst_ObjectListModel::uidIndex()
{
    cItemModel model(nullptr, QByteArray(), QByteArray("name"));
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    // Gets its searchable key only later through setName(), to show that the index takes up items
    // whose key is set after they were added.
    auto *nameless = new cItem(QString());
    model.appendItems({a, b, nameless});

    QCOMPARE(model.get(QStringLiteral("a")), a);
    QCOMPARE(model.get(QStringLiteral("b")), b);
    QCOMPARE(model.get(QStringLiteral("A")), nullptr);
    QCOMPARE(model.get(QStringLiteral("")), nullptr);

    // The index has to follow the property: the old key must disappear together with the arrival
    // of the new one, or the item could be found under both.
    a->setName(QStringLiteral("z"));
    QCOMPARE(model.get(QStringLiteral("a")), nullptr);
    QCOMPARE(model.get(QStringLiteral("z")), a);
    nameless->setName(QStringLiteral("n"));
    QCOMPARE(model.get(QStringLiteral("n")), nameless);
    // A name taken by another item moves the key to it.
    b->setName(QStringLiteral("z"));
    QCOMPARE(model.get(QStringLiteral("z")), b);
    QCOMPARE(model.get(QStringLiteral("b")), nullptr);

    // The item a is still listed and still has the name "z", but the key had passed to b. Removing
    // b drops it, and a is not entered again.
    model.remove(b);
    QCOMPARE(model.get(QStringLiteral("z")), nullptr);
    QCOMPARE(model.get(QStringLiteral("n")), nameless);
    model.clear();
    QCOMPARE(model.get(QStringLiteral("n")), nullptr);

    // Without a uid role name nothing is ever found.
    cItemModel plain;
    plain.append(new cItem(QStringLiteral("a")));
    QCOMPARE(plain.get(QStringLiteral("a")), nullptr);
}

void tst_ObjectListModel::metaObjectInterface()
{
    struct sMethod
    {
        const char *signature;
        QMetaMethod::MethodType type;
        QMetaMethod::Access access;
        bool isConst;
        const char *result;
        QList<QByteArray> parameterNames;
    };
    using M = QMetaMethod;
    // The order of this table is part of what is tested, because methods are compared by position
    // and calls by index depend on it. A new, removed or moved signal or slot of the base has to
    // be changed here too.
    const QList<sMethod> expected {
        {"countChanged()", M::Signal, M::Public, false, "void", {}},
        {"size()", M::Slot, M::Public, true, "int", {}},
        {"count()", M::Slot, M::Public, true, "int", {}},
        {"isEmpty()", M::Slot, M::Public, true, "bool", {}},
        {"contains(QObject*)", M::Slot, M::Public, true, "bool", {"item"}},
        {"indexOf(QObject*)", M::Slot, M::Public, true, "int", {"item"}},
        {"roleForName(QByteArray)", M::Slot, M::Public, true, "int", {"name"}},
        {"clear()", M::Slot, M::Public, false, "void", {}},
        {"append(QObject*)", M::Slot, M::Public, false, "void", {"item"}},
        {"prepend(QObject*)", M::Slot, M::Public, false, "void", {"item"}},
        {"insert(int,QObject*)", M::Slot, M::Public, false, "void", {"idx", "item"}},
        {"move(int,int)", M::Slot, M::Public, false, "void", {"idx", "pos"}},
        {"remove(QObject*)", M::Slot, M::Public, false, "void", {"item"}},
        {"remove(int)", M::Slot, M::Public, false, "void", {"idx"}},
        {"get(int)", M::Slot, M::Public, true, "QObject*", {"idx"}},
        {"get(QString)", M::Slot, M::Public, true, "QObject*", {"uid"}},
        {"getFirst()", M::Slot, M::Public, true, "QObject*", {}},
        {"getLast()", M::Slot, M::Public, true, "QObject*", {}},
        {"toVarArray()", M::Slot, M::Public, true, "QVariantList", {}},
        {"map(QJSValue)", M::Slot, M::Public, true, "void", {"Function"}},
        {"onItemPropertyChanged()", M::Slot, M::Protected, false, "void", {}},
    };

    const QMetaObject &meta = QQmlObjectListModelBase::staticMetaObject;
    QCOMPARE(meta.superClass(), &QAbstractListModel::staticMetaObject);
    // Counts just the methods the base itself declares. An added method fails here, before the
    // positions are compared.
    QCOMPARE(meta.methodCount() - meta.methodOffset(), int(expected.size()));
    for (int i = 0; i < expected.size(); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        const sMethod &want = expected[i];
        QCOMPARE(method.methodSignature(), QByteArray(want.signature));
        QCOMPARE(method.methodType(), want.type);
        QCOMPARE(method.access(), want.access);
        QCOMPARE(method.isConst(), want.isConst);
        QCOMPARE(method.typeName(), want.result);
        QCOMPARE(method.parameterNames(), want.parameterNames);
    }
    const QMetaMethod map = meta.method(meta.indexOfMethod("map(QJSValue)"));
    // The signature holds the type as text; this shows that the meta-object also resolves it to
    // the real type.
    QCOMPARE(map.parameterMetaType(0), QMetaType::fromType<QJSValue>());

    QCOMPARE(meta.propertyCount() - meta.propertyOffset(), 1);
    const QMetaProperty count = meta.property(meta.indexOfProperty("count"));
    QCOMPARE(count.metaType(), QMetaType::fromType<int>());
    QVERIFY(count.isReadable());
    // Readable, not writable and with a notify signal: QML can bind to the count but not assign to
    // it.
    QVERIFY(!count.isWritable());
    QVERIFY(!count.isConstant());
    QCOMPARE(count.notifySignal().methodSignature(), QByteArray("countChanged()"));

    // The typed model adds no meta-object of its own.
    cItemModel model;
    // moc doesn't support class templates, so all signals, slots and properties have to be
    // declared in the base, and each typed model shows the base's meta-object.
    QCOMPARE(model.metaObject(), &meta);
}

void tst_ObjectListModel::invokingThroughTheMetaObject()
{
    QObject holder;
    cItemModel typed(nullptr, QByteArray(), QByteArray("name"));
    // Seen as a plain QObject, the model can be reached here by method name alone, much as QML
    // reaches it.
    QObject *model = &typed;
    // Both items have an outside parent, so the one removed further down can be inserted again.
    // Items owned by the model would be waiting for deletion at that point.
    auto *a = new cItem(QStringLiteral("a"), &holder);
    auto *b = new cItem(QStringLiteral("b"), &holder);
    QSignalSpy countChanged(&typed, &QQmlObjectListModelBase::countChanged);

    QVERIFY(QMetaObject::invokeMethod(model, "append", Q_ARG(QObject *, a)));
    QVERIFY(QMetaObject::invokeMethod(model, "prepend", Q_ARG(QObject *, b)));
    QCOMPARE(Names(typed), (QStringList {QStringLiteral("b"), QStringLiteral("a")}));
    // The list is b, a at this point; moving row 1 to the top makes it a, b, the order that the
    // index checks below rely on.
    QVERIFY(QMetaObject::invokeMethod(model, "move", Q_ARG(int, 1), Q_ARG(int, 0)));
    QCOMPARE(Names(typed), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));

    // None of the queries returns -2, so a call that failed to fill in the result would be
    // noticed.
    int number = -2;
    QVERIFY(QMetaObject::invokeMethod(model, "count", Q_RETURN_ARG(int, number)));
    QCOMPARE(number, 2);
    QVERIFY(QMetaObject::invokeMethod(model, "size", Q_RETURN_ARG(int, number)));
    QCOMPARE(number, 2);
    QVERIFY(QMetaObject::invokeMethod(model, "indexOf", Q_RETURN_ARG(int, number),
                                      Q_ARG(QObject *, b)));
    QCOMPARE(number, 1);
    QVERIFY(QMetaObject::invokeMethod(model, "roleForName", Q_RETURN_ARG(int, number),
                                      Q_ARG(QByteArray, "value")));
    QCOMPARE(number, 259);
    bool flag = false;
    QVERIFY(QMetaObject::invokeMethod(model, "contains", Q_RETURN_ARG(bool, flag),
                                      Q_ARG(QObject *, a)));
    QVERIFY(flag);
    QVERIFY(QMetaObject::invokeMethod(model, "isEmpty", Q_RETURN_ARG(bool, flag)));
    QVERIFY(!flag);

    QObject *found = nullptr;
    // Both overloads of get() share a name, and the argument type chooses between them: an int
    // asks for a row, a text for a key.
    QVERIFY(QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QObject *, found), Q_ARG(int, 1)));
    QCOMPARE(found, b);
    QVERIFY(QMetaObject::invokeMethod(model, "get", Q_RETURN_ARG(QObject *, found),
                                      Q_ARG(QString, QStringLiteral("a"))));
    QCOMPARE(found, a);
    QVERIFY(QMetaObject::invokeMethod(model, "getFirst", Q_RETURN_ARG(QObject *, found)));
    QCOMPARE(found, a);
    QVERIFY(QMetaObject::invokeMethod(model, "getLast", Q_RETURN_ARG(QObject *, found)));
    QCOMPARE(found, b);
    QVariantList list;
    QVERIFY(QMetaObject::invokeMethod(model, "toVarArray", Q_RETURN_ARG(QVariantList, list)));
    QCOMPARE(list.size(), 2);

    QVERIFY(QMetaObject::invokeMethod(model, "remove", Q_ARG(int, 0)));
    QCOMPARE(Names(typed), QStringList {QStringLiteral("b")});
    QVERIFY(QMetaObject::invokeMethod(model, "insert", Q_ARG(int, 0), Q_ARG(QObject *, a)));
    QVERIFY(QMetaObject::invokeMethod(model, "remove", Q_ARG(QObject *, b)));
    QCOMPARE(Names(typed), QStringList {QStringLiteral("a")});
    QVERIFY(QMetaObject::invokeMethod(model, "clear"));
    QCOMPARE(typed.rowCount(), 0);
    // Remembered because the operations above have changed the count several times; the check
    // after the direct call needs just the difference.
    const int changes = int(countChanged.count());

    // The signal itself is method 0; calling it only emits.
    QVERIFY(QMetaObject::invokeMethod(model, "countChanged"));
    QCOMPARE(countChanged.count(), changes + 1);

    // The handler called without a sending item does nothing.
    typed.append(a);
    QSignalSpy dataChanged(&typed, &QAbstractItemModel::dataChanged);
    // The slot is protected, but calls by name through the meta-object don't check access, so it
    // has to cope with a call that no item caused.
    QVERIFY(QMetaObject::invokeMethod(model, "onItemPropertyChanged"));
    QCOMPARE(dataChanged.count(), 0);
}

void tst_ObjectListModel::countProperty()
{
    cItemModel model;
    QSignalSpy countChanged(&model, &QQmlObjectListModelBase::countChanged);
    QCOMPARE(model.property("count"), QVariant(0));
    auto *a = new cItem(QStringLiteral("a"));
    model.append(a);
    model.append(new cItem(QStringLiteral("b")));
    QCOMPARE(model.property("count"), QVariant(2));
    // One signal for each append, since the items were added one at a time.
    QCOMPARE(countChanged.count(), 2);
    // Neither moves nor item changes touch the count.
    model.move(1, 0);
    a->setValue(4);
    QCOMPARE(countChanged.count(), 2);
    // setProperty() returns false because the property has no setter, and the count stays at 2.
    QVERIFY(!model.setProperty("count", 7));
    QCOMPARE(model.count(), 2);
}

void tst_ObjectListModel::notifyFromAnotherThread()
{
    cItemModel model;
    auto *item = new cItem(QStringLiteral("a"));
    model.append(item);
    QThread *delivered = nullptr;
    QList<int> roles;
    // Records the thread that runs the slot as well as the roles, so the test can tell queued
    // delivery from a direct call on the worker.
    connect(&model, &QAbstractItemModel::dataChanged, this,
            [&](const QModelIndex &, const QModelIndex &, const QList<int> &changed) {
                delivered = QThread::currentThread();
                roles = changed;
            });

    // The item lives in this thread, but its signal is emitted from the worker. An automatic
    // connection looks at the emitting thread, finds that it differs from the model's and queues
    // the call.
    std::unique_ptr<QThread> worker(QThread::create([item] { item->setValue(8); }));
    worker->start();
    // Waiting first means that the setter is done and the notification posted before the test goes
    // on, so the item is not used by two threads at once.
    QVERIFY(worker->wait(10000));
    // The change is queued to the model's thread, sender and signal intact.
    QCOMPARE(delivered, nullptr);
    // Processes events until the roles arrive or the time runs out. Role 259 can only be found if
    // the queued call still knows which signal of which item caused it.
    QTRY_COMPARE(roles, QList<int> {259});
    QCOMPARE(delivered, QThread::currentThread());
}

void tst_ObjectListModel::changesFollowTheirRows_data()
{
    QTest::addColumn<QByteArray>("operation");

    for (const char *operation :
         {"prepend", "remove the front", "move the first to the end", "move the last to the top",
          "insert in the middle", "reverse by moves", "remove, then add others",
          "remove and add back", "list one twice", "clear and refill"}) {
        QTest::newRow(operation) << QByteArray(operation);
    }
}

// Every change reports the row its item holds now, however far the rows have
// shifted since the item last changed, and items out of the list report none.
void tst_ObjectListModel::changesFollowTheirRows()
{
    QFETCH(QByteArray, operation);

    QObject holder;
    cItemModel model;
    QList<cItem *> all;
    // All items belong to the holder, so one that was removed stays alive and can be changed
    // later. The list keeps them in order of creation, i0, i1 and so on, whether they are in the
    // model or not.
    const auto make = [&] {
        all.append(new cItem(QStringLiteral("i%1").arg(all.size()), &holder));
        return all.last();
    };
    for (int i = 0; i < 40; ++i)
        model.append(make());
    for (cItem *item : qAsConst(all))
        item->setValue(1); // each has been seen at its row once
    cModelLog log(&model);
    // Taken before the operation, so it stays at 40 for the cases below that use it as position or
    // bound.
    const int rows = model.rowCount();

    if (operation == "prepend") {
        for (int i = 0; i < 3; ++i)
            model.prepend(make());
    } else if (operation == "remove the front") {
        for (int i = 0; i < 3; ++i)
            model.remove(0);
    } else if (operation == "move the first to the end") {
        // The target 40 is behind the last row: i0 lands in row 39, and the others move up by one.
        model.move(0, rows);
    } else if (operation == "move the last to the top") {
        model.move(rows - 1, 0);
    } else if (operation == "insert in the middle") {
        // The second insertion at 20 pushes the first new item to row 21 and the old row 20 to 22.
        model.insert(20, make());
        model.insert(20, make());
    } else if (operation == "reverse by moves") {
        // Each step takes the last row and puts it at the next position from the top. With 0, 1, 2
        // that gives 2, 0, 1, then 2, 1, 0, and the final step moves the last row onto itself.
        for (int row = 0; row < rows; ++row)
            model.move(rows - 1, row);
    } else if (operation == "remove, then add others") {
        // The second call removes what has moved up into row 5, so i5 and i6 leave. The new items
        // then go in at both ends, and the number of rows is 40 again.
        model.remove(5);
        model.remove(5);
        model.append(make());
        model.prepend(make());
    } else if (operation == "remove and add back") {
        // Going from row 10 to the top moves the rows 0 to 9 down by one and leaves those from 11
        // on in place, so one operation covers shifted and unshifted rows.
        cItem *item = all.at(10);
        model.remove(item);
        model.prepend(item);
    } else if (operation == "list one twice") {
        // Nearer to where it was seen last, but its first row is the top.
        model.prepend(all.at(rows - 1));
    } else if (operation == "clear and refill") {
        model.clear();
        // The order is turned round and the first five are left out, so i34 to i0 come back in
        // rows 0 to 34, while i39 to i35 stay outside and must report nothing.
        QList<cItem *> reversed(all.crbegin(), all.crend());
        model.appendItems(reversed.mid(5));
    }
    log.Take();

    // The first round finds the rows after the shift, the second repeats it with each item already
    // seen at its new row. Both must give the same answers.
    for (int round = 0; round < 2; ++round) {
        for (cItem *item : qAsConst(all)) {
            item->setValue(item->value() + 1);
            // The expected row comes from a search of the list, which gives the first row for an
            // item listed twice and -1 for one that is not listed.
            const int row = model.indexOf(item);
            const QStringList expected = row < 0
                ? QStringList()
                : QStringList {QStringLiteral("data %1 %1 [259]").arg(row)};
            QCOMPARE(log.Take(), expected);
        }
    }
}

void tst_ObjectListModel::queuedChangesAreCheckedOnArrival_data()
{
    QTest::addColumn<QByteArray>("meanwhile");
    QTest::addColumn<QStringList>("signals");

    // From a, b the move takes a behind b, so the waiting change is reported for row 1, not for
    // row 0 where it was made.
    QTest::newRow("moved") << QByteArray("moved") << QStringList {QStringLiteral("data 1 1 [259]")};
    QTest::newRow("removed") << QByteArray("removed") << QStringList();
    // The item that comes next takes over what the model kept for the removed one.
    QTest::newRow("removed, another added") << QByteArray("replaced") << QStringList();
    // After removal and append the list is b, a. The change was made before the removal but is
    // still reported, because the item is listed again when the call arrives.
    QTest::newRow("removed and added back")
        << QByteArray("back") << QStringList {QStringLiteral("data 1 1 [259]")};
}

// A change made on another thread waits in the queue; what the list holds
// when it arrives decides what it reports.
void tst_ObjectListModel::queuedChangesAreCheckedOnArrival()
{
    QFETCH(QByteArray, meanwhile);
    QFETCH(QStringList, signals);

    QObject holder;
    cItemModel model;
    // The outside parent keeps a alive through its removal, so the queued call still has an
    // existing item behind it and a can be added again.
    auto *a = new cItem(QStringLiteral("a"), &holder);
    auto *b = new cItem(QStringLiteral("b"), &holder);
    auto *c = new cItem(QStringLiteral("c"), &holder);
    model.appendItems({a, b});
    cModelLog log(&model);

    std::unique_ptr<QThread> worker(QThread::create([a] { a->setValue(8); }));
    worker->start();
    // From here on the change is made and its notification is waiting. No events are processed
    // until the delivery below, so the operations in between come first.
    QVERIFY(worker->wait(10000));
    if (meanwhile == "moved") {
        model.move(0, 2);
    } else if (meanwhile == "removed") {
        model.remove(a);
    } else if (meanwhile == "replaced") {
        model.remove(a);
        model.append(c);
    } else if (meanwhile == "back") {
        model.remove(a);
        model.append(a);
    }
    // Row operations may have been logged, but no change of data yet. Taking the log here also
    // clears those entries for the final comparison.
    QVERIFY(!log.Take().filter(QStringLiteral("data")).count());

    // Delivers just the queued slot calls addressed to the model. Other events, such as deferred
    // deletions, are left alone, so the result depends on the list alone.
    QCoreApplication::sendPostedEvents(&model, QEvent::MetaCall);
    QCOMPARE(log.Take(), signals);
}

void tst_ObjectListModel::subclassItemsReadByName()
{
    cItemModel model;
    auto *plain = new cItem(QStringLiteral("a"));
    auto *shadow = new cShadowItem(QStringLiteral("b"));
    shadow->setValue(7);
    model.appendItems({plain, shadow});

    QCOMPARE(model.data(model.index(0), 258), QVariant(QStringLiteral("a")));
    // The role number comes from the model's item type, the value from a lookup by name on the
    // item's own class, which finds the redeclared property first.
    QCOMPARE(model.data(model.index(1), 258), QVariant(QStringLiteral("shadow")));
    // The constructor argument is still there under objectName, so the value above comes from the
    // redeclared property and not from a differently named item.
    QCOMPARE(model.data(model.index(1), 257), QVariant(QStringLiteral("b")));
    const QVariant value = model.data(model.index(1), 259);
    QCOMPARE(value, QVariant(7));
    QCOMPARE(value.metaType(), QMetaType::fromType<int>());
}

void tst_ObjectListModel::subclassOfTheModelKeepsItsMethods()
{
    cModelWithMethods model;
    auto *a = new cItem(QStringLiteral("a"));
    auto *b = new cItem(QStringLiteral("b"));
    model.append(a);
    model.append(b);
    cModelLog log(&model);
    QSignalSpy pinged(&model, &cModelWithMethods::pinged);

    // Item changes reach neither of the subclass's own methods.
    a->setObjectName(QStringLiteral("y"));
    b->setName(QStringLiteral("x"));
    b->setValue(3);
    a->setLow(1);
    QCOMPARE(log.Take(),
             (QStringList {QStringLiteral("data 0 0 [257]"), QStringLiteral("data 1 1 [258]"),
                           QStringLiteral("data 1 1 [259]"), QStringLiteral("data 0 0 [263]")}));
    QCOMPARE(model.mPings, 0);
    QCOMPARE(pinged.count(), 0);

    // And those methods still answer calls by method index, as QML makes them,
    // and connections made by index.
    const int ping = model.metaObject()->indexOfMethod("ping()");
    // The first entry of the argument array is the place for the return value, which may be null
    // for a method that returns nothing.
    void *noArguments[] = {nullptr};
    QMetaObject::metacall(&model, QMetaObject::InvokeMetaMethod, ping, noArguments);
    QCOMPARE(model.mPings, 1);
    // Connects by method number, without a signature or function pointer. The number must be the
    // absolute one that indexOfMethod() gives, not one counted within the subclass.
    QVERIFY(
        QMetaObject::connect(a, a->metaObject()->indexOfSignal("valueChanged()"), &model, ping));
    a->setValue(4);
    // The single change arrives twice in different ways: through the connection made here, which
    // calls ping(), and through the model's own, which gives the log entry below.
    QCOMPARE(model.mPings, 2);
    QCOMPARE(log.Take(), QStringList {QStringLiteral("data 0 0 [259]")});
    // Calling a signal by its number emits it, so the spy sees it while the number of pings stays
    // at 2.
    QMetaObject::metacall(&model, QMetaObject::InvokeMetaMethod,
                          model.metaObject()->indexOfSignal("pinged()"), noArguments);
    QCOMPARE(pinged.count(), 1);
    QCOMPARE(model.mPings, 2);
}

void tst_ObjectListModel::handlerServesConnectionsMadeToIt()
{
    QObject holder;
    cItemModel model(nullptr, QByteArray("name"));
    auto *a = new cItem(QStringLiteral("a"), &holder);
    auto *b = new cItem(QStringLiteral("b"), &holder);
    model.appendItems({a, b});
    cModelLog log(&model);

    // The string form looks the slot up by name and so reaches the protected method, which a
    // function pointer taken here could not.
    QVERIFY(connect(b, SIGNAL(nameChanged()), &model, SLOT(onItemPropertyChanged())));
    b->setName(QStringLiteral("x"));
    // Once through the model's own connection, once through the one made here.
    QCOMPARE(
        log.Take(),
        (QStringList {QStringLiteral("data 1 1 [258,0]"), QStringLiteral("data 1 1 [258,0]")}));
    // Letting the item go cuts every connection it has to the model.
    model.remove(b);
    log.Take();
    b->setName(QStringLiteral("y"));
    QCOMPARE(log.Take(), QStringList());
}

// Runs the test with a QCoreApplication, which is enough for posted events and queued calls and
// needs no display. The include after it brings in the moc code that the Q_OBJECT classes defined
// in a source file require.
QTEST_GUILESS_MAIN(tst_ObjectListModel)

#include "tst_objectlistmodel.moc"
