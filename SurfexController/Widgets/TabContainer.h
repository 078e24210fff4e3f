#pragma once

#include "ComboProperty.h"
#include "Container.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>

class QQuickItem;
class cColourProperty;
class cFontProperty;
class cImageProperty;
class cIntProperty;
class cNumberOfTabsProperty;
class cStringProperty;

Q_MOC_INCLUDE("FontProperty.h")
Q_MOC_INCLUDE(<QtQuick / QQuickItem>)

// One tab of a tab container: its name, its child widgets (not owned) and the
// items that show its area (not owned; an item leaves the list when it goes).
class cTab : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString tabName READ tabName NOTIFY tabNameChanged)

public:
    explicit cTab(QObject *parent);

    QString tabName() const { return mTabName; }
    void SetTabName(const QString &name);
    void AddWidget(cWidget *widget);
    // Takes every occurrence of the widget out of the list.
    void RemoveWidget(cWidget *widget);
    const QList<cWidget *> &GetWidgets() const { return mWidgets; }
    const QList<QQuickItem *> &GetLinkedContainerQuickItems() const { return mLinkedItems; }

    // An editor's item goes in front of the others, a runner's at the end.
    Q_INVOKABLE void addLinkedContainerQuickItem(QQuickItem *QuickItem, bool LayoutEditor);

public Q_SLOTS:
    // Takes the name from the string setting that sent the signal.
    void SetTabNameFromProperty();

Q_SIGNALS:
    void tabNameChanged();

private Q_SLOTS:
    void QQuickItemDestroyed();

private:
    QString mTabName;
    QList<cWidget *> mWidgets;
    QList<QQuickItem *> mLinkedItems;
};

// A widget that holds other widgets on tabs (at most kMaximumTabs). Each tab
// has a name and its own children; exactly one tab is current, and only the
// children of the current tab of a visible container are visible. Children
// are read from the "Tab" elements inside the container's "Widget" element
// through the same factory as the layout's widgets, so containers nest. A
// "Tab" element beyond the last possible tab, or the widgets of a tab the
// container does not have, are skipped with one error line per container and
// kept as they were read, so that writing the container gives them back.
class cTabContainer : public cContainer
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *tabs READ tabs CONSTANT)
    Q_PROPERTY(int numberOfTabs READ numberOfTabs NOTIFY numberOfTabsChanged)
    Q_PROPERTY(int currentTabIndex READ currentTabIndex WRITE setCurrentTabIndex NOTIFY
                   currentTabIndexChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString imageOnIdentifier READ imageOnIdentifier NOTIFY imageOnIdentifierChanged)
    Q_PROPERTY(QString imageOffIdentifier READ imageOffIdentifier NOTIFY imageOffIdentifierChanged)
    Q_PROPERTY(QString tabOnColour READ tabOnColour NOTIFY tabOnColourChanged)
    Q_PROPERTY(QString tabOffColour READ tabOffColour NOTIFY tabOffColourChanged)
    Q_PROPERTY(QString tabPosition READ tabPosition NOTIFY tabPositionChanged)
    Q_PROPERTY(QString textOnColour READ textOnColour NOTIFY textOnColourChanged)
    Q_PROPERTY(QString textOffColour READ textOffColour NOTIFY textOffColourChanged)

public:
    static constexpr int kMaximumTabs = 20;

    cTabContainer(int widgetId, QObject *parent, QObject *configuration);
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    // ("Top", "top"), ("Bottom", "bottom").
    static const tComboOptionTable &TabPositionsTable();

    QString GetType() const override;
    void SetIsVisible(bool visible) override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXml(QXmlStreamWriter &writer) override;
    void ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds, const cConfigBase &config,
                           QObject *parent, const cWidgetFactoryBase &factory) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    // The child's tab index; -1 for a widget that is not a child.
    int getContainerLocation(cWidget *WidgetToFind) const override;
    // A child added without a tab goes on the first tab.
    void AddChild(cWidget *child) override;
    // Puts a child on an existing tab; refuses (false) a null child or a tab
    // the container does not have.
    bool AddChild(cWidget *child, int tabIndex);
    void RemoveChild(cWidget *child) override;
    QString GetLocationName(int location) const override;
    // The items showing a tab's area; empty for an index outside the tabs.
    QList<QQuickItem *> GetLocationQuickItems(int tabIndex) const;

    Q_INVOKABLE void selectDefaultTab();
    void setCurrentTabIndex(int index);
    // Shows or hides every widget of a tab; an index outside the tabs is ignored.
    void SetTabChildrenVisible(int tabIndex, bool visible);

    QQmlObjectListModelBase *tabs() const { return mTabs; }
    QQmlObjectListModel<cTab> *GetTabsModel() const { return mTabs; }
    cTab *GetTab(int index) const;
    int numberOfTabs() const;
    int currentTabIndex() const { return mCurrentTabIndex; }
    cFontProperty *textFont() const { return mFont; }
    QString imageOnIdentifier() const;
    QString imageOffIdentifier() const;
    QString tabOnColour() const;
    QString tabOffColour() const;
    QString tabPosition() const;
    QString textOnColour() const;
    QString textOffColour() const;

    cNumberOfTabsProperty *GetNumberOfTabsProperty() const { return mNumberOfTabs; }
    cIntProperty *GetDefaultTabProperty() const { return mDefaultTab; }
    cStringProperty *GetTabNameProperty(int index) const { return mTabNames.value(index); }

public Q_SLOTS:
    // Adds or removes tabs at the end until there are as many as "Number Of
    // Tabs" asks (1 to kMaximumTabs).
    void PropertyNumberOfTabsChanged();

Q_SIGNALS:
    void numberOfTabsChanged();
    void currentTabIndexChanged();
    void textFontChanged();
    void imageOnIdentifierChanged();
    void imageOffIdentifierChanged();
    void onImageChanged();
    void offImageChanged();
    void tabOnColourChanged();
    void tabOffColourChanged();
    void tabPositionChanged();
    void textOnColourChanged();
    void textOffColourChanged();

private:
    cNumberOfTabsProperty *mNumberOfTabs;
    cIntProperty *mDefaultTab;
    cFontProperty *mFont;
    cImageProperty *mOnImage;
    cImageProperty *mOffImage;
    cColourProperty *mColourOn;
    cColourProperty *mColourOff;
    cColourProperty *mTextColourOn;
    cColourProperty *mTextColourOff;
    cComboProperty *mTabPosition;
    QQmlObjectListModel<cTab> *mTabs;
    QHash<cWidget *, int> mTabIndexOfChild;
    QList<cStringProperty *> mTabNames;
    int mCurrentTabIndex = 0;
    bool mFirstVisibility = true;
    QObject *mConfiguration;
    cConfigBase *mDocument;
    // "Tab" elements that could not be placed, as read, written back after the tabs.
    QString mSkippedElements;
};
