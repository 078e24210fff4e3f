#pragma once

#include "QQmlObjectListModel.h"
#include "Widget.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>

class QXmlStreamReader;
class cConfigBase;
class cWidgetFactoryBase;
class cZKNetWidget;

// One page of the runner: the widgets of one "Layout" element, the orientation
// the page is meant for, whether it is a screensaver page and the aspect ratio
// at which it is shown. Console-linked widgets are set online or offline
// through their layout as their units come and go. GUI thread only.
class cRunnerLayout : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cWidget> *widgets READ GetWidgets CONSTANT)
    Q_PROPERTY(int orientation READ GetOrientation NOTIFY orientationChanged)
    Q_PROPERTY(bool fixedAspectRatio READ GetFixedAspectRatio NOTIFY fixedAspectRatioChanged)
    Q_PROPERTY(float aspectRatio READ GetAspectRatio NOTIFY aspectRatioChanged)
    Q_PROPERTY(bool isScreensaver READ GetIsScreensaver NOTIFY isScreensaverChanged)

public:
    // The parent is the configuration document (a cConfigBase).
    explicit cRunnerLayout(QObject *parent);

    // Called with the reader on a "Layout" start element; returns a new layout
    // (never null) with the reader on that element's end. usedIds holds the
    // widget ids taken in this layout so far. The factory is the one of the
    // whole configuration read, so that its widget budget spans every layout.
    static cRunnerLayout *ReadLayoutXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                        QObject *configuration, const cWidgetFactoryBase &factory);

    // Widgets of the page, nested ones included.
    Q_INVOKABLE int getTotalNumWidgets() const;

    // Each console-linked widget goes online when its unit is connected and
    // logged in; otherwise it goes offline and is disabled.
    void SetOnline();
    void SetOnlineForUnit(int unitId);
    void SetUnitIdOfAllWidgets(int unitId);
    // Appends a widget; null is ignored.
    void AddWidget(QObject *widget);

    void GetZKNetWidgets(QList<cZKNetWidget *> &widgets) const;
    void GetZKNetWidgetsForUnit(int unitId, QList<cZKNetWidget *> &widgets) const;

    QQmlObjectListModel<cWidget> *GetWidgets() const { return mWidgets; }
    int GetOrientation() const { return mOrientation; }
    bool GetFixedAspectRatio() const { return mFixedAspectRatio; }
    float GetAspectRatio() const { return mAspectRatio; }
    bool GetIsScreensaver() const { return mIsScreensaver; }

    void SetOrientation(int orientation);
    void SetFixedAspectRatio(bool fixed);
    void SetAspectRatio(float ratio);
    void SetIsScreensaver(bool screensaver);

Q_SIGNALS:
    void orientationChanged();
    void fixedAspectRatioChanged();
    void aspectRatioChanged();
    void isScreensaverChanged();

private:
    void SetWidgetsOnline(const QList<cZKNetWidget *> &widgets);

    cConfigBase *mConfiguration;
    QQmlObjectListModel<cWidget> *mWidgets;
    int mOrientation = 0;
    bool mFixedAspectRatio = false;
    float mAspectRatio = 1.0f;
    bool mIsScreensaver = false;
};
