/*
 * Maps a parameter value from 0 to 1 to an item index and back, and shows that item's text.
 * Changes of the parameter enter through UpdateViewFromModel, which sets mIntValue and lets
 * UpdateTextValue refresh the text and emit the signals. A press runs the other way: mouseDown
 * shows the menu, takes mIntValue from its result, sends it with SendCurrentItem and refreshes the
 * text. An edit, a signal or the open menu can end with the chooser deleted, so a SafePointer is
 * tested after them before members are touched again.
 */
#include "widgets/Combobox.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "widgets/Tooltip.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "LogDetail.h"
#include "StringUtils.h"
#include "VColour.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
const char* const kParameters = "parameters";

juce::String Utf8(std::string const& text)
{
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}

// The first `limit` bytes, shortened to the last whole UTF-8 character; -1 or any other
// negative limit keeps the text.
std::string CutToLimit(std::string const& text, int limit)
{
    if (limit < 0 || text.size() <= static_cast<size_t>(limit))
        return text;
    size_t cut = static_cast<size_t>(limit);
    // Bytes of the form 10xxxxxx continue a character, so the cut moves back to where that
    // character starts. A one-byte letter followed by a two-byte one, with limit 2: text[2] is a
    // continuation byte, cut becomes 1 and only the first letter is kept. text[cut] exists,
    // because the text is longer than the limit here.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// ControllerPopupMenu

ControllerPopupMenu::ControllerPopupMenu(IParameterController& controller, unsigned current, bool header,
                                         std::string const& headerName)
{
    // The temporary decider lives until Init returns, and Init uses it only during the call.
    Init(controller, current, EverythingEnabled(), header, headerName);
}

void ControllerPopupMenu::Init(IParameterController& controller, unsigned current, EntryEnableDecider const& decider,
                               bool header, std::string const& headerName)
{
    if (header)
        addSectionHeader(Utf8(headerName.empty() ? controller.GetName() : headerName));
    const std::vector<std::string> texts = controller.GetTextArray();
    for (size_t i = 0; i < texts.size(); ++i)
    {
        const int index = static_cast<int>(i);
        // A `current` past the last item ticks nothing.
        addItem(index + 1, Utf8(texts[i]), decider.ShouldEntryBeEnabled(index), i == current);
    }
}

// ---------------------------------------------------------------------------------------------
// Combobox

Combobox::Combobox(std::string const& name, IParameterControllerGenerator const* generator, int parameterId)
    : SmartComponent(name), IViewControlled(generator, static_cast<unsigned>(parameterId), this)
{
    // The look-and-feel's chooser colours; the element's own bg-color and text-color, applied
    // after construction, override them.
    mBgColour = VColour::getInstance()->GetColour(VColour::sComboBoxBg);
    mTextColour = VColour::getInstance()->GetColour(VColour::sComboBoxText);
    RegisterSignal<void(std::string const&)>(sSignal_TextChanged, FunctionType::kString, &mTextChanged);
    RegisterSignal<void(int)>(sSignal_SwitchIdx, FunctionType::kInt, &mSwitchIdx);
    mClickOnMouseDown = true;
    mIntValue = 0;
    // In a constructor the virtual call runs this class's version, also when a derived chooser is
    // being built. The character limit is still -1 here, so the text is taken whole.
    UpdateViewFromModel(0);
    UpdateTextValue();
}

std::unique_ptr<Combobox> Combobox::Create(XmlNode const& element, std::string const& title, SShared const& shared)
{
    const std::string tag(element.name(), element.name_size());
    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    // A binding is either a list in mIds or a single mId; with neither, the second lookup is made
    // for the exception it raises.
    if (binding.mIds.empty() && binding.mId == kParamIdUnset)
        GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named

    auto combobox = std::make_unique<Combobox>(title, shared.mGenerator, static_cast<int>(binding.mId));
    if (!binding.mIds.empty())
        combobox->AttachExclusiveMultipleParamId(std::vector<unsigned>(binding.mIds.begin(), binding.mIds.end()));

    // The element's own attribute only, not its style's.
    if (XmlAttribute const* macro = element.first_attribute(sTagAttribute_MacroParamId))
    {
        const std::string name = ReplaceAll(AttributeText(macro), shared.mStringConstants);
        // A missing converter is treated like an unknown name: both give kParamIdUnset and end in
        // the exception below.
        const uint32_t id = shared.mConvertParamStringToId ? shared.mConvertParamStringToId(title, name, false)
                                                           : kParamIdUnset;
        if (id == kParamIdUnset)
            THROW_CEXCEPTION("Param id not found " + name);
        combobox->SetMacroParamId(id);
    }

    if (XmlAttribute const* tooltipName = GetFirstAttribute(sTagAttribute_ParamTooltipName, &element, style))
        combobox->mTooltipName = AttributeText(tooltipName);
    // An absent attribute leaves the member's default: no limit, the header displayed, and an
    // empty header name, for which the menu shows the parameter's own name.
    if (XmlAttribute const* limit = GetFirstAttribute(sTagAttribute_NbCharMax, &element, style))
        combobox->mNbCharMax = std::atoi(AttributeText(limit).c_str());
    if (XmlAttribute const* header = GetFirstAttribute(sTagAttribute_HeaderDisplayed, &element, style))
        combobox->mHeader = ReadBool(header, tag);
    if (XmlAttribute const* headerName = GetFirstAttribute(sTagAttribute_HeaderName, &element, style))
        combobox->mHeaderName = AttributeText(headerName);
    combobox->mTooltipEnabled = binding.mTooltip;
    RecordParamTooltip(shared, *combobox, *combobox);
    // The constructor chose the text before the limit was known, so it is cut here. The item
    // itself has not changed, hence the variant without signals.
    combobox->CutShownText();
    return combobox;
}

void Combobox::UpdateViewFromModel(unsigned)
{
    IParameterController const& controller = *GetParameterController(0);
    float value = controller.GetValue();
    // NaN compares false with both bounds, so it would pass the range checks below and reach the
    // integer conversion, which is undefined for it. It is replaced first, without a log entry.
    if (std::isnan(value))
        value = 0.f;
    if (value < 0.f)
    {
        VLOG_ERROR(kGui, "Combobox updated to a negative value", VLOG_VAR("getName()", GetNameString()),
                   VLOG_VAR("new_value", value));
        value = 0.f;
    }
    else if (value > 1.f)
    {
        VLOG_ERROR(kGui, "Combobox updated to a > 1 value", VLOG_VAR("getName()", GetNameString()),
                   VLOG_VAR("new_value", value));
        value = 1.f;
    }
    // The item count is unsigned: the index arithmetic is done signed.
    const long long count = controller.GetNbDiscreteValue();
    long long index = 0;
    // The range is split into `count` equal steps. With 4 items, 0.5 gives index 2, and 1.0 gives
    // 4, which the minimum brings back to the last index, 3. A count of 0 leaves index 0.
    if (count >= 1)
        index = std::min(static_cast<long long>(value * static_cast<float>(count)), count - 1);
    mIntValue = static_cast<int>(index);
    UpdateTextValue();
}

void Combobox::UpdateTextValue()
{
    const std::vector<std::string> texts = GetParameterController(0)->GetTextArray();
    // An index without a text ends here: the text shown before stays and neither signal is
    // emitted.
    if (mIntValue < 0 || static_cast<size_t>(mIntValue) >= texts.size())
    {
        VLOG_ERROR(kParameters, "Combobox::UpdateTextValue failed", VLOG_VAR("mIntValue", mIntValue),
                   VLOG_VAR("getName()", GetNameString()),
                   VLOG_VAR("GetParameterController().GetTextArray().size()", texts.size()));
        return;
    }
    const std::string whole = texts[static_cast<size_t>(mIntValue)];
    // The shown text is set before the signals, so a slot that looks at the chooser finds the new
    // item. `whole` is a local copy and stays valid even if a slot deletes the chooser, in which
    // case the second signal is skipped.
    mText = CutToLimit(whole, mNbCharMax);
    repaint();
    juce::Component::SafePointer<Combobox> self(this);
    mTextChanged(whole);
    if (self)
        mSwitchIdx(mIntValue);
}

void Combobox::CutShownText()
{
    const std::vector<std::string> texts = GetParameterController(0)->GetTextArray();
    // An index out of range leaves mText as it is, without the log entry that UpdateTextValue
    // makes.
    if (mIntValue >= 0 && static_cast<size_t>(mIntValue) < texts.size())
        mText = CutToLimit(texts[static_cast<size_t>(mIntValue)], mNbCharMax);
}

void Combobox::SendCurrentItem()
{
    IParameterController& controller = *GetParameterController(0);
    // Outside the try block: if the start itself throws, no stop is sent for it.
    controller.StartEditing();
    try
    {
        const long long last = static_cast<long long>(controller.GetNbDiscreteValue()) - 1;
        // Dividing by n - 1 lets the items reach both ends of the range, and UpdateViewFromModel
        // finds the same index again. With 4 items, item 1 is sent as 0.333, and 0.333 * 4 = 1.33
        // gives 1; item 3 is sent as 1. A single item would divide by zero, so it sends 0.
        const float value = last > 0 ? std::min(1.f, static_cast<float>(mIntValue) / static_cast<float>(last)) : 0.f;
        NotifyController(value, true);
    }
    catch (...)
    {
        controller.StopEditing();  // the gesture is closed whatever happened inside it
        throw;
    }
    controller.StopEditing();
}

void Combobox::SetParamValue()
{
    juce::Component::SafePointer<Combobox> self(this);
    SendCurrentItem();
    // The text is refreshed only if the chooser has outlived the edit.
    if (self)
        UpdateTextValue();
}

bool Combobox::MayOpenOnPress(juce::MouseEvent const& event)
{
    juce::Component::SafePointer<Combobox> self(this);
    IParameterController& controller = *GetParameterController(0);
    // Called before the checks below, so a press on a disabled chooser still selects the
    // parameter. `self` is tested before the controller or a member is used again.
    const bool learn = controller.SelectController(event.mods.isRightButtonDown());
    if (!self)
        return false;
    const bool valid = controller.IsValid();
    if (learn || !isEnabled() || !valid || controller.GetTextArray().empty())
    {
        VLOG_ERROR(kParameters, VLOG_VAR("isEnabled()", isEnabled()),
                   VLOG_VAR("GetParameterController().IsValid()", valid));
        return false;
    }
    return true;
}

void Combobox::mouseDown(juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "Combobox mouseDown", [&] {
        juce::Component::SafePointer<Combobox> self(this);
        if (!MayOpenOnPress(event))
            return;
        // The base handler runs only for an accepted press, before the menu opens.
        SmartComponent::mouseDown(event);
        if (!self)
            return;

        // `result` lives outside the block so that the menu is already destroyed when the edit is
        // sent.
        int result = 0;
        {
            ControllerPopupMenu menu(*GetParameterController(0), static_cast<unsigned>(mIntValue), mHeader,
                                     mHeaderName);
            menu.setLookAndFeel(&getLookAndFeel());
            result = menu.showAt(this);
        }
        // showAt returns once the menu has closed, and the chooser may have gone meanwhile, so
        // `self` is tested first. A dismissed menu gives 0 and changes nothing; id 3 stands for
        // index 2.
        if (!self || result <= 0)
            return;
        // Set before the call, because SendCurrentItem reads it. Choosing the item that is already
        // current sends an edit too.
        mIntValue = result - 1;
        SendCurrentItem();
        if (!self)
            return;
        UpdateTextValue();
        repaint();
    });
}

void Combobox::cpaint(juce::Graphics& g) const
{
    SmartComponent::cpaint(g);
    if (!GetParameterController(0)->PaintMidiAssignement(g))
        return;
    // The final `true` makes JUCE use the image's alpha as a mask for the current brush, so the
    // overlay takes the shape of the background, stretched to the component. Without an image the
    // whole area is filled.
    if (mBgImage.isValid())
        g.drawImage(mBgImage, 0, 0, getWidth(), getHeight(), 0, 0, mBgImage.getWidth(), mBgImage.getHeight(), true);
    else
        g.fillAll();
}

// ---------------------------------------------------------------------------------------------
// Layout element

void RegisterChooserElements(ElementRegistry& registry)
{
    // The preset manager and the builder are part of the factory signature; a chooser uses
    // neither.
    registry.AddComponent(Combobox::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const& shared,
                             IPresetManager*, UIBuilder&) -> std::unique_ptr<SmartComponent> {
                              return Combobox::Create(element, title, shared);
                          });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
