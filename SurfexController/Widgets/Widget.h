#pragma once

#include "ComboProperty.h"
#include "Selectable.h"

#include <QtCore/QList>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QStringList>

class QXmlStreamAttribute;
class QXmlStreamReader;
class QXmlStreamWriter;
class cConfigBase;
class cFloatProperty;
class cIntProperty;
class cProperty;
class cPropertyGroup;
class cSizeFractionProperty;
class cWidgetFactoryBase;

// The five lists a widget sorts its settings into, in the order an editor
// shows them.
enum class ePropertyCategory { Unit = 0, Geometry = 1, Appearance = 2, Text = 3, Function = 4 };

// The base of every widget a layout shows. It holds what every widget shares
// (id, geometry as fractions of the layout, stacking order, aspect rule,
// position lock, editor groups, visibility, disabled and online flags, and the
// five property lists) and reads and writes the attributes every "Widget"
// element carries. Widgets live on the GUI thread and take no locks.
class cWidget : public cSelectable
{
    Q_OBJECT
    Q_PROPERTY(QString type READ GetType CONSTANT)
    Q_PROPERTY(float xFraction READ xFraction WRITE setXFraction NOTIFY xFractionChanged)
    Q_PROPERTY(float yFraction READ yFraction WRITE setYFraction NOTIFY yFractionChanged)
    Q_PROPERTY(
        float widthFraction READ widthFraction WRITE setWidthFraction NOTIFY widthFractionChanged)
    Q_PROPERTY(float heightFraction READ heightFraction WRITE setHeightFraction NOTIFY
                   heightFractionChanged)
    Q_PROPERTY(bool disabled READ disabled NOTIFY disabledChanged)
    Q_PROPERTY(float z READ z NOTIFY zChanged)
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(int widgetId READ widgetId CONSTANT)
    Q_PROPERTY(QRectF groupRect READ groupRect NOTIFY groupRectChanged)
    Q_PROPERTY(bool inGroup READ inGroup NOTIFY inGroupChanged)
    Q_PROPERTY(float pixelAspect READ pixelAspect NOTIFY pixelAspectChanged)
    Q_PROPERTY(bool positionLocked READ positionLocked NOTIFY positionLockedChanged)

public:
    cWidget(int widgetId, QObject *parent);

    // The widget's type key (WidgetTypeKeys).
    virtual QString GetType() const = 0;
    // A widget on a tab that is not shown is not visible.
    virtual void SetIsVisible(bool visible);
    virtual void OffsetGroupIds(int delta);
    // Reads the shared attributes of the current "Widget" element; subclasses
    // call it first and then read their own.
    virtual void ReadXml(QXmlStreamReader &reader);
    virtual void SetOnline();
    // Clears the online flag and the disabled flag.
    virtual void SetOffline();
    virtual void WriteXml(QXmlStreamWriter &writer);
    // Reads nested elements after ReadXml; the base skips the rest of the element.
    virtual void ReadChildElements(QXmlStreamReader &reader, QSet<int> &usedIds,
                                   const cConfigBase &config, QObject *parent,
                                   const cWidgetFactoryBase &factory);
    virtual void OnLayoutLoaded();
    virtual void StartDemoMode();
    // The first group id; the largest int when the widget is in no group.
    virtual int GetLowestGroupId() const;
    virtual QStringList GetResourceIds() const;
    virtual void ReplaceResourceId(const QString &oldId, const QString &newId);
    // Creates the properties that need the widget's virtual operations or the
    // configuration; returns the widget so that a creator can return it.
    virtual cWidget *CreateProperties();
    virtual void WriteXmlAttributes(QXmlStreamWriter &writer);

    // Reads the id and type key of the current "Widget" element without moving
    // the reader. Reports and returns false when either is missing.
    static bool LoadBaseAttributes(QXmlStreamReader &reader, int &id, QString &type);
    static void LoadFloatProperty(const QXmlStreamAttribute &attribute, cFloatProperty &property);
    // Reads a setting that sizes or places what the widget draws (a size, a
    // radius, a border or line width, a scale factor). A value outside the
    // property's range takes the nearer limit; a value that is not a number
    // (text, or NaN) takes the lower limit. Either is reported in one line
    // naming the widget's id and type key, the attribute and its text.
    void ReadLimitedFloat(cFloatProperty *property, QStringView attribute, QStringView text);
    static void SelectComboIndexByKey(const QString &key, const QStringList &keys,
                                      cComboProperty *combo);
    void SelectComboEntryByKey(const QString &key, const tComboOptionTable &options,
                               cComboProperty *combo);

    // The text an editor shows for a setting that differs among selected widgets.
    static const QString &MultipleValuesText();

    QList<cProperty *> GetPropertyCategory(ePropertyCategory category) const;
    QList<cProperty *> GetAllProperties() const;
    // Appends a property to a category list; the list does not own it.
    void AddPropertyToCategory(ePropertyCategory category, cProperty *property);

    void SetGroupsFromString(const QString &text);
    QString GetGroupsString() const;
    QList<int> GetGroupIds() const { return mGroupIds; }
    int GetLastGroupId() const;
    int GetLastButOneGroupId() const;
    void AddGroupId(int groupId);
    void RemoveLastGroupId();

    int widgetId() const { return mWidgetId; }
    float xFraction() const;
    float yFraction() const;
    float widthFraction() const;
    float heightFraction() const;
    float z() const;
    float pixelAspect() const;
    bool positionLocked() const;
    bool disabled() const { return mDisabled; }
    bool isVisible() const { return mIsVisible; }
    bool IsOnline() const { return mOnline; }
    bool IsLoading() const { return mLoading; }
    QRectF groupRect() const { return mGroupRect; }
    bool inGroup() const { return !mGroupIds.isEmpty(); }
    float GetCurrentPixelAspect() const { return mCurrentPixelAspect; }
    float GetEditorWidgetWidth() const { return mEditorWidgetWidth; }
    float GetEditorWidgetHeight() const { return mEditorWidgetHeight; }
    float GetEditorScreenWidth() const { return mEditorScreenWidth; }
    float GetEditorScreenHeight() const { return mEditorScreenHeight; }

    void setGroupRect(const QRectF &rect);
    void setDisabled(bool disabled);
    void setXFraction(float value);
    void setYFraction(float value);
    void setWidthFraction(float value);
    void setHeightFraction(float value);
    void setZ(float value);

    cPropertyGroup *GetVisualGroup() const { return mVisualGroup; }
    cSizeFractionProperty *GetXProperty() const { return mX; }
    cSizeFractionProperty *GetYProperty() const { return mY; }
    cSizeFractionProperty *GetWidthProperty() const { return mWidth; }
    cSizeFractionProperty *GetHeightProperty() const { return mHeight; }
    cComboProperty *GetContentSizeModeProperty() const { return mContentSizeMode; }
    cFloatProperty *GetZProperty() const { return mZ; }
    cFloatProperty *GetPixelAspectProperty() const { return mPixelAspect; }
    cIntProperty *GetPositionLockProperty() const { return mPositionLock; }

    Q_INVOKABLE void setForceCompletionOnVisible();
    Q_INVOKABLE void setCurrentEditorPixelSizes(float WidgetWidth, float WidgetHeight,
                                                float ScreenWidth, float ScreenHeight);

public Q_SLOTS:
    void PreserveAspectChangedSlot();

Q_SIGNALS:
    void xFractionChanged();
    void yFractionChanged();
    void widthFractionChanged();
    void heightFractionChanged();
    void disabledChanged();
    void zChanged();
    void isVisibleChanged();
    void groupRectChanged();
    void inGroupChanged();
    void pixelAspectChanged();
    void positionLockedChanged();
    void forceCompletionSignal();

private:
    const int mWidgetId;
    QList<cProperty *> mPropertyLists[5];
    cPropertyGroup *mVisualGroup;
    cSizeFractionProperty *mX;
    cSizeFractionProperty *mY;
    cSizeFractionProperty *mWidth;
    cSizeFractionProperty *mHeight;
    cComboProperty *mContentSizeMode;
    bool mDisabled = false;
    bool mOnline = false;
    cFloatProperty *mZ;
    cFloatProperty *mPixelAspect;
    cIntProperty *mPositionLock;
    float mCurrentPixelAspect = 1.0f;
    float mEditorWidgetWidth = 1.0f;
    float mEditorWidgetHeight = 1.0f;
    float mEditorScreenWidth = 1.0f;
    float mEditorScreenHeight = 1.0f;
    bool mIsVisible = true;
    QList<int> mGroupIds;
    QRectF mGroupRect;
    bool mLoading = false;
    bool mForceCompletion = false;
};
