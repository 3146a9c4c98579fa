#pragma once
// The body of the editor's modal dialogs: a description, rows of labelled text entries,
// editable combo boxes and toggle buttons, an optional custom component below them and a
// right-aligned row of text buttons at the bottom, each button with its callback. Run with
// ShowDialogModalAndClose inside a TempDialog window; the texts of the entries and combo boxes
// are read by name afterwards. Message thread only.

#include "DeclarativeUI/SmartComponent.h"
#include "XmlTools.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Velmara::JuceVelmaraLib
{
namespace DeclarativeUI
{
class ElementRegistry;
}

class VelmaraDialog;

// A button's or an entry's callback; for a text button, true closes the dialog.
using DialogCallback = std::function<bool(VelmaraDialog*)>;

// The window a dialog runs in: a dialog window with a close button, closed by Escape, its
// title bar drawn by the look-and-feel, always on top inside a host.
class TempDialog : public juce::DialogWindow
{
public:
    TempDialog(juce::String const& title, juce::Colour background);

    void paint(juce::Graphics& g) override;
    // Hides the window, which ends its modal loop with 0.
    void closeButtonPressed() override;
};

class VelmaraDialog : public DeclarativeUI::SmartComponent,
                      public juce::ComboBox::Listener,
                      public juce::TextEditor::Listener,
                      public juce::Button::Listener
{
public:
    static constexpr const char* sTagNode = "dialog";
    static constexpr const char* sTagAttribute_WindowTitle = "window-title";
    static constexpr const char* sTagAttribute_PaddingW = "padding-w";
    static constexpr const char* sTagAttribute_CompH = "comp-h";
    static constexpr const char* sTagAttribute_EditLength = "edit-length";
    static constexpr const char* sDescriptionName = "DialogDescription";

    // `name` is also the window title; `owner` (may be null) is what the window is centred on.
    VelmaraDialog(std::string const& name, int width, int height, juce::Component* owner);
    ~VelmaraDialog() override;

    // The factory of the layout element "dialog": an empty body whose size, padding width,
    // component height and edit length other parts use as a template. Throws CException
    // without "window-title".
    static std::unique_ptr<VelmaraDialog> Create(XmlNode const& element, std::string const& name,
                                                 DeclarativeUI::SShared const& shared);

    // --- rows and buttons; each ends with a new layout ---
    // The entry accepts at most `maxLength` characters, which becomes the edit length. Its
    // callback runs on every change (once for the initial text), Return and Escape.
    void AddTextEntry(std::string const& name, std::string const& label, std::string const& initialText, int height,
                      int maxLength, DialogCallback callback);
    // An editable combo box of `items` in iteration order (ids 1, 2, 3...); `maxLength`
    // becomes the edit length (the box does not limit its text).
    template <class Container>
    void AddComboBox(std::string const& name, std::string const& label, Container const& items,
                     std::string const& initialText, int height, int maxLength)
    {
        AddComboBoxRow(name, label, std::vector<std::string>(std::begin(items), std::end(items)), initialText, height,
                       maxLength);
    }
    void AddToggleButton(std::string const& name, std::string const& text, bool initialState, int height,
                         DialogCallback callback);
    void AddTextButton(juce::String const& text, DialogCallback callback);
    // The component (not owned) keeps its height; a width below 1 or wider than the dialog
    // less its margins becomes that width.
    void AddCustomComp(juce::Component* component, std::function<void()> callback);

    void resized() override;
    void childBoundsChanged(juce::Component* child) override;
    // Runs the dialog; the result is dropped.
    void Open(std::string const& text) override;

    // --- operations subclasses refine ---
    // `height` -1: all the space above the button band. An empty text takes no space.
    virtual void SetLabelDescription(juce::String const& text, int height);
    // The text in bold red in the description area; the flag is for subclasses.
    virtual void ShowErrorMessage(juce::String const& text, bool flag);
    // Toggle callbacks, then the text button's; true from the latter closes with its index.
    void buttonClicked(juce::Button* button) override;
    // Runs the callbacks of the entry's records.
    virtual void Callback(juce::TextEditor& editor);
    void textEditorTextChanged(juce::TextEditor& editor) override;
    void textEditorReturnKeyPressed(juce::TextEditor& editor) override;
    void textEditorEscapeKeyPressed(juce::TextEditor& editor) override;
    void comboBoxChanged(juce::ComboBox* comboBox) override;

    // Runs the dialog modally in a TempDialog; the index of the text button that closed it,
    // 0 when the window was closed. The entries' and combo boxes' texts are collected at the
    // close; the dialog stays alive and goes back where it was.
    int ShowDialogModalAndClose();
    // A text collected at the last close (or Ok check); "" with an error record when none.
    std::string GetAttributeValue(std::string const& name) const;
    // True: the callback of buttons that just close and of entries that need no reaction.
    static bool DoNothing(VelmaraDialog*);

    void SetEnableButton(int index, bool enabled);
    std::string const& GetTitle() const { return mTitle; }
    void SetTitle(std::string const& title) { mTitle = title; }
    juce::Label& GetDescription() { return mDescription; }
    int GetTextButtonCount() const { return static_cast<int>(mTextButtons.size()); }
    juce::TextButton* GetTextButton(int index) const;
    juce::TextEditor* GetTextEntry(std::string const& name) const;
    juce::ComboBox* GetComboBox(std::string const& name) const;
    juce::ToggleButton* GetToggleButton(std::string const& name) const;
    juce::Component* GetCustomComponent() const { return mCustomComponent.getComponent(); }

    // Open to callers, which set them before adding rows.
    int mPaddingW = 100;
    float mCompH = 0.f;
    int mEditLength = 128;

    static constexpr int kMargin = 10;
    static constexpr int kButtonGap = 20;
    static constexpr int kSpacing = 5;
    static constexpr int kButtonBandHeight = 32;
    static constexpr int kButtonWidth = 80;

protected:
    // The texts of every combo box, then of every entry, under their names.
    void CollectValues();
    // The index of `button` among the text buttons, -1 when it is none.
    int TextButtonIndex(juce::Button const* button) const;
    // Runs a callback; an empty or throwing one is logged and answers false.
    bool RunCallback(DialogCallback const& callback, const char* what);
    // The dialog's own click handling (no guard).
    void HandleClick(juce::Button* button);
    // Runs the custom component's callback (no guard).
    void RunCustomCallback();

    std::vector<juce::TextEditor*> TextEntries() const;
    std::vector<juce::ComboBox*> ComboBoxes() const;

private:
    void AddComboBoxRow(std::string const& name, std::string const& label, std::vector<std::string> const& items,
                        std::string const& initialText, int height, int maxLength);
    void AddRow(juce::Component& row, std::string const& label);
    int RowWidth() const;

    template <class Widget>
    struct Record
    {
        std::unique_ptr<Widget> mWidget;
        DialogCallback mCallback;
    };

    std::string mTitle;
    int mStoredWidth;
    int mStoredHeight;
    std::vector<Record<juce::TextButton>> mTextButtons;
    juce::Label mDescription{sDescriptionName};
    std::vector<Record<juce::ToggleButton>> mToggleButtons;
    std::vector<std::unique_ptr<juce::ComboBox>> mComboBoxes;
    std::vector<Record<juce::TextEditor>> mTextEntries;
    std::vector<std::unique_ptr<juce::Label>> mLabels;
    std::vector<juce::Component*> mRows;
    juce::Component::SafePointer<juce::Component> mCustomComponent;
    std::function<void()> mCustomCallback;
    juce::Component::SafePointer<juce::Component> mOwner;
    std::map<std::string, std::string> mValues;
    bool mInLayout = false;
};

// Enters "dialog" into the layout builder's element registry.
void RegisterDialogElements(DeclarativeUI::ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib
