#pragma once

#include "Property.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QList>

// A named, expandable list of properties and nested groups, for presentation.
// The group refers to its members; it does not change their parents (a member
// without a parent becomes the contents model's child).
class cPropertyGroup : public cPropertyBase
{
    Q_OBJECT
    Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
    Q_PROPERTY(QQmlObjectListModelBase *contents READ contents CONSTANT)

public:
    cPropertyGroup(const QString &name, QObject *parent, bool expanded);

    bool isGroup() const override { return true; }

    bool expanded() const { return mExpanded; }
    void setExpanded(bool expanded);

    QQmlObjectListModelBase *contents() const { return mContents; }
    QQmlObjectListModel<cPropertyBase> *GetContentsModel() const { return mContents; }

    void AddProperty(cPropertyBase *property);
    void AddProperties(const QList<cPropertyBase *> &properties);
    void PrependProperty(cPropertyBase *property);
    void RemoveProperty(cPropertyBase *property);
    void ClearContents();

    // The members in row order.
    QList<cPropertyBase *> GetContents() const;
    // Every property in row order; a nested group contributes its own
    // properties, recursively, at its position.
    QList<cProperty *> GetAllProperties() const;

Q_SIGNALS:
    void expandedChanged();

private:
    bool mExpanded;
    QQmlObjectListModel<cPropertyBase> *mContents;
};
