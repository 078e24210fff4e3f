// Qt Quick Tests of the user interface's QML files. The application object,
// the platform singleton and the web-view item are stand-ins written in QML
// (support/fakes), so each test sets the state it needs and reads back the
// calls the QML made.
#include <QtCore/QDir>
#include <QtCore/QObject>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickWindow>
#include <QtQuickTest/quicktest.h>

#include <QmlFakes.h>

#include <cstdio>
#include <cstdlib>

class Setup : public QObject
{
    Q_OBJECT
public Q_SLOTS:
    void applicationAvailable()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")
            || qEnvironmentVariable("QT_QUICK_BACKEND") == QLatin1String("software")) {
            std::fprintf(stderr, "these tests need the xcb platform and the OpenGL scene graph\n");
            std::exit(1);
        }
        QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
        QDir().mkpath(QString::fromUtf8(SURFEX_SCREENSHOT_DIR));
        SurfexQmlFakes::RegisterTypes(SURFEX_SCREENSHOT_DIR);
    }

    void qmlEngineAvailable(QQmlEngine *engine)
    {
        if (!SurfexQmlFakes::InstallApplication(engine))
            std::exit(1);
    }
};

QUICK_TEST_MAIN_WITH_SETUP(qml_quick, Setup)

#include "tst_qml_quick.moc"
