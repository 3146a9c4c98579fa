/*
 * Draws one draggable handle per bound parameter over a child component and turns mouse movement
 * into parameter changes. Painting, grabbing and the neighbour test of a drag all take positions
 * from HandleValue, which clamps and orders the parameter values, and PositionOfValue, which
 * scales them to the child; no position is cached. The child is found by name in
 * UpdateAfterChildrenLoading, and until then nothing is painted and a drag changes no parameter. A
 * press picks the handle, and a drag step then writes one parameter inside an edit of its own.
 */
#include "widgets/RangeSelector.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

// The longest finite float has 39 digits before the point, so with sign, point, six decimals and
// terminator it fits in the 64 bytes.
std::string SixDecimals(float value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.6f", static_cast<double>(value));
    return text;
}
}  // namespace

RangeSelector::RangeSelector(std::string const& name, IParameterControllerGenerator const* generator,
                             std::vector<unsigned> const& ids, std::vector<juce::Image> const& images)
    : SmartComponent(name), IViewControlled(generator, ids, this), mImages(images)
{
    // A host or a preset may hold values the handles cannot show; the editor still opens.
    for (int i = 0; i < HandleCount(); ++i)
    {
        const unsigned id = GetParamIdFromIdx(i);
        const float value = GetParameterController(id)->GetValue();
        if (i > 0)
        {
            // Comparing neighbours is enough to notice a broken order: 0.2, 0.7, 0.5 is logged for
            // the third parameter.
            const unsigned previous = GetParamIdFromIdx(i - 1);
            if (GetParameterController(previous)->GetValue() > value)
                VLOG_ERROR(kGui, "Value param ", id, " is lower than value param ", previous);
        }
        // The negated form also catches NaN, for which both comparisons are false.
        if (!(value >= 0.f && value <= 1.f))
            VLOG_ERROR(kGui, "Param Value should be normalized ", SixDecimals(value));
    }
}

RangeSelector::~RangeSelector()
{
    // The child keeps a raw pointer to its mouse listener, so it must be dropped before this
    // object goes.
    if (mChild != nullptr)
        mChild->removeMouseListener(this);
}

std::unique_ptr<RangeSelector> RangeSelector::Create(XmlNode const& element, std::string const& title,
                                                     SShared const& shared)
{
    bool internal = false;
    if (XmlAttribute const* flag = element.first_attribute(sTagAttribute_Internal))
        internal = ReadInt(AttributeText(flag).c_str()) > 0;
    std::vector<unsigned> ids;
    // The start parameter comes first and so becomes handle 0; the ordering in HandleValue and the
    // side an image hangs on depend on this order.
    for (const char* name : {sTagAttribute_ParamIdStart, sTagAttribute_ParamIdStop})
    {
        XmlAttribute const* attribute = element.first_attribute(name);
        check_required_attribute(attribute, __FILE__, __LINE__, name);
        const std::string parameter = ReplaceAll(AttributeText(attribute), shared.mStringConstants);
        // Without a converter the id counts as unknown, so both cases end in the same exception.
        const uint32_t id = shared.mConvertParamStringToId ? shared.mConvertParamStringToId(title, parameter, internal)
                                                           : kParamIdUnset;
        if (id == kParamIdUnset)
            THROW_CEXCEPTION("Param id not found " + parameter);
        ids.push_back(id);
    }
    std::vector<juce::Image> images;
    // Both paths are optional. A handle without a valid image at its index gets the arrow and line
    // drawn in cpaintOverChildren.
    for (const char* name : {sTagAttribute_SelectorImgPath1, sTagAttribute_SelectorImgPath2})
        if (XmlAttribute const* path = element.first_attribute(name))
            images.push_back(VelmaraImageManager::getInstance()->GetImage(
                ReplaceAll(AttributeText(path), shared.mStringConstants), std::string()));
    return std::make_unique<RangeSelector>(title, shared.mGenerator, ids, images);
}

// Takes the running maximum of the clamped values up to `index`: values 0.7 and 0.4 put both
// handles at 0.7. NaN counts as 0. An index past the end gives the last handle's value, a negative
// one gives 0.
float RangeSelector::HandleValue(int index) const
{
    float shown = 0.f;
    for (int i = 0; i <= index && i < HandleCount(); ++i)
    {
        const float value = GetParameterController(GetParamIdFromIdx(i))->GetValue();
        shown = std::max(shown, std::isnan(value) ? 0.f : std::clamp(value, 0.f, 1.f));
    }
    return shown;
}

// The result is in this component's coordinates: with a child 200 wide at x = 10, value 0.25 gives
// 0.25 * 200 + 10 = 60.
float RangeSelector::PositionOfValue(float value) const
{
    if (mChild == nullptr)
        return value * static_cast<float>(getWidth());
    return value * static_cast<float>(mChild->getWidth()) + static_cast<float>(mChild->getX());
}

float RangeSelector::ConvertParamValueToPositionX(unsigned id) const
{
    const int index = GetParamIdxFromId(id);
    return PositionOfValue(HandleValue(std::max(0, index)));
}

// The inverse of PositionOfValue: with a child 200 wide at x = 10, x = 60 gives 50 / 200 = 0.25.
// Positions beside the child are clamped to 0 or 1, and a missing or zero-width child gives 0
// instead of a division by zero. The id is not needed because the handles share one scale.
float RangeSelector::ConvertPositionXToParamValue(unsigned, int x) const
{
    if (mChild == nullptr || mChild->getWidth() <= 0)
        return 0.f;
    const float value = static_cast<float>(x - mChild->getX()) / static_cast<float>(mChild->getWidth());
    return std::clamp(value, 0.f, 1.f);
}

// Presses on the child arrive here through the listener added in UpdateAfterChildrenLoading, hence
// the conversion to this component's coordinates. The first handle closer than kGrabDistance wins:
// with handles at 100 and 105, a press at 108 takes handle 0, which is 8 pixels away.
void RangeSelector::mouseDown(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "RangeSelector mouseDown", [&] {
        mDragging = false;
        const float x = static_cast<float>(event.getEventRelativeTo(this).x);
        for (int i = 0; i < HandleCount(); ++i)
        {
            if (std::fabs(x - PositionOfValue(HandleValue(i))) < static_cast<float>(kGrabDistance))
            {
                mDragging = true;
                mDraggedId = GetParamIdFromIdx(i);
                break;
            }
        }
    });
}

void RangeSelector::mouseDrag(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "RangeSelector mouseDrag", [&] {
        // A child of no width has no value under the pointer.
        if (mDragging && mChild != nullptr && mChild->getWidth() > 0)
        {
            const float v = ConvertPositionXToParamValue(mDraggedId, event.getEventRelativeTo(this).x);
            const int k = GetParamIdxFromId(mDraggedId);
            // When the pointer passes a neighbour, the drag moves on to that neighbour so the
            // order holds. With handles at 0.2 and 0.5, dragging the first to 0.6 switches to the
            // second, which is set to 0.6 while the first keeps its last value.
            if (k > 0 && HandleValue(k - 1) > v)
                mDraggedId = GetParamIdFromIdx(k - 1);
            else if (k + 1 < HandleCount() && v > HandleValue(k + 1))
                mDraggedId = GetParamIdFromIdx(k + 1);
            VLOG_NOTICE(kGui, "Drag (", GetNameString(), ": val = ", v, " for param ", mDraggedId);
            // Fetched after the possible switch, so the edit opens and closes on the parameter
            // that is written.
            IParameterController* controller = GetParameterController(mDraggedId);
            controller->StartEditing();
            NotifyControllerThatOneParameterChange(mDraggedId, v, false);
            controller->StopEditing();
        }
    });
    repaint();
}

void RangeSelector::mouseUp(juce::MouseEvent const&) { mDragging = false; }

void RangeSelector::resized()
{
    if (mChild != nullptr)
        mChild->setSize(getWidth(), getHeight());
}

void RangeSelector::UpdateAfterChildrenLoading()
{
    const std::string childName = GetNameString() + "_Child";
    mChild = GetChild(childName, false);
    if (mChild == nullptr)
        THROW_CEXCEPTION("Midi Zone should have a keyboard child name " + childName);
    // The second argument asks for the events of components nested in the child as well.
    mChild->addMouseListener(this, true);
    // Earlier calls of resized had no child to size, so the child gets its size here.
    resized();
}

void RangeSelector::cpaintOverChildren(juce::Graphics& g) const
{
    if (mChild == nullptr)
        return;
    const int width = getWidth();
    const int height = getHeight();
    // With two handles the parts outside their range are darkened: on a width of 200 with handles
    // at 50 and 150, these are 0 to 50 and 150 to 200.
    if (HandleCount() == 2)
    {
        g.setColour(juce::Colours::darkgrey.withAlpha(0.5f));
        const int x0 = static_cast<int>(PositionOfValue(HandleValue(0)));
        const int x1 = static_cast<int>(PositionOfValue(HandleValue(1)));
        g.fillRect(0, 0, x0, height);
        g.fillRect(x1, 0, width - x1, height);
    }
    for (int i = 0; i < HandleCount(); ++i)
    {
        if (mChild->getY() - kArrowHeight < 0)
            VLOG_ERROR(kGui, "assert fail  => mCompChild->getY()-kArrowHeight>=0\nat file : RangeSelector +105\n",
                       "Arrow on RangeSelector will not be displayed\n[LOG] ## getName().toStdString() = ",
                       GetNameString(), "\n[LOG] ## mCompChild->getY() = ", mChild->getY(),
                       "\n[LOG] ## kArrowHeight = ", kArrowHeight);
        const int x = static_cast<int>(PositionOfValue(HandleValue(i)));
        if (static_cast<size_t>(i) < mImages.size() && mImages[i].isValid())
        {
            juce::Image const& image = mImages[i];
            // The first image hangs to the right of its position and a later one to the left, so
            // both lie within the range. The next line keeps them inside the component: an image
            // 20 wide at 190 of 200 moves to 180. An image wider than the component starts at 0.
            int left = i == 0 ? x : x - image.getWidth();
            left = std::max(0, std::min(left, width - image.getWidth()));
            g.setOpacity(1.f);  // not the shading's alpha
            g.drawImage(image, left, 0, image.getWidth(), height, 0, 0, image.getWidth(), image.getHeight());
        }
        else
        {
            g.setColour(juce::Colours::blue);
            juce::Path arrow;
            arrow.addTriangle(static_cast<float>(x - 7), 0.f, static_cast<float>(x + 7), 0.f, static_cast<float>(x),
                              static_cast<float>(kArrowHeight));
            g.fillPath(arrow);
            g.drawVerticalLine(x, 0.f, static_cast<float>(height));
        }
    }
}

// A repaint is enough, as painting reads the values from the controllers again.
void RangeSelector::UpdateViewFromModel(unsigned) { repaint(); }

void RegisterRangeSelectorElements(ElementRegistry& registry)
{
    registry.AddComponent(RangeSelector::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager*, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              return RangeSelector::Create(element, title, shared);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
