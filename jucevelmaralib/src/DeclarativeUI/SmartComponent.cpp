/*
 * Implements a JUCE component that owns its named children, paints itself from colours, images and
 * text, and reports to signals and listeners. The mouse callbacks log and notify listeners, a
 * press also firing signals; since such a call may delete the component, they copy its name first
 * and the notifying code watches it through a safe pointer. The registered slots lead to opening,
 * closing, text and skin changes, and listeners can veto a change of visibility. State is written
 * and read as a tree of XML elements that mirrors the tree of owned children.
 */
#include "SmartComponent.h"

#include "ArithmeticExpression.h"
#include "Exception.h"
#include "Log.h"
#include "StringUtils.h"
#include "UIBuilderUtils.h"
#include "UrlLauncher.h"
#include "VColour.h"
#include "VFont.h"
#include "VelmaraImageManager.h"

#include <mutex>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
using StringSlot = void(std::string const&);

std::mutex& LauncherMutex()
{
    // A function-local static is built on first use, so the mutex is ready even for a caller that
    // runs during static initialization.
    static std::mutex mutex;
    return mutex;
}

// The process-wide launcher. Hold LauncherMutex while touching the returned reference; an empty
// launcher means that LaunchXdgOpen is used.
SmartComponent::UrlLauncher& Launcher()
{
    static SmartComponent::UrlLauncher launcher;
    return launcher;
}

// Runs `step`; an exception is logged at "error" in "gui" and goes no further. `name` is
// taken before the step, which may destroy the component.
template <class Step>
void Guarded(std::string const& name, const char* where, Step&& step) noexcept
{
    try
    {
        step();
    }
    catch (const std::exception& e)
    {
        // The function is noexcept, so an exception from the logging itself would end the program
        // if it were not swallowed here.
        try
        {
            VLOG_ERROR("gui", "Exception in ", where, " of component ", name, " : ", e.what());
        }
        catch (...)
        {
        }
    }
    catch (...)
    {
        try
        {
            VLOG_ERROR("gui", "Unknown exception in ", where, " of component ", name);
        }
        catch (...)
        {
        }
    }
}

// Control characters shown as '?' in log lines.
std::string Printable(std::string text)
{
    // The comparison is unsigned, so the bytes of UTF-8 characters above 0x7F are kept and not
    // taken for control characters.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    return text;
}

juce::String ToJuce(std::string const& text)
{
    // Names and texts are UTF-8; the plain juce::String constructor for char pointers expects
    // ASCII.
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}
}  // namespace

// --------------------------------------------------------------------------------------------
// Construction and destruction

SmartComponent::SmartComponent(std::string const& name)
    : juce::Component(ToJuce(name)),
      mDisableColour(juce::Colours::darkgrey.withAlpha(0.83f)),
      mBgColour(juce::Colours::transparentWhite),
      mFgColour(juce::Colours::transparentWhite),
      mHoverColour(VColour::getInstance()->GetColour(VColour::sSmartComponentHover)),
      mBorderColour(juce::Colours::transparentWhite),
      mFont(15.f),
      mTextColour(VColour::getInstance()->GetColour(VColour::sSmartComponentDefaultText))
{
    // Makes JUCE repaint when the mouse enters or leaves, which lets cpaint switch between
    // background and hover image.
    setRepaintsOnMouseActivity(true);
    // The registry keeps bare pointers to these signal members, so it must not be used after they
    // are gone.
    RegisterSignal<StringSlot>(sSignal_ComponentChanged, FunctionType::kString, &mComponentChanged);
    RegisterSignal<StringSlot>(sSignal_MouseDown, FunctionType::kString, &mMouseDown);
    RegisterSignal<void()>(sSignal_MouseDownVoid, FunctionType::kVoid, &mMouseDownVoid);

    // The slots capture `this`. That holds because connections track the lifetime of the Slots
    // base and are dropped with it.
    RegisterSlot<StringSlot>(sSlot_ReloadSkin, FunctionType::kString,
                             [this](std::string const& skin) { ReloadSkin(skin); });
    RegisterSlot<void()>(sSlot_UpdateOnColorChanged, FunctionType::kVoid, [this] { UpdateOnColorChanged(); });
    RegisterSlot<StringSlot>(sSlot_SetText, FunctionType::kString, [this](std::string const& text) {
        mText = text;
        repaint();
    });
    RegisterSlot<StringSlot>(sSlot_OpenComponent, FunctionType::kString, [this](std::string const& text) { Open(text); });
    RegisterSlot<StringSlot>(sSlot_CloseComponent, FunctionType::kString,
                             [this](std::string const& text) { Close(text); });
    RegisterSlot<void()>(sSlot_OpenComponentVoid, FunctionType::kVoid, [this] { Open(std::string()); });
    RegisterSlot<void()>(sSlot_CloseComponentVoid, FunctionType::kVoid, [this] { Close(std::string()); });
    RegisterSlot<void(int)>(sSlot_OpenOrCloseComponent, FunctionType::kInt, [this](int value) { OpenOrClose(value); });
    RegisterSlot<void(int)>(sSlot_CloseOrOpenComponent, FunctionType::kInt, [this](int value) { CloseOrOpen(value); });
}

SmartComponent::~SmartComponent()
{
    // Derived parts are already destroyed here, so a listener told of the deletion can rely on
    // nothing beyond this base class.
    const std::string name = GetNameString();
    // A callback may add or remove listeners, so the loop runs over a copy and asks the live set
    // before each call. A listener removed by an earlier callback is skipped and its pointer is
    // not followed.
    const std::set<ISmartComponentListener*> listeners = mListeners;
    for (ISmartComponentListener* listener : listeners)
        if (mListeners.count(listener))
            Guarded(name, "onSmartComponentDeleted", [&] { listener->onSmartComponentDeleted(this); });
    mListeners.clear();
    // The children go before the rest of this component; the map is emptied first, so a child
    // that calls back into its parent while it dies finds no children.
    Children children = std::move(mChildren);
    // A moved-from map is valid but its content is unspecified; clearing makes it surely empty
    // before the children die.
    mChildren.clear();
    children.clear();
    // The graphics object draws into the buffer image, so it goes first.
    mDrawBufferGraphics.reset();
}

// --------------------------------------------------------------------------------------------
// Virtual operations

void SmartComponent::ReloadSkin(std::string const& skin)
{
    // The current image is handed over together with its path, and the result replaces it.
    // Children are not reloaded from here.
    mBgImage = VelmaraImageManager::ReloadImageFromSkin({mBgImagePath, mBgImage}, skin);
    mHoverImage = VelmaraImageManager::ReloadImageFromSkin({mHoverImagePath, mHoverImage}, skin);
    repaint();
}

void SmartComponent::Open(std::string const&)
{
    // The qualified call skips overrides of setVisible in derived classes but still asks the
    // listeners, so opening can be refused. The string argument is ignored.
    SmartComponent::setVisible(true);
}

void SmartComponent::Close(std::string const&)
{
    SmartComponent::setVisible(false);
}

void SmartComponent::OpenOrClose(int value)
{
    // 0 and negative values close, 1 and above open. CloseOrOpen is the mirror image, so one int
    // signal can show one component while it hides another.
    if (value <= 0)
        Close(std::string());
    else
        Open(std::string());
}

void SmartComponent::CloseOrOpen(int value)
{
    if (value <= 0)
        Open(std::string());
    else
        Close(std::string());
}

SmartComponent::StateProperties SmartComponent::GetStateProperties() const
{
    // These pairs become the XML attributes of the component's element and come back through
    // SetStateProperties, which requires "name".
    return {{"name", GetNameString()}};
}

bool SmartComponent::SetStateProperties(StateProperties const& properties)
{
    const auto name = properties.find("name");
    if (name == properties.end())
    {
        VLOG_ERROR("description", "could not find smart component's name in properties");
        return false;
    }
    // This renames the component only. The parent's map keeps the key under which the child was
    // added, and GetChild goes on finding it by that key.
    setName(ToJuce(name->second));
    return true;
}

// --------------------------------------------------------------------------------------------
// Listeners and children

bool SmartComponent::NotifyListeners(const std::function<void(ISmartComponentListener*)>& call)
{
    // Turns null when a callback deletes this component; from then on no member may be touched,
    // not even the listener set.
    juce::Component::SafePointer<SmartComponent> self(this);
    // Iterating over a copy allows callbacks to add and remove listeners. One added during the
    // round is not called in it, and one removed is skipped by the check on the live set.
    const std::set<ISmartComponentListener*> listeners = mListeners;
    for (ISmartComponentListener* listener : listeners)
    {
        if (!self)
            return false;
        if (mListeners.count(listener))
            call(listener);
    }
    // False tells the caller that `this` is gone and that it has to return without using members.
    // The test also covers a deletion by the last listener.
    return self != nullptr;
}

void SmartComponent::AddListener(ISmartComponentListener* listener)
{
    if (!listener)
        return;
    VLOG_DEBUG("gui", "Add Listeners for widget ", GetNameString(), " : ", listener->GetListenerName());
    // The set holds a listener once however often it is added, and does not own it.
    mListeners.insert(listener);
}

void SmartComponent::RemoveListener(ISmartComponentListener* listener)
{
    // An unregistered or null pointer ends here, before it is dereferenced for the log line. A
    // registered listener must still be alive when it is removed.
    if (!mListeners.count(listener))
        return;
    VLOG_DEBUG("gui", "Remove Listeners for widget ", GetNameString(), " : ", listener->GetListenerName());
    mListeners.erase(listener);
}

// Takes ownership of the child only when it returns true; after false, for null or a name already
// taken, the caller still owns it. The child is recorded here but not added to the JUCE component
// hierarchy.
bool SmartComponent::AddChildInMap(SmartComponent* child)
{
    if (!child)
        return false;
    const std::string name = child->GetNameString();
    if (mChildren.count(name))
    {
        VLOG_ERROR("gui", "Child ", name, " already recorded in component ", GetNameString());
        return false;
    }
    mChildren.emplace(name, std::unique_ptr<SmartComponent>(child));
    mLastChildName = name;
    return true;
}

void SmartComponent::LogChildNotFound(std::string const& name, bool recursive) const
{
    VLOG_INFO("gui", "Child ", name, " not found for component ", GetNameString(), " - recursive search : ", recursive);
}

SmartComponent* SmartComponent::GetChild(std::string const& name, bool recursive, int counter) const
{
    // Direct children win over deeper ones. The recursive search then goes depth first through the
    // children in name order and returns the first match.
    const auto found = mChildren.find(name);
    if (found != mChildren.end())
        return found->second.get();
    if (recursive)
        for (const auto& entry : mChildren)
        {
            if (SmartComponent* below = entry.second->GetChild(name, true, counter))
                return below;
            ++counter;
        }
    // The counter keeps a failed search from logging at every level. Starting at 0 with two
    // childless children A and B, A is searched with 0 and logs, B with 1 and stays silent, and
    // the parent ends at 2, silent as well.
    if (counter == 0)
        LogChildNotFound(name, recursive);
    return nullptr;
}

SmartComponent* SmartComponent::GetLastChild() const
{
    // Goes through the map by name instead of keeping a pointer, so a name that is not in the map
    // gives null.
    const auto found = mChildren.find(mLastChildName);
    if (found == mChildren.end())
    {
        LogChildNotFound(mLastChildName, false);
        return nullptr;
    }
    return found->second.get();
}

bool SmartComponent::IsThisChildClicked(int x, int y) const
{
    // The point is in the parent's coordinates, like getX and getY. Both edges count: at x 10 with
    // width 20, the values 10 to 30 match.
    return x >= getX() && x <= getRight() && y >= getY() && y <= getBottom();
}

std::string SmartComponent::GetInfoBounds(int x, int y) const
{
    // For a 40 by 30 component named Knob this gives "Component Knob (x:3,y:4)(w:40,h:30)",
    // followed by the parent's name and size if there is one. The position is printed as passed
    // in.
    std::string info = "Component " + GetNameString() + " (x:" + std::to_string(x) + ",y:" + std::to_string(y) +
                       ")" + "(w:" + std::to_string(getWidth()) + ",h:" + std::to_string(getHeight()) + ")";
    if (const juce::Component* parent = getParentComponent())
        info += " Parent " + parent->getName().toStdString() + " (w:" + std::to_string(parent->getWidth()) +
                ",h:" + std::to_string(parent->getHeight()) + ")";
    return info;
}

// --------------------------------------------------------------------------------------------
// Draw buffer and painting

void SmartComponent::InitDrawBuffers()
{
    // The old graphics object refers to the old image and must be gone before that image is
    // replaced.
    mDrawBufferGraphics.reset();
    // A component that has no size yet still gets an image of 1 by 1. The last argument clears the
    // pixels to transparent.
    mDrawBuffer = std::make_unique<juce::Image>(juce::Image::ARGB, std::max(1, getWidth()), std::max(1, getHeight()),
                                                true);
    mDrawBufferGraphics = std::make_unique<juce::Graphics>(*mDrawBuffer);
}

juce::Graphics* SmartComponent::GetGraphicsForPaint()
{
    // Each call starts a blank buffer and discards what was drawn before. The returned pointer
    // belongs to the component and dies with the next InitDrawBuffers or ResetDrawBuffers.
    InitDrawBuffers();
    return mDrawBufferGraphics.get();
}

void SmartComponent::ResetDrawBuffers()
{
    // Without a buffer, cpaint goes back to drawing colours, images and text itself.
    mDrawBufferGraphics.reset();
    mDrawBuffer.reset();
}

void SmartComponent::paint(juce::Graphics& g)
{
    // Drawing errors are logged here so that they do not escape into JUCE's paint call.
    Guarded(GetNameString(), "paint", [&] { cpaint(g); });
}

void SmartComponent::paintOverChildren(juce::Graphics& g)
{
    Guarded(GetNameString(), "paintOverChildren", [&] { cpaintOverChildren(g); });
}

void SmartComponent::cpaint(juce::Graphics& g) const
{
    const int width = getWidth();
    const int height = getHeight();
    // A draw buffer replaces the whole normal painting: no background, border, text or foreground
    // is added. It is stretched if the component was resized since the buffer was made.
    if (mDrawBuffer && mDrawBuffer->isValid())
    {
        g.drawImage(*mDrawBuffer, 0, 0, width, height, 0, 0, mDrawBuffer->getWidth(), mDrawBuffer->getHeight());
        return;
    }

    // The border is one pixel wide and centred on its path, so the shape is inset by half of it:
    // at width 100 the path runs from 0.5 to 99.5 and the stroke fills 0 to 100.
    const float b = mBorder ? 1.f : 0.f;
    if (mRoundedCorners)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(mBgColour);
        g.fillRoundedRectangle(b / 2.f, b / 2.f, width - b, height - b, mRoundedCornersSize);
    }
    else
        g.fillAll(mBgColour);

    // With false, the mouse over a child does not count as over this component. Without a valid
    // hover image the background image stays.
    const juce::Image& image = isMouseOver(false) && mHoverImage.isValid() ? mHoverImage : mBgImage;
    if (image.isValid())
    {
        // JUCE draws images with the opacity of the current fill, so it is set to full here
        // whatever was set before.
        g.setOpacity(1.f);
        g.drawImage(image, 0, 0, width, height, 0, 0, image.getWidth(), image.getHeight());
    }

    if (mBorder)
    {
        g.setColour(mBorderColour);
        if (mRoundedCorners)
            g.drawRoundedRectangle(b / 2.f, b / 2.f, width - b, height - b, mRoundedCornersSize, b);
        else
            g.drawRect(0, 0, width, height, 1);
    }

    // With this option each component except the root window shows its frame and name over its
    // background.
    if ((mOptions & kOptionShowLayoutInfo) && getName() != sRootWindowName)
    {
        g.drawRect(0, 0, width, height, 1);
        g.drawText(getName(), 0, 0, width, height, juce::Justification::centred, false);
    }

    if (!mText.empty() && mTextDisplay)
    {
        g.setColour(mTextColour);
        g.setFont(mFont);
        juce::String text = ToJuce(mText);
        if (mUppercase == 1)
            text = text.toUpperCase();
        // A size of 0 or less means the rest of the component: at width 100 and mTextX 10 the text
        // gets 90.
        const int textWidth = mTextW > 0 ? mTextW : width - mTextX;
        const int textHeight = mTextH > 0 ? mTextH : height - mTextY;
        g.drawText(text, mTextX, mTextY, textWidth, textHeight, juce::Justification(mTextJustification), false);
    }

    // The foreground colour goes on last and covers the full area, border and text included, so it
    // has to be translucent for them to show.
    if (mRoundedCorners)
    {
        juce::Graphics::ScopedSaveState state(g);
        g.setColour(mFgColour);
        g.fillRoundedRectangle(0.f, 0.f, static_cast<float>(width), static_cast<float>(height), mRoundedCornersSize);
    }
    else
        g.fillAll(mFgColour);
}

// --------------------------------------------------------------------------------------------
// Visibility and mouse

void SmartComponent::setVisible(bool visible)
{
    bool allowed = true;
    // Every listener is asked, also after one has refused.
    if (!NotifyListeners([&](ISmartComponentListener* listener) {
            if (!listener->onSmartComponentSetVisible(this, visible))
                allowed = false;
        }))
        return;
    // One refusal is enough to keep the current visibility; with no listeners the change goes
    // through.
    if (!allowed)
        return;
    // Qualified, since a plain call would come back into this method.
    juce::Component::setVisible(visible);
    repaint();
}

void SmartComponent::mouseDown(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseDown", [&] {
        // The event may be relative to another component, so the position is converted to this
        // one's coordinates first.
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        if (mOptions & kOptionShowLayoutInfo)
            VLOG_NOTICE("gui_event", "Down ", GetInfoBounds(at.x, at.y), " on component ", name,
                        " - BgImage = ", mBgImagePath);
        else
            VLOG_INFO("gui_event", "Down ", GetInfoBounds(at.x, at.y), " on component ", name, " - BgImage = ",
                      mBgImagePath);
        juce::Component::SafePointer<SmartComponent> self(this);
        // Connected slots run here, inside JUCE's callback: a throwing one is logged and the
        // press goes on.
        Guarded(name, "slots of MouseDown", [&] { mMouseDown(name); });
        // A connected slot may have deleted the component, so each step checks before it touches a
        // member.
        if (!self)
            return;
        Guarded(name, "slots of MouseDownVoid", [&] { mMouseDownVoid(); });
        // A disabled component still fires both signals, but opens no address and reports no
        // click.
        if (!self || !isEnabled())
            return;
        if (!mUrl.empty())
            OpenUrl(mUrl);
        // The click is reported either here or in mouseUp, depending on this flag, and not in
        // both.
        if (mClickOnMouseDown)
            NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentClicked(this, event); });
    });
}

void SmartComponent::mouseUp(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseUp", [&] {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        VLOG_INFO("gui_event", "Up ", GetInfoBounds(at.x, at.y), " on component ", name);
        if (!isEnabled())
            return;
        // The click comes before the release. If a click listener deletes the component,
        // NotifyListeners returns false and no release is reported.
        if (!mClickOnMouseDown &&
            !NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentClicked(this, event); }))
            return;
        NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentReleased(this, event); });
    });
}

void SmartComponent::mouseDrag(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseDrag", [&] {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        VLOG_INFO("gui_event", "Drag ", GetInfoBounds(at.x, at.y), " on component ", name);
        // Drags are withheld while the component is disabled, as clicks are.
        if (isEnabled())
            NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentDrag(this, event); });
    });
}

void SmartComponent::mouseEnter(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseEnter", [&] {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        VLOG_INFO("gui_event", "Enter ", GetInfoBounds(at.x, at.y), " on component ", name);
        // Entry and exit are reported for disabled components too, unlike clicks and drags.
        NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentEntry(this, event); });
    });
}

void SmartComponent::mouseExit(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseExit", [&] {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        VLOG_INFO("gui_event", "Exit ", GetInfoBounds(at.x, at.y), " on component ", name);
        NotifyListeners([&](ISmartComponentListener* listener) { listener->onSmartComponentExit(this, event); });
    });
}

void SmartComponent::mouseMove(juce::MouseEvent const& event)
{
    const std::string name = GetNameString();
    Guarded(name, "mouseMove", [&] {
        const juce::Point<int> at = event.getEventRelativeTo(this).getPosition();
        // The arguments are only formatted when "gui_event" records at "info".
        VLOG_INFO("gui_event", "Move ", GetInfoBounds(at.x, at.y), " on component ", name);
        // Moves are not passed to listeners; beyond the log line they matter only to the layout
        // display.
        if (!(mOptions & kOptionShowLayoutInfo))
            return;
        // The designer's window title shows where the mouse is; a component that is its own
        // top level keeps its name, under which its parent and the layout know it.
        juce::Component* top = getTopLevelComponent();
        if (top && top != this)
            top->setName(ToJuce(GetInfoBounds(at.x, at.y)));
    });
}

// --------------------------------------------------------------------------------------------
// URL

bool SmartComponent::IsOpenableUrl(std::string const& url)
{
    // The scheme is matched without regard to case. The lowered copy serves only for that; the
    // checks below read the original text.
    const std::string lower = juce::String(url).toLowerCase().toStdString();
    std::string::size_type rest = 0;
    if (lower.rfind("https://", 0) == 0)
        rest = 8;
    else if (lower.rfind("http://", 0) == 0)
        rest = 7;
    else
        return false;
    if (url.size() <= rest || url[rest] == '/')
        return false;
    // Spaces, control characters and DEL are refused anywhere in the address, while bytes above
    // 0x7F pass.
    for (char c : url)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return false;
    return true;
}

bool SmartComponent::OpenUrl(std::string const& url)
{
    if (!IsOpenableUrl(url))
    {
        // A refused address may contain control characters, hence Printable; one that got past the
        // check has none and is logged as it is.
        VLOG_WARNING("gui", "Url not opened (only http and https addresses are): ", Printable(url));
        return false;
    }
    UrlLauncher launcher;
    {
        // Only the copy is made under the lock. The launcher runs outside it, so it may take long
        // or call SetUrlLauncher itself without a deadlock.
        std::lock_guard<std::mutex> lock(LauncherMutex());
        launcher = Launcher();
    }
    const bool opened = launcher ? launcher(url) : LaunchXdgOpen(url);
    if (!opened)
        VLOG_WARNING("gui", "Url could not be opened: ", url);
    return opened;
}

void SmartComponent::SetUrlLauncher(UrlLauncher launcher)
{
    std::lock_guard<std::mutex> lock(LauncherMutex());
    // An empty function brings back the default, LaunchXdgOpen.
    Launcher() = std::move(launcher);
}

// --------------------------------------------------------------------------------------------
// State

bool SmartComponent::WriteStateToNode(XmlNode& parent) const
{
    VLOG_INFO("description", "WriteStateToNode of smart component ", GetNameString());
    // New nodes are created through the document that holds the parent, so a detached parent gives
    // false.
    XmlDocument* document = parent.document();
    if (!document)
        return false;
    XmlNode* node = CreateXmlNode(*document, sTagNode, &parent);
    for (const auto& [name, value] : GetStateProperties())
        CreateXmlAttribute(*document, node, name, value);
    // Children are nested inside this component's node in name order. The first failure stops the
    // walk, and nodes already added stay in the document.
    for (const auto& [name, child] : mChildren)
    {
        VLOG_INFO("description", "WriteStateToNode of smart component's children ", name);
        if (!child->WriteStateToNode(*node))
            return false;
    }
    return true;
}

bool SmartComponent::WriteStateToFile(std::string const& path) const
{
    // The tree is built in memory first, so a failure while collecting the state leaves the file
    // unwritten.
    auto document = std::make_unique<XmlDocument>();
    XmlNode* root = OpenXmlGetRootNodeBeforeWrite(document);
    if (!root)
    {
        VLOG_ERROR("midi", "SmartComponent:", __LINE__, " [ WriteStateToFile ] ", " Error on opening XML document.");
        return false;
    }
    if (!WriteStateToNode(*root))
        return false;
    if (!SaveXmlInFileAndCloseAfterWrite(path, document))
        VLOG_ERROR("midi", "SmartComponent:", __LINE__, " [ WriteStateToFile ] ", " Failed to save xml on file ", path);
    return true;
}

bool SmartComponent::ReadStateFromNode(XmlNode& element)
{
    VLOG_INFO("description", "ReadStateFromNode of smart component ", GetNameString());
    StateProperties properties;
    // The name is taken with its length, since rapidxml does not promise a terminated string in
    // every parse mode.
    for (XmlAttribute* attribute = element.first_attribute(); attribute; attribute = attribute->next_attribute())
        properties[std::string(attribute->name(), attribute->name_size())] = AttributeText(attribute);
    // The component's own properties are applied before its children. Nothing is rolled back, so a
    // later failure leaves the earlier part in place.
    if (!SetStateProperties(properties))
    {
        VLOG_ERROR("description", "could not set properties of ", GetNameString());
        return false;
    }
    for (XmlNode* child = element.first_node(); child; child = child->next_sibling())
    {
        if (child->type() != rapidxml::node_element)
            continue;
        const XmlAttribute* nameAttribute = child->first_attribute("name");
        const std::string childName = AttributeText(nameAttribute);
        // State is only applied to children that already exist; none are created. A missing or
        // unknown name fails the read, while a recorded child without an element keeps its state.
        const auto recorded = nameAttribute ? mChildren.find(childName) : mChildren.end();
        if (recorded == mChildren.end())
        {
            VLOG_ERROR("description", "could not find smart component ", childName, " in ", GetNameString(),
                       "'s childrens");
            return false;
        }
        if (!recorded->second->ReadStateFromNode(*child))
        {
            VLOG_ERROR("description", "could not set properties of ", childName);
            return false;
        }
    }
    return true;
}

bool SmartComponent::ReadStateFromFile(std::string const& path)
{
    std::unique_ptr<XmlDocument> document;
    // The parsed nodes can point into this text, so the buffer has to live until the state has
    // been read.
    std::vector<char> buffer;
    XmlNode* root = nullptr;
    try
    {
        root = ReadXmlGetRootNode(path, document, buffer);
    }
    catch (const std::exception&)
    {
        root = nullptr;  // malformed or empty: no document
    }
    if (!root)
    {
        VLOG_ERROR("midi", "SmartComponent:", __LINE__, " [ ReadStateFromFile ] ",
                   " Error on opening XML file : inFilename = ", path);
        return false;
    }
    // The state sits in the first element below the root. Other node types before it are skipped,
    // and later siblings are not read.
    XmlNode* first = root->first_node();
    while (first && first->type() != rapidxml::node_element)
        first = first->next_sibling();
    if (!first)
    {
        VLOG_ERROR("midi", "SmartComponent:", __LINE__, " [ ReadStateFromFile ] ", " Root as no child node. (File:",
                   path, ")");
        return false;
    }
    if (!ReadStateFromNode(*first))
    {
        VLOG_ERROR("midi", "SmartComponent:", __LINE__, " [ ReadStateFromFile ] ", " Read State failed (File:", path,
                   ")");
        return false;
    }
    return true;
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
