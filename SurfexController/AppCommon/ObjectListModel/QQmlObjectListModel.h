#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
#include <QtCore/QEvent>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMetaMethod>
#include <QtCore/QMetaObject>
#include <QtCore/QMetaProperty>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QVariant>
#include <QtCore/QtGlobal>
#include <QtQml/QJSEngine>
#include <QtQml/QJSValue>

#include <climits>
#include <type_traits>

// The part of every object list model that QML sees. A template cannot carry a
// meta-object, so the count property, its signal and every QML-callable
// operation live here as pure virtual slots; QQmlObjectListModel<T> implements
// them for its element type, and a call through the meta-object always reaches
// that implementation.
class QQmlObjectListModelBase : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit QQmlObjectListModelBase(QObject *parent = nullptr);
    ~QQmlObjectListModelBase() override;

public Q_SLOTS:
    virtual int size() const = 0;
    virtual int count() const = 0;
    virtual bool isEmpty() const = 0;
    virtual bool contains(QObject *item) const = 0;
    virtual int indexOf(QObject *item) const = 0;
    virtual int roleForName(const QByteArray &name) const = 0;
    virtual void clear() = 0;
    virtual void append(QObject *item) = 0;
    virtual void prepend(QObject *item) = 0;
    virtual void insert(int idx, QObject *item) = 0;
    virtual void move(int idx, int pos) = 0;
    virtual void remove(QObject *item) = 0;
    virtual void remove(int idx) = 0;
    virtual QObject *get(int idx) const = 0;
    virtual QObject *get(const QString &uid) const = 0;
    virtual QObject *getFirst() const = 0;
    virtual QObject *getLast() const = 0;
    virtual QVariantList toVarArray() const = 0;
    virtual void map(QJSValue Function) const = 0;

protected Q_SLOTS:
    virtual void onItemPropertyChanged() = 0;

Q_SIGNALS:
    void countChanged();
};

// The items as a list of variants, each holding a pointer to T (not a plain
// QObject pointer), in list order.
template<typename T>
QVariantList itemsToVariantList(const QList<T *> &items)
{
    QVariantList result;
    result.reserve(items.size());
    for (T *item : items)
        result.append(QVariant::fromValue<T *>(item));
    return result;
}

// An ordered list of T objects shown to QML as a one-column list model. Role
// 256 "qtObject" hands out the item itself and roles from 257 on are T's
// properties in property order (inherited ones first, so 257 is "objectName").
// A change of any property that has a notify signal becomes a dataChanged for
// that row and role. Parentless items become the model's children when they
// enter and are deleted (later) when they leave; items with another parent stay
// that parent's and are only disconnected.
//
// Every operation belongs to the thread the model lives on (the GUI thread).
//
// How a change finds its row: QObject::sender() checks the sender against
// every connection made to the receiver, so a shared slot would pay for each
// item of the model on every change. Instead each attached item owns a watch
// (an entry of mWatches) and each of its notify signals is connected to a
// method index past the end of the model's meta-object that encodes the watch
// and the signal; qt_metacall decodes it. The connections still run from the
// item to the model, one per notify signal, and disconnecting the item from the
// model cuts them as before. The watch remembers the row where the item was
// last seen, so a change costs a comparison unless rows have shifted since,
// and then a search outward from that row.
template<typename T>
class QQmlObjectListModel : public QQmlObjectListModelBase
{
    static_assert(std::is_base_of_v<QObject, T>, "the items of a list model are QObjects");
    static_assert(QtPrivate::HasQ_OBJECT_Macro<T>::Value,
                  "the item type needs its own meta-object (Q_OBJECT)");

public:
    explicit QQmlObjectListModel(QObject *parent = nullptr,
                                 const QByteArray &displayRoleName = QByteArray(),
                                 const QByteArray &uidRoleName = QByteArray())
        : QQmlObjectListModelBase(parent)
        , mCount(0)
        , mUidRoleName(uidRoleName)
        , mDisplayRoleName(displayRoleName)
        , mItemMetaObject(T::staticMetaObject)
    {
        QSet<QByteArray> &reserved = ReservedRoleNames();
        if (reserved.isEmpty()) {
            reserved
                = {QByteArrayLiteral("id"), QByteArrayLiteral("index"), QByteArrayLiteral("class"),
                   QByteArrayLiteral("model"), QByteArrayLiteral("modelData")};
        }
        const QMetaObject *own = metaObject();
        mHandler = own->method(own->indexOfMethod("onItemPropertyChanged()"));
        if (!mDisplayRoleName.isEmpty())
            mRoles.insert(Qt::DisplayRole, QByteArrayLiteral("display"));
        mRoles.insert(Qt::UserRole, QByteArrayLiteral("qtObject"));
        // A reserved name still uses up its role number, so the numbers of the
        // other properties never depend on which names are reserved.
        int role = Qt::UserRole + 1;
        for (int i = 0; i < mItemMetaObject.propertyCount(); ++i, ++role) {
            const QMetaProperty property = mItemMetaObject.property(i);
            const QByteArray name(property.name());
            if (reserved.contains(name)) {
                const QByteArray text = QByteArrayLiteral("Can't have \"") + name
                    + QByteArrayLiteral("\" as a role name in ") + ClassNameText();
                qWarning("%s", text.constData());
                continue;
            }
            mRoles.insert(role, name);
            if (property.hasNotifySignal())
                mSignalIndexToRole.insert(property.notifySignalIndex(), role);
        }
        // What a change needs, worked out once per notify signal, and the
        // property each role reads, found the way a read by name finds it.
        for (auto it = mSignalIndexToRole.cbegin(); it != mSignalIndexToRole.cend(); ++it)
            mNotifiers.append({it.key(), ChangedRoles(it.value()), RekeysUid(it.value())});
        mRoleProperties.resize(mItemMetaObject.propertyCount());
        for (auto it = mRoles.cbegin(); it != mRoles.cend(); ++it) {
            if (it.key() > Qt::UserRole)
                mRoleProperties[it.key() - Qt::UserRole - 1] = FindProperty(it.value());
        }
        if (!mDisplayRoleName.isEmpty())
            mDisplayProperty = FindProperty(mDisplayRoleName);
    }

    ~QQmlObjectListModel() override = default;

    // Item model

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        Q_UNUSED(parent)
        return int(mItems.size());
    }

    QVariant data(const QModelIndex &index, int role) const override
    {
        QVariant result;
        T *item = ItemAt(index.row());
        if (!item)
            return result;
        if (role == Qt::UserRole)
            return QVariant::fromValue<QObject *>(item);
        // An item of exactly T resolves a name to the property found at
        // construction, so that property is read directly; any other meta-object
        // (a subclass may redeclare a name) is asked by name.
        const sPropertyRead *property = RoleProperty(role);
        if (property && item->metaObject() == &T::staticMetaObject)
            return ReadProperty(item, *property);
        const QByteArray &name = RoleName(role);
        if (!name.isEmpty())
            result = item->property(name.constData());
        return result;
    }

    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        T *item = ItemAt(index.row());
        const QByteArray &name = RoleName(role);
        if (!item || role == Qt::UserRole || name.isEmpty())
            return false;
        // Writing a name the item does not declare would give it a dynamic
        // property; that is no write of a role, so it is refused untouched.
        if (item->metaObject()->indexOfProperty(name.constData()) < 0)
            return false;
        return item->setProperty(name.constData(), value);
    }

    QHash<int, QByteArray> roleNames() const override { return mRoles; }

    // Queries

    int size() const override { return mCount; }
    int count() const override { return mCount; }
    bool isEmpty() const override { return mItems.isEmpty(); }

    bool contains(QObject *item) const override { return indexOf(item) >= 0; }

    int indexOf(QObject *item) const override
    {
        T *typed = static_cast<T *>(T::staticMetaObject.cast(item));
        return typed ? int(mItems.indexOf(typed)) : -1;
    }

    int roleForName(const QByteArray &name) const override
    {
        for (auto it = mRoles.cbegin(); it != mRoles.cend(); ++it) {
            if (it.value() == name)
                return it.key();
        }
        return -1;
    }

    QObject *get(int idx) const override { return ItemAt(idx); }
    QObject *get(const QString &uid) const override { return mIndexByUid.value(uid, nullptr); }
    QObject *getFirst() const override { return mItems.isEmpty() ? nullptr : mItems.first(); }
    QObject *getLast() const override { return mItems.isEmpty() ? nullptr : mItems.last(); }
    QVariantList toVarArray() const override { return itemsToVariantList<T>(mItems); }

    // Calls Function once per item, in row order, with the item as its only
    // argument. What a call returns (an error included) is dropped. Items that
    // the callback deletes or takes out of the model are skipped when their
    // turn comes; items it adds are not visited.
    void map(QJSValue Function) const override
    {
        QJSEngine *engine = qjsEngine(this);
        if (!engine || !Function.isCallable())
            return;
        QList<QPointer<T>> items;
        items.reserve(mItems.size());
        for (T *item : mItems)
            items.append(item);
        for (qsizetype i = 0; i < items.size(); ++i) {
            T *item = items.at(i);
            if (!item)
                continue;
            const bool inPlace = i < mItems.size() && mItems.at(i) == item;
            if (!inPlace && !mItems.contains(item))
                continue;
            Function.call(QJSValueList {engine->newQObject(item)});
        }
    }

    // Changes through QML (the argument must be a T; anything else is ignored)

    void clear() override
    {
        if (mItems.isEmpty())
            return;
        beginRemoveRows(QModelIndex(), 0, int(mItems.size()) - 1);
        for (T *item : qAsConst(mItems))
            detachItem(item);
        mItems.clear();
        endRemoveRows();
        refreshCount();
    }

    void append(QObject *item) override { append(qobject_cast<T *>(item)); }
    void prepend(QObject *item) override { prepend(qobject_cast<T *>(item)); }
    void insert(int idx, QObject *item) override { insert(idx, qobject_cast<T *>(item)); }

    // pos is the row before which the item goes, counted before the move, as in
    // beginMoveRows: moving down by one row takes pos = idx + 2.
    void move(int idx, int pos) override
    {
        const int rows = int(mItems.size());
        if (idx == pos || idx < 0 || idx >= rows || pos < 0 || pos > rows)
            return;
        // Refused exactly when pos is idx + 1: the order would not change.
        if (!beginMoveRows(QModelIndex(), idx, idx, QModelIndex(), pos))
            return;
        mItems.move(idx, pos > idx ? pos - 1 : pos);
        endMoveRows();
    }

    void remove(QObject *item) override
    {
        T *typed = static_cast<T *>(T::staticMetaObject.cast(item));
        if (typed)
            remove(typed);
    }

    void remove(int idx) override
    {
        if (idx < 0 || idx >= mItems.size())
            return;
        beginRemoveRows(QModelIndex(), idx, idx);
        T *item = mItems.takeAt(idx);
        detachItem(item);
        endRemoveRows();
        refreshCount();
    }

    // Typed changes for the owning classes

    void append(T *item) { insert(int(mItems.size()), item); }
    void prepend(T *item) { insert(0, item); }

    void insert(int idx, T *item)
    {
        if (!item || idx < 0 || idx > mItems.size())
            return;
        beginInsertRows(QModelIndex(), idx, idx);
        mItems.insert(idx, item);
        attachItem(item, idx);
        endInsertRows();
        refreshCount();
    }

    void remove(T *item) { remove(int(mItems.indexOf(item))); }

    // Appends the whole list with one insertion notification.
    void appendItems(const QList<T *> &items)
    {
        QList<T *> entries = items;
        entries.removeAll(nullptr);
        if (entries.isEmpty())
            return;
        const int first = int(mItems.size());
        beginInsertRows(QModelIndex(), first, first + int(entries.size()) - 1);
        mItems.reserve(mItems.size() + entries.size());
        mItems.append(entries);
        for (qsizetype i = 0; i < entries.size(); ++i)
            attachItem(entries.at(i), first + int(i));
        endInsertRows();
        refreshCount();
    }

    // Removes the last count rows (all of them when there are fewer) with one
    // removal notification and returns their items in row order. Items the
    // model owns are deleted later, as by remove().
    QList<T *> removeLastItems(int count)
    {
        const int rows = int(mItems.size());
        const int first = rows - qBound(0, count, rows);
        if (first == rows)
            return {};
        beginRemoveRows(QModelIndex(), first, rows - 1);
        const QList<T *> removed = mItems.mid(first);
        mItems.resize(first);
        for (T *item : removed)
            detachItem(item);
        endRemoveRows();
        refreshCount();
        return removed;
    }

protected:
    // A slot of the base's meta-object that turns the notify signal of an item
    // of the list into dataChanged, finding item and role through sender() and
    // senderSignalIndex(). Changes that arrive queued from another thread take
    // this way too: only the sender check tells whether the item was let go
    // while the call waited.
    void onItemPropertyChanged() override
    {
        T *item = qobject_cast<T *>(sender());
        const int row = item ? int(mItems.indexOf(item)) : -1;
        if (row < 0)
            return;
        const int role = mSignalIndexToRole.value(senderSignalIndex(), -1);
        if (role < 0)
            return;
        ReportChange(item, row, ChangedRoles(role), RekeysUid(role));
    }

    // Delivers the item connections made in attachItem. Their method indexes
    // start past every method of the object's meta-object (a subclass's
    // included), so every call below that range is the meta-object's own.
    int qt_metacall(QMetaObject::Call call, int id, void **arguments) override
    {
        if (call != QMetaObject::InvokeMetaMethod || mWatchMethodBase < 0 || id < mWatchMethodBase)
            return QQmlObjectListModelBase::qt_metacall(call, id, arguments);
        if (tQueuedCallReceiver == this)
            onItemPropertyChanged();
        else
            WatchSignalled(id - mWatchMethodBase);
        return -1;
    }

    // Marks the delivery of queued calls, so that a watch connection whose call
    // was posted from another thread is checked the slow way (its watch may
    // have been freed and reused since). Kept outside the model: the call may
    // delete it.
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::MetaCall)
            return QQmlObjectListModelBase::event(event);
        const QObject *outer = tQueuedCallReceiver;
        tQueuedCallReceiver = this;
        const bool done = QQmlObjectListModelBase::event(event);
        tQueuedCallReceiver = outer;
        return done;
    }

private:
    struct sNotifier
    {
        int mSignalIndex; // in T's meta-object
        QList<int> mRoles; // what dataChanged carries
        bool mRekeysUid;
    };
    struct sPropertyRead
    {
        int mIndex = -1; // absolute, in T's meta-object
        QMetaType mType;
        bool mIsVariant = false; // read straight into the result
    };
    struct sWatch
    {
        T *mItem = nullptr; // null while the number is free
        int mRow = -1; // where the item was last seen
        bool mRepeated = false; // listed more than once
    };

    // The reserved role names of this element type, filled by the first model
    // of the type that finds the set empty.
    static QSet<QByteArray> &ReservedRoleNames()
    {
        static QSet<QByteArray> names;
        return names;
    }

    static const QByteArray &ClassNameText()
    {
        static const QByteArray text = QByteArrayLiteral("QQmlObjectListModel<")
            + QByteArray(T::staticMetaObject.className()) + QByteArrayLiteral(">");
        return text;
    }

    T *ItemAt(int row) const { return row >= 0 && row < mItems.size() ? mItems.at(row) : nullptr; }

    // The property name a role reads and writes; empty when there is none.
    // Returned by reference: data() runs for every binding of every delegate.
    const QByteArray &RoleName(int role) const
    {
        static const QByteArray none;
        if (role == Qt::DisplayRole)
            return mDisplayRoleName;
        const auto found = mRoles.constFind(role);
        return found == mRoles.cend() ? none : found.value();
    }

    // The property a role reads in an item of exactly T; null when the role has
    // none (a read by name then decides).
    const sPropertyRead *RoleProperty(int role) const
    {
        const sPropertyRead *property = nullptr;
        if (role == Qt::DisplayRole)
            property = &mDisplayProperty;
        else if (role > Qt::UserRole && role - Qt::UserRole - 1 < mRoleProperties.size())
            property = &mRoleProperties.at(role - Qt::UserRole - 1);
        return property && property->mIndex >= 0 ? property : nullptr;
    }

    // The property of T that a read of this name by QObject::property finds in
    // an item of exactly T.
    static sPropertyRead FindProperty(const QByteArray &name)
    {
        sPropertyRead found;
        found.mIndex = T::staticMetaObject.indexOfProperty(name.constData());
        if (found.mIndex >= 0) {
            found.mType = T::staticMetaObject.property(found.mIndex).metaType();
            found.mIsVariant = found.mType == QMetaType::fromType<QVariant>();
        }
        return found;
    }

    // Reads as QMetaProperty::read does, through the item's meta-call with the
    // property's absolute index, without looking the property up again.
    static QVariant ReadProperty(T *item, const sPropertyRead &property)
    {
        QVariant value = property.mIsVariant ? QVariant() : QVariant(property.mType);
        int status = -1;
        void *arguments[] = {property.mIsVariant ? &value : value.data(), &value, &status};
        QMetaObject::metacall(item, QMetaObject::ReadProperty, property.mIndex, arguments);
        if (status == -1 && !property.mIsVariant && arguments[0] != value.constData())
            return QVariant(property.mType, arguments[0]);
        return value;
    }

    // The roles a change of the property behind role announces: its own, and
    // the display role when that shows the same property.
    QList<int> ChangedRoles(int role) const
    {
        QList<int> roles {role};
        if (RoleName(role) == mDisplayRoleName)
            roles.append(Qt::DisplayRole);
        return roles;
    }

    bool RekeysUid(int role) const
    {
        const QByteArray &name = RoleName(role);
        return !mUidRoleName.isEmpty() && !name.isEmpty() && name == mUidRoleName;
    }

    // roles is taken by value: a receiver may delete the model mid-signal.
    void ReportChange(T *item, int row, QList<int> roles, bool rekeysUid)
    {
        const QModelIndex changed = index(row, 0);
        Q_EMIT dataChanged(changed, changed, roles);
        if (rekeysUid)
            IndexUid(item);
    }

    // A notify signal of a watched item, delivered directly: the connection
    // exists, so the watch belongs to the item that sent it.
    void WatchSignalled(int code)
    {
        const int signals = int(mNotifiers.size());
        const int watch = code / signals;
        if (watch >= mWatches.size())
            return;
        sWatch &entry = mWatches[watch];
        const int row = entry.mItem ? FindRow(entry) : -1;
        if (row < 0)
            return;
        const sNotifier &notifier = mNotifiers.at(code % signals);
        ReportChange(entry.mItem, row, notifier.mRoles, notifier.mRekeysUid);
    }

    // The row of a watched item: the remembered row when it still holds the
    // item, else the nearest row that does, searching outward (rows shift by
    // a few places at a time). An item listed more than once reports its first
    // row.
    int FindRow(sWatch &entry) const
    {
        const int rows = int(mItems.size());
        int row = entry.mRow;
        if (row >= 0 && row < rows && mItems.at(row) == entry.mItem)
            return row;
        if (rows == 0)
            return -1;
        if (entry.mRepeated) {
            row = int(mItems.indexOf(entry.mItem));
        } else {
            const int start = qBound(0, row, rows - 1);
            row = -1;
            for (int distance = 0; row < 0; ++distance) {
                const int below = start - distance;
                const int above = start + distance;
                if (below < 0 && above >= rows)
                    break;
                if (below >= 0 && mItems.at(below) == entry.mItem)
                    row = below;
                else if (above < rows && mItems.at(above) == entry.mItem)
                    row = above;
            }
        }
        if (row >= 0)
            entry.mRow = row;
        return row;
    }

    // A free watch number, or -1 when no more method indexes are left for one.
    int TakeWatch(T *item, int row)
    {
        int watch = -1;
        if (!mFreeWatches.isEmpty()) {
            watch = mFreeWatches.takeLast();
        } else {
            const qsizetype limit = (INT_MAX - mWatchMethodBase) / mNotifiers.size();
            if (mWatches.size() >= limit)
                return -1;
            watch = int(mWatches.size());
            mWatches.append(sWatch());
        }
        mWatches[watch] = {item, row, false};
        mWatchByItem.insert(item, watch);
        return watch;
    }

    void ReleaseWatch(T *item)
    {
        const auto found = mWatchByItem.constFind(item);
        if (found == mWatchByItem.cend())
            return;
        const int watch = found.value();
        mWatchByItem.erase(found);
        if (mWatchByItem.isEmpty()) {
            mWatches.clear();
            mFreeWatches.clear();
        } else {
            mWatches[watch] = {};
            mFreeWatches.append(watch);
        }
    }

    // Files the item under the text of its uid property, dropping its old key.
    void IndexUid(T *item)
    {
        const QString oldKey = mIndexByUid.key(item);
        if (!oldKey.isEmpty())
            mIndexByUid.remove(oldKey);
        const QString key = item->property(mUidRoleName.constData()).toString();
        if (!key.isEmpty())
            mIndexByUid.insert(key, item);
    }

    // row is where the item now is in mItems.
    void attachItem(T *item, int row)
    {
        if (!item)
            return;
        if (!item->parent())
            item->setParent(this);
        if (!mNotifiers.isEmpty())
            ConnectItem(item, row);
        if (!mUidRoleName.isEmpty())
            IndexUid(item);
    }

    // Connected by method index: the signal indexes of T hold in the item's own
    // meta-object too (subclasses only add methods after them), and the index
    // form skips the signature checks that connecting by QMetaMethod repeats
    // for every item.
    void ConnectItem(T *item, int row)
    {
        const auto connectAll = [&](int firstMethod, int step) {
            for (qsizetype i = 0; i < mNotifiers.size(); ++i) {
                QMetaObject::connect(item, mNotifiers.at(i).mSignalIndex, this,
                                     firstMethod + int(i) * step,
                                     Qt::AutoConnection | Qt::UniqueConnection);
            }
        };
        if (mWatchMethodBase < 0)
            mWatchMethodBase = metaObject()->methodCount();
        const int signals = int(mNotifiers.size());
        const auto known = mWatchByItem.constFind(item);
        if (known != mWatchByItem.cend()) {
            // Listed already, so connected already: unless the address belongs
            // to a new object now (the old one was destroyed while listed),
            // in which case the first connection is made and the rest follow.
            const int watch = known.value();
            const int first = mWatchMethodBase + watch * signals;
            if (QMetaObject::connect(item, mNotifiers.at(0).mSignalIndex, this, first,
                                     Qt::AutoConnection | Qt::UniqueConnection)) {
                mWatches[watch] = {item, row, false};
                connectAll(first, 1);
            } else {
                mWatches[watch].mRepeated = true;
            }
            return;
        }
        const int watch = TakeWatch(item, row);
        if (watch >= 0)
            connectAll(mWatchMethodBase + watch * signals, 1);
        else
            connectAll(mHandler.methodIndex(), 0);
    }

    void detachItem(T *item)
    {
        if (!item)
            return;
        item->disconnect(this);
        disconnect(item);
        ReleaseWatch(item);
        if (!mUidRoleName.isEmpty()) {
            const QString key = mIndexByUid.key(item);
            if (!key.isEmpty())
                mIndexByUid.remove(key);
        }
        if (item->parent() == this)
            item->deleteLater();
    }

    // Runs after the end notification of every change of the row count, so
    // handlers of rowsInserted and rowsRemoved still read the old count.
    void refreshCount()
    {
        const int rows = int(mItems.size());
        if (rows != mCount) {
            mCount = rows;
            Q_EMIT countChanged();
        }
    }

    int mCount;
    QByteArray mUidRoleName;
    QByteArray mDisplayRoleName;
    QMetaObject mItemMetaObject;
    QMetaMethod mHandler;
    QHash<int, QByteArray> mRoles;
    QHash<int, int> mSignalIndexToRole;
    QList<T *> mItems;
    QHash<QString, T *> mIndexByUid;

    // One entry per key of mSignalIndexToRole; a watch connection's method index
    // is mWatchMethodBase + watch * size + entry.
    QList<sNotifier> mNotifiers;
    // Property read for role 257 + i at i; index -1 where the role has none.
    QList<sPropertyRead> mRoleProperties;
    sPropertyRead mDisplayProperty;
    // Set at the first attachment, when the object's meta-object is final.
    int mWatchMethodBase = -1;
    QList<sWatch> mWatches;
    QList<int> mFreeWatches;
    QHash<const T *, int> mWatchByItem;

    // The model whose queued call this thread is delivering, if any.
    static inline thread_local const QObject *tQueuedCallReceiver = nullptr;
};
