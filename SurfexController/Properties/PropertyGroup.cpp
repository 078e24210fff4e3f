/*
 * Keeps properties and nested groups in a list model that is a child of the group, and flattens
 * that tree on request. Row order is the order of the results. The single-item methods ignore a
 * null pointer.
 */
#include "PropertyGroup.h"

cPropertyGroup::cPropertyGroup(const QString &name, QObject *parent, bool expanded)
    : cPropertyBase(name, parent)
    , mExpanded(expanded)
    , mContents(new QQmlObjectListModel<cPropertyBase>(this, QByteArray(), QByteArray()))
{ }

void cPropertyGroup::setExpanded(bool expanded)
{
    if (expanded == mExpanded)
        return;
    mExpanded = expanded;
    Q_EMIT expandedChanged();
}

void cPropertyGroup::AddProperty(cPropertyBase *property)
{
    if (property)
        mContents->append(property);
}

void cPropertyGroup::AddProperties(const QList<cPropertyBase *> &properties)
{
    if (!properties.isEmpty())
        mContents->appendItems(properties);
}

void cPropertyGroup::PrependProperty(cPropertyBase *property)
{
    if (property)
        mContents->prepend(property);
}

void cPropertyGroup::RemoveProperty(cPropertyBase *property)
{
    if (property)
        mContents->remove(property);
}

void cPropertyGroup::ClearContents()
{
    mContents->clear();
}

QList<cPropertyBase *> cPropertyGroup::GetContents() const
{
    QList<cPropertyBase *> items;
    items.reserve(mContents->rowCount());
    for (int row = 0; row < mContents->rowCount(); ++row)
        items.append(qobject_cast<cPropertyBase *>(mContents->get(row)));
    return items;
}

QList<cProperty *> cPropertyGroup::GetAllProperties() const
{
    QList<cProperty *> properties;
    for (cPropertyBase *item : GetContents()) {
        // For the rows A, group (B, C), D the result is A, B, C, D, and an empty group adds
        // nothing. A group must not contain itself, directly or through a nested group, or the
        // recursion would not end.
        if (auto *property = qobject_cast<cProperty *>(item))
            properties.append(property);
        else if (auto *group = qobject_cast<cPropertyGroup *>(item))
            properties.append(group->GetAllProperties());
    }
    return properties;
}
