#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// An item with a name (also its object name) and a value, each announcing its
// changes, as the list model's tests, views and benchmark hold them.
class cNamedItem : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)

public:
    explicit cNamedItem(const QString &name = QString(), QObject *parent = nullptr);

    QString name() const { return mName; }
    void setName(const QString &name);
    int value() const { return mValue; }
    void setValue(int value);

    // How many connections each change signal has (a model makes one each).
    int nameReceivers() const { return receivers(SIGNAL(nameChanged())); }
    int valueReceivers() const { return receivers(SIGNAL(valueChanged())); }

Q_SIGNALS:
    void nameChanged();
    void valueChanged();

private:
    QString mName;
    int mValue = 0;
};
