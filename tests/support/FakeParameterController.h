#pragma once
// A parameter controller without a plug-in behind it, for tests and benchmarks.
//
// Alone (no model): parameter `id` is named "p<id>", reads 0.5 as value and "t<id>" as text;
// edits are accepted and dropped. `alive`, when given, counts the live instances.
//
// Over a FakeParameterModel it is the recording mock of widget tests: every answer comes from
// the model's settable FakeParameter of its id, every edit call (StartEditing, StopEditing,
// NotifyController, SelectController) is appended to the model's journal in call order, a
// notified value is stored in the model and, as the plug-in's controller does, the other views
// of that parameter re-read it, and with "respond" true the controller's own view too. The
// model's SetFromHost is a change from outside the editor: every view of the parameter
// re-reads it.

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/IViewControlled.h"
#include "DeclarativeUI/SShared.h"
#include "DeclarativeUI/SmartComponent.h"

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tavrin::test
{
class FakeParameterController;

// Bytes as two-digit hexadecimal separated by blanks: "ff 00 00 00".
inline std::string HexBytes(std::string const& bytes)
{
    std::string text;
    for (char byte : bytes)
    {
        char part[4];
        std::snprintf(part, sizeof part, "%s%02x", text.empty() ? "" : " ",
                      static_cast<unsigned>(static_cast<unsigned char>(byte)));
        text += part;
    }
    return text;
}

// The answers of one parameter; change them freely between calls.
struct FakeParameter
{
    float value = 0.5f;
    std::string name;                // empty: "p<id>"
    std::vector<std::string> items;  // a discrete parameter's texts
    unsigned itemCount = 0;          // GetNbDiscreteValue; set with items by Discrete()
    bool discrete = false;
    bool valid = true;               // IsValid: a parameter the plug-in defines
    float resetValue = 0.f;
    bool resetable = true;           // IsResetable
    Velmara::MappingTools::Mapping mapping;  // GetMapping (0..1, "linear", automatic precisions)
    std::string unit;
    std::string text;                // GetParamText; empty: "t<id>"
    bool learnMode = false;          // the answer of SelectController
    bool showOverlay = false;        // PaintMidiAssignement draws and answers true
    bool selected = false;           // ... with the black frame of the selected parameter
    juce::Colour overlay = juce::Colours::blueviolet.withAlpha(0.5f);
    std::string data;                // GetData; a data notification stores its bytes here

    FakeParameter& Discrete(std::vector<std::string> texts)
    {
        discrete = true;
        itemCount = static_cast<unsigned>(texts.size());
        items = std::move(texts);
        return *this;
    }
};

class FakeParameterModel
{
public:
    // The parameter of `id`, made with the defaults on first use.
    FakeParameter& Param(unsigned id) { return mParams[id]; }
    bool Has(unsigned id) const { return mParams.count(id) != 0; }

    // Every edit call so far, in order: "start <id>", "notify <id> <value>[ respond]",
    // "stop <id>", "select <id> left|right".
    std::vector<std::string> const& Calls() const { return mCalls; }
    void ClearCalls() { mCalls.clear(); }

    // A change from the host (or preset, MIDI): stored, then every live view of `id` re-reads it.
    void SetFromHost(unsigned id, float value)
    {
        Param(id).value = value;
        TellViews(id, nullptr);
    }

    // The id of the parameter named `name` (its FakeParameter name), or 0xFFFFFFFF.
    unsigned IdOf(std::string const& name) const
    {
        for (auto const& entry : mParams)
            if (entry.second.name == name)
                return entry.first;
        return 0xFFFFFFFFu;
    }

    int LiveControllers() const { return static_cast<int>(mLive.size()); }

    // Controllers register themselves.
    void Attach(FakeParameterController* controller) { mLive.push_back(controller); }
    void Detach(FakeParameterController* controller)
    {
        mLive.erase(std::remove(mLive.begin(), mLive.end(), controller), mLive.end());
    }
    void Record(std::string call) { mCalls.push_back(std::move(call)); }
    // Every live view of `id` except the one of `maker` re-reads the parameter.
    inline void TellViews(unsigned id, FakeParameterController const* maker);

private:
    std::map<unsigned, FakeParameter> mParams;
    std::vector<std::string> mCalls;
    std::vector<FakeParameterController*> mLive;
};

class FakeParameterController : public Velmara::JuceVelmaraLib::IParameterController
{
public:
    using IViewControlled = Velmara::JuceVelmaraLib::DeclarativeUI::IViewControlled;

    explicit FakeParameterController(unsigned id, int* alive = nullptr) : IParameterController(id), mAlive(alive)
    {
        if (mAlive)
            ++*mAlive;
    }
    FakeParameterController(unsigned id, FakeParameterModel& model, IViewControlled* view)
        : IParameterController(id), mModel(&model), mView(view)
    {
        mModel->Param(id);
        mModel->Attach(this);
    }
    ~FakeParameterController() override
    {
        if (mAlive)
            --*mAlive;
        if (mModel)
            mModel->Detach(this);
    }

    float GetValue() const override { return mModel ? P().value : 0.5f; }
    std::string GetData() const override { return mModel ? P().data : std::string(); }
    bool IsValid() const override { return !mModel || P().valid; }
    bool IsDiscrete() const override { return mModel && P().discrete; }
    unsigned GetNbDiscreteValue() const override { return mModel ? P().itemCount : 0; }
    bool IsResetable() const override { return !mModel || P().resetable; }
    float GetResetValue() const override { return mModel ? P().resetValue : 0.f; }
    std::string GetName() const override
    {
        return mModel && !P().name.empty() ? P().name : "p" + std::to_string(mParamId);
    }
    std::string GetParamText() const override
    {
        return mModel && !P().text.empty() ? P().text : "t" + std::to_string(mParamId);
    }
    std::string GetMeasurementUnit() const override { return mModel ? P().unit : std::string(); }
    std::vector<std::string> GetTextArray() const override { return mModel ? P().items : std::vector<std::string>{}; }
    Velmara::MappingTools::Mapping GetMapping() const override { return mModel ? P().mapping : Velmara::MappingTools::Mapping(); }
    bool IsData() const override { return false; }
    unsigned GetDataSize() const override { return 0; }
    bool StartEditing() override
    {
        Record("start " + std::to_string(mParamId));
        return true;
    }
    bool StopEditing() override
    {
        Record("stop " + std::to_string(mParamId));
        return true;
    }
    bool SelectController(bool right) override
    {
        Record("select " + std::to_string(mParamId) + (right ? " right" : " left"));
        return mModel && P().learnMode;
    }
    // As the plug-in's controller: the frame of the selected parameter, then the overlay colour.
    bool PaintMidiAssignement(juce::Graphics& g) const override
    {
        if (!mModel || !P().showOverlay)
            return false;
        if (P().selected && mView && mView->GetOwner())
        {
            juce::Component const& owner = *mView->GetOwner();
            g.setColour(juce::Colours::black);
            g.drawRoundedRectangle(1.f, 1.f, owner.getWidth() - 1.f, owner.getHeight() - 1.f, 1.f, 2.f);
        }
        g.setColour(P().overlay);
        return true;
    }
    // Recorded as "data <id>" and the bytes in two-digit hexadecimal ("data 3 ff 00 00 00").
    void NotifyController(std::string const&& data, bool respond) override
    {
        const std::string bytes = HexBytes(data);
        Record("data " + std::to_string(mParamId) + (bytes.empty() ? "" : " ") + bytes + (respond ? " respond" : ""));
        if (!mModel)
            return;
        P().data = data;
        TellViews(respond);
    }
    void NotifyController(float value, bool respond) override
    {
        char text[32];
        std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
        Record("notify " + std::to_string(mParamId) + " " + text + (respond ? " respond" : ""));
        if (!mModel)
            return;
        P().value = value;
        TellViews(respond);
    }

    IViewControlled* GetView() const { return mView; }

private:
    FakeParameter& P() const { return mModel->Param(mParamId); }
    // The other views of the parameter re-read it, and with `respond` this one too.
    void TellViews(bool respond)
    {
        mModel->TellViews(mParamId, this);
        if (respond && mView)
            mView->UpdateViewFromModel(mParamId);
    }
    void Record(std::string call)
    {
        if (mModel)
            mModel->Record(std::move(call));
    }

    int* mAlive = nullptr;
    FakeParameterModel* mModel = nullptr;
    IViewControlled* mView = nullptr;
};

// The generator of widgets made outside a layout: fake controllers over `model`, or alone
// without one.
class FakeParameterGenerator : public Velmara::JuceVelmaraLib::DeclarativeUI::IParameterControllerGenerator
{
public:
    explicit FakeParameterGenerator(FakeParameterModel* model = nullptr) : mModel(model) {}
    Velmara::JuceVelmaraLib::IParameterController* CreateParameterController(
        unsigned id, Velmara::JuceVelmaraLib::DeclarativeUI::SmartComponent*,
        Velmara::JuceVelmaraLib::DeclarativeUI::IViewControlled* view) const override
    {
        if (mModel)
            return new FakeParameterController(id, *mModel, view);
        return new FakeParameterController(id);
    }

private:
    FakeParameterModel* mModel;
};

inline void FakeParameterModel::TellViews(unsigned id, FakeParameterController const* maker)
{
    const std::vector<FakeParameterController*> live = mLive;  // a view may make or drop controllers
    for (FakeParameterController* controller : live)
        if (controller != maker && controller->GetParamId() == id && controller->GetView() &&
            std::find(mLive.begin(), mLive.end(), controller) != mLive.end())
            controller->GetView()->UpdateViewFromModel(id);
}
}  // namespace tavrin::test
