#include "BenchSupport.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QAbstractListModel>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// The generic object list model against a list model written by hand for one
// item type, doing the same work: taking parentless items over, watching each
// notify signal and turning a change into dataChanged for its row and role.
// A bound observer stands in for the view: it counts inserted rows and reads
// the changed role of every changed row back, as a delegate binding does.

namespace {

constexpr int kAppendedItems = 10000;
constexpr int kChanges = 100000;
// A model of a few rows, like most in the application, and a large one, which
// shows whether a change costs more as rows are added. (The hand-written model
// finds a changed item's row from the connection that delivered the change, so
// a change costs it the same at any size: it is the floor of the same work.)
constexpr int kSmallModelRows = 16;
constexpr int kLargeModelRows = 1000;
constexpr double kGoal = 1.5;

class cBenchItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit cBenchItem(const QString &name)
        : mName(name)
    {
        setObjectName(name);
    }

    QString name() const { return mName; }
    void setName(const QString &name)
    {
        if (name == mName)
            return;
        mName = name;
        Q_EMIT nameChanged();
    }
    int value() const { return mValue; }
    void setValue(int value)
    {
        if (value == mValue)
            return;
        mValue = value;
        Q_EMIT valueChanged();
    }

Q_SIGNALS:
    void nameChanged();
    void valueChanged();

private:
    QString mName;
    int mValue = 0;
};

using cObjectListModel = QQmlObjectListModel<cBenchItem>;

// What one would write for cBenchItem alone, with the same roles, doing the
// same work the cheapest way: each notify signal of an item is connected by
// method index to a number past the end of the model's meta-object that names
// the item's row and the signal (no functor object per connection, no sender()
// search), and a change emits dataChanged with a role list made once per
// signal. Rows are only ever appended, so the number names the row for good.
class cPlainModelBase : public QAbstractListModel
{
    Q_OBJECT

public:
    enum eRole {
        ObjectRole = Qt::UserRole,
        ObjectNameRole,
        NameRole,
        ValueRole,
    };

Q_SIGNALS:
    void countChanged();
};

class cPlainModel final : public cPlainModelBase
{
public:
    cPlainModel()
        : mMethodBase(metaObject()->methodCount())
    {
        const QMetaObject &item = cBenchItem::staticMetaObject;
        mSignals[0] = item.indexOfSignal("objectNameChanged(QString)");
        mSignals[1] = item.indexOfSignal("nameChanged()");
        mSignals[2] = item.indexOfSignal("valueChanged()");
    }

    int rowCount(const QModelIndex & = QModelIndex()) const override { return int(mItems.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        const int row = index.row();
        if (row < 0 || row >= mItems.size())
            return QVariant();
        cBenchItem *item = mItems.at(row);
        switch (role) {
        case ObjectRole:
            return QVariant::fromValue<QObject *>(item);
        case ObjectNameRole:
            return item->objectName();
        case NameRole:
            return item->name();
        case ValueRole:
            return item->value();
        default:
            return QVariant();
        }
    }

    QHash<int, QByteArray> roleNames() const override
    {
        return {{ObjectRole, "qtObject"},
                {ObjectNameRole, "objectName"},
                {NameRole, "name"},
                {ValueRole, "value"}};
    }

    void append(cBenchItem *item)
    {
        const int row = int(mItems.size());
        beginInsertRows(QModelIndex(), row, row);
        mItems.append(item);
        Watch(item, row);
        endInsertRows();
        Q_EMIT countChanged();
    }

    void appendItems(const QList<cBenchItem *> &items)
    {
        const int row = int(mItems.size());
        beginInsertRows(QModelIndex(), row, row + int(items.size()) - 1);
        mItems.append(items);
        for (qsizetype i = 0; i < items.size(); ++i)
            Watch(items.at(i), row + int(i));
        endInsertRows();
        Q_EMIT countChanged();
    }

protected:
    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        if (call != QMetaObject::InvokeMetaMethod || id < mMethodBase)
            return cPlainModelBase::qt_metacall(call, id, arguments);
        Changed(id - mMethodBase);
        return -1;
    }

private:
    static constexpr int kSignals = 3;

    void Watch(cBenchItem *item, int row)
    {
        if (!item->parent())
            item->setParent(this);
        for (int i = 0; i < kSignals; ++i)
            QMetaObject::connect(item, mSignals[i], this, mMethodBase + row * kSignals + i);
    }

    void Changed(int code)
    {
        const int row = code / kSignals;
        if (row >= mItems.size())
            return;
        const QModelIndex changed = index(row);
        Q_EMIT dataChanged(changed, changed, mRoles[code % kSignals]);
    }

    const int mMethodBase;
    int mSignals[kSignals];
    const QList<int> mRoles[kSignals] = {{ObjectNameRole}, {NameRole}, {ValueRole}};
    QList<cBenchItem *> mItems;
};

// Stands in for a bound view.
class cObserver : public QObject
{
public:
    explicit cObserver(QAbstractItemModel *model)
    {
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this](const QModelIndex &, int first, int last) { mRows += last - first + 1; });
        connect(
            model, &QAbstractItemModel::dataChanged, this,
            [this, model](const QModelIndex &from, const QModelIndex &, const QList<int> &roles) {
                for (int role : roles)
                    mRead += model->data(from, role).toInt();
                ++mChanges;
            });
    }

    qint64 mRows = 0;
    qint64 mChanges = 0;
    qint64 mRead = 0;
};

QList<cBenchItem *> MakeItems(int count)
{
    QList<cBenchItem *> items;
    items.reserve(count);
    for (int i = 0; i < count; ++i)
        items.append(new cBenchItem(QStringLiteral("item %1").arg(i)));
    return items;
}

template<typename tModel, bool tBatch>
void Append(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto model = std::make_unique<tModel>();
        cObserver observer(model.get());
        const QList<cBenchItem *> items = MakeItems(kAppendedItems);
        state.ResumeTiming();

        if constexpr (tBatch) {
            model->appendItems(items);
        } else {
            for (cBenchItem *item : items)
                model->append(item);
        }

        state.PauseTiming();
        if (observer.mRows != kAppendedItems || model->rowCount() != kAppendedItems)
            state.SkipWithError("not every item arrived");
        model.reset(); // deletes the items it took over
#ifdef __GLIBC__
        // Every append starts from a tidy heap, whatever ran before it: the
        // freed items otherwise leave work for the allocator that lands in the
        // next timed part (of whichever model runs next).
        malloc_trim(0);
#endif
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kAppendedItems);
}

template<typename tModel>
void PropertyChanges(benchmark::State &state)
{
    const int rows = int(state.range(0));
    tModel model;
    const QList<cBenchItem *> items = MakeItems(rows);
    model.appendItems(items);
    cObserver observer(&model);
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < kChanges; ++i)
            items.at(i % rows)->setValue(++value);
    }
    if (observer.mChanges != state.iterations() * kChanges)
        state.SkipWithError("a change did not reach the observer");
    benchmark::DoNotOptimize(observer.mRead);
    state.SetItemsProcessed(state.iterations() * kChanges);
}

void BM_AppendOneByOne_ObjectListModel(benchmark::State &state)
{
    Append<cObjectListModel, false>(state);
}
void BM_AppendOneByOne_PlainModel(benchmark::State &state)
{
    Append<cPlainModel, false>(state);
}
void BM_AppendBatch_ObjectListModel(benchmark::State &state)
{
    Append<cObjectListModel, true>(state);
}
void BM_AppendBatch_PlainModel(benchmark::State &state)
{
    Append<cPlainModel, true>(state);
}
void BM_PropertyChanges_ObjectListModel(benchmark::State &state)
{
    PropertyChanges<cObjectListModel>(state);
}
void BM_PropertyChanges_PlainModel(benchmark::State &state)
{
    PropertyChanges<cPlainModel>(state);
}

BENCHMARK(BM_AppendOneByOne_ObjectListModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendOneByOne_PlainModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendBatch_ObjectListModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendBatch_PlainModel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyChanges_ObjectListModel)
    ->Arg(kSmallModelRows)
    ->Arg(kLargeModelRows)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PropertyChanges_PlainModel)
    ->Arg(kSmallModelRows)
    ->Arg(kLargeModelRows)
    ->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
    for (const std::string name : {"BM_AppendOneByOne", "BM_AppendBatch"})
        SurfexBench::AddRatio(name + "_ObjectListModel", name + "_PlainModel", kGoal);
    for (const int rows : {kSmallModelRows, kLargeModelRows}) {
        const std::string suffix = "/" + std::to_string(rows);
        SurfexBench::AddRatio("BM_PropertyChanges_ObjectListModel" + suffix,
                              "BM_PropertyChanges_PlainModel" + suffix, kGoal);
    }
    return true;
}();

} // namespace

SURFEX_BENCHMARK_MAIN()

#include "bench_objectlistmodel.moc"
