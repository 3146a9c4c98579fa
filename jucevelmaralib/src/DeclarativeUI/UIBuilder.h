#pragma once
// Turns the layout file into the editor's component tree under a root component, keeps the
// build context every element factory reads, owns the shared objects and the action
// listeners, and finds components and listeners by title afterwards.

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
class IParameterController;
class IPresetManager;
}  // namespace Velmara::JuceVelmaraLib

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class IViewControlled;
class TabbedGroup;

// The owned objects of one shared element, destroyed in the reverse order of adoption (a
// tooltip manager adopted after its bubble goes first).
class SharedObjects
{
public:
    SharedObjects() = default;
    SharedObjects(SharedObjects&&) = default;
    SharedObjects& operator=(SharedObjects&& other) noexcept
    {
        if (this != &other)
        {
            Clear();
            mObjects = std::move(other.mObjects);
        }
        return *this;
    }
    ~SharedObjects() { Clear(); }

    template <class T>
    T* Adopt(std::unique_ptr<T> object)
    {
        T* raw = object.get();
        mObjects.emplace_back(object.release(), [](void* p) { delete static_cast<T*>(p); });
        return raw;
    }

    void Clear()
    {
        while (!mObjects.empty())
            mObjects.pop_back();
    }
    bool Empty() const { return mObjects.empty(); }

private:
    std::vector<std::unique_ptr<void, void (*)(void*)>> mObjects;
};

class UIBuilder : public IParameterControllerGenerator
{
public:
    // Element names of the layout file read by the builder itself.
    static constexpr const char* sTagNode_LookAndFeel = "lookandfeel";
    static constexpr const char* sTagNode_Constants = "constants";
    static constexpr const char* sTagNode_SharedComponents = "sharedcomponents";
    static constexpr const char* sTagNode_Components = "components";
    static constexpr const char* sTagNode_Actions = "actions";
    static constexpr const char* sTagNode_Array = "array";
    static constexpr const char* sTagNode_XmlFileComponent = "xmlfile_component";
    static constexpr const char* sTagNode_ConstantDouble = "double";
    static constexpr const char* sTagNode_ConstantString = "string";
    static constexpr const char* sTagNode_PredefinedStyle = "predefined-style";
    static constexpr const char* sTagAttribute_Name = "name";
    static constexpr const char* sTagAttribute_Value = "value";
    static constexpr const char* sTagAttribute_Title = "title";
    static constexpr const char* sTagAttribute_Filename = "filename";
    static constexpr const char* sAboutPanelTitle = "AboutPanel";
    static constexpr const char* sUiStateFile = "uistate.xml";
    static constexpr const char* sLogConfFile = "log.conf";

    // The shared objects the builder owns, one set per shared element kind.
    enum class SharedSlot : int
    {
        kParamTooltipManager = 0,
        kTextTooltipManager = 1,
        kMultiModulationsCache = 2,
        kColorSelector = 3
    };
    static constexpr int kSharedSlotCount = 4;

    // `presetManager` may be null: elements that need one then fail the build. A root of
    // width or height 0 is given the bounds (0, 0, 400, 200). `registry` (default: the
    // filled process-wide one) must outlive the builder.
    UIBuilder(IPresetManager* presetManager, SmartComponent* root,
              ElementRegistry const& registry = GetDefaultElementRegistry());
    UIBuilder(IPresetManager& presetManager, SmartComponent* root,
              ElementRegistry const& registry = GetDefaultElementRegistry());
    UIBuilder(const UIBuilder&) = delete;
    UIBuilder& operator=(const UIBuilder&) = delete;

    // --- virtual operations (the first two are the generator's) ---
    // CreateParameterController stays pure; LogParametersInfo does nothing.
    virtual ~UIBuilder();
    // A component for an element name the registry does not know, or null.
    virtual SmartComponent* BuildSpecificComponent(void const* element, std::string const& title);
    // By default the parameter text read as a decimal number; throws when it is none.
    virtual uint32_t ConvertParamStringToId(std::string const& component, std::string const& parameter,
                                            bool internal) const;
    // Hands the "lookandfeel" element (or null) to the process-wide look-and-feel.
    virtual bool InitLookAndFeel(void const* element);

    // --- the build ---
    // Builds the layout file at `path`; true when everything was understood. A builder builds
    // once: a second call is refused (false, nothing touched).
    bool BuildUI(std::string const& path);

    void InitMacroBounds();
    bool BuildConstantsAndMacrosNode(void const* element, bool reset);
    bool BuildSharedComponentsNode(void const* element);
    bool BuildComponentsNode(void const* element, SmartComponent* parent, int depth);
    bool BuildArrayComponentsNode(void const* arrayElement, SmartComponent* parent, int depth);
    bool BuildActionsNode(void const* element);
    bool BuildArrayActionsNode(void const* arrayElement);
    // The "connect" action: joins a signal of `source` (null: the component, else the listener,
    // named by "src") to a slot of the component or listener named by "dest"; "*" or a
    // "subname" above 0 reaches every component, then every listener having the slot, whose
    // title contains "dest". True; throws CException for a connection it cannot make.
    bool CreateConnector(void const* element, Signals* source);
    // The "tabbed_group" action: a parameter-bound group when its "default" child carries
    // "param", else a plain one, with one entry per "controller" child of each array instance.
    std::unique_ptr<TabbedGroup> CreateTabbedGroup(void const* element, std::string const& title);

    // --- lookups ---
    SmartComponent* GetComponent(std::string const& title) const;
    ISmartComponentListener* GetComponentListener(std::string const& title) const;
    // The component whose title is the attribute's text with the aliases substituted; null
    // when the attribute is absent and not required; throws when no component has that title.
    SmartComponent* GetComponentFromAttribute(void const* attribute, std::string const& attributeName,
                                              std::string const& elementName, bool required) const;
    // Every built component by title (entries of destroyed components read null).
    std::map<std::string, juce::Component::SafePointer<SmartComponent>> const& GetComponents() const
    {
        return mComponents;
    }
    std::map<std::string, std::unique_ptr<ISmartComponentListener>> const& GetComponentListeners() const
    {
        return mComponentListeners;
    }
    void OpenAboutBox();

    // --- state the owner and the element factories use ---
    void SetOptions(uint64_t options) { mOptions = options; }
    uint64_t GetOptions() const { return mOptions; }
    void SetStrictParamNames(bool strict) { mShared.mStrictParamNames = strict; }
    void SetWriteUiState(bool write) { mWriteUiState = write; }
    SShared& GetShared() { return mShared; }
    SShared const& GetShared() const { return mShared; }
    IPresetManager* GetPresetManager() const { return mPresetManager; }
    std::string const& GetPath() const { return mPath; }
    SmartComponent* GetRootComponent() const { return mRootComponent; }

    // Replaces the objects of one shared element: the previous ones (and the matching
    // pointers of the build context, and the tooltip recorder with the text tooltips) go
    // first. The caller sets the build context's pointer to the new object afterwards.
    void ReplaceSharedObjects(SharedSlot slot, SharedObjects objects);
    bool HasSharedObjects(SharedSlot slot) const { return !mSharedObjects[static_cast<int>(slot)].Empty(); }
    // Called for every built component with a tooltip text while text tooltips exist.
    void SetTooltipRecorder(std::function<void(SmartComponent&)> recorder) { mRecordTooltip = std::move(recorder); }
    // Records a predefined style; throws when the title is taken.
    void AddPredefinedStyle(std::string const& title, XmlNode const* element);

private:
    void BuildUIUnderHandler(std::string const& path, bool& result);
    // Makes the element of one "components" child and enters it in the tree.
    void BuildOneComponent(XmlNode const& element, SmartComponent& parent, int depth, int count);
    // Common steps of a made component: placed, its children built, recorded in its parent
    // and in the title map. A failure destroys it (and what it recorded) and rethrows.
    void AddComponent(XmlNode const& element, std::unique_ptr<SmartComponent> component, SmartComponent& parent,
                      int depth, bool buildChildren);
    void IncludeFile(XmlNode const& element, std::string const& title, SmartComponent& parent, int depth);
    void CheckTitleFree(std::string const& title) const;
    void ClearSharedObjects(SharedSlot slot);
    void ForgetDestroyedComponents();

    uint64_t mOptions = 0;
    std::string mPath;
    SmartComponent* mRootComponent = nullptr;
    std::map<std::string, juce::Component::SafePointer<SmartComponent>> mComponents;
    std::map<std::string, std::unique_ptr<ISmartComponentListener>> mComponentListeners;
    SShared mShared;
    std::array<SharedObjects, kSharedSlotCount> mSharedObjects;
    std::map<std::string, XmlNode const*> mPredefinedStyles;
    bool mWriteUiState = true;
    IPresetManager* mPresetManager = nullptr;

    ElementRegistry const& mRegistry;
    std::function<void(SmartComponent&)> mRecordTooltip;
    bool mBuildStarted = false;
    // The main layout document, kept as long as the styles in the build context point into it.
    struct Document
    {
        std::vector<char> mBuffer;
        std::unique_ptr<XmlDocument> mDocument;
    };
    Document mDocument;
    std::set<std::string> mOpenFiles;  // layout files being read, for include cycles
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
