/*
 * Ties several parameters together, so that a change to one is written to the others as the mode
 * demands. Create reads the ids and mode from the layout, UpdateViewFromModel decides which
 * parameters must follow, and Propagate writes each one as an edit of its own. The mBusy flag
 * stops those writes from starting another round.
 */
#include "DeclarativeUI/ViewLinked.h"

#include "DeclarativeUI/ParametersAttributes.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "Preset/IPresetManager.h"

namespace Velmara::JuceVelmaraLib
{
std::unique_ptr<ViewLinked> ViewLinked::Create(XmlNode const& element, std::string const& title,
                                               IPresetManager& presetManager, DeclarativeUI::SShared const& shared)
{
    const SParameterAttribute parameters = GetParameterAttribute(&element, title, shared);
    // Stays in force when the mode attribute is absent; an unknown text is an error, not a
    // fallback.
    SynchronousMode mode = kNotified;
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_Mode))
    {
        const std::string text(attribute->value(), attribute->value_size());
        if (text == sTagValue_Mode_Increasing)
            mode = kIncreasing;
        else if (text != sTagValue_Mode_Notified)
            THROW_CEXCEPTION("Unknown mode " + text + " for ViewLinked");
    }
    return std::make_unique<ViewLinked>(title, presetManager, shared.mGenerator, parameters.mIds, mode);
}

ViewLinked::ViewLinked(std::string const& name, IPresetManager& presetManager,
                       DeclarativeUI::IParameterControllerGenerator const* generator,
                       std::vector<unsigned> const& ids, SynchronousMode mode)
    : ISmartComponentListener(name),
      IViewControlled(generator, ids, nullptr),
      mPresetManager(presetManager),
      mMode(mode)
{
    RegisterSlot<void(int, int)>(DeclarativeUI::SmartComponent::sSlot_Parameter_NotifyIdx,
                                 DeclarativeUI::FunctionType::kIntInt, [this](int index, int state) {
                                     RunLoggingExceptions("gui", "ViewLinked Parameter_NotifyIdx", [&] {
                                         ChangeParameterNotifiedState(index, state);
                                     });
                                 });
    // Every parameter starts out linked, until the slot above reports another state for its index.
    for (auto& entry : mControllers)
        entry.second.mNotified = true;
}

// Keeps StartEditing and StopEditing paired even when the write throws. The id must have a
// controller, as the pointer is used unchecked.
void ViewLinked::Propagate(unsigned id, float value)
{
    IParameterController* controller = GetParameterController(id);
    controller->StartEditing();
    try
    {
        NotifyControllerThatOneParameterChange(id, value, true);
    }
    catch (...)
    {
        controller->StopEditing();
        throw;
    }
    controller->StopEditing();
}

void ViewLinked::UpdateViewFromModel(unsigned id)
{
    // Writes made below can call back into this method, and values arriving during a preset load
    // must not be spread to the others.
    if (mBusy || mPresetManager.IsLoadingPreset())
        return;
    mBusy = true;
    // Reached from a controller's notification: nothing may escape into it.
    RunLoggingExceptions("gui", "ViewLinked update", [&] {
        const int changed = GetParamIdxFromId(id);
        VLOG_INFO("gui", "Update view for param ", id, ", (idx:", changed, ") on component ", mListenerName);
        // This return leaves only the lambda, so mBusy is still cleared at the end.
        if (changed < 0 || !IsNotified(changed))
            return;
        const float value = GetParameterController(id)->GetValue();
        // Counts positions in mControllers and is compared with the result of GetParamIdxFromId,
        // so the two must use the same order.
        int index = 0;
        for (auto const& entry : mControllers)
        {
            const unsigned other = entry.first;
            // An entry without a controller takes the changed value as its own, so it compares as
            // equal and isn't passed to Propagate.
            const float current = entry.second.mController ? entry.second.mController->GetValue() : value;
            bool set = false;
            // Increasing mode keeps values in ascending order by pushing neighbours along. From
            // 10, 20, 30, raising the middle one to 40 gives 10, 40, 40, and lowering it to 5
            // gives 5, 5, 30. The notified state matters here only for the changed parameter,
            // while the other mode also requires it of each target.
            if (mMode == kIncreasing)
                set = (index > changed && value > current) || (index < changed && current > value);
            else
                set = index != changed && entry.second.mNotified && current != value;
            if (set)
                Propagate(other, value);
            ++index;
        }
    });
    mBusy = false;
}
}  // namespace Velmara::JuceVelmaraLib
