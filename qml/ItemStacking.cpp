/*
 * Checks that two items share a parent before restacking them; deletion and heap trimming go
 * straight through.
 */
#include "ItemStacking.h"

#include <QtQuick/QQuickItem>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

bool AreSiblings(const QQuickItem *item, const QQuickItem *sibling)
{
    // Items without a parent are refused explicitly, since two null parents would compare equal.
    return item && sibling && item != sibling && item->parentItem()
        && item->parentItem() == sibling->parentItem();
}

} // namespace

bool cItemStacking::stackBefore(QQuickItem *item, QQuickItem *sibling) const
{
    if (!AreSiblings(item, sibling))
        return false;
    item->stackBefore(sibling);
    return true;
}

bool cItemStacking::stackAfter(QQuickItem *item, QQuickItem *sibling) const
{
    if (!AreSiblings(item, sibling))
        return false;
    item->stackAfter(sibling);
    return true;
}

void cItemStacking::destroyNow(QQuickItem *item) const
{
    delete item;
}

void cItemStacking::releaseFreedHeap() const
{
#if defined(__GLIBC__)
    // Zero asks for no spare room at the heap's top; without glibc nothing happens.
    malloc_trim(0);
#endif
}
