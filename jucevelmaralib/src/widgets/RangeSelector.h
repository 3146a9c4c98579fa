#pragma once
// Draggable handles over a child component, one per parameter, each at its parameter's
// normalised value across the child (a key zone's low and high handles over a keyboard).

#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;

class RangeSelector : public SmartComponent, public IViewControlled
{
public:
    static constexpr const char* sTagNode = "rangeselector";
    static constexpr const char* sTagAttribute_ParamIdStart = "param-id-start";
    static constexpr const char* sTagAttribute_ParamIdStop = "param-id-stop";
    static constexpr const char* sTagAttribute_Internal = "internal";
    static constexpr const char* sTagAttribute_SelectorImgPath1 = "selector-img-path1";
    static constexpr const char* sTagAttribute_SelectorImgPath2 = "selector-img-path2";
    static constexpr int kArrowHeight = 10;
    static constexpr int kGrabDistance = 10;

    // Values out of 0..1 or out of order are logged and shown clamped and ordered.
    RangeSelector(std::string const& name, IParameterControllerGenerator const* generator,
                  std::vector<unsigned> const& ids, std::vector<juce::Image> const& images);
    ~RangeSelector() override;

    // The layout factory; throws CException for a missing attribute or an unknown parameter.
    static std::unique_ptr<RangeSelector> Create(XmlNode const& element, std::string const& title,
                                                 SShared const& shared);

    void mouseDown(juce::MouseEvent const& event) override;
    void mouseDrag(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;
    void resized() override;
    // Finds "<name>_Child"; throws CException when there is none.
    void UpdateAfterChildrenLoading() override;
    void cpaintOverChildren(juce::Graphics& g) const override;
    void UpdateViewFromModel(unsigned id) override;

    float ConvertParamValueToPositionX(unsigned id) const;
    float ConvertPositionXToParamValue(unsigned id, int x) const;

    // The value handle `index` stands at: its parameter's, clamped to 0..1 and not below the
    // handle before it.
    float HandleValue(int index) const;
    bool IsDragging() const { return mDragging; }
    unsigned GetDraggedId() const { return mDraggedId; }
    SmartComponent* GetChildComponent() const { return mChild; }

private:
    int HandleCount() const { return static_cast<int>(GetParamCount()); }
    float PositionOfValue(float value) const;

    SmartComponent* mChild = nullptr;
    bool mDragging = false;
    unsigned mDraggedId = 0;
    std::vector<juce::Image> mImages;
};

// "rangeselector" in the element registry.
void RegisterRangeSelectorElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
