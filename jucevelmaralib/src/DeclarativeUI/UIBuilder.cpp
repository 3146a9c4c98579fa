/*
 * Builds a component tree from a layout file in a fixed order: look-and-feel, constants, shared
 * objects, components, then actions, because later sections use what earlier ones left behind.
 * Constants and array aliases sit in one build context that nested elements and included files
 * share, so document order decides which values an element sees. Each component is completed after
 * its children and then owned by its parent; the builder keeps pointers that turn null when a
 * component dies. Listeners are owned here and may not reuse a component's title. Mistakes such as
 * a duplicate title throw, and BuildUI turns exceptions into a logged false.
 */
#include "DeclarativeUI/UIBuilder.h"

#include "DeclarativeUI/IParameterController.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "ArithmeticExpression.h"
#include "Exception.h"
#include "Log.h"
#include "PathUtils.h"
#include "Resources.h"
#include "StringUtils.h"
#include "Timing.h"
#include "VLookAndFeel.h"

#include <cstring>
#include <filesystem>
#include <fstream>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
// Components nest once per element level of a document, and includes add their own levels:
// deeper trees would overflow the stack while they are built.
constexpr int kMaxComponentDepth = 512;

// For "/src/UIBuilder.cpp", 240 and "BuildUI" this gives " UIBuilder.cpp:240 [ BuildUI ]"; the
// leading space lets it follow other log text.
std::string SourcePlace(const char* file, int line, const char* operation)
{
    return std::string(" ") + std::filesystem::path(file).filename().string() + ":" + std::to_string(line) +
           " [ " + operation + " ]";
}

// Null passes through, so callers can hand over the result of first_node without testing it first.
XmlNode const* Node(void const* element) { return static_cast<XmlNode const*>(element); }

// The length is passed explicitly, so the copy does not depend on a terminating zero after the
// name.
std::string NameOf(XmlNode const& node) { return std::string(node.name(), node.name_size()); }

std::string ValueOf(XmlAttribute const& attribute) { return std::string(attribute.value(), attribute.value_size()); }

// The required attribute's text; throws the missing-attribute text when it is absent.
std::string RequiredAttribute(XmlNode const& node, const char* name, const char* file, int line)
{
    XmlAttribute const* attribute = node.first_attribute(name);
    check_required_attribute(attribute, file, line, name);
    return ValueOf(*attribute);
}

// Depth 2 gives 8 spaces. A negative depth is clamped to 0, since the cast to size_t would turn it
// into a huge length.
std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth > 0 ? depth : 0) * 4, ' '); }

// Either name contains the other (equal names too).
bool NamesOverlap(std::string const& a, std::string const& b)
{
    // "Knob" and "KnobSize" overlap, "KnobA" and "KnobB" do not. An empty name is found in every
    // string, so it overlaps with any other.
    return a.find(b) != std::string::npos || b.find(a) != std::string::npos;
}

// Works on the string and the number constants alike, as it reads only the keys. An empty map
// never conflicts, so the first constant of a kind is accepted.
template <class Map>
bool ConflictsWith(Map const& constants, std::string const& name)
{
    for (auto const& entry : constants)
        if (NamesOverlap(entry.first, name))
            return true;
    return false;
}

// A layout file path compared by what it names, so one file reached two ways is one file.
std::string FileKey(std::string const& path)
{
    // The error code overload keeps file system problems from throwing here. If links cannot be
    // resolved, the key falls back to the absolute path with "." and ".." folded textually.
    std::error_code error;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
    if (error)
        resolved = std::filesystem::absolute(path, error).lexically_normal();
    return resolved.string();
}

// True when the whole text is one decimal number (as the "C" locale reads it).
bool ReadsAsNumber(std::string const& text, double& number)
{
    // Without this test an empty text would pass: nothing is consumed, so the end pointer would
    // equal both the start and the end of the text.
    if (text.empty())
        return false;
    char* end = nullptr;
    number = ReadDouble(text.c_str(), &end);
    // "12" is consumed whole and accepted; for "12px" reading stops at the "p", so the answer is
    // false even though number has been written.
    return end == text.c_str() + text.size();
}

bool Readable(std::string const& path)
{
    std::ifstream in(path);
    return in.good();
}

// Removes an open path from the include set when the scope ends.
class OpenFileScope
{
public:
    // The key must not be in the set yet, because the destructor erases it unconditionally and
    // would drop an outer scope's entry. The set is held by reference and must outlive the scope.
    OpenFileScope(std::set<std::string>& open, std::string key) : mOpen(open), mKey(std::move(key))
    {
        mOpen.insert(mKey);
    }
    // Runs on exceptions too. Once a file is finished it may be included again; only a file still
    // being read counts as a cycle.
    ~OpenFileScope() { mOpen.erase(mKey); }
    OpenFileScope(const OpenFileScope&) = delete;
    OpenFileScope& operator=(const OpenFileScope&) = delete;

private:
    std::set<std::string>& mOpen;
    std::string mKey;
};
}  // namespace

UIBuilder::UIBuilder(IPresetManager& presetManager, SmartComponent* root, ElementRegistry const& registry)
    : UIBuilder(&presetManager, root, registry)
{
}

UIBuilder::UIBuilder(IPresetManager* presetManager, SmartComponent* root, ElementRegistry const& registry)
    : mRootComponent(root), mPresetManager(presetManager), mRegistry(registry)
{
    // One zero dimension replaces both: a root of 800 by 0 becomes 400 by 200. A null root is
    // accepted here and makes the build fail later.
    if (mRootComponent != nullptr && (mRootComponent->getWidth() == 0 || mRootComponent->getHeight() == 0))
        mRootComponent->setBounds(0, 0, 400, 200);
    InitMacroBounds();
    mShared.mRootComponent = mRootComponent;
    mShared.mGenerator = this;
    // Through `this`, so the override of a derived builder answers once it exists.
    mShared.mConvertParamStringToId = [this](std::string const& component, std::string const& parameter,
                                             bool internal) {
        return ConvertParamStringToId(component, parameter, internal);
    };
    mShared.mStrictParamNames = (mOptions & kOptionStrictParameters) != 0;
}

// The order matters: listeners are detached from the surviving components while both sides exist,
// then destroyed, and the shared objects go last. Listener entries can be null, see
// BuildActionsNode.
UIBuilder::~UIBuilder()
{
    // Components that outlive the builder must not call its listeners afterwards.
    for (auto& component : mComponents)
        if (SmartComponent* live = component.second.getComponent())
            for (auto& listener : mComponentListeners)
                if (listener.second)
                    live->RemoveListener(listener.second.get());
    mComponentListeners.clear();
    for (int slot = 0; slot < kSharedSlotCount; ++slot)
        ClearSharedObjects(static_cast<SharedSlot>(slot));
}

SmartComponent* UIBuilder::BuildSpecificComponent(void const*, std::string const&) { return nullptr; }

uint32_t UIBuilder::ConvertParamStringToId(std::string const& component, std::string const& parameter, bool) const
{
    try
    {
        return static_cast<uint32_t>(std::stoul(parameter));
    }
    catch (std::logic_error const&)
    {
        // std::stoul reports text without a number as invalid_argument and a value too large as
        // out_of_range. Both derive from logic_error, so one handler turns either into an error
        // naming the component.
        THROW_CEXCEPTION("Parameter " + parameter + " of component " + component + " is not a parameter number");
    }
}

bool UIBuilder::InitLookAndFeel(void const* element)
{
    return VLookAndFeel::getInstance()->InitFromXML(Node(element));
}

// Runs once at construction, again for the main file's constants and before each component's
// attributes are read.
void UIBuilder::InitMacroBounds() { ResetGeometryMacros(mShared); }

bool UIBuilder::BuildUI(std::string const& path)
{
    CTiming timing("BuildUI", true);
    // Titles, constants and listeners of a first build stay in the maps, so a second run would
    // collide with them.
    if (mBuildStarted)
    {
        VLOG_ERROR(kGui, "[XML] Layout already built by this builder, second build of ", path, " refused");
        return false;
    }
    mPath = path;
    if (!Readable(path))
    {
        VLOG_ERROR(kGui, "[XML] File not existing ", path);
        return false;
    }
    // Set only after the file proved readable, so a wrong path does not use up the builder's
    // single build and the caller may try another one.
    mBuildStarted = true;
    VLOG_NOTICE(kGui, "[XML] Parse file ", path);
    bool result = false;
    try
    {
        BuildUIUnderHandler(path, result);
        return result;
    }
    catch (std::exception const& error)
    {
        VLOG_ERROR(kGui, "[XML] Error on parse file ", path, " : ", error.what());
    }
    catch (...)
    {
        VLOG_ERROR(kGui, "[XML] Error on parse file ", path);
    }
    // Components destroyed while the exception passed left null entries under their titles. Those
    // completed under a surviving parent stay in the tree and can still be found by title.
    ForgetDestroyedComponents();
    return false;
}

// The passes run inside BuildUI's handler, so any step may throw to abandon the rest. The result
// turns false for problems that let the build go on, such as an unknown action kind.
void UIBuilder::BuildUIUnderHandler(std::string const& path, bool& result)
{
    if (mRootComponent == nullptr)
        THROW_CEXCEPTION("No root component to build the layout into");

    // Parsed into members rather than locals because the predefined styles keep pointers to nodes
    // of this document after the build.
    XmlNode* root = ReadXmlGetRootNode(path, mDocument.mDocument, mDocument.mBuffer);
    if (root == nullptr)
        VLOG_ERROR(kGui, SourcePlace(__FILE__, __LINE__, "BuildUI"), " Error on opening XML document ", path);
    check_required_node(root, __FILE__, __LINE__, kXmlRootNodeName);
    // The main file counts as open for the whole build, so an include that leads back to it is
    // caught as recursive.
    OpenFileScope open(mOpenFiles, FileKey(path));

    const bool lookAndFeel = InitLookAndFeel(root->first_node(sTagNode_LookAndFeel));
    result = BuildConstantsAndMacrosNode(root->first_node(sTagNode_Constants), true);
    BuildSharedComponentsNode(root->first_node(sTagNode_SharedComponents));
    {
        CTiming components("BuildComponentsNode", true);
        XmlNode const* componentsNode = root->first_node(sTagNode_Components);
        check_required_node(componentsNode, __FILE__, __LINE__, sTagNode_Components);
        // The "components" element itself carries attributes for the root, which are applied
        // before any child is built into it.
        SmartComponent::GetSmartComponentAttribute(componentsNode, *mRootComponent, mShared);
        BuildComponentsNode(componentsNode, mRootComponent, 0);
    }
    // Joined only now, so a look-and-feel that reports failure makes the final answer false
    // without keeping the components from being built.
    result = result && lookAndFeel;
    if (XmlNode const* actions = root->first_node(sTagNode_Actions))
        result = BuildActionsNode(actions) && result;
    {
        CTiming init("InitAfterAllGUILoaded", true);
        // Goes through the map in title order, not document order, so an override cannot count on
        // its parent being initialized first. The pointer is tested each time because a component
        // may have been destroyed meanwhile.
        for (auto& component : mComponents)
            if (SmartComponent* live = component.second.getComponent())
                live->InitAfterAllGUILoaded();
        for (auto& listener : mComponentListeners)
            if (listener.second)
                listener.second->InitAfterAllGUILoaded();
    }
    {
        CTiming atTheEnd("InitAsynchronouslyAtTheEnd (not asynchronous for now)", true);
        // A second pass over the components, started only when the first has finished for every
        // component and listener.
        for (auto& component : mComponents)
            if (SmartComponent* live = component.second.getComponent())
                live->InitAsynchronouslyAtTheEnd();
    }
    VLOG_WARNING(kGui, "[XML] Parse file OK. (", mComponents.size(), " Components)");

    if (mWriteUiState)
    {
        std::string logConf;
        const bool isOK = Resources::getInstance()->GetAbsolutePath(sLogConfFile, logConf);
        if (!isOK)
        {
            VLOG_ERROR("init", "assert fail  => ", "isOK", "\nat file : ", __FILE__, " +", __LINE__, "\n",
                       "log.conf not found ", logConf);
        }
        else
        {
            // Absolute first: a file found relative to the current folder has no folder part.
            std::error_code error;
            const std::string absolute = std::filesystem::absolute(logConf, error).string();
            // The state file goes next to the log configuration: with "/app/log.conf" it is
            // "/app/uistate.xml". If the absolute path could not be formed, the path as found is
            // used.
            mRootComponent->WriteStateToFile(GetFolder(error ? logConf : absolute) + "/" + sUiStateFile);
        }
    }
}

// A missing element is fine and gives true. Reset is true for the main file and false for
// includes, which leaves the geometry macros as the including file has them. An unknown kind ends
// the loop, so constants after it are not read.
bool UIBuilder::BuildConstantsAndMacrosNode(void const* element, bool reset)
{
    CTiming timing("BuildConstantsAndMacrosNode", true);
    if (reset)
        InitMacroBounds();
    XmlNode const* node = Node(element);
    if (node == nullptr)
        return true;
    for (XmlNode const* child : ChildElements(node))
    {
        const std::string kind = NameOf(*child);
        const std::string name = RequiredAttribute(*child, sTagAttribute_Name, __FILE__, __LINE__);
        XmlAttribute const* value = child->first_attribute(sTagAttribute_Value);
        if (kind == sTagNode_ConstantDouble)
        {
            check_required_attribute(value, __FILE__, __LINE__, sTagAttribute_Value);
            // Numbers are checked only against numbers, and strings only against strings. The maps
            // last for the whole build, so a name must also not overlap with one from a file read
            // earlier.
            if (ConflictsWith(mShared.mDoubleConstants, name))
                THROW_CEXCEPTION("Constants already existing in map (substring or extrastring) : " + name);
            mShared.mDoubleConstants[name] = ReadDouble(ValueOf(*value).c_str());
        }
        else if (kind == sTagNode_ConstantString)
        {
            if (ConflictsWith(mShared.mStringConstants, name))
                THROW_CEXCEPTION("Constants already existing in map (substring or extrastring) : " + name);
            // The skin goes to its own field and not into the string constants, so a later skin
            // element replaces the value instead of conflicting with it.
            if (name == kSkinMacro)
            {
                if (value != nullptr)
                    mShared.mSkin = ValueOf(*value);
                else
                {
                    // Without a value attribute the skin is the current text of a parameter. The
                    // controller exists only for this one reading and is destroyed at the end of
                    // the block.
                    const SParameterAttribute parameter = GetParameterAttribute(child, kSkinMacro, mShared);
                    std::unique_ptr<IParameterController> controller(
                        CreateParameterController(parameter.mId, nullptr, nullptr));
                    if (!controller)
                        THROW_CEXCEPTION(std::string("No parameter controller for ") + kSkinMacro);
                    mShared.mSkin = controller->GetParamText();
                }
                VLOG_NOTICE(kGui, "[XML] Set Current skin to ", mShared.mSkin);
                continue;
            }
            check_required_attribute(value, __FILE__, __LINE__, sTagAttribute_Value);
            mShared.mStringConstants[name] = ValueOf(*value);
        }
        else
        {
            VLOG_ERROR(kGui, "[XML] Constants Node not existing ", kind, " title = ", name);
            return false;
        }
    }
    return true;
}

bool UIBuilder::BuildSharedComponentsNode(void const* element)
{
    CTiming timing("BuildSharedComponentsNode", true);
    // The slots are emptied even when the layout has no shared element, so nothing set up earlier
    // is carried into this build.
    for (int slot = 0; slot < kSharedSlotCount; ++slot)
        ClearSharedObjects(static_cast<SharedSlot>(slot));
    if (XmlNode const* node = Node(element))
    {
        for (XmlNode const* child : ChildElements(node))
        {
            const std::string kind = NameOf(*child);
            SharedElement const* shared = mRegistry.FindSharedElement(kind);
            // An element without a handler is treated like an unknown one, since calling an empty
            // std::function would throw a less helpful error.
            if (shared == nullptr || !shared->mHandler)
                THROW_CEXCEPTION("sharedcomponent - Node not existing " + kind);
            shared->mHandler(*child, *this);
        }
    }
    // The handlers collect styles through AddPredefinedStyle; the build context receives them only
    // here, after the last handler, and before any component is built.
    mShared.mPredefinedStyles = mPredefinedStyles;
    return true;
}

void UIBuilder::AddPredefinedStyle(std::string const& title, XmlNode const* element)
{
    if (mPredefinedStyles.count(title))
        THROW_CEXCEPTION("Style " + title + " already found on sharedcomponents");
    // Only the pointer is stored, so the element must belong to a document that lives as long as
    // the styles are used.
    mPredefinedStyles[title] = element;
}

void UIBuilder::ReplaceSharedObjects(SharedSlot slot, SharedObjects objects)
{
    // Clearing also nulls the matching context pointer, which is why the caller has to set it
    // after this call and not before.
    ClearSharedObjects(slot);
    mSharedObjects[static_cast<int>(slot)] = std::move(objects);
}

void UIBuilder::ClearSharedObjects(SharedSlot slot)
{
    // The context pointers and the recorder are dropped before the objects are destroyed, so
    // nothing reached from a destructor finds a half-destroyed object through them. The color
    // selector has no such pointer in this switch.
    switch (slot)
    {
        case SharedSlot::kParamTooltipManager: mShared.mParamTooltipManager = nullptr; break;
        case SharedSlot::kMultiModulationsCache: mShared.mMultiModulationsCache = nullptr; break;
        case SharedSlot::kTextTooltipManager: mRecordTooltip = nullptr; break;
        case SharedSlot::kColorSelector: break;
    }
    mSharedObjects[static_cast<int>(slot)].Clear();
}

bool UIBuilder::BuildComponentsNode(void const* element, SmartComponent* parent, int depth)
{
    XmlNode const* node = Node(element);
    if (node == nullptr || parent == nullptr)
        return true;
    // The root's children are at depth 0, so depth 512 is still built and 513 throws.
    if (depth > kMaxComponentDepth)
        THROW_CEXCEPTION("Components nested deeper than " + std::to_string(kMaxComponentDepth) + " levels");
    // Used only to number the log lines; an array counts as one, however many components it
    // produces.
    int count = 0;
    for (XmlNode const* child : ChildElements(node))
    {
        if (NameOf(*child) == sTagNode_Array)
            BuildArrayComponentsNode(child, parent, depth);
        else
            BuildOneComponent(*child, *parent, depth, count);
        ++count;
    }
    return true;
}

void UIBuilder::BuildOneComponent(XmlNode const& element, SmartComponent& parent, int depth, int count)
{
    const std::string kind = NameOf(element);
    // Aliases are substituted before the title is checked, which is how one array body can give
    // each instance a title of its own.
    const std::string title =
        ReplaceAll(RequiredAttribute(element, sTagAttribute_Title, __FILE__, __LINE__), mShared.mStringConstants);
    VLOG_NOTICE(kGui, "[XML] ", Indent(depth), "(", depth, ") Add node ", count, ":", kind, ", attribute = ", title);

    if (kind == sTagNode_XmlFileComponent)
    {
        IncludeFile(element, title, parent, depth);
        return;
    }
    // Checked before the factory runs, so a duplicate title fails before anything is made.
    CheckTitleFree(title);
    std::unique_ptr<SmartComponent> component;
    bool buildChildren = true;
    if (ComponentElement const* known = mRegistry.FindComponent(kind))
    {
        // The preset manager may be null here, and the factory that needs one has to reject it.
        component = known->mFactory(element, title, mShared, mPresetManager, *this);
        buildChildren = known->mBuildChildren;
        if (!component)
            THROW_CEXCEPTION("[XML] Element " + kind + " made no component, title = " + title);
    }
    else
    {
        // The derived builder is asked only for names the registry does not know, so it cannot
        // replace a registered element. The raw pointer it returns is owned from here on.
        component.reset(BuildSpecificComponent(&element, title));
        if (!component)
            THROW_CEXCEPTION("[XML] " + Indent(depth) + "(" + std::to_string(depth) + ") Node not existing " + kind +
                             " title = " + title);
    }
    AddComponent(element, std::move(component), parent, depth, buildChildren);
}

void UIBuilder::CheckTitleFree(std::string const& title) const
{
    if (mComponents.count(title))
        THROW_CEXCEPTION("Component " + title + " already found.");
}

void UIBuilder::AddComponent(XmlNode const& element, std::unique_ptr<SmartComponent> component,
                             SmartComponent& parent, int depth, bool buildChildren)
{
    const std::string name = component->getName().toStdString();
    // Repeated with the component's own name, which is the key used below and may differ from the
    // title given to the factory.
    CheckTitleFree(name);
    // Only places it in the parent; until AddChildInMap succeeds the unique_ptr still owns it.
    parent.addAndMakeVisible(component.get());
    try
    {
        // Gives this element fresh geometry macros, as building a sibling or parent has used the
        // same shared context.
        InitMacroBounds();
        SmartComponent::GetSmartComponentAttribute(&element, *component, mShared);
        // The recursion completes the whole subtree first, so UpdateAfterChildrenLoading finds the
        // children in place. Elements whose factory deals with its own children switch it off.
        if (buildChildren)
            BuildComponentsNode(&element, component.get(), depth + 1);
        component->UpdateAfterChildrenLoading();
        if (!parent.AddChildInMap(component.get()))
            THROW_CEXCEPTION("Component " + name + " already found.");
    }
    catch (...)
    {
        // Detached before the unique_ptr destroys it during unwinding. Descendants already
        // recorded die with it and leave null entries in the title map.
        parent.removeChildComponent(component.get());
        throw;
    }
    SmartComponent* recorded = component.release();  // the parent's child map owns it now
    mComponents.emplace(name, recorded);
    // Runs after the subtree is built, so the tooltips of children are recorded before that of
    // their parent.
    if (mRecordTooltip && !recorded->mTooltipText.empty())
        mRecordTooltip(*recorded);
}

void UIBuilder::IncludeFile(XmlNode const& element, std::string const& title, SmartComponent& parent, int depth)
{
    const std::string filename = RequiredAttribute(element, sTagAttribute_Filename, __FILE__, __LINE__);
    const std::string folder = Resources::getInstance()->GetResourcesFolder();
    // With an empty folder the path would become "/" plus the file name and point to the root of
    // the file system.
    if (folder.empty())
    {
        VLOG_ERROR("description", "Resources Folder not yet defined");
        THROW_CEXCEPTION("Resources folder not defined, cannot include " + filename);
    }
    if (!Resources::IsPlainRelativePath(filename))
        THROW_CEXCEPTION("Include file name not allowed: " + filename);
    const std::string path = folder + "/" + filename;
    const std::string key = FileKey(path);
    // Must come before the file is read: if A includes B and B includes A, the second visit to A
    // stops here instead of recursing without end.
    if (mOpenFiles.count(key))
        THROW_CEXCEPTION("Recursive include of " + path);
    if (!Readable(path))
        THROW_CEXCEPTION("File not found " + path);

    // Lives while this element is built: each document holds a parser pool of its own, and
    // only the main file's styles are pointed to afterwards.
    Document document;
    XmlNode* root = ReadXmlGetRootNode(path, document.mDocument, document.mBuffer);
    check_required_node(root, __FILE__, __LINE__, std::string(kXmlRootNodeName) + " in file " + path);
    OpenFileScope open(mOpenFiles, key);

    // Included constants join the shared context and stay there, so elements after the include in
    // the outer file see them too.
    BuildConstantsAndMacrosNode(root->first_node(sTagNode_Constants), false);
    XmlNode const* components = root->first_node(sTagNode_Components);
    check_required_node(components, __FILE__, __LINE__, std::string(sTagNode_Components) + " in file " + path);
    // Attributes on "components" need a component to apply to, so a plain one with the include's
    // title wraps the content. Without attributes the children go straight into the parent and the
    // title is only logged.
    if (components->first_attribute() != nullptr)
    {
        CheckTitleFree(title);
        AddComponent(*components, std::make_unique<SmartComponent>(title), parent, depth, true);
    }
    else
        BuildComponentsNode(components, &parent, depth);
    // These actions run before the rest of the outer file is built. Lookups by title find only
    // components completed so far, not the ones enclosing this include.
    if (XmlNode const* actions = root->first_node(sTagNode_Actions))
        BuildActionsNode(actions);
}

bool UIBuilder::BuildArrayComponentsNode(void const* arrayElement, SmartComponent* parent, int depth)
{
    XmlNode const* array = Node(arrayElement);
    XmlAttribute const* titleAttribute = array->first_attribute(sTagAttribute_Title);
    CTiming timing("Build Array " + (titleAttribute ? ValueOf(*titleAttribute) : std::string()) +
                       " - parent : " + parent->getName().toStdString(),
                   true);
    // Each instance pairs an alias map with the body to build, so one body is built repeatedly
    // with different values.
    for (auto const& instance : ReplaceNodeGetListOfAliasMap(array, mShared))
    {
        UpdateAliasMap(instance.first, mShared.mStringConstants);
        for (auto const& alias : instance.first)
        {
            double number = 0;
            // Numeric aliases are entered as number constants too. With N = "3" and LABEL =
            // "Cutoff", N becomes the string "3" and the number 3, while LABEL stays a string
            // only.
            if (ReadsAsNumber(mShared.mStringConstants[alias.first], number))
                mShared.mDoubleConstants[alias.first] = number;
        }
        XmlNode const* body = instance.second;
        XmlNode const* components = body->first_node(sTagNode_Components);
        check_required_node(components, __FILE__, __LINE__, sTagNode_Components);
        // The depth is passed on unchanged because the components become direct children of the
        // array's parent.
        BuildComponentsNode(components, parent, depth);
    }
    return true;
}

bool UIBuilder::BuildActionsNode(void const* element)
{
    bool result = true;
    XmlNode const* node = Node(element);
    if (node == nullptr)
        return result;
    for (XmlNode const* child : ChildElements(node))
    {
        const std::string kind = NameOf(*child);
        if (kind == sTagNode_Array)
        {
            BuildArrayActionsNode(child);
            continue;
        }
        const std::string title =
            ReplaceAll(RequiredAttribute(*child, sTagAttribute_Title, __FILE__, __LINE__), mShared.mStringConstants);
        VLOG_NOTICE(kGui, "[XML] Add actions ", kind, " (", title, ")");
        // Components and listeners must not share a title, so that a name in an action refers to
        // one object.
        if (mComponents.count(title))
            THROW_CEXCEPTION("Name already used for component " + title + ".");
        if (mComponentListeners.count(title))
            THROW_CEXCEPTION("ComponentListener " + title + " already found.");
        std::unique_ptr<ISmartComponentListener> listener;
        ActionKind const* action = mRegistry.FindActionKind(kind);
        if (action != nullptr && action->mFactory)
            listener = action->mFactory(*child, title, *this);
        else
        {
            VLOG_ERROR(kGui, "[XML] Actions - Node not existing ", kind);
            // An unknown action is not fatal, unlike an unknown component: the remaining actions
            // are still made and the result reports the problem.
            result = false;
        }
        // For an unknown kind a null listener is stored. It keeps the title taken, and code
        // walking this map has to test for null.
        mComponentListeners.emplace(title, std::move(listener));
    }
    return result;
}

// Aliases are set before the body's actions are read, so titles and references in them resolve to
// this instance's components.
bool UIBuilder::BuildArrayActionsNode(void const* arrayElement)
{
    XmlNode const* array = Node(arrayElement);
    for (auto const& instance : ReplaceNodeGetListOfAliasMap(array, mShared))
    {
        UpdateAliasMap(instance.first, mShared.mStringConstants);
        XmlNode const* actions = instance.second->first_node(sTagNode_Actions);
        check_required_node(actions, __FILE__, __LINE__, sTagNode_Actions);
        BuildActionsNode(actions);
    }
    return true;
}

// Null means either that the title was never recorded or that its component has since been
// destroyed.
SmartComponent* UIBuilder::GetComponent(std::string const& title) const
{
    auto found = mComponents.find(title);
    return found == mComponents.end() ? nullptr : found->second.getComponent();
}

// Null also stands for an action whose kind was unknown, not only for a title that is absent.
ISmartComponentListener* UIBuilder::GetComponentListener(std::string const& title) const
{
    auto found = mComponentListeners.find(title);
    return found == mComponentListeners.end() ? nullptr : found->second.get();
}

SmartComponent* UIBuilder::GetComponentFromAttribute(void const* attribute, std::string const& attributeName,
                                                     std::string const& elementName, bool required) const
{
    auto const* text = static_cast<XmlAttribute const*>(attribute);
    if (text == nullptr)
    {
        if (required)
            check_required_attribute(text, __FILE__, __LINE__, attributeName);
        return nullptr;
    }
    const std::string name = ReplaceAll(ValueOf(*text), mShared.mStringConstants);
    // The target must already be complete; one that comes later in the layout, or has been
    // destroyed, is reported as not found.
    SmartComponent* component = GetComponent(name);
    if (component == nullptr)
        THROW_CEXCEPTION("Widget (" + name + ") not found on node " + elementName);
    return component;
}

void UIBuilder::OpenAboutBox()
{
    SmartComponent* panel = GetComponent(sAboutPanelTitle);
    auto const& open = mRegistry.GetAboutPanelOpener();
    // The tests stop at the first failure, so the opener is called only with an existing panel. A
    // missing panel, an unset opener and an opener answering false log the same message.
    if (panel == nullptr || !open || !open(*panel))
        VLOG_ERROR(kGui, "No component called AboutPanel");
}

void UIBuilder::ForgetDestroyedComponents()
{
    // Erasing invalidates the current iterator, so the loop continues from the one erase returns
    // and advances by itself only for live entries.
    for (auto entry = mComponents.begin(); entry != mComponents.end();)
        entry = entry->second.getComponent() == nullptr ? mComponents.erase(entry) : std::next(entry);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
