/*
 * Holds one selection flag, initially false; its property has no WRITE, so changes go through
 * setSelected() in C++.
 */
#pragma once

#include <QtCore/QObject>

// An object an editor can select.
class cSelectable : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)

public:
    explicit cSelectable(QObject *parent);

    bool selected() const { return mSelected; }
    void setSelected(bool selected);

Q_SIGNALS:
    void selectedChanged();

private:
    bool mSelected = false;
};
