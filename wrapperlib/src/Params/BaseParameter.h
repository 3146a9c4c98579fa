#pragma once
// A parameter object with its listeners. Every change goes through SetValue, which
// stores the value, lets the kind react and notifies every listener with the source.
//
// Threads: listeners are added and removed on the UI or message thread while changes
// may be notified from the processor's worker thread. The listener list is guarded by a
// mutex that a notification holds for its whole round, so RemoveListener waits for a
// notification in progress and a removed listener is never called afterwards. A listener
// may add or remove listeners (itself included) from inside its notification. The audio
// thread never calls a parameter object.

#include "Params/ParamInterface.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace Velmara
{
namespace WrapperLib
{
class GuiParamController;
class ParameterDescriptor;

class BaseParameter : public ParamInterface
{
public:
    BaseParameter(uint32_t paramId, bool discrete, std::vector<std::string> itemTexts);
    ~BaseParameter() override;

    void AddListener(IParamListener* listener) override;
    void RemoveListener(IParamListener* listener) override;
    virtual void Notify(ControllerId source);
    virtual void AddController(GuiParamController* controller);
    virtual void RemoveController(GuiParamController* controller);
    virtual void SetValueSpecialized(ParamValue const& value, ControllerId source) = 0;
    virtual uint32_t GetParamId() const;

    // The one way to change a parameter.
    void SetValue(ParamValue const& value, ControllerId source);

    std::string const& GetTitle() const;
    std::string const& GetMeasurementUnit() const;
    ParameterDescriptor const& GetDescriptor() const;
    bool IsDiscrete() const { return mDiscrete; }
    std::vector<std::string> const& GetItemTexts() const { return mItemTexts; }
    size_t ListenerCount() const;

protected:
    uint32_t mParamId;
    bool mDiscrete;

private:
    mutable std::recursive_mutex mListenersMutex;
    std::vector<IParamListener*> mListeners; // registration order; removed entries are null during a round
    int mNotifyDepth = 0;
    bool mHasRemovedEntries = false;

protected:
    std::vector<std::string> mItemTexts;
    ParamValue mValue;
};
}  // namespace WrapperLib
}  // namespace Velmara
