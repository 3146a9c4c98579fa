#pragma once
// The parameter side of a widget: one controller per bound parameter (by increasing id), which
// of them receive the widget's edits (notified) and which one is shown (current), the macro
// parameter's controller, the parameter tooltip settings, and the signal and slots through
// which the layout switches, resets and re-targets the widget. Message thread only, but for
// the macro parameter's id, which controllers read while notified on any thread.

#include "DeclarativeUI/IParameterController.h"

#include <boost/signals2.hpp>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class IParameterControllerGenerator;
class SmartComponent;

class IViewControlled
{
public:
    // Throws CException without a generator or without ids. The first listed id is notified.
    IViewControlled(IParameterControllerGenerator const* generator, std::vector<unsigned> const& ids,
                    SmartComponent* owner);
    IViewControlled(IParameterControllerGenerator const* generator, unsigned id, SmartComponent* owner);
    IViewControlled(IViewControlled const&) = delete;
    IViewControlled& operator=(IViewControlled const&) = delete;

    virtual ~IViewControlled();
    // The widget re-reads parameter `id` and redraws.
    virtual void UpdateViewFromModel(unsigned id) = 0;
    virtual std::string GetParamName(unsigned id) const;
    virtual std::string GetParamText(unsigned id) const;
    // The value as six-decimal text.
    virtual std::string GetMappedValue(unsigned id) const;
    virtual float GetResetValue(unsigned id) const;
    virtual bool IsDiscrete(unsigned id) const;
    // Of every notified controller, in id order.
    virtual std::vector<std::string> GetNotifiedParamName() const;
    virtual std::vector<std::string> GetNotifiedParamText() const;
    virtual std::vector<float> GetNotifiedParamValue() const;
    virtual std::string GetTooltipName(unsigned id) const;
    // The controller at the current index when there is one, else that of `id`, else the
    // first; throws CException when the view holds no controller.
    virtual IParameterController* GetParameterController(unsigned id) const;
    // To every notified controller, in id order.
    virtual void NotifyController(float value, bool respond);
    virtual void NotifyControllerThatOneParameterChange(unsigned id, float value, bool respond);

    void InitParam(std::vector<unsigned> const& ids);
    void InitSlot();

    // 0xFFFFFFFF (logged) for an index out of range.
    unsigned GetParamIdFromIdx(int index) const;
    // -1 (logged) for an id that is not bound.
    int GetParamIdxFromId(unsigned id) const;
    bool IsNotified(int index) const;
    void ChangeParameterNotifiedState(int index, int state);
    void SwitchParamFromIdx(int index);
    // Replaces the bound parameters; the one that kept the former smallest id (else the first)
    // becomes the only notified and the current one.
    void AttachExclusiveMultipleParamId(std::vector<unsigned> const& ids);
    void SetMacroParamId(unsigned id);

    int GetCurrentIndex() const { return mCurrentIndex; }
    size_t GetParamCount() const { return mControllers.size(); }
    IParameterController* GetMacroParameterController() const { return mMacroController.get(); }
    // Any thread: the macro parameter's id, kNoParamId without one.
    unsigned GetMacroParamId() const { return mMacroParamId; }
    SmartComponent* GetOwner() const { return mOwner; }
    bool IsTooltipEnabled() const { return mTooltipEnabled; }
    void SetTooltipEnabled(bool enabled) { mTooltipEnabled = enabled; }
    // The name the parameter tooltip shows in place of the parameter's; empty: the parameter's.
    void SetTooltipName(std::string const& name) { mTooltipName = name; }

    static constexpr unsigned kNoParamId = 0xFFFFFFFFu;

protected:
    struct Entry
    {
        bool mNotified = false;
        std::unique_ptr<IParameterController> mController;
    };

    boost::signals2::signal<void(double)> mParameterValueChanged;
    int mCurrentIndex = -1;
    std::map<unsigned, Entry> mControllers;
    std::unique_ptr<IParameterController> mMacroController;
    std::string mTooltipName;
    bool mTooltipEnabled = true;
    IParameterControllerGenerator const* mGenerator;
    SmartComponent* mOwner;

private:
    std::atomic<unsigned> mMacroParamId{kNoParamId};

    std::string OwnerName() const;
    // What `read` gives of every notified controller, in id order.
    template <class Result, class Read>
    std::vector<Result> ReadNotified(Read read) const;
    void ClearNotifiedFlags();
    void ResetToDefault();
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
