#pragma once
// Value curves between a normalised value 0..1 and a parameter's plain range.

#include <string>
#include <utility>

namespace Velmara
{
namespace MappingTools
{
namespace MappingType
{
extern const char* const sLinear;      // "linear"
extern const char* const sX;           // "X"
extern const char* const sInvX;        // "InvX"
extern const char* const sExp;         // "Exp"
extern const char* const sBipolarExp;  // "BipolarExp"
extern const char* const sBipolarX;    // "BipolarX"
extern const char* const sBipolarInvX; // "BipolarInvX"
}  // namespace MappingType

// A curve y = f(x) over 0..1 and its inverse; shared and immutable once built.
// Curves belong to the process-wide cache and live to the end of the process.
class IPotardMapping
{
public:
    IPotardMapping(const IPotardMapping&) = delete;
    IPotardMapping& operator=(const IPotardMapping&) = delete;

    virtual float GetMappedValue(float x) const = 0;
    virtual float GetInputValueFromMappedValue(float y) const = 0;

    const std::string& GetTag() const { return mTag; }
    float GetOrder() const { return mOrder; }

protected:
    IPotardMapping(std::string tag, float order) : mTag(std::move(tag)), mOrder(order) {}
    ~IPotardMapping() = default;

    const std::string mTag;
    const float mOrder;
};

// Splits "Type(Order)": no "(" gives the whole tag and order 1. Throws CException
// when no number follows the last "(".
void GetTypeAndOrder(const std::string& tag, std::string& type, float& order);

// The shared curve of a tag, built on first use; throws CException for a bad tag.
const IPotardMapping* GetPotardMapping(const std::string& tag);

// Automatic number of decimals for a displayed value: 2 for 0, 3 below 1, 2 below 10,
// 1 below 100, else 0.
int AutoPrecision(double value);

// `value` rounded to `precision` decimals (negative: automatic), halves away from zero,
// as its fixed-notation text reads back.
float RoundToPrecision(double value, int precision);

// A plain range (minimum may exceed maximum) and a shared curve. Copies share the curve.
class Mapping
{
public:
    // 0..1, "linear", automatic precisions.
    Mapping();
    // Both precisions take `precision`; throws CException for a bad tag.
    Mapping(float minimum, float maximum, const std::string& tag, int precision);
    Mapping(const Mapping&) = default;
    Mapping& operator=(const Mapping&) = default;
    virtual ~Mapping() = default;

    // Normalised value (0..1) of a plain value, clamped to the range whatever its direction.
    virtual float NormalizeFloat(float value) const;
    // Plain value of a normalised value (clamped to 0..1 first).
    virtual float ScaleNormalized(float normalized) const;

    // `value` at the fine-tune precision minus `value` at the display precision.
    float GetFineTuneOffset(float value) const;

    float GetMin() const { return mMin; }
    float GetMax() const { return mMax; }
    int GetPrecision() const { return mPrecision; }
    int GetFineTunePrecision() const { return mFineTunePrecision; }
    void SetPrecision(int precision) { mPrecision = precision; }
    void SetFineTunePrecision(int precision) { mFineTunePrecision = precision; }
    const IPotardMapping& GetCurve() const { return *mCurve; }
    const std::string& GetTag() const { return mCurve->GetTag(); }

private:
    float mMin;
    float mMax;
    int mPrecision;
    int mFineTunePrecision;
    const IPotardMapping* mCurve;  // owned by the curve cache
};
}  // namespace MappingTools
}  // namespace Velmara
