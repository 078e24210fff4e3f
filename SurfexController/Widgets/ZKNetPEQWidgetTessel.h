#pragma once

#include "ComboProperty.h"
#include "ZKNetWidget.h"

#include <QtGui/QColor>

#include <array>

class cColourProperty;
class cFloatProperty;
class cIntProperty;
class cSizeFractionProperty;
class cZKNetUBYTEDriver;
class cZKNetUWORDDriver;
class cZKNetParameterDriver;

// The eight-band parametric EQ of a Tessel processor: an input's PEQ, a
// zone's PEQ or GEQ/PEQ, or one crossover way of a zone. It holds every band's
// type, bypass, frequency, width and gain and the PEQ's own bypass in linked
// drivers (41 in all), and the graph's appearance settings; the graph item
// (cBrixPEQPaintedItem) reads them through the accessors and writes frequency
// and gain back when a handle is dragged.
//
// The unit's answer is taken in the order the PEQ's parameters come (the PEQ
// bypass, then per band type, bypass, frequency, width, gain), entry k to the
// k-th driver; the order is not checked. A shorter answer links the entries it
// holds and the other drivers keep their values; entries after the 41st are
// ignored.
class cZKNetPEQWidgetTessel : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor backgroundColour READ backgroundColour NOTIFY backgroundColourChanged)
    Q_PROPERTY(QColor outlineColour READ outlineColour NOTIFY outlineColourChanged)
    Q_PROPERTY(float outlineWidth READ outlineWidth NOTIFY outlineWidthChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(float handleSize READ handleSize NOTIFY handleSizeChanged)
    Q_PROPERTY(float handleRounding READ handleRounding NOTIFY handleRoundingChanged)
    Q_PROPERTY(float margin READ margin NOTIFY marginChanged)
    Q_PROPERTY(bool showLabels READ showLabels NOTIFY showLabelsChanged)
    Q_PROPERTY(QColor scaleColour READ scaleColour NOTIFY scaleColourChanged)
    Q_PROPERTY(QColor labelColour READ labelColour NOTIFY labelColourChanged)
    Q_PROPERTY(float labelSize READ labelSize NOTIFY labelSizeChanged)

public:
    static constexpr int kBands = 8;
    static constexpr int kDriversPerBand = 5;
    static constexpr size_t kLinkedEntries = 1 + kBands * kDriversPerBand;

    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    ~cZKNetPEQWidgetTessel() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void SetOffline() override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &namesAndParameters) override;

    static const tComboOptionTable &PEQSourceTable();
    static const tComboOptionTable &YesNoTable();
    static const tComboOptionTable &CombinedModeTable();

    // The console path prefix the widget asks its unit for; empty for an
    // unknown source key.
    std::string BuildPathPrefix() const;

    // Band values for the graph and the handles; band is 0..7.
    int GetBandType(int band) const;
    bool IsBandBypassed(int band) const;
    UWORD GetBandFrequency(int band) const;
    UWORD GetBandWidth(int band) const;
    UWORD GetBandGain(int band) const;
    void SetBandFrequency(int band, UWORD code);
    void SetBandGain(int band, UWORD word);
    QColor GetBandLineColour(int band) const;
    QColor GetBandFillColour(int band) const;
    bool IsFullyBypassed() const;
    QColor GetFullyBypassedColour() const;
    QColor GetFullyBypassedFill() const;
    QColor GetCombinedLineColour() const;
    QColor GetCombinedFillColour() const;
    float GetLineWidth() const;
    bool IsShowHandles() const;
    bool IsShowScale() const;
    bool IsCombinedShown() const;
    bool IsCombinedOnly() const;

    // The drivers in link order: the PEQ bypass, then per band type, bypass,
    // frequency, width and gain.
    std::vector<cZKNetParameterDriver *> LinkOrderDrivers() const;

    QColor backgroundColour() const;
    QColor outlineColour() const;
    float outlineWidth() const;
    float cornerRadius() const;
    float handleSize() const;
    float handleRounding() const;
    float margin() const;
    bool showLabels() const;
    QColor scaleColour() const;
    QColor labelColour() const;
    float labelSize() const;

Q_SIGNALS:
    void BandUpdateSignal(int band);
    void FullUpdateSignal();
    void RenderUpdateSignal();
    void backgroundColourChanged();
    void outlineColourChanged();
    void outlineWidthChanged();
    void cornerRadiusChanged();
    void handleSizeChanged();
    void marginChanged();
    void handleRoundingChanged();
    void showLabelsChanged();
    void scaleColourChanged();
    void labelSizeChanged();
    void labelColourChanged();

public Q_SLOTS:
    void SetPropertyVisibility();
    void ParamPropertyChanged();

protected:
    cZKNetPEQWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

private:
    struct sBand
    {
        cZKNetUBYTEDriver *mType = nullptr;
        cZKNetUBYTEDriver *mBypass = nullptr;
        cZKNetUWORDDriver *mFrequency = nullptr;
        cZKNetUWORDDriver *mWidth = nullptr;
        cZKNetUWORDDriver *mGain = nullptr;
    };

    void ConnectPropertySignals();
    void AddEditorProperties();
    void CreateBandDrivers();
    void DeleteBandDrivers();
    void LinkBandDrivers();
    QString Key(const tComboOptionTable &table, const cComboProperty *combo) const;
    static bool ValidBand(int band) { return band >= 0 && band < kBands; }

    cComboProperty *mPEQType = nullptr;
    cIntProperty *mInputNumber = nullptr;
    cIntProperty *mZoneNumber = nullptr;
    cIntProperty *mXOverNumber = nullptr;
    cColourProperty *mFullyBypassedColour = nullptr;
    cColourProperty *mFullyBypassedFill = nullptr;
    std::array<cColourProperty *, kBands> mBandLine {};
    std::array<cColourProperty *, kBands> mBandFill {};
    cFloatProperty *mLineWidth = nullptr;
    cColourProperty *mBackgroundColour = nullptr;
    cColourProperty *mBorderColour = nullptr;
    cFloatProperty *mBorderSize = nullptr;
    cSizeFractionProperty *mRadius = nullptr;
    cSizeFractionProperty *mHandleSize = nullptr;
    cFloatProperty *mHandleRounding = nullptr;
    cComboProperty *mShowHandles = nullptr;
    cComboProperty *mShowScale = nullptr;
    cComboProperty *mShowLabels = nullptr;
    cColourProperty *mLabelColour = nullptr;
    cColourProperty *mScaleColour = nullptr;
    cSizeFractionProperty *mLabelSize = nullptr;
    cComboProperty *mCombinedMode = nullptr;
    cColourProperty *mCombinedLine = nullptr;
    cColourProperty *mCombinedFill = nullptr;
    cSizeFractionProperty *mMargin = nullptr;

    cZKNetUBYTEDriver *mPEQBypass = nullptr;
    std::array<sBand, kBands> mBands {};
};
