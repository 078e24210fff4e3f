/*
 * Tests show widget views in a real window with these helpers, then grab the drawn result and
 * check what was printed. A test installs the host on its engine first, since views look up
 * "_application" and "_imageProvider" while they are being made; it then shows a window, makes the
 * items on it, waits for the pictures and grabs. The warnings list is the one state shared between
 * calls: the message handler fills it and TakeWarnings empties it.
 */
#include "ViewTestKit.h"

#include "Container.h"
#include "ImageProvider.h"
#include "Widget.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QVariantMap>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>
#include <QtTest/QTest>

#include <cstdio>

namespace ViewTestKit {

namespace {

QStringList &Warnings()
{
    static QStringList warnings;
    return warnings;
}

void KeepWarning(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // Tests the two harmless types by name because QtInfoMsg has a higher enum value than
    // QtFatalMsg, so an ordered comparison would keep the wrong ones.
    if (type != QtDebugMsg && type != QtInfoMsg)
        Warnings().append(message);
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Longest time a view waits before it renders a picture again at its size.
constexpr int kRenderDelayMs = 1000;

// Walks the item tree and stops at the first unsettled item. A running one-shot timer of 500 ms
// holds the wait; a repeating one, or one of 5000 ms, does not, or an animation or clock could
// block it until the time limit.
bool PicturesSettled(const QQuickItem *item)
{
    for (const QObject *child : item->children()) {
        if (child->inherits("QQmlTimer") && child->property("running").toBool()
            && !child->property("repeat").toBool()
            && child->property("interval").toInt() <= kRenderDelayMs)
            return false;
    }
    // Only loading counts as unsettled, so an image with no source or a failed one does not hold
    // up the wait.
    if (item->inherits("QQuickImage") && item->property("status").toInt() == 2) // Loading
        return false;
    const QList<QQuickItem *> children = item->childItems();
    for (const QQuickItem *child : children) {
        if (!PicturesSettled(child))
            return false;
    }
    return true;
}

} // namespace

// The engine takes ownership of the provider through addImageProvider. The host stays the caller's
// and must outlive the engine.
void InstallHost(QQmlEngine &engine, cViewHost &host)
{
    auto *provider = new cImageProvider(&host);
    engine.rootContext()->setContextProperty(QStringLiteral("_application"), &host);
    engine.rootContext()->setContextProperty(QStringLiteral("_imageProvider"), provider);
    engine.addImageProvider(QStringLiteral("imageProvider"), provider);
}

bool ShowWindow(QQuickWindow &window, const QSize &size, const QColor &background)
{
    window.setColor(background);
    window.resize(size);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

// The area's sides must not be zero. A box at (60, 40) of 300 x 200 in a 600 x 400 area gives 0.1,
// 0.1, 0.5 and 0.5.
void PlaceWidget(cWidget &widget, const QRectF &box, const QSizeF &area)
{
    widget.setXFraction(float(box.x() / area.width()));
    widget.setYFraction(float(box.y() / area.height()));
    widget.setWidthFraction(float(box.width() / area.width()));
    widget.setHeightFraction(float(box.height() / area.height()));
}

QQuickItem *CreateView(QQmlEngine &engine, const QString &file, cWidget *widget, QQuickItem *parent)
{
    QQmlComponent component(&engine, QUrl(file));
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    // Passed as an initial property so that the view's first bindings already see the widget.
    QVariantMap initial;
    initial.insert(QStringLiteral("cppWidget"), QVariant::fromValue<QObject *>(widget));
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(initial));
    if (!item)
        return nullptr;
    // Sets the visual parent only; the item gets no QObject owner here.
    item->setParentItem(parent);
    return item;
}

QQuickItem *CreateContentItem(QQmlEngine &engine, cWidget *widget, QQuickItem *parent)
{
    QString path = WidgetTypeKeys::QmlFileForKey(widget->GetType());
    path.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
    QQmlComponent component(&engine, QUrl(path));
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(engine.rootContext()));
    if (!item)
        return nullptr;
    // Parents and widget are set between beginCreate and completeCreate, so that bindings and
    // completion handlers run with both in place.
    item->setParentItem(parent);
    item->setParent(parent);
    item->setProperty("cppWidget", QVariant::fromValue<QObject *>(widget));
    component.completeCreate();
    // Children come after completeCreate because the finished container item is asked for the area
    // that holds each one.
    if (auto *holder = qobject_cast<cContainer *>(widget)) {
        for (cWidget *child : holder->GetChildren()) {
            QVariant area;
            QMetaObject::invokeMethod(item, "getContainer", Q_RETURN_ARG(QVariant, area),
                                      Q_ARG(QVariant, holder->getContainerLocation(child)));
            CreateContentItem(engine, child, qobject_cast<QQuickItem *>(area.value<QObject *>()));
        }
    }
    return item;
}

QQuickItem *FindItem(QQuickItem *root, const QString &name)
{
    if (!root)
        return nullptr;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            return child;
        if (QQuickItem *found = FindItem(child, name))
            return found;
    }
    return nullptr;
}

QList<QQuickItem *> FindItems(QQuickItem *root, const QString &name)
{
    QList<QQuickItem *> found;
    if (!root)
        return found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            found.append(child);
        found.append(FindItems(child, name));
    }
    return found;
}

bool WaitForPictures(QQuickWindow &window, QQuickItem *root, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // A pending polish can still resize items and restart their timers, so a frame is
            // requested and the check is repeated after it.
            if (QQuickTest::qIsPolishScheduled(&window)) {
                window.requestUpdate();
                return false;
            }
            return !root || PicturesSettled(root);
        },
        timeoutMs);
}

QImage Grab(QQuickWindow &window, const QString &folder, const QString &name)
{
    const QImage image = window.grabWindow();
    // Saving does not create the folder; the image is returned whether or not the file was
    // written.
    image.save(folder + u'/' + name + QStringLiteral(".png"));
    return image;
}

void CollectWarnings()
{
    qInstallMessageHandler(KeepWarning);
}

QStringList TakeWarnings()
{
    QStringList taken;
    taken.swap(Warnings());
    return taken;
}

} // namespace ViewTestKit
