#pragma once

#include "Container.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QStringList>

// Interim tab container: holds its child widgets on tabs, reads them from the
// "Tab" elements inside its "Widget" element and writes them back the same way.
// Only the current tab's children are visible. It has no settings of its own
// beyond the number of tabs and the tab names.
class cTabContainer : public cContainer
{
    Q_OBJECT
    Q_PROPERTY(QStringList tabNames READ GetTabNames NOTIFY tabNamesChanged)
    Q_PROPERTY(int currentTabIndex READ GetCurrentTabIndex WRITE setCurrentTabIndex NOTIFY
                   currentTabIndexChanged)

public:
    // Tabs a container can have; one tab-name slot each.
    static constexpr int kMaximumTabs = 20;

    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

    void ReadXml(QXmlStreamReader &reader) override;
    void ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds, const cConfigBase &config,
                           QObject *parent, const cWidgetFactoryBase &factory) override;
    void WriteXml(QXmlStreamWriter &writer) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void SetIsVisible(bool visible) override;

    // The tab index of a child; -1 for a widget the container does not hold.
    int getContainerLocation(cWidget *child) const override;
    QString GetLocationName(int location) const override;
    void RemoveChild(cWidget *child) override;

    // Puts a child on an existing tab; a null child or a tab that does not
    // exist changes nothing and returns false.
    bool AddChildToTab(cWidget *child, int tabIndex);
    // Sets the number of tabs, held between 1 and kMaximumTabs. Children of
    // tabs that go stay children of the container.
    void SetNumberOfTabs(int count);

    int GetNumberOfTabs() const { return mTabCount; }
    QStringList GetTabNames() const;
    QList<cWidget *> GetTabWidgets(int tabIndex) const;
    int GetCurrentTabIndex() const { return mCurrentTabIndex; }
    void setCurrentTabIndex(int index);

Q_SIGNALS:
    void tabNamesChanged();
    void currentTabIndexChanged();

protected:
    cTabContainer(int widgetId, QObject *parent);

private:
    void SetTabChildrenVisible(int tabIndex, bool visible);

    // Names of all tab slots, "1" to "20" until a "Tab" element renames one.
    QStringList mTabNameSlots;
    // Widgets of every tab slot, in the order they were added.
    QList<QList<cWidget *>> mTabWidgets;
    QHash<cWidget *, int> mTabOfChild;
    int mTabCount = 4;
    // The number of tabs as the document gave it, written back unchanged.
    int mNumberOfTabsSetting = 4;
    int mCurrentTabIndex = 0;
};
