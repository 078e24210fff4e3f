#pragma once

#include "ComboProperty.h"

class cZKNetControlWidgetBase;
class QXmlStreamAttributes;
class QXmlStreamWriter;

// What a panel LED adds to its family's LED indicator: whether the wall
// panel's LED bar is always lit or follows the console function ("Mode"), and
// one of eight named colours for the lit and for the unlit bar (the "On
// Colour" and "Off Colour" combos, named as the control base's colour
// settings are). The widget owns the settings; this only points at them.
struct sPanelLEDSettings
{
    // "Always On"/"always", "Mixer Controlled"/"mixer_controlled".
    static const tComboOptionTable &ModeTable();
    // "Red"/"red" ... "White"/"white", "Off"/"darkgrey": the keys are colour names.
    static const tComboOptionTable &ColourTable();

    cComboProperty *mOnColour = nullptr;
    cComboProperty *mOffColour = nullptr;
    cComboProperty *mMode = nullptr;

    // The two colour combos (red and off) and "Mode" (always on).
    void Create(QObject *owner);
    // Creates the settings on a panel LED and ties them to it: a changed
    // colour sets its own colours and announces both combo colours, a changed
    // mode updates which settings show and announces the mode.
    template<class tPanelLED>
    void CreateOn(tPanelLED &widget);

    bool IsAlwaysOn() const;
    bool IsMixerControlled() const;
    QString OnColourKey() const;
    QString OffColourKey() const;
    // Sets the widget's own On Colour and Off Colour to the combos' colours.
    void ApplyColours(cZKNetControlWidgetBase &widget) const;

    // Hides the settings a panel LED does not use, and, unless the bar follows
    // the console, every setting of the console function too; returns whether
    // it follows the console (the caller then shows what the function needs).
    bool HideUnused(cZKNetControlWidgetBase &widget) const;
    // Shows the unlit colour and the function: the bar follows the console.
    void ShowMixerControlled(cZKNetControlWidgetBase &widget) const;
    // The combos in the editor categories, after the LED's own.
    void AddAppearanceProperties(cZKNetControlWidgetBase &widget) const;

    // "mode", "comboColour", "comboColourOff": a key that no row has selects row 0.
    void ReadAttributes(cZKNetControlWidgetBase &widget,
                        const QXmlStreamAttributes &attributes) const;
    void WriteAttributes(QXmlStreamWriter &writer) const;
};

template<class tPanelLED>
void sPanelLEDSettings::CreateOn(tPanelLED &widget)
{
    Create(&widget);
    const auto colourChanged = [this, &widget] {
        ApplyColours(widget);
        Q_EMIT widget.onComboColourChanged();
        Q_EMIT widget.offComboColourChanged();
    };
    for (cComboProperty *combo : {mOnColour, mOffColour})
        QObject::connect(combo, &cProperty::valueChanged, &widget, colourChanged);
    QObject::connect(mMode, &cProperty::valueChanged, &widget,
                     &tPanelLED::UpdatePropertyVisibility);
    QObject::connect(mMode, &cProperty::valueChanged, &widget, &tPanelLED::modeChanged);
}
