#pragma once

#include "ZKNetControlWidgetBase.h"

// The LED indicator: a read-only lamp showing one console function. Its links
// run only from the console to the widget (scene recall, which the base always
// links both ways, aside); it never sets a linked driver itself. Two functions
// watch a fader instead of an on/off parameter: "faderstart" lights the lamp
// for 100 ms each time the fader leaves its bottom, "faderonoff" while it is
// above it. The families give the tables and the type key.
class cZKNetLEDIndicatorWidget : public cZKNetControlWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QString altColour READ altColour NOTIFY altColourChanged)
    Q_PROPERTY(QString imageAltIdentifier READ imageAltIdentifier NOTIFY imageAltIdentifierChanged)
    Q_PROPERTY(bool altValue READ altValue NOTIFY altValueChanged)

public:
    static constexpr int kFaderStartPulseMs = 100;

    void UpdatePropertyVisibility() override;
    void CreateDrivers() override;
    void BuildParameterPath(std::string &path) override;
    void CreateAssignments(bool bidirectional) override;
    void ConnectPropertySignals() override;
    int GetNumberOfEntriesNeeded() const override;

    virtual QString altColour() const;
    virtual QString imageAltIdentifier() const;
    virtual bool altValue() const;
    virtual void AddEditorProperties();
    virtual const tComboOptionTable &GetFunctionTable() const = 0;

    // Fills the function keys and the family settings from the tables and
    // wires the widget: what a concrete LED's CreateProperties does when it
    // adds no settings of its own.
    void CreateFamilyProperties(int sceneMaximum);

    bool IsPulseMode() const { return mPulseOnFaderStart; }
    bool FaderWasOff() const { return mFaderWasOff; }

public Q_SLOTS:
    void PropertyFunctionChanged() override;

Q_SIGNALS:
    void altColourChanged();
    void imageAltIdentifierChanged();
    void altValueChanged();

private Q_SLOTS:
    void PulseElapsed();
    void FaderPositionMoved();

protected:
    cZKNetLEDIndicatorWidget(int widgetId, QObject *parent, const cConfigBase &config);

    // The console settings every LED family makes, in this order: "Function"
    // (with the function keys), "PAFL Number", "Channel Type", "Dest Channel
    // Type" and the scene number under its family's name.
    void CreateConsoleProperties(const QString &sceneName, int sceneMaximum);
    // Files and wires the settings, shows those of the function and creates
    // the drivers: the last step of every LED's CreateProperties.
    void FinishProperties();

private:
    bool mFaderWasOff = true;
    bool mPulseOnFaderStart = true;
};
