#include "QmlFakes.h"
#include "SurfexQml.h"
#include "ZoneWidgetQmlTypes.h"

#include "MeterClipItem.h"

#include <QtCore/QAbstractListModel>
#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/qqml.h>

#include <cstdio>

namespace {

// What QML sees of the kinds of a discovered unit.
class FakeQmlUnit : public QObject
{
    Q_OBJECT
public:
    enum eUnitType { Demo = 0, Unknown, KorvoRackora, QuarnRackora, DovraRackora, TesselRackora };
    Q_ENUM(eUnitType)
};

// A list of objects as the program's object lists show them to QML: the role
// "qtObject" holds the item, and count, get(), append() and clear() exist.
class FakeObjectList : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(mItems.size());
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // An invalid index has row -1, so it also ends here with an empty variant.
        if (role != Qt::UserRole || index.row() < 0 || index.row() >= mItems.size())
            return QVariant();
        return QVariant::fromValue<QObject *>(mItems.at(index.row()).data());
    }
    QHash<int, QByteArray> roleNames() const override
    {
        return {{Qt::UserRole, QByteArrayLiteral("qtObject")}};
    }
    int count() const { return int(mItems.size()); }
    Q_INVOKABLE QObject *get(int index) const
    {
        return index >= 0 && index < mItems.size() ? mItems.at(index).data() : nullptr;
    }
    Q_INVOKABLE void append(QObject *item)
    {
        // Both bounds are inclusive: with two items already held, the new row is announced as 2 to
        // 2.
        beginInsertRows(QModelIndex(), int(mItems.size()), int(mItems.size()));
        mItems.append(item);
        endInsertRows();
        // Sent after the insertion is complete, so a binding that rereads count sees the new size.
        Q_EMIT countChanged();
    }
    Q_INVOKABLE void clear()
    {
        beginResetModel();
        mItems.clear();
        endResetModel();
        Q_EMIT countChanged();
    }
Q_SIGNALS:
    void countChanged();

private:
    // The list doesn't own its items. A destroyed item turns into a null entry but keeps its row,
    // so count stays the same and get() returns null there.
    QList<QPointer<QObject>> mItems;
};

class TestObjects : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The parent keeps the QML engine from garbage-collecting the list, which lives until this
    // object is destroyed.
    Q_INVOKABLE QObject *newList() { return new FakeObjectList(this); }
    Q_INVOKABLE QString screenshotDir() const { return sScreenshotDir; }
    static QString sScreenshotDir;
};

} // namespace

QString TestObjects::sScreenshotDir;

namespace SurfexQmlFakes {

// A null screenshotDir gives an empty string.
void RegisterTypes(const char *screenshotDir)
{
    TestObjects::sScreenshotDir = QString::fromUtf8(screenshotDir);
    qmlRegisterUncreatableType<FakeQmlUnit>("ZKQml", 1, 0, "QmlUnit",
                                            QStringLiteral("not creatable"));
    cMeterClipItem::RegisterQmlType();
    qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/fakes/FakeMainActivity.qml")),
                             "MainActivitySingleton", 1, 0, "MainActivity");
    qmlRegisterType(QUrl(QStringLiteral("qrc:/fakes/FakeWebView.qml")), "IOSWebView", 1, 0,
                    "IOSWebView");
    // The user interface's own C++ types are the real ones.
    SurfexQml::RegisterTypes();
    ZoneWidgetQmlTypes::Register();
    // Each engine calls the lambda on first use and owns the result; the directory is static
    // because the lambda captures nothing.
    qmlRegisterSingletonType<TestObjects>(
        "SurfexTest", 1, 0, "TestObjects",
        [](QQmlEngine *, QJSEngine *) -> QObject * { return new TestObjects; });
}

// Returns false, with the component's errors on stderr, if the object can't be created; the
// context is then untouched.
bool InstallApplication(QQmlEngine *engine)
{
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/fakes/FakeApplication.qml")));
    QObject *application = component.create();
    if (!application) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    // Ties the object's lifetime to the engine, as create() leaves ownership with the caller.
    application->setParent(engine);
    engine->rootContext()->setContextProperty(QStringLiteral("_application"), application);
    // Defines the name as null, so QML reading it gets null, not a ReferenceError.
    engine->rootContext()->setContextProperty(QStringLiteral("_imageProvider"), nullptr);
    return true;
}

} // namespace SurfexQmlFakes

#include "QmlFakes.moc"
