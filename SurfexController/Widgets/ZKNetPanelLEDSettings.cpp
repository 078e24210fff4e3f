/*
 * Keeps a panel LED's mode and lit and unlit colours as three combo settings, and turns their
 * current rows into widget colours, visible settings and XML attributes. The row tables are the
 * shared ground: a combo holds a row index, and the queries, the colours and the saved file work
 * with the key at that index. Create must run before the queries, ApplyColours or WriteAttributes,
 * which use the combos without a null check. For visibility, HideUnused comes first and its result
 * tells the caller whether to go on to ShowMixerControlled.
 */
#include "ZKNetPanelLEDSettings.h"

#include "ColourProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetControlWidgetBase.h"

#include <QtCore/QXmlStreamAttributes>
#include <QtCore/QXmlStreamWriter>
#include <QtGui/QColor>

const tComboOptionTable &sPanelLEDSettings::ModeTable()
{
    static const tComboOptionTable table {
        {QStringLiteral("Always On"), QStringLiteral("always")},
        {QStringLiteral("Mixer Controlled"), QStringLiteral("mixer_controlled")}};
    return table;
}

// Row order matters because Create picks its defaults by index. The keys must stay names that
// QColor can parse, since ApplyColours builds colours straight from them, and they are also what
// the XML stores.
const tComboOptionTable &sPanelLEDSettings::ColourTable()
{
    static const tComboOptionTable table {
        {QStringLiteral("Red"), QStringLiteral("red")},
        {QStringLiteral("Green"), QStringLiteral("green")},
        {QStringLiteral("Yellow"), QStringLiteral("yellow")},
        {QStringLiteral("Blue"), QStringLiteral("blue")},
        {QStringLiteral("Purple"), QStringLiteral("purple")},
        {QStringLiteral("Cyan"), QStringLiteral("cyan")},
        {QStringLiteral("White"), QStringLiteral("white")},
        {QStringLiteral("Off"), QStringLiteral("darkgrey")},
    };
    return table;
}

// The numbers are row indexes: 0 is red and 7 is the last colour row, so an unlit bar starts as
// dark grey. Inserting a row ahead of these shifts the defaults.
void sPanelLEDSettings::Create(QObject *owner)
{
    mOnColour = new cComboProperty(QStringLiteral("On Colour"), 0, ColourTable(), owner);
    mOffColour = new cComboProperty(QStringLiteral("Off Colour"), 7, ColourTable(), owner);
    mMode = new cComboProperty(QStringLiteral("Mode"), 0, ModeTable(), owner);
}

// Comparing the key instead of the index keeps this right if the mode rows are reordered.
bool sPanelLEDSettings::IsAlwaysOn() const
{
    return ControlWidgetTables::KeyAt(ModeTable(), mMode->GetComboIndex())
        == QLatin1String("always");
}

bool sPanelLEDSettings::IsMixerControlled() const
{
    return ControlWidgetTables::KeyAt(ModeTable(), mMode->GetComboIndex())
        == QLatin1String("mixer_controlled");
}

QString sPanelLEDSettings::OnColourKey() const
{
    return ControlWidgetTables::KeyAt(ColourTable(), mOnColour->GetComboIndex());
}

QString sPanelLEDSettings::OffColourKey() const
{
    return ControlWidgetTables::KeyAt(ColourTable(), mOffColour->GetComboIndex());
}

// Both colours are set on each call, whichever combo changed. With the defaults the widget gets
// red for on and darkgrey for off.
void sPanelLEDSettings::ApplyColours(cZKNetControlWidgetBase &widget) const
{
    widget.GetOnColourProperty()->SetColour(QColor(OnColourKey()));
    widget.GetOffColourProperty()->SetColour(QColor(OffColourKey()));
}

bool sPanelLEDSettings::HideUnused(cZKNetControlWidgetBase &widget) const
{
    const auto hide = [](std::initializer_list<cProperty *> settings) {
        for (cProperty *setting : settings) {
            if (setting)
                setting->setVisible(false);
        }
    };
    // These go in both modes. The widget's own two colours are among them because ApplyColours
    // overwrites them from the combos.
    hide({widget.GetTextProperty(), widget.GetFontProperty(), widget.GetTextColourProperty(),
          widget.GetOnColourProperty(), widget.GetOffColourProperty(), widget.GetOffImageProperty(),
          widget.GetOnImageProperty()});
    // The null test must come first, as IsMixerControlled dereferences mMode. Before Create has
    // run, the answer is therefore true and the function settings are left as they are.
    if (!mMode || IsMixerControlled())
        return true;
    // The On Colour combo is not in the list, so it stays editable for a bar that is always lit.
    hide({widget.GetFunctionProperty(), mOffColour, widget.GetChannelTypeProperty(),
          widget.GetChannelNumberProperty(), widget.GetPAFLNumberProperty(),
          widget.GetSceneNumberProperty(), widget.GetDestChannelTypeProperty(),
          widget.GetDestChannelNumberProperty(), widget.GetMuteGroupProperty(),
          widget.GetAMMNumberProperty(), widget.GetFxUnitProperty(),
          widget.GetLeftRightSourceProperty(), widget.GetGlobalLocalSourceProperty()});
    return false;
}

// HideUnused only ever hides, so after a switch from always on these two have to be shown again
// here.
void sPanelLEDSettings::ShowMixerControlled(cZKNetControlWidgetBase &widget) const
{
    if (mOffColour)
        mOffColour->setVisible(true);
    if (widget.GetFunctionProperty())
        widget.GetFunctionProperty()->setVisible(true);
}

// Mode is not added here, only the two colours, the unlit one first.
void sPanelLEDSettings::AddAppearanceProperties(cZKNetControlWidgetBase &widget) const
{
    widget.AddPropertyToCategory(ePropertyCategory::Appearance, mOffColour);
    widget.AddPropertyToCategory(ePropertyCategory::Appearance, mOnColour);
}

void sPanelLEDSettings::ReadAttributes(cZKNetControlWidgetBase &widget,
                                       const QXmlStreamAttributes &attributes) const
{
    // An attribute that is absent leaves its combo at the current row, and names other than these
    // three are skipped.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        // Through the combos, so that their handlers run.
        if (name == u"mode")
            widget.SelectComboEntryByKey(value, ModeTable(), mMode);
        else if (name == u"comboColour")
            widget.SelectComboEntryByKey(value, ColourTable(), mOnColour);
        else if (name == u"comboColourOff")
            widget.SelectComboEntryByKey(value, ColourTable(), mOffColour);
    }
}

// The writer must still be inside a start tag, before any text or child element. Untouched
// settings give always, red and darkgrey.
void sPanelLEDSettings::WriteAttributes(QXmlStreamWriter &writer) const
{
    writer.writeAttribute(QStringLiteral("mode"),
                          ControlWidgetTables::KeyAt(ModeTable(), mMode->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("comboColour"), OnColourKey());
    writer.writeAttribute(QStringLiteral("comboColourOff"), OffColourKey());
}
