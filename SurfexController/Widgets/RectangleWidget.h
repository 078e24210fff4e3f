#pragma once

#include "Widget.h"

class cColourProperty;
class cComboProperty;
class cFloatProperty;
class cSizeFractionProperty;

// A plain rectangle on a layout: one colour or a two-colour linear gradient
// (top to bottom or left to right), rounded corners and a border. The demo
// layouts put rounded panels behind groups of widgets with it. Its item is
// RectangleWidget.qml. Not bound to any console.
class cRectangleWidget : public cWidget
{
    Q_OBJECT
    Q_PROPERTY(QString colour READ colour NOTIFY colourChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(bool useGradient READ useGradient NOTIFY useGradientChanged)
    Q_PROPERTY(bool gradientTopToBottom READ gradientTopToBottom NOTIFY gradientTopToBottomChanged)
    Q_PROPERTY(
        QString gradientColourStart READ gradientColourStart NOTIFY gradientColourStartChanged)
    Q_PROPERTY(QString gradientColourEnd READ gradientColourEnd NOTIFY gradientColourEndChanged)
    Q_PROPERTY(QString borderColour READ borderColour NOTIFY borderColourChanged)
    Q_PROPERTY(float borderSize READ borderSize NOTIFY borderSizeChanged)

public:
    cRectangleWidget(int widgetId, QObject *parent);
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    QString colour() const;
    float cornerRadius() const;
    bool useGradient() const;
    bool gradientTopToBottom() const;
    QString gradientColourStart() const;
    QString gradientColourEnd() const;
    QString borderColour() const;
    float borderSize() const;

public Q_SLOTS:
    void SetPropertyVisibility();

Q_SIGNALS:
    void colourChanged();
    void cornerRadiusChanged();
    void useGradientChanged();
    void gradientTopToBottomChanged();
    void gradientColourStartChanged();
    void gradientColourEndChanged();
    void borderColourChanged();
    void borderSizeChanged();

private:
    cColourProperty *mColour;
    cSizeFractionProperty *mRadius;
    cComboProperty *mColourMode;
    cComboProperty *mGradientStyle;
    cColourProperty *mGradientStart;
    cColourProperty *mGradientEnd;
    cColourProperty *mBorderColour;
    cFloatProperty *mBorderSize;
};
