#pragma once

#include "Widget.h"

class cConfigBase;

// Interim plain widget classes: one small class per type key, each reporting
// its key and reading and writing the attributes every widget shares, until
// the classes that draw them exist.

class cImageWidget : public cWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cImageWidget(int widgetId, QObject *parent, const cConfigBase &config);
};

class cTextWidget : public cWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cTextWidget(int widgetId, QObject *parent, const cConfigBase &config);
};

class cRectangleWidget : public cWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cRectangleWidget(int widgetId, QObject *parent, const cConfigBase &config);
};

class cDateTimeWidget : public cWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cDateTimeWidget(int widgetId, QObject *parent, const cConfigBase &config);
};
