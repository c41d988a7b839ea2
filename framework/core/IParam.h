#pragma once

#include "WDL_String.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>

namespace iplug {

// One plug-in parameter: its definition, its value (stored atomically so the
// audio thread and the UI thread may both read it) and its text conversions.
class IParam {
public:
    enum EParamType { kTypeNone, kTypeBool, kTypeInt, kTypeEnum, kTypeDouble };
    enum EParamUnit { kUnitCustom = 0 };
    enum EFlags { kFlagsNone = 0, kFlagCannotAutomate = 1 };
    using DisplayFunc = std::function<void(double value, WDL_String& display)>;

    // Maps normalised 0..1 to the parameter's own value range and back.
    // Every shape gives exactly min at 0 and exactly max at 1.
    class Shape {
    public:
        virtual ~Shape() = default;
        virtual Shape* Clone() const = 0;
        virtual double NormalizedToValue(double normalized, double min, double max) const = 0;
        virtual double ValueToNormalized(double value, double min, double max) const = 0;
    };
    class ShapeLinear : public Shape {
    public:
        Shape* Clone() const override;
        double NormalizedToValue(double normalized, double min, double max) const override;
        double ValueToNormalized(double value, double min, double max) const override;
    };
    class ShapePowCurve : public Shape {
    public:
        explicit ShapePowCurve(double exponent) : exponent(exponent) {}
        Shape* Clone() const override;
        double NormalizedToValue(double normalized, double min, double max) const override;
        double ValueToNormalized(double value, double min, double max) const override;
        double exponent;
    };
    class ShapeExp : public Shape {
    public:
        Shape* Clone() const override;
        double NormalizedToValue(double normalized, double min, double max) const override;
        double ValueToNormalized(double value, double min, double max) const override;
    };

    IParam();
    ~IParam();
    IParam(const IParam&) = delete;
    IParam& operator=(const IParam&) = delete;

    // Definition (constructor thread, before the host sees the parameter).
    void InitBool(const char* name, bool defaultValue, const char* label = "", int flags = 0,
        const char* group = "", const char* offText = "off", const char* onText = "on");
    void InitEnum(const char* name, int defaultValue, int nEnums, const char* label = "", int flags = 0,
        const char* group = "");
    void InitDouble(const char* name, double defaultValue, double minValue, double maxValue, double step,
        const char* label = "", int flags = 0, const char* group = "", const Shape& shape = ShapeLinear(),
        EParamUnit unit = kUnitCustom, DisplayFunc displayFunc = nullptr);
    void SetDisplayText(double value, const char* text);

    // Value access (any thread).
    double Value() const { return value.load(std::memory_order_relaxed); }
    bool Bool() const { return Value() >= 0.5; }
    int Int() const { return static_cast<int>(Value()); }
    double GetNormalized() const { return ToNormalized(Value()); }
    // Constrains (stepped: nearest multiple of the step, halves away from zero; then clamp) and stores.
    void Set(double newValue);
    void SetNormalized(double normalized) { Set(FromNormalized(normalized)); }
    void SetToDefault() { Set(defaultValue); }

    // Conversions, all pure.
    double Constrain(double v) const;
    double ToNormalized(double v) const;      // clamped into 0..1
    double FromNormalized(double n) const;    // through the shape, then constrained
    double GetDefault(bool normalized = false) const { return normalized ? ToNormalized(defaultValue) : defaultValue; }
    double GetMin() const { return minValue; }
    double GetMax() const { return maxValue; }
    double GetRange() const { return maxValue - minValue; }
    double GetStep() const { return step; }
    bool GetStepped() const { return type == kTypeBool || type == kTypeEnum || type == kTypeInt; }
    // Host step count: 0 for a continuous parameter, (max - min) / step for a stepped one.
    int GetStepCount() const;
    int GetDisplayPrecision() const { return precision; }
    EParamType Type() const { return type; }
    int GetFlags() const { return flags; }
    bool GetCanAutomate() const { return (flags & kFlagCannotAutomate) == 0; }
    const char* GetName() const { return name.c_str(); }
    const char* GetLabel() const { return label.c_str(); }
    const char* GetGroup() const { return group.c_str(); }

    // Texts. A value equal to a display text's value shows that text; otherwise a
    // continuous value prints with the decimals of its step, without the unit.
    void GetDisplay(WDL_String& display, bool withDisplayText = true) const { GetDisplay(Value(), false, display, withDisplayText); }
    void GetDisplay(double valueOrNormalized, bool normalized, WDL_String& display, bool withDisplayText = true) const;
    // The display text for exactly this value, or nullptr.
    const char* GetDisplayText(double value) const;
    int NDisplayTexts() const { return static_cast<int>(displayTexts.size()); }
    const char* GetDisplayTextAtIdx(int idx, double* pValue = nullptr) const;
    // A text equal to a display text gives its value.
    bool MapDisplayText(const char* text, double* pValue) const;
    // Host text to value: a display text, else 0 for a switch or list, else the
    // leading number of the text, constrained.
    double StringToValue(const char* text) const;

private:
    struct DisplayText {
        double value;
        std::string text;
    };

    std::atomic<double> value{0.0};
    EParamType type = kTypeNone;
    std::string name;
    std::string label;
    std::string group;
    double defaultValue = 0.0;
    double minValue = 0.0;
    double maxValue = 1.0;
    double step = 1.0;
    int precision = 0;
    int flags = 0;
    Shape* shape = nullptr; // owned
    DisplayFunc displayFunc;
    std::vector<DisplayText> displayTexts;
};

} // namespace iplug
