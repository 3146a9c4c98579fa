#pragma once
// A parameter controller without a parameter behind it, for tests and benchmarks of code
// that only makes, holds and destroys controllers: parameter `id` is named "p<id>", reads
// 0.5 as value and "t<id>" as text; edits are accepted and dropped. `alive`, when given,
// counts the live instances.

#include "DeclarativeUI/IParameterController.h"

#include <string>
#include <vector>

namespace tavrin::test
{
class FakeParameterController : public Velmara::JuceVelmaraLib::IParameterController
{
public:
    explicit FakeParameterController(unsigned id, int* alive = nullptr) : IParameterController(id), mAlive(alive)
    {
        if (mAlive)
            ++*mAlive;
    }
    ~FakeParameterController() override
    {
        if (mAlive)
            --*mAlive;
    }

    float GetValue() const override { return 0.5f; }
    std::string GetData() const override { return std::string(); }
    bool IsValid() const override { return true; }
    bool IsDiscrete() const override { return false; }
    unsigned GetNbDiscreteValue() const override { return 0; }
    bool IsResetable() const override { return true; }
    float GetResetValue() const override { return 0.f; }
    std::string GetName() const override { return "p" + std::to_string(mParamId); }
    std::string GetParamText() const override { return "t" + std::to_string(mParamId); }
    std::string GetMeasurementUnit() const override { return std::string(); }
    std::vector<std::string> GetTextArray() const override { return {}; }
    Velmara::MappingTools::Mapping GetMapping() const override { return {}; }
    bool IsData() const override { return false; }
    unsigned GetDataSize() const override { return 0; }
    bool StartEditing() override { return true; }
    bool StopEditing() override { return true; }
    bool SelectController(bool) override { return false; }
    bool PaintMidiAssignement(juce::Graphics&) const override { return false; }
    void NotifyController(std::string const&&, bool) override {}
    void NotifyController(float, bool) override {}

private:
    int* mAlive;
};
}  // namespace tavrin::test
