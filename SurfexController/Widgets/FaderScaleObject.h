#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// One mark of a fader's scale: the text beside the mark and its place along
// the travel, 0 at the bottom (left) end and 1 at the top (right) end. The
// fader's scale list owns the marks.
class cFaderScaleObject : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(double ratio READ ratio CONSTANT)

public:
    cFaderScaleObject(const QString &label, double ratio, QObject *parent = nullptr);

    QString label() const { return mLabel; }
    double ratio() const { return mRatio; }

public Q_SLOTS:
    // Stores a different text and announces it; an equal text changes nothing.
    void setLabel(const QString &label);

Q_SIGNALS:
    void labelChanged();

private:
    QString mLabel;
    const double mRatio;
};
