/*
 * Builds a dialog from rows and text buttons, runs it modally in a temporary window and keeps the
 * typed values by name. The methods that create widgets register the dialog as listener, store the
 * widget with its callback and lay everything out again. Events find their callback by comparing
 * widget pointers, and a text button whose callback returns true ends the modal loop with its
 * index. Values are copied when the loop ends, so GetAttributeValue still answers after the window
 * is gone. Dialogs described in the layout are made by Create, which RegisterDialogElements hooks
 * into the registry.
 */
#include "dialogs/VelmaraDialog.h"

#include "ArithmeticExpression.h"
#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"
#include "VColour.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib
{
using DeclarativeUI::AttributeText;
using DeclarativeUI::GetFirstAttribute;
using DeclarativeUI::GetStyleNode;
using DeclarativeUI::SmartComponent;

namespace
{
const char* const kGui = "gui";

juce::String Utf8(std::string const& text)
{
    return juce::String::fromUTF8(text.c_str(), static_cast<int>(text.size()));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// TempDialog

TempDialog::TempDialog(juce::String const& title, juce::Colour background)
    : juce::DialogWindow(title, background, true, true)
{
    // Inside a host, the dialog would otherwise open behind the host's window.
    if (!juce::JUCEApplicationBase::isStandaloneApp())
        setAlwaysOnTop(true);
}

// Calls the ResizableWindow painting directly, passing over the DocumentWindow one, and then draws
// the title bar itself with its own margins and no icon.
void TempDialog::paint(juce::Graphics& g)
{
    RunLoggingExceptions(kGui, "TempDialog paint", [&] {
        juce::ResizableWindow::paint(g);
        const juce::Rectangle<int> bar = getTitleBarArea();
        if (bar.isEmpty())
            return;
        juce::Graphics::ScopedSaveState state(g);
        // The bar is in window coordinates, so clipping has to come before the origin moves to its
        // corner; afterwards the look-and-feel can draw from 0, 0.
        g.reduceClipRegion(bar);
        g.setOrigin(bar.getPosition());
        // The title keeps 6 pixels free on either side: a bar 400 wide gives it 388 from x = 6. A
        // very narrow bar still gets a width of 1.
        getLookAndFeel().drawDocumentWindowTitleBar(*this, g, bar.getWidth(), bar.getHeight(), 6,
                                                    std::max(1, bar.getWidth() - 12), nullptr, true);
    });
}

void TempDialog::closeButtonPressed()
{
    // Hiding a modal window ends its modal state with 0, so runModalLoop returns the same result
    // as a click on the first text button.
    setVisible(false);
}

// ---------------------------------------------------------------------------------------------
// VelmaraDialog

VelmaraDialog::VelmaraDialog(std::string const& name, int width, int height, juce::Component* owner)
    : SmartComponent(name), mTitle(name), mStoredWidth(width), mStoredHeight(height), mOwner(owner)
{
    // The description is a child from the start, because the layout places the rows relative to
    // its bottom edge.
    addAndMakeVisible(mDescription);
    setSize(width, height);
}

VelmaraDialog::~VelmaraDialog()
{
    // The custom component belongs to the caller, so it is only detached here, not deleted. If it
    // was destroyed earlier, the pointer is already null.
    if (mCustomComponent)
        removeChildComponent(mCustomComponent.getComponent());
}

std::unique_ptr<VelmaraDialog> VelmaraDialog::Create(XmlNode const& element, std::string const& name,
                                                     DeclarativeUI::SShared const& shared)
{
    // Attributes are looked up with both the element and its predefined style at hand. Only the
    // window title is required; the other ones leave the dialog's defaults in place when absent.
    XmlNode const* style = GetStyleNode(element.first_attribute(DeclarativeUI::sTagAttribute_PredefinedStyle),
                                        shared.mPredefinedStyles);
    XmlAttribute const* title = GetFirstAttribute(sTagAttribute_WindowTitle, &element, style);
    check_required_attribute(title, __FILE__, __LINE__, sTagAttribute_WindowTitle);
    // The name identifies the component, while the title shown comes from the attribute. The size
    // starts at 0 x 0, and the root component becomes the owner on which the window is centred.
    auto dialog = std::make_unique<VelmaraDialog>(name, 0, 0, shared.mRootComponent);
    dialog->mTitle = ReplaceAll(AttributeText(title), shared.mStringConstants);
    if (XmlAttribute const* padding = GetFirstAttribute(sTagAttribute_PaddingW, &element, style))
        dialog->mPaddingW = ReadInt(AttributeText(padding).c_str());
    if (XmlAttribute const* height = GetFirstAttribute(sTagAttribute_CompH, &element, style))
        dialog->mCompH = static_cast<float>(ReadInt(AttributeText(height).c_str()));
    if (XmlAttribute const* length = GetFirstAttribute(sTagAttribute_EditLength, &element, style))
        dialog->mEditLength = ReadInt(AttributeText(length).c_str());
    return dialog;
}

// --- rows and buttons ---

int VelmaraDialog::RowWidth() const
{
    // A dialog 400 wide with a padding of 20 gives rows of 360; one narrower than both paddings
    // gives 0 instead of a negative width.
    return std::max(0, getWidth() - 2 * mPaddingW);
}

// The row must already be a child of the dialog, since the label joins the row's parent. Attached
// on the left, the label can use only the space before the row, which is the horizontal padding.
void VelmaraDialog::AddRow(juce::Component& row, std::string const& label)
{
    auto attached = std::make_unique<juce::Label>(Utf8(label), Utf8(label));
    attached->attachToComponent(&row, true);  // joins the row's parent, the dialog
    mLabels.push_back(std::move(attached));
    // A borrowed pointer: the widget itself is owned by the list for its kind, and the order here
    // is the order from top to bottom.
    mRows.push_back(&row);
}

void VelmaraDialog::AddTextEntry(std::string const& name, std::string const& label, std::string const& initialText,
                                 int height, int maxLength, DialogCallback callback)
{
    auto editor = std::make_unique<juce::TextEditor>(Utf8(name));
    addAndMakeVisible(*editor);
    editor->setWantsKeyboardFocus(true);
    editor->setInputRestrictions(maxLength);
    editor->addListener(this);
    // The listener is already registered, so JUCE reports a non-empty initial text as a change. It
    // does so through a posted message, by which time the entry is in mTextEntries and its
    // callback can be found.
    editor->setText(Utf8(initialText), true);
    editor->setSize(RowWidth(), std::max(0, height));
    editor->setSelectAllWhenFocused(true);
    AddRow(*editor, label);
    // The limit also becomes the dialog-wide edit length, so the row added last decides it.
    mEditLength = maxLength;
    // Moving the unique_ptr leaves the editor at the same address, so the pointer AddRow stored
    // stays valid.
    mTextEntries.push_back({std::move(editor), std::move(callback)});
    resized();
}

void VelmaraDialog::AddComboBoxRow(std::string const& name, std::string const& label,
                                   std::vector<std::string> const& items, std::string const& initialText, int height,
                                   int maxLength)
{
    // Unlike a text entry, the box itself does not restrict typing; maxLength is only recorded as
    // the edit length.
    auto box = std::make_unique<juce::ComboBox>(Utf8(name));
    addAndMakeVisible(*box);
    box->setEditableText(true);
    box->addListener(this);
    box->clear(juce::dontSendNotification);
    // JUCE reserves item id 0 for "nothing selected", so three items get the ids 1, 2 and 3.
    int id = 1;
    for (std::string const& item : items)
        box->addItem(Utf8(item), id++);
    // The box is editable, so the initial text need not be one of the items. It is set without a
    // notification, so comboBoxChanged does not run while the row is being built.
    box->setText(Utf8(initialText), juce::dontSendNotification);
    box->setSize(RowWidth(), std::max(0, height));
    AddRow(*box, label);
    mEditLength = maxLength;
    mComboBoxes.push_back(std::move(box));
    resized();
}

void VelmaraDialog::AddToggleButton(std::string const& name, std::string const& text, bool initialState, int height,
                                    DialogCallback callback)
{
    auto toggle = std::make_unique<juce::ToggleButton>(Utf8(text));
    toggle->setName(Utf8(name));
    // The state is set before the listener is added and without a notification, so the callback
    // runs for later clicks and not for the initial state.
    toggle->setToggleState(initialState, juce::dontSendNotification);
    addAndMakeVisible(*toggle);
    toggle->addListener(this);
    toggle->setSize(RowWidth(), std::max(0, height));
    // A toggle shows its own text and so gets no attached label; it goes straight into the row
    // list.
    mRows.push_back(toggle.get());
    mToggleButtons.push_back({std::move(toggle), std::move(callback)});
    resized();
}

void VelmaraDialog::AddTextButton(juce::String const& text, DialogCallback callback)
{
    auto button = std::make_unique<juce::TextButton>(text, juce::String());
    button->addListener(this);
    addAndMakeVisible(*button);
    // The position in this list is the button's index: it fixes the place from left to right, the
    // argument for GetTextButton and the modal result.
    mTextButtons.push_back({std::move(button), std::move(callback)});
    resized();
}

void VelmaraDialog::AddCustomComp(juce::Component* component, std::function<void()> callback)
{
    // The size without a custom component is recorded only when the first one arrives, because the
    // layout adds the component's height to it. A dialog 200 high becomes 300 with a component of
    // 100, and 250 when that one is replaced by one of 50. Recording again at the replacement
    // would count the first height twice.
    if (!mCustomComponent && component != nullptr)
    {
        mStoredWidth = getWidth();
        mStoredHeight = getHeight();
    }
    if (mCustomComponent && mCustomComponent.getComponent() != component)
        removeChildComponent(mCustomComponent.getComponent());
    mCustomComponent = component;
    mCustomCallback = std::move(callback);
    if (component != nullptr)
    {
        // A component without a width, or wider than the space between the margins, is given that
        // full space; a narrower one keeps its width.
        const int widest = getWidth() - 2 * kMargin;
        if (component->getWidth() < 1 || component->getWidth() > widest)
            component->setSize(std::max(0, widest), component->getHeight());
        addAndMakeVisible(component);
    }
    resized();
}

// --- layout ---

void VelmaraDialog::resized()
{
    // Setting the dialog's size, or moving the custom component, leads back here while a layout is
    // running. The flag ends that recursion.
    if (mInLayout)
        return;
    mInLayout = true;
    // The flag is cleared after this call, so the layout depends on RunLoggingExceptions returning
    // even when a step inside throws.
    RunLoggingExceptions(kGui, "VelmaraDialog layout", [&] {
        if (juce::Component* custom = mCustomComponent.getComponent())
            setSize(mStoredWidth, custom->getHeight() + mStoredHeight);  // a change calls resized, skipped here
        // Read only now, because the custom component may just have changed the dialog's size.
        const int w = getWidth();
        const int h = getHeight();

        const int n = static_cast<int>(mTextButtons.size());
        if (n > 0)
        {
            int width = kButtonWidth;
            // When the buttons do not fit at full width they share the dialog evenly. If the gap
            // were 10 and the width 100, five buttons would need 550; in a dialog 400 wide each
            // would get 400 / 5 - 10 = 70.
            if ((kButtonGap + kButtonWidth) * n > w)
                width = w / n - kButtonGap;
            width = std::max(0, width);
            // Buttons are aligned to the right with one gap after the last. With the same figures,
            // two buttons in a width of 400 start at 180 and 290.
            for (int i = 0; i < n; ++i)
                mTextButtons[static_cast<size_t>(i)].mWidget->setBounds(
                    w - (width + kButtonGap) * (n - i), h - kButtonBandHeight + kSpacing, width,
                    kButtonBandHeight - 2 * kSpacing);
        }

        // Rows stack downwards from the description, each keeping its own height, and y ends up
        // where the custom component goes.
        int y = mDescription.getBottom() + kSpacing;
        for (juce::Component* row : mRows)
        {
            row->setBounds(mPaddingW, y, std::max(0, w - 2 * mPaddingW), row->getHeight());
            y += row->getHeight() + kSpacing;
        }
        if (juce::Component* custom = mCustomComponent.getComponent())
            custom->setTopLeftPosition(kMargin, y);
    });
    mInLayout = false;
}

// The layout moves the custom component itself, so changes reported while mInLayout is set are
// ignored.
void VelmaraDialog::childBoundsChanged(juce::Component* child)
{
    // The custom component's own size changes grow or shrink the dialog.
    if (child != nullptr && child == mCustomComponent.getComponent() && !mInLayout)
        resized();
}

// --- description ---

void VelmaraDialog::SetLabelDescription(juce::String const& text, int height)
{
    mDescription.setText(text, juce::dontSendNotification);
    // A height of -1 makes the label reach down to the button band: its top is at kSpacing, so its
    // bottom is at the dialog's height less the band.
    if (height == -1)
        height = getHeight() - kSpacing - kButtonBandHeight;
    mDescription.setBounds(kMargin, kSpacing, std::max(0, getWidth() - 2 * kMargin), std::max(0, height));
    // An empty label collapses to nothing, so the rows move up and no blank area remains.
    if (text.isEmpty())
        mDescription.setSize(0, 0);
    resized();
}

void VelmaraDialog::ShowErrorMessage(juce::String const& text, bool)
{
    // The fixed height of 30 replaces the previous description, and the rows move to just below
    // the message.
    SetLabelDescription(text, 30);
    mDescription.setFont(mDescription.getFont().boldened());
    mDescription.setColour(juce::Label::textColourId, juce::Colours::red);
    mDescription.setVisible(true);
}

// --- events ---

bool VelmaraDialog::RunCallback(DialogCallback const& callback, const char* what)
{
    // The result stays false when the callback throws, so a failed callback does not close the
    // dialog.
    bool result = false;
    RunLoggingExceptions(kGui, what, [&] { result = callback(this); });
    return result;
}

int VelmaraDialog::TextButtonIndex(juce::Button const* button) const
{
    for (size_t i = 0; i < mTextButtons.size(); ++i)
        if (mTextButtons[i].mWidget.get() == button)
            return static_cast<int>(i);
    return -1;
}

void VelmaraDialog::HandleClick(juce::Button* button)
{
    juce::Component::SafePointer<VelmaraDialog> self(this);
    for (size_t i = 0; i < mToggleButtons.size() && self; ++i)
        if (mToggleButtons[i].mWidget.get() == button)
            RunCallback(mToggleButtons[i].mCallback, "Dialog toggle button callback");
    if (!self)
        return;
    // A toggle button is not in the text button list, so it gets -1 and stops here; the result of
    // its callback never closes the dialog.
    const int index = TextButtonIndex(button);
    if (index < 0)
        return;
    // The callback is copied because it may delete the dialog, and with it the stored function
    // that would still be running.
    const DialogCallback callback = mTextButtons[static_cast<size_t>(index)].mCallback;
    if (RunCallback(callback, "Dialog button callback") && self)
    {
        // While the dialog is shown this is the temporary window, whose modal loop then returns
        // the index. If the dialog is not running modally, a true result changes nothing.
        juce::Component* top = getTopLevelComponent();
        if (top->isCurrentlyModal(false))
            top->exitModalState(index);
    }
}

void VelmaraDialog::RunCustomCallback()
{
    // An empty std::function throws std::bad_function_call here, so the caller has to contain
    // exceptions, as OkCancelDialog does.
    mCustomCallback();
}

void VelmaraDialog::buttonClicked(juce::Button* button)
{
    RunLoggingExceptions(kGui, "Dialog buttonClicked", [&] { HandleClick(button); });
}

// Typing, Return and Escape all end up here. The callback receives only the dialog, so it cannot
// tell them apart, and its result is not used.
void VelmaraDialog::Callback(juce::TextEditor& editor)
{
    juce::Component::SafePointer<VelmaraDialog> self(this);
    for (size_t i = 0; i < mTextEntries.size() && self; ++i)
        if (mTextEntries[i].mWidget.get() == &editor)
            RunCallback(mTextEntries[i].mCallback, "Dialog text entry callback");
}

void VelmaraDialog::textEditorTextChanged(juce::TextEditor& editor)
{
    Callback(editor);
}

void VelmaraDialog::textEditorReturnKeyPressed(juce::TextEditor& editor)
{
    Callback(editor);
}

void VelmaraDialog::textEditorEscapeKeyPressed(juce::TextEditor& editor)
{
    Callback(editor);
}

void VelmaraDialog::comboBoxChanged(juce::ComboBox*) {}

// --- running ---

void VelmaraDialog::Open(std::string const&)
{
    // The modal result is dropped, so whoever opens the dialog this way learns the outcome through
    // the callbacks or the collected values.
    ShowDialogModalAndClose();
}

int VelmaraDialog::ShowDialogModalAndClose()
{
    // A dialog of the layout goes back into its place in the tree afterwards.
    juce::Component::SafePointer<juce::Component> formerParent(getParentComponent());
    // Bounds and visibility must be noted before the window adopts the dialog, because that
    // changes its parent, position and visibility.
    const juce::Rectangle<int> formerBounds = getBounds();
    const bool formerVisible = isVisible();

    int result = 0;
    {
        // The window lives only in this block, so it is gone before the dialog returns to its
        // former parent.
        TempDialog window(juce::String(), CSingleton<VColour>::getInstance()->GetColour(VColour::sWindowBg));
        // Non-owned content is not deleted with the window, which matters because the dialog
        // belongs to someone else. The second argument makes the window take its size from the
        // dialog.
        window.setContentNonOwned(this, true);
        window.setName(Utf8(mTitle));
        if (juce::Component* owner = mOwner.getComponent())
            window.centreAroundComponent(owner, window.getWidth(), window.getHeight());
        else
            window.centreWithSize(window.getWidth(), window.getHeight());
        window.setVisible(true);
        window.enterModalState(true);
        if (!mTextEntries.empty())
            grabKeyboardFocus();  // goes on to the first entry
        // Blocks here while messages are still dispatched, until a button, the close button or
        // something else ends the modal state.
        result = window.runModalLoop();
        // The loop can also end while the window is still modal, for example when the application
        // quits, so the state is ended explicitly.
        if (window.isCurrentlyModal(false))
            window.exitModalState(0);
        window.setVisible(false);
        window.removeFromDesktop();
        // Runs whichever way the dialog was closed, so the values are also updated after a cancel.
        CollectValues();
        window.clearContentComponent();
    }
    if (juce::Component* parent = formerParent.getComponent())
    {
        // Added without being shown, so the visibility noted earlier decides. If the former parent
        // was destroyed in the meantime, the dialog stays without one.
        parent->addChildComponent(this);
        setBounds(formerBounds);
        juce::Component::setVisible(formerVisible);
    }
    return result;
}

void VelmaraDialog::CollectValues()
{
    // Boxes come before entries, so where both use one name the entry's text is kept. Collecting
    // again overwrites the earlier values.
    for (auto const& box : mComboBoxes)
        mValues[box->getName().toStdString()] = box->getText().toStdString();
    for (auto const& entry : mTextEntries)
        mValues[entry.mWidget->getName().toStdString()] = entry.mWidget->getText().toStdString();
}

std::string VelmaraDialog::GetAttributeValue(std::string const& name) const
{
    // Answers from the last collection and not from the live widgets. An unknown name gives the
    // same empty string as an empty field; only the log tells them apart.
    const auto found = mValues.find(name);
    if (found != mValues.end())
        return found->second;
    VLOG_ERROR(kGui, "Attribute ", name, " not found for dialog ", GetNameString());
    return std::string();
}

bool VelmaraDialog::DoNothing(VelmaraDialog*)
{
    // True lets the button close the dialog with its index, which is all that a plain Cancel
    // needs.
    return true;
}

// --- access ---

void VelmaraDialog::SetEnableButton(int index, bool enabled)
{
    if (juce::TextButton* button = GetTextButton(index))
        button->setEnabled(enabled);
}

juce::TextButton* VelmaraDialog::GetTextButton(int index) const
{
    // An index out of range gives null, which lets SetEnableButton ignore buttons that do not
    // exist.
    if (index < 0 || index >= static_cast<int>(mTextButtons.size()))
        return nullptr;
    return mTextButtons[static_cast<size_t>(index)].mWidget.get();
}

juce::TextEditor* VelmaraDialog::GetTextEntry(std::string const& name) const
{
    // Names are not checked for uniqueness when rows are added; the first match in order of adding
    // is returned, and the dialog keeps ownership.
    for (auto const& entry : mTextEntries)
        if (entry.mWidget->getName().toStdString() == name)
            return entry.mWidget.get();
    return nullptr;
}

juce::ComboBox* VelmaraDialog::GetComboBox(std::string const& name) const
{
    for (auto const& box : mComboBoxes)
        if (box->getName().toStdString() == name)
            return box.get();
    return nullptr;
}

juce::ToggleButton* VelmaraDialog::GetToggleButton(std::string const& name) const
{
    for (auto const& toggle : mToggleButtons)
        if (toggle.mWidget->getName().toStdString() == name)
            return toggle.mWidget.get();
    return nullptr;
}

std::vector<juce::TextEditor*> VelmaraDialog::TextEntries() const
{
    // A snapshot of borrowed pointers in the order of adding, which is also the order in which
    // OkCancelDialog checks the texts.
    std::vector<juce::TextEditor*> entries;
    for (auto const& entry : mTextEntries)
        entries.push_back(entry.mWidget.get());
    return entries;
}

std::vector<juce::ComboBox*> VelmaraDialog::ComboBoxes() const
{
    std::vector<juce::ComboBox*> boxes;
    for (auto const& box : mComboBoxes)
        boxes.push_back(box.get());
    return boxes;
}

// ---------------------------------------------------------------------------------------------
// Layout element

void RegisterDialogElements(DeclarativeUI::ElementRegistry& registry)
{
    // The string the registry passes as title becomes the component's name; Create reads the
    // window title from the element. The preset manager and the builder are not needed for a
    // dialog.
    registry.AddComponent(
        VelmaraDialog::sTagNode,
        [](XmlNode const& element, std::string const& title, DeclarativeUI::SShared const& shared, IPresetManager*,
           DeclarativeUI::UIBuilder&) -> std::unique_ptr<SmartComponent> {
            return VelmaraDialog::Create(element, title, shared);
        },
        false);
}
}  // namespace Velmara::JuceVelmaraLib
