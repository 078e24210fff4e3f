/*
 * Each step draws one of thirteen cases, applies it to the model and, where the call should take
 * effect, to a plain list of expected items. The model, the mirror fed by its signals and that
 * expected list must then agree, along with the count signals, the data changes, the connections
 * on the items and the lookup by name. Items move between the model, a holder object and deletion,
 * and the bookkeeping lists follow who owns them. Calls go at random through the typed class or
 * its base, so both entry points face the same checks.
 */
#include "NamedItem.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QPointer>
#include <QtCore/QStringListModel>
#include <QtTest/QAbstractItemModelTester>
#include <QtTest/QtTest>

#include <random>

// Drives models through long seeded sequences of every changing operation,
// under QAbstractItemModelTester and beside a mirror that rebuilds the list
// from nothing but the model's signals, the way a view does.

using cItem = cNamedItem;

using cModel = QQmlObjectListModel<cItem>;
// Qt::UserRole is 256, so the test expects name under 258 and value under 259.
constexpr int NameRole = Qt::UserRole + 2;
constexpr int ValueRole = Qt::UserRole + 3;

// The list as a view knows it: built only from row signals.
class cMirror : public QObject
{
    Q_OBJECT

public:
    explicit cMirror(cModel *model)
        : mModel(model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) {
                    // Inserting in ascending order puts each item straight at its final row. The
                    // item is read from the model inside the signal, so the model must already
                    // hold the new rows when it emits.
                    for (int row = first; row <= last; ++row)
                        mRows.insert(row, mModel->get(row));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this](const QModelIndex &, int first, int last) {
                    mRows.remove(first, last - first + 1);
                });
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this](const QModelIndex &, int first, int last, const QModelIndex &, int to) {
                    QCOMPARE(first, last);
                    // Qt gives the destination in row numbers from before the move, while
                    // QList::move wants the final index. Moving row 0 in front of row 2 arrives as
                    // to = 2 and becomes move(0, 1); moving row 3 to the top keeps to = 0.
                    mRows.move(first, to > first ? to - 1 : to);
                });
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex &from, const QModelIndex &to, const QList<int> &roles) {
                    // Each change must cover exactly one row, because only the item at the first
                    // index is recorded.
                    QCOMPARE(from, to);
                    mChanges.append({mRows.value(from.row()), roles});
                });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { ++mResets; });
        connect(model, &QAbstractItemModel::layoutChanged, this, [this] { ++mResets; });
    }

    // These pointers are compared but not dereferenced, so an entry may outlive its item.
    QList<QObject *> mRows;
    QList<QPair<QObject *, QList<int>>> mChanges;
    int mResets = 0;

private:
    cModel *mModel;
};

class tst_ObjectListModelRandom : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void randomSequences_data();
    void randomSequences();
};

void tst_ObjectListModelRandom::randomSequences_data()
{
    QTest::addColumn<unsigned>("seed");
    QTest::addColumn<bool>("withNames");

    for (unsigned seed = 1; seed <= 12; ++seed) {
        // Seeds 3, 6, 9 and 12 run with a uid and a display role, the other eight without.
        const bool withNames = seed % 3 == 0;
        QTest::addRow("seed %u%s", seed, withNames ? ", uid and display" : "") << seed << withNames;
    }
}

void tst_ObjectListModelRandom::randomSequences()
{
    QFETCH(unsigned, seed);
    QFETCH(bool, withNames);

    std::mt19937 random(seed);
    // Both bounds are included. The generator's sequence is fixed by the C++ standard but the
    // distribution's is not, so a seed repeats its steps only with the same standard library.
    const auto pick = [&random](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };

    // Declared before the model and so destroyed after it: held items still in the list outlive
    // the model.
    QObject holder;
    cModel model(nullptr, withNames ? QByteArray("name") : QByteArray(),
                 withNames ? QByteArray("name") : QByteArray());
    QQmlObjectListModelBase &base = model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    cMirror mirror(&model);
    QSignalSpy countChanged(&model, &QQmlObjectListModelBase::countChanged);

    QList<cItem *> expected; // what the list must hold
    QList<cItem *> outside; // items of the holder, not in the list
    QList<QPointer<cItem>> released; // owned items taken out, to be deleted
    QList<QPair<cItem *, QString>> retired; // names the list no longer holds
    int made = 0;
    int renamed = 0;

    const auto newItem = [&]() -> cItem * {
        // The number grows even when an outside item is reused, so names may skip numbers but do
        // not repeat.
        ++made;
        if (pick(0, 2) == 0 && !outside.isEmpty())
            return outside.takeAt(pick(0, int(outside.size()) - 1));
        if (pick(0, 3) == 0)
            return new cItem(QStringLiteral("held %1").arg(made), &holder);
        return new cItem(QStringLiteral("own %1").arg(made));
    };
    // Runs after the item has left the model, yet reads its name and parent. That works because
    // removing an owned item only schedules its deletion and leaves the model as its parent until
    // the deferred delete is delivered.
    const auto letGo = [&](cItem *item) {
        if (withNames)
            retired.append({item, item->name()});
        if (item->parent() == &model)
            released.append(item);
        else
            outside.append(item);
    };
    // A refused call leaves a fresh item where it was made.
    const auto giveBack = [&](cItem *item) {
        // A refused insert must not have adopted the item, so one without a parent still belongs
        // to the test and would leak if it were not deleted here.
        if (!item->parent())
            delete item;
        else
            outside.append(item);
    };

    for (int step = 0; step < 1500; ++step) {
        const QByteArray where
            = QByteArray("seed ") + QByteArray::number(seed) + " step " + QByteArray::number(step);
        const int rows = int(expected.size());
        // The spy is not cleared between steps, so the check below works on the difference.
        const qsizetype countsBefore = countChanged.count();
        mirror.mChanges.clear();
        QList<QPair<QObject *, QList<int>>> changes;
        bool refused = false;

        // Append and move have two numbers each and so come up twice as often as the other
        // operations.
        switch (pick(0, 12)) {
        case 0:
        case 1: {
            cItem *item = newItem();
            if (pick(0, 1))
                model.append(item);
            else
                base.append(item);
            expected.append(item);
            break;
        }
        case 2: {
            cItem *item = newItem();
            if (pick(0, 1))
                model.prepend(item);
            else
                base.prepend(item);
            expected.prepend(item);
            break;
        }
        case 3: {
            cItem *item = newItem();
            // Goes two past either end: with 3 rows the draw is -2 to 5, of which 0 to 3 are valid
            // and 3 means append.
            const int idx = pick(-2, rows + 2);
            if (pick(0, 1))
                model.insert(idx, item);
            else
                base.insert(idx, item);
            if (idx < 0 || idx > rows) {
                refused = true;
                giveBack(item);
            } else {
                expected.insert(idx, item);
            }
            break;
        }
        case 4: {
            QList<cItem *> batch;
            for (int i = pick(0, 4); i > 0; --i)
                batch.append(newItem());
            // A batch of up to four items must raise countChanged once, not once per item, and an
            // empty batch not at all.
            model.appendItems(batch);
            expected.append(batch);
            refused = batch.isEmpty();
            break;
        }
        case 5:
        case 6: {
            const int idx = pick(-1, rows);
            int pos = pick(-1, rows + 1);
            if (pick(0, 3) == 0)
                pos = idx + pick(0, 1); // the two moves that change nothing
            base.move(idx, pos);
            // The target is the row to land in front of, counted before the move. So idx and idx +
            // 1 both leave the row in place, and rows is a valid target meaning the end.
            refused
                = idx < 0 || idx >= rows || pos < 0 || pos > rows || pos == idx || pos == idx + 1;
            if (!refused)
                expected.move(idx, pos > idx ? pos - 1 : pos);
            break;
        }
        case 7: {
            const int idx = pick(-1, rows);
            base.remove(idx);
            if (idx < 0 || idx >= rows)
                refused = true;
            else
                letGo(expected.takeAt(idx));
            break;
        }
        case 8: {
            const int choice = pick(0, 3);
            if (choice == 0 && !outside.isEmpty()) {
                base.remove(outside.at(pick(0, int(outside.size()) - 1)));
                refused = true;
            } else if (choice == 1) {
                // The typed null selects the overload taking an object instead of a row.
                base.remove(static_cast<QObject *>(nullptr));
                refused = true;
            } else if (rows > 0) {
                cItem *item = expected.at(pick(0, rows - 1));
                if (pick(0, 1))
                    model.remove(item);
                else
                    base.remove(item);
                expected.removeOne(item);
                letGo(item);
            } else {
                refused = true;
                base.remove(0);
            }
            break;
        }
        case 9:
            // Clearing a filled list is kept to one draw in ten so that lists can grow long
            // between clears.
            if (pick(0, 9) == 0 || rows == 0) {
                model.clear();
                for (cItem *item : qAsConst(expected))
                    letGo(item);
                refused = expected.isEmpty();
                expected.clear();
            } else {
                refused = true;
            }
            break;
        case 10: {
            // A change of an item in the list, of one outside, or through setData.
            if (rows > 0 && pick(0, 3) != 0) {
                const int row = pick(0, rows - 1);
                cItem *item = expected.at(row);
                if (pick(0, 1)) {
                    item->setValue(item->value() + 1);
                    changes.append({item, {ValueRole}});
                } else {
                    const QString name = QStringLiteral("renamed %1").arg(++renamed);
                    // The old name has to be noted before the rename, so that the lookup check can
                    // prove it is gone.
                    if (withNames)
                        retired.append({item, item->name()});
                    if (pick(0, 1))
                        QVERIFY(model.setData(model.index(row), name, NameRole));
                    else
                        item->setName(name);
                    // When name also serves as the display role, one rename must report both roles
                    // in a single change, in this order, since the lists are compared element by
                    // element.
                    changes.append({item,
                                    withNames ? QList<int> {NameRole, Qt::DisplayRole}
                                              : QList<int> {NameRole}});
                }
            } else if (!outside.isEmpty()) {
                // No change is expected here, so a model still listening to an item it let go
                // would fail the comparison below.
                cItem *item = outside.at(pick(0, int(outside.size()) - 1));
                item->setValue(item->value() + 1);
            }
            refused = true;
            break;
        }
        case 11: {
            // The model reads only the row; a longer list lends the row past the end.
            static QStringListModel longer(QStringList(4000, QString()));
            // An invalid index has row -1, so the two choices probe both sides of the valid range.
            const QModelIndex index = pick(0, 1) ? QModelIndex() : longer.index(rows, 0);
            QVERIFY(!model.setData(index, 1, ValueRole));
            refused = true;
            break;
        }
        case 12:
            // No event loop runs during the test, so pending deletions have to be delivered by
            // hand before the guarded pointers can turn null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            for (const QPointer<cItem> &item : qAsConst(released))
                QVERIFY2(!item, where.constData());
            released.clear();
            refused = true;
            break;
        }

        // The list, the count and what a view saw agree.
        QVERIFY2(model.rowCount() == expected.size(), where.constData());
        for (int row = 0; row < expected.size(); ++row)
            QVERIFY2(model.get(row) == expected.at(row), where.constData());
        // Element by element: QList's own comparison hands memcmp a null
        // pointer for empty lists, which the undefined-behaviour checker rejects.
        QVERIFY2(mirror.mRows.size() == expected.size(), where.constData());
        for (int row = 0; row < expected.size(); ++row)
            QVERIFY2(mirror.mRows.at(row) == expected.at(row), where.constData());
        QVERIFY2(model.count() == expected.size() && model.size() == expected.size(),
                 where.constData());
        // No step both adds and removes items, so comparing sizes is enough to tell whether one
        // count signal is due.
        const bool countMoved = expected.size() != rows;
        QVERIFY2(countChanged.count() == countsBefore + (countMoved ? 1 : 0), where.constData());
        if (refused)
            QVERIFY2(!countMoved, where.constData());
        QVERIFY2(mirror.mChanges == changes, where.constData());
        QVERIFY2(mirror.mResets == 0, where.constData());

        // Every item in the list is watched once; items outside are not watched.
        for (cItem *item : qAsConst(expected)) {
            // One connection to the name signal and one to the value signal make two; watching an
            // item twice would raise the sum.
            QVERIFY2(item->nameReceivers() + item->valueReceivers() == 2, where.constData());
            QVERIFY2(item->parent() == &model || item->parent() == &holder, where.constData());
            if (withNames)
                QVERIFY2(model.get(item->name()) == item, where.constData());
            else
                QVERIFY2(model.get(item->name()) == nullptr, where.constData());
        }
        for (cItem *item : qAsConst(outside)) {
            QVERIFY2(item->nameReceivers() + item->valueReceivers() == 0, where.constData());
            QVERIFY2(item->parent() == &holder, where.constData());
        }
        // Names are never reused, so a name the list no longer holds finds nothing.
        for (const auto &[item, name] : qAsConst(retired)) {
            // Membership is tested first, so the item is dereferenced only while it is in the
            // list. An item that was renamed in place is caught by the second half.
            if (!expected.contains(item) || item->name() != name)
                QVERIFY2(model.get(name) == nullptr, where.constData());
        }
        retired.clear();
    }
}

QTEST_GUILESS_MAIN(tst_ObjectListModelRandom)

#include "tst_objectlistmodelrandom.moc"
