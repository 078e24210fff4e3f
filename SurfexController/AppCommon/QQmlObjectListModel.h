#pragma once

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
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
        const QByteArray &name = RoleName(role);
        if (item && !name.isEmpty()) {
            if (role == Qt::UserRole)
                result = QVariant::fromValue<QObject *>(item);
            else
                result = item->property(name.constData());
        }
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
        attachItem(item);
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
        for (T *item : qAsConst(entries))
            attachItem(item);
        endInsertRows();
        refreshCount();
    }

protected:
    // A slot of the base's meta-object; every notify signal of every attached
    // item is connected to it.
    void onItemPropertyChanged() override
    {
        T *item = qobject_cast<T *>(sender());
        const int row = item ? int(mItems.indexOf(item)) : -1;
        if (row < 0)
            return;
        const int role = mSignalIndexToRole.value(senderSignalIndex(), -1);
        if (role < 0)
            return;
        const QByteArray &name = RoleName(role);
        const QModelIndex changed = index(row, 0);
        QList<int> roles {role};
        if (name == mDisplayRoleName)
            roles.append(Qt::DisplayRole);
        Q_EMIT dataChanged(changed, changed, roles);
        if (!mUidRoleName.isEmpty() && !name.isEmpty() && name == mUidRoleName)
            IndexUid(item);
    }

private:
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

    void attachItem(T *item)
    {
        if (!item)
            return;
        if (!item->parent())
            item->setParent(this);
        // Connected by method index: the signal indexes of T hold in the item's
        // own meta-object too (subclasses only add methods after them), and the
        // index form skips the signature checks that connecting by QMetaMethod
        // repeats for every item.
        const int handler = mHandler.methodIndex();
        for (auto it = mSignalIndexToRole.cbegin(); it != mSignalIndexToRole.cend(); ++it) {
            QMetaObject::connect(item, it.key(), this, handler,
                                 Qt::AutoConnection | Qt::UniqueConnection);
        }
        if (!mUidRoleName.isEmpty())
            IndexUid(item);
    }

    void detachItem(T *item)
    {
        if (!item)
            return;
        item->disconnect(this);
        disconnect(item);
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
};
