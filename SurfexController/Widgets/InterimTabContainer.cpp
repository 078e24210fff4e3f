/*
 * Spreads a container's children over up to 20 tabs and shows only those of the current tab, and
 * only while the container itself is visible. Children are kept per tab in order, with a hash for
 * the way back from child to tab, so adding and removing must change both. The tab count has to be
 * read from the attributes before the child elements, because widgets on tabs beyond the count are
 * skipped. Names and widget lists keep all 20 slots, and mTabCount says how many are in use.
 */
#include "InterimTabContainer.h"

#include "WidgetFactoryBase.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>

cTabContainer::cTabContainer(int widgetId, QObject *parent)
    : cContainer(widgetId, parent)
{
    for (int i = 1; i <= kMaximumTabs; ++i)
        mTabNameSlots.append(QString::number(i));
    // With every slot present from the start, changing the tab count never resizes the lists, and
    // a tab that goes keeps its name and children.
    mTabWidgets.resize(kMaximumTabs);
}

cWidget *cTabContainer::Create(int id, QObject *parent, const cConfigBase &config)
{
    Q_UNUSED(config)
    return new cTabContainer(id, parent);
}

QString cTabContainer::GetType() const
{
    return WidgetTypeKeys::TabContainer();
}

void cTabContainer::ReadXml(QXmlStreamReader &reader)
{
    cContainer::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == QLatin1String("numTabs")) {
            // The number is kept as read for writing back, while SetNumberOfTabs clamps its own
            // copy: "30" gives 20 tabs but is written as 30, and text that is not a number gives 0
            // and so one tab.
            mNumberOfTabsSetting = attribute.value().toInt();
            SetNumberOfTabs(mNumberOfTabsSetting);
        }
    }
    mCurrentTabIndex = 0;
}

void cTabContainer::ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds,
                                      const cConfigBase &config, QObject *parent,
                                      const cWidgetFactoryBase &factory)
{
    // Every child element counts as a tab position, "Tab" or not.
    int tabIndex = 0;
    // Each pass must consume its child element completely; the loop then ends on the container's
    // own end element, where the caller can go on reading.
    while (reader.readNextStartElement()) {
        // With the children Tab, Other, Tab, the second Tab gets index 2, not 1.
        const int thisTab = tabIndex++;
        if (reader.name() != QLatin1String("Tab") || thisTab >= kMaximumTabs) {
            reader.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        for (const QXmlStreamAttribute &attribute : attributes) {
            if (attribute.name() == QLatin1String("tabName")) {
                // The name is stored even for a tab beyond the count, and shows if the count grows
                // later.
                mTabNameSlots[thisTab] = attribute.value().toString();
                Q_EMIT tabNamesChanged();
            }
        }
        // Widgets of a tab beyond the tab count have no place: they are skipped.
        const bool tabExists = thisTab < mTabCount;
        while (reader.readNextStartElement()) {
            if (!tabExists || reader.name() != QLatin1String("Widget")) {
                reader.skipCurrentElement();
                continue;
            }
            // The factory leaves the reader on the widget's end element.
            if (cWidget *child = factory.CreateFromXml(reader, usedIds, config, parent))
                AddChildToTab(child, thisTab);
        }
    }
}

void cTabContainer::WriteXml(QXmlStreamWriter &writer)
{
    // The element is written here in full, so that the Tab elements end up inside it, after its
    // attributes.
    writer.writeStartElement(QStringLiteral("Widget"));
    WriteXmlAttributes(writer);
    for (int tab = 0; tab < mTabCount; ++tab) {
        writer.writeStartElement(QStringLiteral("Tab"));
        writer.writeAttribute(QStringLiteral("tabName"), mTabNameSlots.at(tab));
        // std::as_const stops the range loop from detaching the implicitly shared list.
        for (cWidget *child : std::as_const(mTabWidgets[tab]))
            child->WriteXml(writer);
        writer.writeEndElement();
    }
    writer.writeEndElement();
}

void cTabContainer::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cContainer::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("numTabs"), QString::number(mNumberOfTabsSetting));
}

void cTabContainer::SetIsVisible(bool visible)
{
    // The children already follow the container's visibility: passing an
    // unchanged one on would walk the whole subtree at every insertion into an
    // enclosing container, and reading nested containers would cost the square
    // of their number.
    if (visible == isVisible())
        return;
    cContainer::SetIsVisible(visible);
    // Hiding the container hides the children of all tabs in use; showing it brings back the
    // current tab's alone.
    for (int tab = 0; tab < mTabCount; ++tab)
        SetTabChildrenVisible(tab, visible && tab == mCurrentTabIndex);
}

int cTabContainer::getContainerLocation(cWidget *child) const
{
    return mTabOfChild.value(child, -1);
}

QString cTabContainer::GetLocationName(int location) const
{
    if (location < 0 || location >= mTabCount)
        return QString();
    return mTabNameSlots.at(location);
}

void cTabContainer::RemoveChild(cWidget *child)
{
    if (!child)
        return;
    // All slots are searched, including those beyond the count, because children of a tab that
    // went are still held there.
    for (QList<cWidget *> &widgets : mTabWidgets)
        widgets.removeAll(child);
    mTabOfChild.remove(child);
    cContainer::RemoveChild(child);
}

bool cTabContainer::AddChildToTab(cWidget *child, int tabIndex)
{
    if (!child || tabIndex < 0 || tabIndex >= mTabCount)
        return false;
    cContainer::AddChild(child);
    // Set after the base has added the child, so that the tab rule has the last word on its
    // visibility.
    child->SetIsVisible(isVisible() && tabIndex == mCurrentTabIndex);
    mTabWidgets[tabIndex].append(child);
    mTabOfChild.insert(child, tabIndex);
    return true;
}

void cTabContainer::SetNumberOfTabs(int count)
{
    count = std::clamp(count, 1, kMaximumTabs);
    if (count == mTabCount)
        return;
    mTabCount = count;
    // SetTabChildrenVisible would refuse the old index now that mTabCount is lowered, so the loop
    // reaches into the slot directly. Going from 4 tabs to 2 with tab 3 shown hides slot 3 and
    // shows tab 0.
    if (mCurrentTabIndex >= mTabCount) {
        // The shown tab went: its children are hidden and tab 0's are shown,
        // so that the children keep following the container's visibility.
        for (cWidget *child : std::as_const(mTabWidgets[mCurrentTabIndex]))
            child->SetIsVisible(false);
        mCurrentTabIndex = 0;
        SetTabChildrenVisible(mCurrentTabIndex, isVisible());
    }
    Q_EMIT tabNamesChanged();
}

QStringList cTabContainer::GetTabNames() const
{
    return mTabNameSlots.mid(0, mTabCount);
}

QList<cWidget *> cTabContainer::GetTabWidgets(int tabIndex) const
{
    if (tabIndex < 0 || tabIndex >= mTabCount)
        return {};
    return mTabWidgets.at(tabIndex);
}

void cTabContainer::setCurrentTabIndex(int index)
{
    // An index out of range or equal to the current one changes nothing and sends no signal.
    if (index < 0 || index >= mTabCount || index == mCurrentTabIndex)
        return;
    SetTabChildrenVisible(mCurrentTabIndex, false);
    mCurrentTabIndex = index;
    SetTabChildrenVisible(mCurrentTabIndex, isVisible());
    // Sent last, so that a listener finds the new index and the children's visibility already in
    // step.
    Q_EMIT currentTabIndexChanged();
}

void cTabContainer::SetTabChildrenVisible(int tabIndex, bool visible)
{
    if (tabIndex < 0 || tabIndex >= mTabCount)
        return;
    for (cWidget *child : std::as_const(mTabWidgets[tabIndex]))
        child->SetIsVisible(visible);
}
