#pragma once

#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>

// An empty item in the place of an embedded web view (the help page opens in
// the desktop's browser instead). QML type "IOSWebView".
class cDummyWebView : public QQuickItem
{
    Q_OBJECT

public:
    explicit cDummyWebView(QQuickItem *parent = nullptr);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private Q_SLOTS:
    void onWindowChanged(QQuickWindow *window);
    void onVisibleChanged();
};
