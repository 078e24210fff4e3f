#pragma once

// What the tests of the widget views in a real window share: the application
// object the views read, the window, a widget's view on it, the pictures and
// the warnings printed.
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

class QQmlEngine;
class QQuickItem;
class QQuickWindow;
class cWidget;

namespace ViewTestKit {

// Stands in for the application object the views read: the configuration
// shown (none unless set), the font scale (1 unless set), not the Norvane
// build; it counts the calls that end the screensaver.
class cViewHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(float fontScale READ fontScale CONSTANT)
    Q_PROPERTY(bool norvaneBuild READ norvaneBuild CONSTANT)

public:
    QObject *currentConfig() const { return mConfig; }
    float fontScale() const { return mFontScale; }
    bool norvaneBuild() const { return false; }
    Q_INVOKABLE void exitScreensaver() { ++mExitScreensaverCalls; }
    QObject *mConfig = nullptr;
    float mFontScale = 1.0f;
    int mExitScreensaverCalls = 0;
};

// Sets the host as the engine's "_application" and adds the image provider
// that reads the host's configuration (also as "_imageProvider", as the
// program does).
void InstallHost(QQmlEngine &engine, cViewHost &host);

// Shows the window at this size on this background; whether it was exposed.
bool ShowWindow(QQuickWindow &window, const QSize &size, const QColor &background);

// Places a widget at a box of an area of the given size (as fractions of it).
void PlaceWidget(cWidget &widget, const QRectF &box, const QSizeF &area);

// A widget's view, made from a QML file with the widget as "cppWidget" and put
// on the parent item; null (the errors printed) when the file does not load.
QQuickItem *CreateView(QQmlEngine &engine, const QString &file, cWidget *widget,
                       QQuickItem *parent);

// A widget's item made as the content page makes it, from the file its type
// names: the item on the parent (which owns it), then each child of a
// container in the area of its tab; null (the errors printed) when a file
// does not load.
QQuickItem *CreateContentItem(QQmlEngine &engine, cWidget *widget, QQuickItem *parent);

// The first item below the root with the object name, depth first; null when
// there is none (or no root).
QQuickItem *FindItem(QQuickItem *root, const QString &name);
// Every item below the root with the object name, depth first.
QList<QQuickItem *> FindItems(QQuickItem *root, const QString &name);

// Waits until the pictures below the root are drawn as they stay: the window
// has laid its items out (a new size restarts a picture's timer), none of the
// pictures' re-rendering timers (one-shot, up to a second after a resize) is
// running and no picture is loading. False when that takes longer than the
// time limit.
bool WaitForPictures(QQuickWindow &window, QQuickItem *root, int timeoutMs = 30000);

// The window's picture, kept as <folder>/<name>.png.
QImage Grab(QQuickWindow &window, const QString &folder, const QString &name);

// From now on every warning (or worse) is kept, and everything printed goes
// to the standard error output as well.
void CollectWarnings();
// The warnings kept since the last call, taken out.
QStringList TakeWarnings();

} // namespace ViewTestKit
