#pragma once

#include "QQmlObjectListModel.h"
#include "Widget.h"

// A widget that holds other widgets. Its children are listed in a model that
// QML reads; online, offline, group-id offsets and the lowest group id reach
// every child. Each child sits at a location inside the container (for a tab
// container, its tab). A child added without a Qt parent becomes the model's
// child and goes with it.
class cContainer : public cWidget
{
    Q_OBJECT
    Q_PROPERTY(bool isContainer READ isContainer CONSTANT)
    Q_PROPERTY(QQmlObjectListModelBase *widgetChildren READ widgetChildren CONSTANT)

public:
    cContainer(int widgetId, QObject *parent);

    void OffsetGroupIds(int delta) override;
    // Children already online are left alone.
    void SetOnline() override;
    void SetOffline() override;
    int GetLowestGroupId() const override;

    // The location index of a child, -1 when the container does not hold it.
    Q_INVOKABLE virtual int getContainerLocation(cWidget *WidgetToFind) const = 0;
    virtual void AddChild(cWidget *child);
    virtual void RemoveChild(cWidget *child);
    virtual QString GetLocationName(int location) const = 0;
    // Hooks that container classes may override; a plain container reports 0
    // and does nothing when its children have been read.
    virtual int GetContainerHint() const { return 0; }
    virtual void OnChildrenRead() { }

    // Appends every widget inside the container, at any depth: the direct
    // children as one run, then the contents of each nested container in turn.
    void GetAllChildWidgets(QList<cWidget *> &widgets) const;

    bool isContainer() const { return true; }
    QQmlObjectListModelBase *widgetChildren() const { return mChildren; }
    QQmlObjectListModel<cWidget> *GetChildrenModel() const { return mChildren; }
    // The direct children in model order.
    QList<cWidget *> GetChildren() const;

private:
    QQmlObjectListModel<cWidget> *mChildren;
};
