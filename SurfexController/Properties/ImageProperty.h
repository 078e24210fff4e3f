#pragma once

#include "Property.h"

// An image: the id of a configuration image resource, or "_default" for the
// built-in default image.
class cImageProperty : public cProperty
{
    Q_OBJECT

public:
    // The configuration holds the image resources; it is not owned. The
    // parent is the owning widget.
    cImageProperty(const QString &name, QObject *configuration, QObject *parent);

    QVariant value() const override { return QVariant(mValue); }
    void setValue(const QVariant &value) override { setStringValue(value.toString()); }
    QString stringValue() const override { return mValue; }
    void setStringValue(const QString &value) override;

    static QString DefaultImageId() { return QStringLiteral("_default"); }

public Q_SLOTS:
    void ResourceInserted(const QString &ResourceId);
    void ResourceRemoved(const QString &ResourceId);
    void ResourceChanged(const QString &ResourceId);

Q_SIGNALS:
    void ImageChanged();

private:
    QString mValue;
};
