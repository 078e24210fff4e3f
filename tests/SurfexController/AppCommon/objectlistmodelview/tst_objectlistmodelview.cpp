#include "NamedItem.h"
#include "QQmlObjectListModel.h"

#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuickTest/quicktest.h>

// What the views of the QML tests show: tiles with a name and a value.
using cTile = cNamedItem;

// Owns the model the way the application's owners do and lets the QML tests
// change it from the C++ side; counts resets and layout changes, which a view
// must never see from this model.
class cFixture : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *model READ model CONSTANT)
    Q_PROPERTY(int resets READ resets NOTIFY resetsChanged)

public:
    explicit cFixture(QObject *parent)
        : QObject(parent)
        , mModel(new QQmlObjectListModel<cTile>(this, QByteArray(), QByteArray()))
    {
        const auto reset = [this] {
            ++mResets;
            Q_EMIT resetsChanged();
        };
        connect(mModel, &QAbstractItemModel::modelAboutToBeReset, this, reset);
        connect(mModel, &QAbstractItemModel::layoutAboutToBeChanged, this, reset);
    }

    QQmlObjectListModelBase *model() const { return mModel; }
    int resets() const { return mResets; }

    // A parentless tile: the model takes it over when it is added.
    Q_INVOKABLE QObject *makeTile(const QString &name) { return new cTile(name); }

    // Starts each test from the same rows.
    Q_INVOKABLE void refill(int rows)
    {
        mModel->clear();
        appendTiles(rows, QStringLiteral("tile"));
        mResets = 0;
        Q_EMIT resetsChanged();
    }

    Q_INVOKABLE void appendTiles(int rows, const QString &prefix)
    {
        QList<cTile *> tiles;
        const int first = mModel->rowCount();
        for (int i = 0; i < rows; ++i)
            tiles.append(new cTile(prefix + QString::number(first + i)));
        mModel->appendItems(tiles);
    }

    Q_INVOKABLE void rename(int row, const QString &name)
    {
        qobject_cast<cTile *>(mModel->get(row))->setName(name);
    }

    Q_INVOKABLE void setValue(int row, int value)
    {
        qobject_cast<cTile *>(mModel->get(row))->setValue(value);
    }

Q_SIGNALS:
    void resetsChanged();

private:
    QQmlObjectListModel<cTile> *mModel;
    int mResets = 0;
};

class cSetup : public QObject
{
    Q_OBJECT

public Q_SLOTS:
    void qmlEngineAvailable(QQmlEngine *engine)
    {
        qmlRegisterUncreatableType<QQmlObjectListModelBase>(
            "ObjectListModelTest", 1, 0, "ObjectListModel",
            QStringLiteral("models are made by their owners"));
        engine->rootContext()->setContextProperty(QStringLiteral("fixture"), new cFixture(engine));
    }
};

QUICK_TEST_MAIN_WITH_SETUP(tst_objectlistmodelview, cSetup)

#include "tst_objectlistmodelview.moc"
