/*
 * An empty QQuickItem that follows its window and visibility through signals but reacts to
 * neither, so layouts that place it keep working while nothing is drawn.
 */
#include "DummyWebView.h"

cDummyWebView::cDummyWebView(QQuickItem *parent)
    : QQuickItem(parent)
{
    connect(this, &QQuickItem::windowChanged, this, &cDummyWebView::onWindowChanged);
    connect(this, &QQuickItem::visibleChanged, this, &cDummyWebView::onVisibleChanged);
}

void cDummyWebView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

void cDummyWebView::onWindowChanged(QQuickWindow *window)
{
    Q_UNUSED(window);
}

void cDummyWebView::onVisibleChanged() { }
