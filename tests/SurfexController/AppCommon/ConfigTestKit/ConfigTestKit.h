#pragma once

#include "ConfigBase.h"
#include "ConnectionUnit.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtGui/QColor>

// A configuration that is neither an editor's nor linked to units.
class cPlainTestConfig : public cConfigBase
{
public:
    explicit cPlainTestConfig(QObject *application = nullptr)
        : cConfigBase(application)
    { }
    cConnectionUnit *GetUnitForId(int) override { return nullptr; }
    bool IsEditorConfig() override { return false; }
};

// A configuration with one unit, "Stage" (id 0, a Korvo console). The unit's
// configuration client is a net object: make this only with a kernel.
class cStageTestConfig : public cConfigBase
{
public:
    cStageTestConfig()
        : cConfigBase(nullptr)
        , mUnit(new cConnectionUnit(this, QStringLiteral("Stage"), QStringLiteral("korvo"),
                                    QString(), this, 0))
    { }
    cConnectionUnit *GetUnitForId(int unitId) override { return unitId == 0 ? mUnit : nullptr; }
    bool IsEditorConfig() override { return false; }
    cConnectionUnit *mUnit;
};

// Stands in for the application object: it shows one configuration.
class cConfigShowingApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ GetCurrentConfig CONSTANT)

public:
    QObject *GetCurrentConfig() const { return mConfig; }
    QObject *mConfig = nullptr;
};

// A PNG file of one colour.
QByteArray PngBytes(int width, int height, QColor colour = Qt::blue);
