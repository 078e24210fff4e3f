#pragma once

#include "Property.h"

#include <functional>

// A text font: either a built-in font by its code ("lato") or a font resource
// of the configuration as ":" followed by the resource id.
class cFontProperty : public cProperty
{
    Q_OBJECT
    Q_PROPERTY(QString fontName READ fontName NOTIFY valueChanged)
    Q_PROPERTY(QString fontURL READ fontURL NOTIFY valueChanged)

public:
    // Finds the name of the configuration's font resource with the id; empty
    // when the configuration has none. The configuration model lives above the
    // property layer and installs this at start-up.
    using tFontResourceNameLookup
        = std::function<QString(QObject *configuration, const QString &resourceId)>;
    static void SetFontResourceNameLookup(tFontResourceNameLookup lookup);

    // The configuration holds the font resources; it is not owned. The parent
    // is the owning widget.
    cFontProperty(const QString &name, const QString &value, QObject *configuration,
                  QObject *parent, bool editable);

    QVariant value() const override { return QVariant(mValue); }
    void setValue(const QVariant &value) override { setStringValue(value.toString()); }
    QString stringValue() const override { return mValue; }
    void setStringValue(const QString &value) override;

    QString fontName() const;
    // "qrc:/<code>" for a built-in font, "fontres:/<id>" for a resource.
    QString fontURL() const;

    QString GetBuiltInName() const { return mBuiltInName; }
    QString GetResourceId() const { return mResourceId; }

public Q_SLOTS:
    void ResourceInserted(const QString &ResourceId);
    void ResourceRemoved(const QString &ResourceId);
    void ResourceChanged(const QString &ResourceId);

Q_SIGNALS:
    void FontResourceChanged();

private:
    void Split();

    QString mValue;
    QObject *mConfiguration;
    QString mBuiltInName;
    QString mResourceId;
};
