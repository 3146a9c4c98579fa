#pragma once
// The on-screen keyboard of the layout ("keyboard"): a row of piano keys drawn from a folder of
// per-key images (the folder holding "<img-path>/info.txt"). Every key is a parameter button of
// its own parameter: a press sends the velocity of its height, a release 0, and a key shows
// itself pressed whenever its parameter is above 0. Message thread only.

#include "widgets/ButtonControlled.h"

#include <map>
#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class ElementRegistry;
class Keyboard;

class KeyboardKey : public ButtonControlled
{
public:
    // One key's images and positions.
    struct KeysInfos
    {
        std::string mDownPath;  // full path of the pressed image
        int mDownX = 0;
        juce::Image mDownImage;
        std::string mUpPath;  // full path of the released image
        int mUpX = 0;
        juce::Image mUpImage;
        KeyboardKey* mKey = nullptr;  // null until the keys are created
    };

    // Named "<keyboard>_<note>"; a toggle parameter button of `parameterId` showing `down`
    // when pressed and `up` when released, reporting its click at mouse down.
    KeyboardKey(std::string const& keyboardName, unsigned note, ImagePair const& down, ImagePair const& up,
                IParameterControllerGenerator const* generator, unsigned parameterId);

    // One complete edit gesture of velocity / 127 (0 to 127).
    void SetClicked(int velocity);
    unsigned GetNote() const { return mNote; }

    // Straight to the component model: a key never toggles itself, its parameter decides.
    void mouseDown(juce::MouseEvent const& event) override;
    void mouseUp(juce::MouseEvent const& event) override;

private:
    unsigned mNote;
};

class Keyboard : public SmartComponent, public ISmartComponentListener
{
public:
    using KeyMap = std::map<unsigned, KeyboardKey::KeysInfos>;

    static constexpr const char* sTagNode = "keyboard";
    static constexpr const char* sTagAttribute_ImgPath = "img-path";
    static constexpr const char* sTagAttribute_MidiFirst = "midi-first";
    static constexpr const char* sTagAttribute_NbKeys = "nb-keys";
    static constexpr const char* sTagAttribute_Fit = "fit";
    static constexpr const char* sTagAttribute_Transparency = "transparency";
    static constexpr const char* sInfoFile = "info.txt";

    // Locates the image folder, fills the key map and checks it; no key exists yet. Throws
    // CException for a missing folder, a badly formed image name, a wrong key count or lowest
    // note. `middleInFront` puts keys nearer the middle in front of their outer neighbours.
    Keyboard(std::string const& name, std::string const& imagePath, unsigned firstParamId, int firstNote,
             int nbKeys, IParameterControllerGenerator const* generator, bool fit, bool middleInFront = false);
    ~Keyboard() override;

    // The layout factory; throws CException for a bad element.
    static std::unique_ptr<Keyboard> Create(XmlNode const& element, std::string const& title, SShared const& shared);

    // The folder holding "<imagePath>/info.txt" in the resource folders.
    static std::string FindImageFolder(std::string const& imagePath);
    // Fills the key map from the folder's image names (notes firstNote .. firstNote + nbKeys - 1).
    void FillMapKeysInfos(std::string const& folder, int nbKeys, int firstNote);
    // Loads every key's two images and computes the x offset.
    void LoadKeysImages();
    // Shifts one key's positions by the x offset and, with the fit switch, stretches it.
    void RescaleKey(unsigned note);
    // Places one key for its state.
    void ResizeKey(unsigned note, bool pressed);
    // Loads the images and creates the keys, once, at the end of the layout build.
    void InitAsynchronouslyAtTheEnd() override;

    // Press and release a key on behalf of the mouse.
    void NoteOnMouse(int note, int velocity);
    void NoteOffMouse();

    // The velocity (1 to 127) of a pointer at height `y` of a key `height` high.
    static int VelocityOf(int y, int height);

    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;
    void onSmartComponentReleased(SmartComponent* component, juce::MouseEvent const& event) override;
    void onSmartComponentDrag(SmartComponent* component, juce::MouseEvent const& event) override;
    void onSmartComponentChanged(SmartComponent* component) override;

    KeyMap const& GetKeyMap() const { return mKeys; }
    // The key of `note`, null when there is none (or before the keys are created).
    KeyboardKey* GetKey(unsigned note) const;
    int GetCurrentKey() const { return mCurrentKey; }
    int GetXOffset() const { return mXOffset; }
    bool IsFit() const { return mFit; }

private:
    IParameterControllerGenerator const* mGenerator;
    KeyMap mKeys;
    int mCurrentKey = -1;
    bool mFit;
    bool mMiddleInFront;
    unsigned mFirstParamId;
    int mFirstNote;
    int mXOffset = 0;
    std::string mImagePath;  // as the layout names it, without a trailing '/'
    bool mKeysCreated = false;
};

// Enters "keyboard" into the layout's element registry.
void RegisterKeyboardElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
