#pragma once

#include "Property.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>

// The entries of a code combo: (code, display text) in display order.
using tCodeComboEntries = QList<QPair<QVariant, QString>>;

// A choice whose value is the code of an entry rather than its position, so
// the selection survives a change of the entries.
class cCodeComboProperty : public cProperty
{
    Q_OBJECT
    Q_PROPERTY(QStringList comboValues READ comboValues NOTIFY comboValuesChanged)
    Q_PROPERTY(int comboIndex READ comboIndex WRITE setComboIndex NOTIFY comboIndexChanged)

public:
    cCodeComboProperty(const QString &name, int code, const tCodeComboEntries &entries,
                       QObject *parent);

    QVariant value() const override { return mValue; }
    void setValue(const QVariant &value) override;
    // The text of the first entry carrying the value; empty when none does.
    QString stringValue() const override;

    QStringList comboValues() const;
    // The first entry carrying the value, -1 when none does.
    int comboIndex() const;
    // Selects an entry; an index outside the entries is ignored.
    void setComboIndex(int index);

    void SetEntries(const tCodeComboEntries &entries);
    tCodeComboEntries GetEntries() const { return mEntries; }

Q_SIGNALS:
    void comboValuesChanged();
    void comboIndexChanged();

private:
    QVariant mValue;
    tCodeComboEntries mEntries;
};
