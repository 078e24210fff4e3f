#pragma once

#include "QQmlObjectListModel.h"
#include "Resource.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>

class QXmlStreamReader;
class cConnectionUnit;
class cConfigUnit;
class cQmlUnit;

Q_MOC_INCLUDE("ConfigUnit.h")
Q_MOC_INCLUDE("QmlUnit.h")

// Major, minor and patch of the application's version, as units hand them to
// their configuration client.
struct sAppVersionBytes
{
    quint8 mMajor;
    quint8 mMinor;
    quint8 mPatch;
};

// The part of a configuration document that does not depend on how a program
// lays out its widgets: the console units it names and the resources (images,
// fonts) it carries, each in a list model for QML. It reads the "Units" and
// "Resources" sections of the configuration XML, hands out unit and resource
// ids, checks the document's version against the application's and answers
// QML's questions about recolouring images. Lives on the GUI thread.
class cConfigBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString version READ GetVersion NOTIFY versionStringChanged)
    Q_PROPERTY(
        bool configVersionIsNewer READ GetConfigVersionIsNewer NOTIFY configVersionIsNewerChanged)
    Q_PROPERTY(QQmlObjectListModel<cResource> *resources READ GetResources CONSTANT)
    Q_PROPERTY(QQmlObjectListModel<cConfigUnit> *units READ GetUnits CONSTANT)

public:
    // The application object; the document's primary unit for an older
    // configuration is taken from its "primaryUnit" property.
    explicit cConfigBase(QObject *parent);
    ~cConfigBase() override;

    // The configuration the application object shows: its "currentConfig"
    // property, or null.
    static cConfigBase *CurrentConfigOf(const QObject *application);

    // The connection unit that serves a configuration unit id.
    virtual cConnectionUnit *GetUnitForId(int unitId) = 0;
    // Whether the document belongs to an editor.
    virtual bool IsEditorConfig() = 0;
    // Whether a console-linked widget of an editor document shows its unit selector.
    virtual bool UnitPropertyVisible(int) { return false; }
    // Called after a resource rebuilt its tag set.
    virtual void ResourceTagsChanged() { }
    // Maps a resource id read from a file to the id to use.
    virtual QString TranslateResourceId(QString id) { return id; }

public Q_SLOTS:
    // Every font and image property reports a change of its value here.
    virtual void ResourceIdChanged() { }

public:
    // A "Resource" element whose type is neither "image" nor "font".
    virtual void OnResourceXmlRead(QXmlStreamReader &reader, const QString &id, const QString &type,
                                   const QString &name, bool isDefault);
    // Inserts a resource in name order (ignoring case); returns its row.
    virtual int InsertResource(cResource *resource);
    // Inserts a unit in name-or-address order (ignoring case); returns its
    // row, or -1 (with an error line) for a repeated id, or a repeated name or
    // address when neither unit is the primary one.
    virtual int InsertNewUnit(cConfigUnit *unit);
    // A "Unit" element carried a password; not kept here.
    virtual void OnUnitPasswordRead(cConfigUnit *unit, const QByteArray &password);

    // Readers of the configuration XML; each reads the element the reader is at
    // and leaves the reader at that element's end.
    void ReadUnitsFromXml(QXmlStreamReader &reader);
    void ReadResourcesXml(QXmlStreamReader &reader, bool readOnly);
    void ReadResourceGroupXml(QXmlStreamReader &reader, bool readOnly);
    void ReadResourceXml(QXmlStreamReader &reader, bool readOnly, const QString &group);

    // Checks a version text and sets configVersionIsNewer; false when the text
    // has no version in it.
    bool SetConfigVersion(const QString &version);
    static bool IsVersionAtLeast130(const QString &version);
    static sAppVersionBytes GetAppVersionBytes();
    static QString GetAppVersionText();

    // Adds the application's primary unit as the document's primary unit
    // (id 0) for a configuration that names no units; returns the id, or -1
    // when the application has no primary unit or the insertion is refused
    // (then no unit is left behind).
    int AddPrimaryUnitFromConnection();

    cImageResource *FindImageResource(const QString &id) const;
    cFontResource *FindFontResource(const QString &id) const;
    QStringList GetFontResourceNames() const;

    void Clear(bool alsoResources);

    // The next free id, or -1 (with an error line) when none is left. Ids run
    // up to INT_MAX - 1: a unit or resource read with the id INT_MAX is refused,
    // since no id would follow it.
    int TakeNextResourceId();
    int TakeNextUnitId();

    // Pixels the image resources of a configuration may hold decoded, all
    // together (an SVG document counts at the size it asks to be drawn at, at
    // most the image provider's largest render, with the inline pictures it
    // carries). An image that would pass the budget is refused with an error
    // line before it is decoded, by the size its header declares, and shows as
    // missing. 128 Mi pixels are 512 MiB at four bytes a pixel.
    static constexpr qint64 kDefaultImagePixelBudget = 128LL * 1024 * 1024;
    qint64 GetDecodedImagePixels() const { return mDecodedPixels; }
    qint64 GetImagePixelBudget() const { return mImagePixelBudget; }
    // Tests lower the budget to reach it with small images.
    void SetImagePixelBudget(qint64 pixels) { mImagePixelBudget = pixels; }

    QString GetVersion() const { return mVersion; }
    bool GetConfigVersionIsNewer() const { return mConfigVersionIsNewer; }
    void SetConfigVersionIsNewer(bool newer);
    QQmlObjectListModel<cResource> *GetResources() const { return mResources; }
    QQmlObjectListModel<cConfigUnit> *GetUnits() const { return mUnits; }
    QObject *GetApplication() const { return mApplication; }

    Q_INVOKABLE QString qmlUnitToUnitType(cQmlUnit *QmlUnit);
    Q_INVOKABLE bool isImageRecolourable(QString ImageId);
    Q_INVOKABLE QColor getRecolourableColour(QString ImageId);

Q_SIGNALS:
    void configVersionIsNewerChanged();
    void versionStringChanged();
    void ResourceInserted(QString ResourceId);
    void ResourceRemoved(QString ResourceId);
    void ResourceChanged(QString ResourceId);
    void ResourceNameChanged();
    void UnitsListChanged();
    void multiUnitConfigChanged();

protected:
    // The document reader sets the version text, then emits versionStringChanged.
    QString mVersion;

private:
    // A resource of class T whose id is the given one: the first in model order.
    template<typename T>
    T *FindResource(const QString &id) const;
    void ForgetResource(QObject *resource);
    // Takes pixels from the image budget; false (with an error line) when they
    // would pass it.
    bool TakeImagePixels(const QString &id, qint64 pixels);

    QObject *mApplication;
    QQmlObjectListModel<cResource> *mResources;
    QQmlObjectListModel<cConfigUnit> *mUnits;
    int mNextResourceId;
    int mNextUnitId;
    bool mConfigVersionIsNewer;
    // Every listed resource by its id, so that look-ups do not walk the list.
    QMultiHash<QString, cResource *> mResourcesById;
    // Pixels each held image resource takes from the budget, and their sum.
    QHash<const QObject *, qint64> mPixelsOfImage;
    qint64 mDecodedPixels = 0;
    qint64 mImagePixelBudget = kDefaultImagePixelBudget;
};
