/*
 * Keeps child widgets in one list model and passes each group operation on to them after running
 * the base class's own part. The forwarded calls are virtual, so nested containers pass them
 * further down by themselves; GetAllChildWidgets is the one that recurses explicitly.
 */
#include "Container.h"

#include <algorithm>

cContainer::cContainer(int widgetId, QObject *parent)
    : cWidget(widgetId, parent)
    , mChildren(new QQmlObjectListModel<cWidget>(this, QByteArray(), QByteArray()))
{ }

QList<cWidget *> cContainer::GetChildren() const
{
    // The list is a copy of pointers: a loop over it is unaffected by later model changes, but it
    // does not keep the widgets alive.
    QList<cWidget *> children;
    children.reserve(mChildren->rowCount());
    for (int row = 0; row < mChildren->rowCount(); ++row)
        children.append(qobject_cast<cWidget *>(mChildren->get(row)));
    return children;
}

void cContainer::AddChild(cWidget *child)
{
    if (child)
        mChildren->append(child);
}

void cContainer::RemoveChild(cWidget *child)
{
    if (child)
        mChildren->remove(child);
}

void cContainer::GetAllChildWidgets(QList<cWidget *> &widgets) const
{
    const QList<cWidget *> children = GetChildren();
    if (children.isEmpty())
        return;
    // Children A (a container holding C) and B come out as A, B, C.
    widgets.append(children);
    for (cWidget *child : children) {
        if (auto *container = qobject_cast<cContainer *>(child))
            container->GetAllChildWidgets(widgets);
    }
}

void cContainer::SetOnline()
{
    cWidget::SetOnline();
    for (cWidget *child : GetChildren()) {
        if (!child->IsOnline())
            child->SetOnline();
    }
}

void cContainer::SetOffline()
{
    cWidget::SetOffline();
    for (cWidget *child : GetChildren())
        child->SetOffline();
}

void cContainer::OffsetGroupIds(int delta)
{
    cWidget::OffsetGroupIds(delta);
    for (cWidget *child : GetChildren())
        child->OffsetGroupIds(delta);
}

int cContainer::GetLowestGroupId() const
{
    // Starts from the container's own id, which is also the result when there are no children.
    int lowest = cWidget::GetLowestGroupId();
    for (cWidget *child : GetChildren())
        lowest = std::min(lowest, child->GetLowestGroupId());
    return lowest;
}
