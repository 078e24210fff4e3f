#pragma once

#include <QtCore/QObject>

class QQuickItem;

// Moves an item among its parent's children, for QML, which cannot: items of
// equal z are drawn (and take touches) in the order of their parent's
// children. Also deletes an item at once, which QML's destroy() leaves to the
// event loop, and gives back the heap the making of a page's items left free. Registered as the
// singleton ItemStacking of "ItemStackingSingleton" 1.0 by SurfexQml::RegisterTypes.
class cItemStacking : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Puts the item right before (under) its sibling, or right after (over)
    // it. False, and nothing moved, when either is missing or they are not
    // children of the same item.
    Q_INVOKABLE bool stackBefore(QQuickItem *item, QQuickItem *sibling) const;
    Q_INVOKABLE bool stackAfter(QQuickItem *item, QQuickItem *sibling) const;
    // Deletes the item and its children now, so that none of their bindings
    // runs again (as they would when what they show goes first). Nothing for
    // an item that is gone already. Not for an item whose own code is running.
    Q_INVOKABLE void destroyNow(QQuickItem *item) const;
    // Gives the memory the C library's allocator keeps free after frees back
    // to the system (making a layout's items frees much of what it takes:
    // pictures drawn at a first size, texts laid out while they fit): the
    // program's resident memory shrinks, nothing it holds changes.
    Q_INVOKABLE void releaseFreedHeap() const;
};
