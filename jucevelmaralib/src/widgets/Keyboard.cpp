/*
 * Builds a row of piano keys from a folder of bitmaps whose names carry state, note and x
 * position, and turns mouse presses into parameter edits. The constructor only reads file names
 * into the note map and checks them; images are loaded and keys created later, in
 * InitAsynchronouslyAtTheEnd, which needs the final size when fitting. Mouse callbacks go through
 * NoteOnMouse and NoteOffMouse, which share the single held note in mCurrentKey and send the
 * velocity as a parameter value. The picture follows separately: a change reported by a key makes
 * ResizeKey place it for its new state.
 */
#include "widgets/Keyboard.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/ParametersAttributes.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "LogDetail.h"
#include "Resources.h"
#include "StringUtils.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
const char* const kGuiEvent = "gui_event";
const char* const kMidi = "midi";

// The leading decimal number of `field`; throws when it does not begin with one.
long long LeadingNumber(std::string const& field, const char* what, std::string const& path)
{
    const char* const text = field.c_str();
    char* end = nullptr;
    const long long value = ReadInteger(text, &end);
    // An end pointer still at the start means that no digit was read, which a returned 0 alone
    // could not tell apart from a real "0".
    if (end == text)
        THROW_CEXCEPTION(std::string("Keyboard bitmap name has no ") + what + " number : " + path);
    return value;
}

// The name relative to the resource folders under which the image cache finds `fileName`.
std::string CacheName(std::string const& imagePath, std::string const& fileName)
{
    // With an empty folder the bare file name is used; joining regardless would give "/info.txt",
    // an absolute path.
    return imagePath.empty() ? fileName : imagePath + "/" + fileName;
}

std::string FileNameOf(std::string const& path)
{
    return std::filesystem::path(path).filename().string();
}

juce::Image LoadKeyImage(std::string const& imagePath, std::string const& fullPath)
{
    juce::Image image =
        VelmaraImageManager::getInstance()->GetImage(CacheName(imagePath, FileNameOf(fullPath)), std::string());
    // A missing bitmap is logged, not thrown: the null image is returned and has width and height
    // 0 in the later layout.
    if (image.isNull())
        VLOG_ERROR(kGui, "Keyboard key image could not be loaded : ", fullPath);
    return image;
}

// `image` at width `w` and height `h` (at least one pixel each).
juce::Image Rescaled(juce::Image const& image, long long w, long long h)
{
    if (image.isNull())
        return image;
    // The lower bound matters for narrow keys: 10 pixels scaled by 50 / 1000 gives 0 in integer
    // division and becomes 1. The upper bound, 65536, keeps the cast to int in range.
    const int width = static_cast<int>(std::clamp<long long>(w, 1, 1 << 16));
    const int height = static_cast<int>(std::clamp<long long>(h, 1, 1 << 16));
    return image.rescaled(width, height, juce::Graphics::mediumResamplingQuality);
}
}  // namespace

// --------------------------------------------------------------------------------------------
// KeyboardKey

KeyboardKey::KeyboardKey(std::string const& keyboardName, unsigned note, ImagePair const& down, ImagePair const& up,
                         IParameterControllerGenerator const* generator, unsigned parameterId)
    : ButtonControlled(keyboardName + "_" + std::to_string(note), down, down, up, up, true, generator, parameterId),
      mNote(note)
{
    mClickOnMouseDown = true;
    mHoverColour = juce::Colours::transparentWhite;
}

// Maps the velocity to the parameter's 0 to 1 range: 127 gives 1.0, 64 about 0.504, and 0 is the
// release. Requires parameter controller 0 to exist.
void KeyboardKey::SetClicked(int velocity)
{
    IParameterController const& controller = *GetParameterController(0);
    const float value = static_cast<float>(velocity) / 127.f;
    VLOG_NOTICE(kGuiEvent, "Keyboard key clicked, param:", controller.GetName(), " velocity:", value);
    SendEditGesture(value, true);
}

void KeyboardKey::mouseDown(juce::MouseEvent const& event)
{
    SmartComponent::mouseDown(event);
}

void KeyboardKey::mouseUp(juce::MouseEvent const& event)
{
    SmartComponent::mouseUp(event);
}

// --------------------------------------------------------------------------------------------
// Keyboard: construction and the key map

Keyboard::Keyboard(std::string const& name, std::string const& imagePath, unsigned firstParamId, int firstNote,
                   int nbKeys, IParameterControllerGenerator const* generator, bool fit, bool middleInFront)
    : SmartComponent(name),
      ISmartComponentListener(name + "_Listener"),
      mGenerator(generator),
      mFit(fit),
      mMiddleInFront(middleInFront),
      mFirstParamId(firstParamId),
      mFirstNote(firstNote),
      mImagePath(imagePath)
{
    // Trimmed before the first use, so that joining "keys/" with a file name gives "keys/info.txt"
    // and not a doubled slash.
    while (!mImagePath.empty() && mImagePath.back() == '/')
        mImagePath.pop_back();
    FillMapKeysInfos(FindImageFolder(mImagePath), nbKeys, firstNote);
    // FillMapKeysInfos has already dropped notes outside the range, so a different lowest note
    // means that the image of firstNote itself is absent.
    if (!mKeys.empty() && static_cast<long long>(mKeys.begin()->first) != firstNote)
        THROW_CEXCEPTION("Midi Note found in xml (" + std::to_string(firstNote) + ") is not in the file (" +
                         std::to_string(mKeys.begin()->first) + ")");
    // Notes are unique and lie within a range of nbKeys, so an equal count also proves there is no
    // gap. For 25 keys from 36 the range is 36 to 60; without an image for 40 the map holds 24 and
    // this throws. Parameter ids are handed out by position, so a gap would shift the binding of
    // the keys above it. A negative nbKeys fails here too.
    if (static_cast<long long>(mKeys.size()) != nbKeys)
        THROW_CEXCEPTION("Nb keys in xml (" + std::to_string(nbKeys) + ") is different of nb resources files (" +
                         std::to_string(mKeys.size()) + ")");
    // The keys' parameters follow the first one without wrapping past the last id.
    if (nbKeys > 0 && (firstParamId == kParamIdUnset ||
                       static_cast<unsigned long long>(firstParamId) + static_cast<unsigned long long>(nbKeys) - 1 >=
                           kParamIdUnset))
        THROW_CEXCEPTION("Keyboard " + name + " : parameter ids from " + std::to_string(firstParamId) + " for " +
                         std::to_string(nbKeys) + " keys pass the last parameter id");
}

Keyboard::~Keyboard()
{
    // Entries have a null key until InitAsynchronouslyAtTheEnd has reached them, so a keyboard
    // destroyed before that has nothing to detach.
    for (auto& entry : mKeys)
        if (entry.second.mKey != nullptr)
            entry.second.mKey->RemoveListener(this);
}

std::string Keyboard::FindImageFolder(std::string const& imagePath)
{
    // The resource lookup works on files, so the info file serves as the marker by which the
    // folder is found; its content is not read here.
    const std::string relative = CacheName(imagePath, sInfoFile);
    // Names from the layout stay inside the resource folders.
    if (!Resources::IsPlainRelativePath(relative))
        THROW_CEXCEPTION("Keyboard image folder refused (absolute or with ..) : " + imagePath);
    std::string found;
    if (!Resources::getInstance()->GetAbsolutePath(relative, found))
        THROW_CEXCEPTION("Keyboard image folder not found : no " + relative + " in the resource folders");
    const std::string folder = std::filesystem::path(found).parent_path().string();
    // A bare file name has an empty parent path, which could not be listed; "." names the same
    // folder.
    return folder.empty() ? std::string(".") : folder;
}

// Example: "key_up_60_bounds_120_140.png" splits into key, up, 60, bounds, 120, 140 and stores x
// 120 as the released position of note 60. The sixth field is optional and ignored. Apart from
// subfolders and names starting with the field "info", a name outside this pattern throws, so the
// folder must hold no other files.
void Keyboard::FillMapKeysInfos(std::string const& folder, int nbKeys, int firstNote)
{
    mKeys.clear();
    // Computed in long long because firstNote + nbKeys could overflow an int.
    const long long first = firstNote;
    const long long last = first + static_cast<long long>(nbKeys) - 1;  // below first when nbKeys <= 0
    std::error_code error;
    for (std::filesystem::directory_iterator entry(folder, error);; entry.increment(error))
    {
        // Tested before the end check on purpose: a failed construction or increment also leaves
        // the iterator equal to the end, and a partial listing would otherwise pass as complete.
        if (error)
            THROW_CEXCEPTION("Keyboard image folder cannot be listed : " + folder + " (" + error.message() + ")");
        if (entry == std::filesystem::directory_iterator())
            break;
        // If the type cannot be read the entry counts as a file and is judged by its name.
        std::error_code kind;
        if (entry->is_directory(kind))
            continue;
        const std::string path = entry->path().string();
        std::string stem = entry->path().filename().string();
        const std::string::size_type dot = stem.rfind('.');
        if (dot != std::string::npos)
            stem.erase(dot);
        std::vector<std::string> fields;
        stlutils::tokenize(stem, fields, "_");
        if (!fields.empty() && fields[0] == "info")
            continue;
        if (fields.size() < 5 || fields[0] != "key" || fields[3] != "bounds" ||
            (fields[1] != "up" && fields[1] != "down"))
            THROW_CEXCEPTION("Keyboard bitmap name not well formed : key_up_MIDI_bounds_POSXSTART_POSXEND " + path);
        const long long note = LeadingNumber(fields[2], "MIDI note", path);
        // Notes outside the range are skipped without error, so one folder can serve keyboards of
        // different sizes. Refusing negatives also protects the cast to the unsigned map key.
        if (note < first || note > last || note < 0)
            continue;
        // Limited to plus or minus 16777216, so that subtracting the x offset later cannot
        // overflow an int.
        const int x = static_cast<int>(std::clamp<long long>(LeadingNumber(fields[4], "x position", path), -(1 << 24),
                                                             1 << 24));
        // Creates the entry on the first image of a note, whichever state comes first; the other
        // state's file then completes the same entry.
        KeyboardKey::KeysInfos& infos = mKeys[static_cast<unsigned>(note)];
        if (fields[1] == "up")
        {
            infos.mUpPath = path;
            infos.mUpX = x;
        }
        else
        {
            infos.mDownPath = path;
            infos.mDownX = x;
        }
    }
    // A note with a single image shows it, at its x, in both states.
    for (auto& [note, infos] : mKeys)
    {
        if (infos.mDownPath.empty())
        {
            infos.mDownPath = infos.mUpPath;
            infos.mDownX = infos.mUpX;
        }
        else if (infos.mUpPath.empty())
        {
            infos.mUpPath = infos.mDownPath;
            infos.mUpX = infos.mDownX;
        }
    }
}

// --------------------------------------------------------------------------------------------
// Keys

void Keyboard::LoadKeysImages()
{
    for (auto& [note, infos] : mKeys)
    {
        infos.mDownImage = LoadKeyImage(mImagePath, infos.mDownPath);
        // One file for both states gives one shared image, which RescaleKey recognises in order to
        // scale it only once.
        infos.mUpImage = infos.mUpPath == infos.mDownPath ? infos.mDownImage : LoadKeyImage(mImagePath, infos.mUpPath);
    }
    // The left edge of the lowest key becomes the origin. With its pressed image at 40 and its
    // released one at 38 the offset is 38, and a key at 60 ends up at 22.
    if (!mKeys.empty())
        mXOffset = std::min(mKeys.begin()->second.mDownX, mKeys.begin()->second.mUpX);
}

// Call once per note, in ascending order: the total widths come from the highest key's unshifted
// position and unscaled image, so that key must be done last. A second call would subtract the
// offset again.
void Keyboard::RescaleKey(unsigned note)
{
    const auto found = mKeys.find(note);
    if (found == mKeys.end())
        return;
    KeyboardKey::KeysInfos& infos = found->second;
    KeyboardKey::KeysInfos const& highest = mKeys.rbegin()->second;
    // Full width of the pressed row: with offset 40 and the highest key at 640, 24 pixels wide, it
    // is 640 - 40 + 24 = 624. Both widths are taken before the shift below, because this key may
    // itself be the highest.
    const long long wd = static_cast<long long>(highest.mDownX) - mXOffset + highest.mDownImage.getWidth();
    const long long wu = static_cast<long long>(highest.mUpX) - mXOffset + highest.mUpImage.getWidth();
    infos.mDownX -= mXOffset;
    infos.mUpX -= mXOffset;
    if (!mFit)
        return;
    if (wd <= 0 || wu <= 0)
        THROW_CEXCEPTION("Keyboard " + GetNameString() + " : the key images span no width (" + std::to_string(wd) +
                         ", " + std::to_string(wu) + "), they cannot be fitted");
    const long long w = getWidth();
    const long long h = getHeight();
    if (w <= 0 || h <= 0)
        THROW_CEXCEPTION("Keyboard " + GetNameString() + " : fitting the keys needs a width and a height above 0");
    // Compares the underlying pixel data, not the pixels, and must run before the next line
    // replaces the pressed image.
    const bool shared = infos.mUpImage == infos.mDownImage;
    // Example: a row 624 wide fitted into 312 turns a 24 pixel image into 12 and its x of 600 into
    // 300. The height is stretched to the whole component regardless of proportions.
    infos.mDownImage = Rescaled(infos.mDownImage, infos.mDownImage.getWidth() * w / wd, h);
    infos.mDownX = static_cast<int>(infos.mDownX * w / wd);
    infos.mUpImage = shared && wu == wd ? infos.mDownImage : Rescaled(infos.mUpImage, infos.mUpImage.getWidth() * w / wu, h);
    infos.mUpX = static_cast<int>(infos.mUpX * w / wd);
}

// Both states have their own x and size, so the bounds must follow each state change. The values
// used are those left by RescaleKey.
void Keyboard::ResizeKey(unsigned note, bool pressed)
{
    const auto found = mKeys.find(note);
    if (found == mKeys.end() || found->second.mKey == nullptr)
        return;
    KeyboardKey::KeysInfos const& infos = found->second;
    if (pressed)
        infos.mKey->setBounds(infos.mDownX, 0, infos.mDownImage.getWidth(), infos.mDownImage.getHeight());
    else
        infos.mKey->setBounds(infos.mUpX, 0, infos.mUpImage.getWidth(), infos.mUpImage.getHeight());
}

void Keyboard::InitAsynchronouslyAtTheEnd()
{
    if (mKeysCreated)
        return;
    // Set before the work starts, so a call after a failure halfway does not shift and scale the
    // same entries a second time.
    mKeysCreated = true;
    LoadKeysImages();
    const int count = static_cast<int>(mKeys.size());
    int index = 0;
    // Map order is ascending by note, which gives the lowest note the first parameter id and each
    // following note the next, and satisfies the order RescaleKey needs.
    for (auto& [note, infos] : mKeys)
    {
        // Must come before the image pairs are built, since they take the scaled images.
        RescaleKey(note);
        // The buttons keep the cache names of their images, under which a skin reload finds them.
        const Button::ImagePair down{CacheName(mImagePath, FileNameOf(infos.mDownPath)), infos.mDownImage};
        const Button::ImagePair up{CacheName(mImagePath, FileNameOf(infos.mUpPath)), infos.mUpImage};
        auto key = std::make_unique<KeyboardKey>(GetNameString(), note, down, up, mGenerator,
                                                 mFirstParamId + static_cast<unsigned>(index));
        // These checks run while the unique_ptr still owns the key and before it is a child or has
        // a listener, so throwing simply destroys it.
        IParameterController const& controller = *key->GetParameterController(0);
        if (controller.IsDiscrete())
            THROW_CEXCEPTION("Do not use a discrete parameter for Keyboard keys - it makes the top part of the keys "
                             "inactive due to a velocity < 0.5");
        if (!controller.IsValid())
            THROW_CEXCEPTION("Keyboard key " + key->GetNameString() + " : parameter id " +
                             std::to_string(mFirstParamId + static_cast<unsigned>(index)) + " is not defined");
        key->AddListener(this);
        // The lower note lies in front; or the keys nearer the middle, in the second order.
        const bool front = mMiddleInFront && index < count / 2;
        // In JUCE, -1 inserts in front of the existing children and 0 behind them. Four keys in
        // the second order end up, front to back, as indexes 1, 0, 2, 3.
        addAndMakeVisible(key.get(), front ? -1 : 0);
        infos.mKey = key.get();
        // Released, unless its parameter already holds the note.
        ResizeKey(note, key->GetToggleState());
        // Ownership goes to the child map if it accepts the key. On refusal it stays here, so the
        // key is deleted by hand, after its map entry is cleared so that neither GetKey nor the
        // destructor reaches a deleted key.
        KeyboardKey* const held = key.release();
        if (!AddChildInMap(held))
        {
            infos.mKey = nullptr;
            held->RemoveListener(this);
            delete held;
            THROW_CEXCEPTION("Keyboard key " + GetNameString() + "_" + std::to_string(note) + " already exists");
        }
        ++index;
    }
}

KeyboardKey* Keyboard::GetKey(unsigned note) const
{
    const auto found = mKeys.find(note);
    return found == mKeys.end() ? nullptr : found->second.mKey;
}

// --------------------------------------------------------------------------------------------
// Mouse

int Keyboard::VelocityOf(int y, int height)
{
    // Lower on the key is louder: y 50 of 100 gives 63, above the top edge gives 1 and below the
    // bottom 127. The floor of 1 keeps a press at the top from being sent as 0, which would be a
    // release. A height of 0 also gives 1.
    const float r = height > 0 ? static_cast<float>(y) / static_cast<float>(height) : 0.f;
    if (r < 1.f / 127.f)
        return 1;
    if (r > 1.f)
        return 127;
    return static_cast<int>(r * 127.f);
}

// Does not release a note already held; a caller moving to another key must call NoteOffMouse
// first. For an unknown note the held one stays as it was.
void Keyboard::NoteOnMouse(int note, int velocity)
{
    KeyboardKey* key = note >= 0 ? GetKey(static_cast<unsigned>(note)) : nullptr;
    if (key == nullptr)
    {
        VLOG_ERROR(kMidi, "Midi Note sent not enabled on Keyboard", VLOG_VAR("inKeyNum", note),
                   VLOG_VAR("mCurrentKey", mCurrentKey));
        return;
    }
    mCurrentKey = note;
    key->SetClicked(velocity);
}

// Releases whatever note mCurrentKey holds. With none held (-1) it only logs and sends nothing.
void Keyboard::NoteOffMouse()
{
    KeyboardKey* key = mCurrentKey >= 0 ? GetKey(static_cast<unsigned>(mCurrentKey)) : nullptr;
    if (key == nullptr)
    {
        VLOG_ERROR(kMidi, "Midi Note sent not enabled on Keyboard", VLOG_VAR("mCurrentKey", mCurrentKey));
        return;
    }
    key->SetClicked(0);
    mCurrentKey = -1;
}

void Keyboard::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "Keyboard press", [&] {
        auto* key = dynamic_cast<KeyboardKey*>(component);
        if (key == nullptr)
            return;
        const juce::Point<int> at = event.getEventRelativeTo(key).getPosition();
        NoteOnMouse(static_cast<int>(key->GetNote()), VelocityOf(at.y, key->getHeight()));
    });
}

void Keyboard::onSmartComponentReleased(SmartComponent* component, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "Keyboard release", [&] {
        // The held note is released, not the reporting key's: JUCE sends the mouse up to the
        // component where the press began, while a drag may have moved on to another key.
        if (dynamic_cast<KeyboardKey*>(component) != nullptr)
            NoteOffMouse();
    });
}

void Keyboard::onSmartComponentDrag(SmartComponent* component, juce::MouseEvent const& event)
{
    RunLoggingExceptions(kGui, "Keyboard drag", [&] {
        auto* source = dynamic_cast<KeyboardKey*>(component);
        if (source == nullptr)
            return;
        const juce::Point<int> at = event.getEventRelativeTo(source).getPosition();
        // Drag events keep arriving at the key first pressed, so the pointer is converted to
        // keyboard coordinates to find the key now under it: 30 pixels into a key at x 100 is 130.
        auto* target = dynamic_cast<KeyboardKey*>(getComponentAt(at + source->getPosition()));
        // Off the keys nothing changes, and the held note keeps sounding until the pointer reaches
        // another key or the button is released.
        if (target == nullptr || target->getParentComponent() != this)
            return;
        const int note = static_cast<int>(target->GetNote());
        // The old note must be released before the new press overwrites mCurrentKey, or it would
        // stay on. Moving within one key skips this and just sends the new velocity.
        if (note != mCurrentKey)
        {
            VLOG_NOTICE(kGuiEvent, "Drag kbd - release note ", mCurrentKey);
            NoteOffMouse();
        }
        // The y measured in the source key is valid for the target as well, because ResizeKey
        // places keys at y 0.
        const int velocity = VelocityOf(at.y, target->getHeight());
        VLOG_NOTICE(kGuiEvent, "Drag event from ", source->GetNote(), " to ", note, "(velo:", velocity, ")");
        NoteOnMouse(note, velocity);
    });
}

void Keyboard::onSmartComponentChanged(SmartComponent* component)
{
    RunLoggingExceptions(kGui, "Keyboard key change", [&] {
        if (auto* key = dynamic_cast<KeyboardKey*>(component))
            ResizeKey(key->GetNote(), key->GetToggleState());
    });
}

// --------------------------------------------------------------------------------------------
// Layout element

std::unique_ptr<Keyboard> Keyboard::Create(XmlNode const& element, std::string const& title, SShared const& shared)
{
    const SParameterAttribute binding = GetParameterAttribute(&element, title, shared);
    unsigned firstId = binding.mId;
    if (element.first_attribute(sTagAttribute_Param) == nullptr)
    {
        if (binding.mIds.empty())
            GetOneParameterAttribute(&element, title, nullptr, shared);  // throws: no parameter named
        // Without the single parameter attribute, the first id of the list is the start; the other
        // keys count up from it and the rest of the list is not used.
        firstId = binding.mIds.front();
    }
    XmlNode const* style = GetStyleNode(element.first_attribute(sTagAttribute_PredefinedStyle), shared.mPredefinedStyles);
    auto required = [&](const char* name) {
        XmlAttribute const* found = GetFirstAttribute(name, &element, style);
        check_required_attribute(found, __FILE__, __LINE__, name);
        return AttributeText(found);
    };
    const std::string imagePath = ReplaceAll(required(sTagAttribute_ImgPath), shared.mStringConstants);
    const int firstNote = ReadInt(required(sTagAttribute_MidiFirst).c_str());
    const int nbKeys = ReadInt(required(sTagAttribute_NbKeys).c_str());
    // Stays off when neither attribute is present. With transparency="0" and fit="1" the result is
    // off, as "fit" is then not read.
    bool fit = false;
    // "transparency", when present, decides the fit switch instead of "fit".
    if (XmlAttribute const* transparency = GetFirstAttribute(sTagAttribute_Transparency, &element, style))
        fit = ReadInt(AttributeText(transparency).c_str()) > 0;
    else if (XmlAttribute const* fitAttribute = GetFirstAttribute(sTagAttribute_Fit, &element, style))
        fit = ReadInt(AttributeText(fitAttribute).c_str()) > 0;
    // The order with the middle keys in front cannot be chosen from the layout. The returned
    // keyboard has its note map but no keys yet.
    return std::make_unique<Keyboard>(title, imagePath, firstId, firstNote, nbKeys, shared.mGenerator, fit, false);
}

void RegisterKeyboardElements(ElementRegistry& registry)
{
    registry.AddComponent(Keyboard::sTagNode, [](XmlNode const& element, std::string const& title,
                                                 SShared const& shared, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(Keyboard::Create(element, title, shared));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
