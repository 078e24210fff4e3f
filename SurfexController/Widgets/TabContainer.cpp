/*
 * Manages a container whose children are spread over tabs, with one tab's children shown at a
 * time. The tab count property drives the list of cTab objects, and each tab keeps its own widget
 * list while the base class also knows every child added. mCurrentTabIndex and the container's own
 * visibility together decide which children are visible. Loading needs ReadXml() before
 * ReadChildElements(), because the tabs must exist before widgets are put into them. Tab elements
 * without a tab to hold them are kept as text and written back by WriteXml().
 */
#include "TabContainer.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "FontProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "NumberOfTabsProperty.h"
#include "StringProperty.h"
#include "WidgetFactoryBase.h"
#include "WidgetTypeKeys.h"
#include "ZKNetTrace.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtQuick/QQuickItem>

#include <algorithm>

namespace {

// Writes the element the reader is on, with everything inside it, and leaves
// the reader on its end. Whitespace between elements is left out. Returns the
// number of "Widget" elements directly inside it.
int CopyElement(QXmlStreamReader &reader, QXmlStreamWriter &writer)
{
    // Depth counts the open elements, the copied one included, so its direct children are at depth
    // 2. For a Tab holding one Widget that itself holds another Widget, the result is 1, since the
    // inner one is at depth 3.
    int depth = 0;
    int widgets = 0;
    while (!reader.hasError()) {
        if (reader.isStartElement()) {
            ++depth;
            if (depth == 2 && reader.name() == u"Widget")
                ++widgets;
        }
        // Only text made up entirely of whitespace is dropped; other text is copied whole.
        if (!reader.isWhitespace())
            writer.writeCurrentToken(reader);
        // Tested after writing, so the closing tag is in the copy, and before reading on, so the
        // caller's next readNextStartElement() finds the following sibling.
        if (reader.isEndElement() && --depth == 0)
            break;
        if (reader.readNext() == QXmlStreamReader::EndDocument)
            break;
    }
    return widgets;
}

} // namespace

// cTab

cTab::cTab(QObject *parent)
    : QObject(parent)
{ }

void cTab::SetTabName(const QString &name)
{
    if (name == mTabName)
        return;
    mTabName = name;
    Q_EMIT tabNameChanged();
}

void cTab::AddWidget(cWidget *widget)
{
    mWidgets.append(widget);
}

// Takes out every occurrence; a widget that is not in the list is no error.
void cTab::RemoveWidget(cWidget *widget)
{
    mWidgets.removeAll(widget);
}

void cTab::SetTabNameFromProperty()
{
    // sender() is set only while a signal is being delivered, so calling this slot directly
    // changes nothing.
    if (auto *property = qobject_cast<cStringProperty *>(sender()))
        SetTabName(property->stringValue());
}

void cTab::addLinkedContainerQuickItem(QQuickItem *QuickItem, bool LayoutEditor)
{
    if (!QuickItem)
        return;
    // The layout editor's item goes to the front, so it comes first in what
    // GetLocationQuickItems() returns; other items keep the order they arrived in.
    if (LayoutEditor)
        mLinkedItems.prepend(QuickItem);
    else
        mLinkedItems.append(QuickItem);
    connect(QuickItem, &QObject::destroyed, this, &cTab::QQuickItemDestroyed);
}

void cTab::QQuickItemDestroyed()
{
    // The item is being destroyed: only its address is compared.
    QObject *gone = sender();
    mLinkedItems.removeIf(
        [gone](QQuickItem *item) { return static_cast<QObject *>(item) == gone; });
}

// cTabContainer

const tComboOptionTable &cTabContainer::TabPositionsTable()
{
    // The first text of a pair is displayed, the second is the key used in XML and by
    // tabPosition(). The row number is the combo index, so the order here must match the default
    // of 0, which is Top.
    static const tComboOptionTable table {{QStringLiteral("Top"), QStringLiteral("top")},
                                          {QStringLiteral("Bottom"), QStringLiteral("bottom")}};
    return table;
}

cTabContainer::cTabContainer(int widgetId, QObject *parent, QObject *configuration)
    : cContainer(widgetId, parent)
    , mNumberOfTabs(new cNumberOfTabsProperty(QStringLiteral("Number Of Tabs"), 4, this))
    , mTabs(new QQmlObjectListModel<cTab>(this, QByteArray(), QByteArray()))
    , mConfiguration(configuration)
    , mDocument(qobject_cast<cConfigBase *>(configuration))
{
    // The tabs themselves are not made yet: the slot needs mTabNames, which is filled further
    // down.
    connect(mNumberOfTabs, &cProperty::valueChanged, this,
            &cTabContainer::PropertyNumberOfTabsChanged);

    mDefaultTab = new cIntProperty(QStringLiteral("Default Tab"), 1, this, 1, kMaximumTabs);

    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), mConfiguration, this,
                              true);
    connect(mFont, &cProperty::valueChanged, this, &cTabContainer::textFontChanged);
    // The font can change in two ways, by another choice or by its resource changing under the
    // same choice, and both are reported as textFontChanged.
    connect(mFont, &cFontProperty::FontResourceChanged, this, &cTabContainer::textFontChanged);

    mOnImage = new cImageProperty(QStringLiteral("On Image"), mConfiguration, this);
    // Set before the connections below, so this starting value raises none of the container's
    // signals.
    mOnImage->setStringValue(QStringLiteral("_basic"));
    connect(mOnImage, &cProperty::valueChanged, this, &cTabContainer::imageOnIdentifierChanged);
    connect(mOnImage, &cImageProperty::ImageChanged, this, &cTabContainer::onImageChanged);
    mOffImage = new cImageProperty(QStringLiteral("Off Image"), mConfiguration, this);
    mOffImage->setStringValue(QStringLiteral("_basic"));
    connect(mOffImage, &cProperty::valueChanged, this, &cTabContainer::imageOffIdentifierChanged);
    connect(mOffImage, &cImageProperty::ImageChanged, this, &cTabContainer::offImageChanged);

    mColourOn = new cColourProperty(QStringLiteral("Colour On"), QColor(255, 255, 255), this, true);
    connect(mColourOn, &cProperty::valueChanged, this, &cTabContainer::tabOnColourChanged);
    mColourOff
        = new cColourProperty(QStringLiteral("Colour Off"), QColor(0xa9, 0xa9, 0xa9), this, true);
    connect(mColourOff, &cProperty::valueChanged, this, &cTabContainer::tabOffColourChanged);
    mTextColourOn
        = new cColourProperty(QStringLiteral("Text Colour On"), QColor(0, 0, 0), this, true);
    connect(mTextColourOn, &cProperty::valueChanged, this, &cTabContainer::textOnColourChanged);
    mTextColourOff
        = new cColourProperty(QStringLiteral("Text Colour Off"), QColor(255, 255, 255), this, true);
    connect(mTextColourOff, &cProperty::valueChanged, this, &cTabContainer::textOffColourChanged);

    mTabPosition = new cComboProperty(QStringLiteral("Tab Position"), 0,
                                      cComboProperty::DisplayTexts(TabPositionsTable()), this);
    connect(mTabPosition, &cProperty::valueChanged, this, &cTabContainer::tabPositionChanged);

    // All the names are made at once, up to the maximum, because PropertyNumberOfTabsChanged()
    // takes them by tab index without a check. They start as "1", "2" and so on.
    for (int i = 1; i <= kMaximumTabs; ++i)
        mTabNames.append(
            new cStringProperty(QStringLiteral("Tab %1").arg(i), QString::number(i), this, true));

    AddPropertyToCategory(ePropertyCategory::Appearance, mColourOff);
    AddPropertyToCategory(ePropertyCategory::Appearance, mOffImage);
    AddPropertyToCategory(ePropertyCategory::Appearance, mColourOn);
    AddPropertyToCategory(ePropertyCategory::Appearance, mOnImage);
    AddPropertyToCategory(ePropertyCategory::Text, mFont);
    AddPropertyToCategory(ePropertyCategory::Text, mTextColourOff);
    AddPropertyToCategory(ePropertyCategory::Text, mTextColourOn);
    AddPropertyToCategory(ePropertyCategory::Function, mTabPosition);
    AddPropertyToCategory(ePropertyCategory::Function, mNumberOfTabs);
    AddPropertyToCategory(ePropertyCategory::Function, mDefaultTab);
    for (cStringProperty *name : std::as_const(mTabNames))
        AddPropertyToCategory(ePropertyCategory::Function, name);

    // Creates the first tabs and hides the names that have none. It must come after the names are
    // filled.
    PropertyNumberOfTabsChanged();
}

cWidget *cTabContainer::Create(int id, QObject *parent, const cConfigBase &config)
{
    // The properties and the document pointer need a non-const object, hence the cast.
    return (new cTabContainer(id, parent, const_cast<cConfigBase *>(&config)))->CreateProperties();
}

QString cTabContainer::GetType() const
{
    return WidgetTypeKeys::TabContainer();
}

// Returns null outside the current range, which callers use as their test for a valid tab index.
cTab *cTabContainer::GetTab(int index) const
{
    if (index < 0 || index >= mTabs->count())
        return nullptr;
    return qobject_cast<cTab *>(mTabs->get(index));
}

int cTabContainer::numberOfTabs() const
{
    return mTabs->count();
}

void cTabContainer::PropertyNumberOfTabsChanged()
{
    const int requested = mNumberOfTabs->GetIntValue();
    // Keeps at least one tab and at most kMaximumTabs, so a request of 0 or -3 gives 1.
    const int target = requested >= 1 ? std::min(requested, kMaximumTabs) : 1;
    while (mTabs->count() < target) {
        auto *tab = new cTab(this);
        const int index = mTabs->count();
        // Later edits of the name property reach the tab through this connection; the present text
        // is copied by the next line, before the tab is appended, so a view of the model sees the
        // name at once.
        connect(mTabNames.at(index), &cProperty::valueChanged, tab, &cTab::SetTabNameFromProperty);
        tab->SetTabName(mTabNames.at(index)->stringValue());
        mTabs->append(tab);
    }
    // A removed tab stays the container's child with its widget list; its
    // children stay children of the container.
    while (mTabs->count() > target)
        mTabs->remove(mTabs->count() - 1);
    // Hidden names keep their text, so a tab that is added again gets the name it had before.
    for (int i = 0; i < mTabNames.size(); ++i)
        mTabNames.at(i)->setVisible(i < target);
    Q_EMIT numberOfTabsChanged();
}

void cTabContainer::SetTabChildrenVisible(int tabIndex, bool visible)
{
    const cTab *tab = GetTab(tabIndex);
    if (!tab)
        return;
    // A child may change the list while it hears of its visibility.
    const QList<cWidget *> widgets = tab->GetWidgets();
    for (cWidget *widget : widgets)
        widget->SetIsVisible(visible);
}

// An index out of range or equal to the current one is ignored without a signal. Otherwise the old
// tab's children are hidden before the new ones are shown, and the signal comes last, when both
// are in their new state.
void cTabContainer::setCurrentTabIndex(int index)
{
    if (index < 0 || index >= numberOfTabs() || index == mCurrentTabIndex)
        return;
    SetTabChildrenVisible(mCurrentTabIndex, false);
    mCurrentTabIndex = index;
    SetTabChildrenVisible(mCurrentTabIndex, true);
    Q_EMIT currentTabIndexChanged();
}

void cTabContainer::selectDefaultTab()
{
    // The property counts from 1 and the tabs from 0, so 3 becomes index 2. The wider type keeps
    // the subtraction from overflowing. A default beyond the last tab is ignored by
    // setCurrentTabIndex().
    const qint64 index = qint64(mDefaultTab->GetIntValue()) - 1;
    if (index >= 0)
        setCurrentTabIndex(int(index));
}

void cTabContainer::SetIsVisible(bool visible)
{
    // Runs once, on the first call, even if the visibility asked for is the one already set. It
    // passes over every tab and ends with the last as current, index 3 of four, without a signal.
    // A following selectDefaultTab() for tab 1 then counts as a change and is carried out.
    if (mFirstVisibility) {
        SetTabChildrenVisible(mCurrentTabIndex, false);
        for (int i = 0; i < numberOfTabs(); ++i) {
            mCurrentTabIndex = i;
            SetTabChildrenVisible(i, i != 0);
        }
        mFirstVisibility = false;
    }
    if (visible == isVisible())
        return;
    cContainer::SetIsVisible(visible);
    // A hidden container hides the children of all its tabs; a shown one shows only those of the
    // current tab.
    for (int i = 0; i < numberOfTabs(); ++i)
        SetTabChildrenVisible(i, visible && i == mCurrentTabIndex);
}

void cTabContainer::AddChild(cWidget *child)
{
    // Callers that know nothing of tabs put their child in the first one.
    AddChild(child, 0);
}

bool cTabContainer::AddChild(cWidget *child, int tabIndex)
{
    // Checked before anything is changed, so a false result means the child was not added
    // anywhere.
    cTab *tab = GetTab(tabIndex);
    if (!child || !tab)
        return false;
    cContainer::AddChild(child);
    // A child added to a tab in the background starts hidden and appears when setCurrentTabIndex()
    // reaches its tab.
    child->SetIsVisible(isVisible() && tabIndex == mCurrentTabIndex);
    tab->AddWidget(child);
    mTabIndexOfChild.insert(child, tabIndex);
    return true;
}

void cTabContainer::RemoveChild(cWidget *child)
{
    if (!child)
        return;
    // Tabs taken out of the model still hold their widgets.
    const QList<cTab *> tabs = findChildren<cTab *>(Qt::FindDirectChildrenOnly);
    for (cTab *tab : tabs)
        tab->RemoveWidget(child);
    // From here getContainerLocation() answers -1 for the child.
    mTabIndexOfChild.remove(child);
    cContainer::RemoveChild(child);
}

int cTabContainer::getContainerLocation(cWidget *WidgetToFind) const
{
    return mTabIndexOfChild.value(WidgetToFind, -1);
}

QString cTabContainer::GetLocationName(int location) const
{
    const cTab *tab = GetTab(location);
    return tab ? tab->tabName() : QString();
}

QList<QQuickItem *> cTabContainer::GetLocationQuickItems(int tabIndex) const
{
    const cTab *tab = GetTab(tabIndex);
    return tab ? tab->GetLinkedContainerQuickItems() : QList<QQuickItem *>();
}

void cTabContainer::ReadXml(QXmlStreamReader &reader)
{
    cContainer::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"numTabs") {
            mNumberOfTabs->SetIntValue(value.toInt());
        } else if (name == u"defaultTab") {
            mDefaultTab->SetIntValue(value.toInt());
        } else if (name == u"textFont") {
            mFont->setStringValue(value);
        } else if (name == u"onImageResourceId" || name == u"offImageResourceId") {
            // Image ids pass through the document's translation before they are stored; if the
            // configuration is not a cConfigBase, the id is used as read.
            const QString id = mDocument ? mDocument->TranslateResourceId(value) : value;
            (name == u"onImageResourceId" ? mOnImage : mOffImage)->setStringValue(id);
        } else if (name == u"tabOnColour") {
            mColourOn->setStringValue(value);
        } else if (name == u"tabOffColour") {
            mColourOff->setStringValue(value);
        } else if (name == u"textOnColour") {
            mTextColourOn->setStringValue(value);
        } else if (name == u"textOffColour") {
            mTextColourOff->setStringValue(value);
        } else if (name == u"tabPosition") {
            SelectComboEntryByKey(value, TabPositionsTable(), mTabPosition);
        }
    }
    // Set directly, with no signal, so that children read next are shown or hidden by comparison
    // with the first tab.
    mCurrentTabIndex = 0;
}

void cTabContainer::ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds,
                                      const cConfigBase &config, QObject *parent,
                                      const cWidgetFactoryBase &factory)
{
    int skippedTabs = 0;
    int skippedWidgets = 0;
    // Every child element counts as a tab position, "Tab" or not.
    int k = 0;
    while (reader.readNextStartElement()) {
        const int tabIndex = k++;
        if (reader.name() != u"Tab") {
            reader.skipCurrentElement();
            continue;
        }
        // A name is stored even if the tab does not exist, as long as it is below the maximum, and
        // is used if the tab count is raised later.
        if (tabIndex < kMaximumTabs) {
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (attribute.name() == u"tabName")
                    mTabNames.at(tabIndex)->setStringValue(attribute.value().toString());
            }
        }
        // With numTabs at 2, the third Tab element has index 2 and is copied as text instead of
        // being read into widgets.
        if (tabIndex >= kMaximumTabs || tabIndex >= numberOfTabs()) {
            // No tab to hold it: kept as read, to be written back unchanged.
            QString copy;
            QXmlStreamWriter writer(&copy);
            const int widgets = CopyElement(reader, writer);
            mSkippedElements += copy;
            // An empty Tab below the maximum is kept but not reported, since no widget is missing
            // from the screen because of it.
            if (tabIndex >= kMaximumTabs || widgets > 0) {
                ++skippedTabs;
                skippedWidgets += widgets;
            }
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != u"Widget") {
                reader.skipCurrentElement();
                continue;
            }
            // The factory leaves the reader on the widget's end element.
            if (cWidget *child = factory.CreateFromXml(reader, usedIds, config, parent))
                AddChild(child, tabIndex);
        }
    }
    // One message sums up the whole container instead of one for each element.
    if (skippedTabs > 0)
        ZKNET_ERROR("Tab container %d: %d Tab element(s) beyond its %d tabs skipped, with %d "
                    "widget(s)",
                    widgetId(), skippedTabs, numberOfTabs(), skippedWidgets);
}

void cTabContainer::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cContainer::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("numTabs"), mNumberOfTabs->stringValue());
    writer.writeAttribute(QStringLiteral("defaultTab"), mDefaultTab->stringValue());
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("onImageResourceId"), mOnImage->stringValue());
    writer.writeAttribute(QStringLiteral("offImageResourceId"), mOffImage->stringValue());
    writer.writeAttribute(QStringLiteral("tabOnColour"), mColourOn->stringValue());
    writer.writeAttribute(QStringLiteral("tabOffColour"), mColourOff->stringValue());
    // Writes the key, such as "top", not the displayed text, because ReadXml() looks the value up
    // by key.
    writer.writeAttribute(QStringLiteral("tabPosition"), tabPosition());
    writer.writeAttribute(QStringLiteral("textOnColour"), mTextColourOn->stringValue());
    writer.writeAttribute(QStringLiteral("textOffColour"), mTextColourOff->stringValue());
}

void cTabContainer::WriteXml(QXmlStreamWriter &writer)
{
    // The element is opened and closed here so that the Tab elements, each with its own widgets,
    // can be placed between the attributes and the end.
    writer.writeStartElement(QStringLiteral("Widget"));
    WriteXmlAttributes(writer);
    for (int i = 0; i < numberOfTabs(); ++i) {
        const cTab *tab = GetTab(i);
        writer.writeStartElement(QStringLiteral("Tab"));
        writer.writeAttribute(QStringLiteral("tabName"), tab->tabName());
        const QList<cWidget *> widgets = tab->GetWidgets();
        for (cWidget *widget : widgets)
            widget->WriteXml(writer);
        writer.writeEndElement();
    }
    // Several kept elements may stand side by side, while the reader accepts only one root, so the
    // wrapper is added for parsing. Written after the live tabs, they come back behind them, as
    // the third Tab behind two.
    if (!mSkippedElements.isEmpty()) {
        // The kept elements, replayed token by token inside a wrapper that is
        // not written.
        QXmlStreamReader kept(QStringLiteral("<kept>") + mSkippedElements
                              + QStringLiteral("</kept>"));
        // Steps onto the wrapper's start tag, so the loop begins with the first token inside it.
        kept.readNextStartElement();
        int depth = 0;
        while (kept.readNext() != QXmlStreamReader::EndDocument && !kept.hasError()) {
            if (kept.isStartElement()) {
                ++depth;
            } else if (kept.isEndElement()) {
                // An end tag with nothing open inside is the wrapper's own, and stopping here
                // keeps it out of the output.
                if (depth == 0)
                    break;
                --depth;
            }
            if (!kept.isWhitespace())
                writer.writeCurrentToken(kept);
        }
    }
    writer.writeEndElement();
}

QString cTabContainer::imageOnIdentifier() const
{
    return mOnImage->stringValue();
}

QString cTabContainer::imageOffIdentifier() const
{
    return mOffImage->stringValue();
}

QString cTabContainer::tabOnColour() const
{
    return mColourOn->stringValue();
}

QString cTabContainer::tabOffColour() const
{
    return mColourOff->stringValue();
}

QString cTabContainer::tabPosition() const
{
    const int index = mTabPosition->GetComboIndex();
    // An index outside the table, such as -1 for no selection, gives an empty text.
    return index >= 0 && index < TabPositionsTable().size() ? TabPositionsTable().at(index).second
                                                            : QString();
}

QString cTabContainer::textOnColour() const
{
    return mTextColourOn->stringValue();
}

QString cTabContainer::textOffColour() const
{
    return mTextColourOff->stringValue();
}
