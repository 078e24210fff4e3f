#pragma once

#include "QQmlObjectListModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include "StringProperty.h"
#include "TextBlockProperty.h"

class QXmlStreamWriter;
class cConfigBase;

// A file that a configuration carries: an image or a font, with the id by which
// widgets, image URLs and font URLs name it, its display name, its tags and the
// group it was filed under. Its facts are also a list of settings for QML.
// Resources are Qt children of their configuration and live on the GUI thread.
class cResource : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString resourceId READ GetResourceId NOTIFY resourceIdChanged)
    Q_PROPERTY(cProperty *nameProperty READ GetNameProperty CONSTANT)
    Q_PROPERTY(bool selected READ IsSelected NOTIFY selectedChanged)
    Q_PROPERTY(QQmlObjectListModel<cProperty> *properties READ GetProperties CONSTANT)
    Q_PROPERTY(QString type READ GetTypeName NOTIFY typeChanged)

public:
    cResource(QObject *parent, QString id, const QString &name, const QString &typeText,
              const QString &group, const QStringList &tags, cConfigBase *configuration);
    ~cResource() override;

    // The kind of resource as the XML and QML name it: "image" or "font".
    virtual QString GetTypeName() const = 0;
    // Writes the resource's "Resource" element; the id only when writeId is true.
    virtual void WriteXml(QXmlStreamWriter &writer, bool writeId) = 0;

    QString GetResourceId() const { return mResourceId; }
    QString GetName() const;
    cProperty *GetNameProperty() const;
    QString GetTagsText() const;
    const QSet<QString> &GetTags() const { return mTags; }
    QString GetGroup() const { return mGroup; }
    cConfigBase *GetConfiguration() const { return mConfiguration; }
    QQmlObjectListModel<cProperty> *GetProperties() const { return mProperties; }
    bool IsSelected() const { return mSelected; }

    void SetLayouts(const QStringList &names);
    void SetSelected(bool selected);

Q_SIGNALS:
    void resourceIdChanged();
    void typeChanged();
    void selectedChanged();

private Q_SLOTS:
    void TagsPropertyChanged();

protected:
    // Inserts a setting before the last one of the list (the layouts setting
    // always stays last).
    void InsertPropertyBeforeLast(cProperty *property);
    QStringList TagsForXml() const;

private:
    QQmlObjectListModel<cProperty> *mProperties;
    cStringProperty *mNameProperty;
    cTextBlockProperty *mTagsProperty;
    cTextBlockProperty *mLayoutsProperty;
    cConfigBase *mConfiguration;
    QString mResourceId;
    cStringProperty *mTypeProperty;
    bool mSelected;
    QString mGroup;
    QSet<QString> mTags;

protected:
    cTextBlockProperty *GetTagsProperty() const { return mTagsProperty; }
};

// An image of a configuration: a raster image decoded once when read, or an
// SVG document kept as it is and rendered at whatever size QML asks for.
class cImageResource : public cResource
{
    Q_OBJECT
    Q_PROPERTY(int originalWidth READ GetOriginalWidth NOTIFY originalWidthChanged)
    Q_PROPERTY(int originalHeight READ GetOriginalHeight NOTIFY originalHeightChanged)

public:
    cImageResource(QObject *parent, QString id, const QString &name, QImage image, QByteArray data,
                   QString subtype, const QString &group, const QStringList &tags,
                   bool recolourable, QColor colour, cConfigBase *configuration);

    QString GetTypeName() const override { return QStringLiteral("image"); }
    void WriteXml(QXmlStreamWriter &writer, bool writeId) override;

    const QString &GetSubtype() const { return mSubtype; }
    const QImage &GetImage() const { return mImage; }
    const QByteArray &GetData() const { return mData; }
    bool IsRecolourable() const { return mRecolourable; }
    QColor GetColour() const { return mColour; }
    int GetOriginalWidth() const { return mImage.width(); }
    int GetOriginalHeight() const { return mImage.height(); }

    // "Size in config": the length of byteCount bytes in Base64, as B, KB or MB.
    static QString SizeInConfigText(qint64 byteCount);

Q_SIGNALS:
    void originalWidthChanged();
    void originalHeightChanged();

private:
    QString mSubtype;
    QImage mImage;
    QByteArray mData;
    cStringProperty *mSourceSizeProperty;
    cStringProperty *mSizeInConfigProperty;
    bool mRecolourable;
    QColor mColour;
};

// A font file of a configuration, served to QML through "fontres:" URLs.
class cFontResource : public cResource
{
    Q_OBJECT

public:
    cFontResource(QObject *parent, QString id, const QString &name, QByteArray data,
                  const QString &group, const QStringList &tags, cConfigBase *configuration);

    QString GetTypeName() const override { return QStringLiteral("font"); }
    void WriteXml(QXmlStreamWriter &writer, bool writeId) override;

    const QByteArray &GetData() const { return mData; }

private:
    QByteArray mData;
};

// An entry that stands for one of the built-in default images.
class cDefaultImageResource : public cResource
{
    Q_OBJECT
    Q_PROPERTY(int originalWidth READ GetOriginalWidth CONSTANT)
    Q_PROPERTY(int originalHeight READ GetOriginalHeight CONSTANT)

public:
    cDefaultImageResource(QObject *parent, QString id, const QString &name,
                          cConfigBase *configuration);

    QString GetTypeName() const override { return QStringLiteral("image"); }
    void WriteXml(QXmlStreamWriter &, bool) override { }

    int GetOriginalWidth() const { return 0; }
    int GetOriginalHeight() const { return 0; }
};

// One image or font of a resource pack, described for QML. Every item takes the
// next number of one process-wide counter as its id.
class cResourcePackItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int resourceId READ GetResourceId CONSTANT)
    Q_PROPERTY(QString name READ GetName CONSTANT)
    Q_PROPERTY(QString type READ GetType CONSTANT)
    Q_PROPERTY(int originalWidth READ GetOriginalWidth CONSTANT)
    Q_PROPERTY(int originalHeight READ GetOriginalHeight CONSTANT)
    Q_PROPERTY(QStringList colours READ GetColours CONSTANT)

public:
    cResourcePackItem(QObject *parent, const QString &name, QByteArray data, const QString &type,
                      const QString &text, const QStringList &texts);

    virtual int GetOriginalWidth() const { return 0; }
    virtual int GetOriginalHeight() const { return 0; }
    virtual QString GetExtraText() const { return QStringLiteral("NULL"); }
    virtual QImage GetImage() const { return QImage(); }
    virtual bool IsRecolourable() const { return false; }
    virtual QColor GetRecolourableColour() const;
    virtual QStringList GetColours() const { return QStringList(); }

    int GetResourceId() const { return mResourceId; }
    const QByteArray &GetData() const { return mData; }
    QString GetName() const { return mName; }
    QString GetType() const { return mType; }
    QString GetText() const { return mText; }
    QStringList GetTexts() const { return mTexts; }

private:
    int mResourceId;
    QByteArray mData;
    QString mName;
    QString mType;
    QString mText;
    QStringList mTexts;
};

class cResourcePackFont : public cResourcePackItem
{
    Q_OBJECT

public:
    cResourcePackFont(QObject *parent, const QString &name, QByteArray data, const QString &text,
                      const QStringList &texts);

    const QByteArray &GetExtraData() const { return mExtra; }

private:
    QByteArray mExtra;
};

class cResourcePackImage : public cResourcePackItem
{
    Q_OBJECT

public:
    cResourcePackImage(QObject *parent, const QString &name, QByteArray data, QImage image,
                       const QString &extraText, const QString &text, const QStringList &texts,
                       bool recolourable, QColor colour);

    int GetOriginalWidth() const override { return mImage.width(); }
    int GetOriginalHeight() const override { return mImage.height(); }
    QString GetExtraText() const override { return mExtraText; }
    QImage GetImage() const override { return mImage; }
    bool IsRecolourable() const override { return mRecolourable; }
    QColor GetRecolourableColour() const override { return mColour; }

private:
    QString mExtraText;
    QImage mImage;
    bool mRecolourable;
    QColor mColour;
};
