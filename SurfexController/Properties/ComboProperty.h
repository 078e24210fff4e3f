#pragma once

#include "Property.h"

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QStringList>

// An ordered list of (display text, key) pairs: a widget builds a combo from
// the display texts, stores the key in the configuration and restores the
// selection from the key (cWidget::SelectComboEntryByKey).
using tComboOptionTable = QList<QPair<QString, QString>>;

// A choice among display texts; the value is the selected index.
class cComboProperty : public cProperty
{
    Q_OBJECT
    Q_PROPERTY(QStringList comboValues READ comboValues NOTIFY comboValuesChanged)

public:
    cComboProperty(const QString &name, int index, const QStringList &values, QObject *parent);
    cComboProperty(const QString &name, int index, const tComboOptionTable &options,
                   QObject *parent);

    QVariant value() const override { return QVariant(mIndex); }
    // Converts to int; a variant that does not convert applies 0 and is reported.
    void setValue(const QVariant &value) override;
    // The display text at the index; empty when the index lies outside the values.
    QString stringValue() const override;

    QStringList comboValues() const { return mValues; }
    int GetComboIndex() const { return mIndex; }

    // No range check; silent leaves out ValueAboutToChange.
    void SetComboIndex(int index, bool silent);
    // New values are announced; the index is applied even when the values stay.
    void SetComboValues(const QStringList &values, int index, bool silent);
    // As SetComboValues, but values equal to the stored ones leave the index too.
    void UpdateComboValues(const QStringList &values, int index);

    static QStringList DisplayTexts(const tComboOptionTable &options);

Q_SIGNALS:
    void comboValuesChanged();

private:
    int mIndex;
    QStringList mValues;
};
