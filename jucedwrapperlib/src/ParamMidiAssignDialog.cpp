/*
 * Shows and edits the MIDI controller assignment of one parameter in a small pop-up with a spike
 * that points at the widget. SetParamId chooses the parameter, Update fills the controls from the
 * manager's current configuration, PlaceNextToComponent sets position and spike corner, and Show
 * makes it visible. Slider and button callbacks write straight to the assignment manager.
 * Parameter notifications may come on any thread, so they merely queue a hide or a refresh for the
 * message thread. A shared lifetime token lets a queued call find out that the pop-up is gone.
 */
#include "ParamMidiAssignDialog.h"

#include "DeclarativeUI/VelmaraImageManager.h"
#include "ExceptionGuard.h"
#include "IMidiAssignmentManager.h"
#include "IParamManager.h"
#include "Log.h"
#include "MIDIUtils.h"
#include "Params/InternalParamIds.h"
#include "Params/ParamInterface.h"
#include "Utf.h"
#include "VelmaraProcessor/ParameterDescriptors.h"
#include "WrapperLog.h"

#include <cmath>
#include <string>

namespace Velmara
{
namespace JucedWrapperLib
{
using JuceVelmaraLib::DeclarativeUI::SmartComponent;
using namespace WrapperLib;

namespace
{
// The margin around the body is left free so that the spike has room to reach the component's
// corner. The gap is the distance kept between the pop-up and the widget on both axes.
constexpr int kMargin = 10;
constexpr int kGap = 20;

juce::String Text(char16_t const* text)
{
    // The text must be zero-terminated and not null, since its length is measured here; MakeLabel
    // tests for null before it calls this.
    return juce::String::fromUTF8(Utf::Utf16ToUtf8(text, std::char_traits<char16_t>::length(text)).c_str());
}

// The UTF-16 format with each "%d" replaced by the next number, at most 255 characters.
juce::String FormatNumbers(char16_t const* format, std::initializer_list<int> numbers)
{
    std::u16string out;
    auto next = numbers.begin();
    for (char16_t const* p = format; *p; ++p)
    {
        // With the numbers 7 and 1, "%d/%d" becomes "7/1". Once the numbers run out, a further
        // "%d" is copied as it stands.
        if (p[0] == u'%' && p[1] == u'd' && next != numbers.end())
        {
            for (char c : std::to_string(*next++))
                out.push_back(static_cast<char16_t>(c));
            // Steps over the "d"; the loop itself steps over the "%".
            ++p;
        }
        else
            out.push_back(*p);
    }
    if (out.size() > 255)
        out.resize(255);
    return juce::String::fromUTF8(Utf::Utf16ToUtf8(out.data(), out.size()).c_str());
}

// The close button: the predefined cross images, pressed, hover and inactive.
class CloseButton : public SmartComponent
{
public:
    // The image depends on the mouse state, so the button has to repaint whenever the mouse
    // enters, leaves, presses or releases.
    CloseButton() : SmartComponent(ParamMidiAssignDialog::kCloseButtonName) { setRepaintsOnMouseActivity(true); }
    void cpaint(juce::Graphics& g) const override
    {
        using Img = JuceVelmaraLib::DeclarativeUI::PredefinedImgId;
        // Pressed is tested before hover, because the mouse is normally over the button while it
        // is held down.
        Img const id = isMouseButtonDown() ? Img::kCrossBtnPressed
                                   : isMouseOver()     ? Img::kCrossBtnHover
                                                       : Img::kCrossBtnInactive;
        juce::Image const image = CSingleton<JuceVelmaraLib::DeclarativeUI::VelmaraImageManager>::getInstance()->GetImage(id);
        if (image.isValid())
        {
            g.drawImage(image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
            return;
        }
        // No image in the resources: a plain cross.
        g.setColour(juce::Colours::lightgrey);
        g.drawLine(4.f, 4.f, getWidth() - 4.f, getHeight() - 4.f, 1.5f);
        g.drawLine(getWidth() - 4.f, 4.f, 4.f, getHeight() - 4.f, 1.5f);
    }
};

std::unique_ptr<juce::Label> MakeLabel(char16_t const* text)
{
    auto label = std::make_unique<juce::Label>();
    // A null text leaves the label empty, for those that Update() fills in later.
    if (text)
        label->setText(Text(text), juce::dontSendNotification);
    return label;
}

std::unique_ptr<juce::Slider> MakeSlider()
{
    auto slider = std::make_unique<juce::Slider>(juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    // An interval of 0 makes the slider continuous. The range is that of the normalized notes
    // which Update() sets and StoreSliderRange() reads.
    slider->setRange(0.0, 1.0, 0.0);
    return slider;
}
}  // namespace

// The manager may have no MIDI assignment manager, so mMidiAssignMgr can be null and the methods
// that use it check first.
ParamMidiAssignDialog::ParamMidiAssignDialog(IParamManager& paramManager)
    : SmartComponent("Midi_Assignment_Dialog"),
      ISmartComponentListener("Midi_Assignment_Dialog_Listener"),
      mParamManager(paramManager),
      mMidiAssignMgr(paramManager.GetMidiAssignmentManager()),
      mBubble(150),
      mTitle(MakeLabel(MidiConfigsMenuTexts::kMidiAssignDialogTitle)),
      mClose(std::make_unique<CloseButton>()),
      mParamName(MakeLabel(nullptr)),
      mLearning(MakeLabel(MidiConfigsMenuTexts::kLearning)),
      mStateLabel(MakeLabel(nullptr)),
      mControllerLabel(MakeLabel(nullptr)),
      mMinLabel(MakeLabel(MidiConfigsMenuTexts::kMin)),
      mMaxLabel(MakeLabel(MidiConfigsMenuTexts::kMax)),
      mUnassign(std::make_unique<juce::TextButton>(Text(MidiConfigsMenuTexts::kUnassign))),
      mRelativeLabel(MakeLabel(MidiConfigsMenuTexts::kIsRelative)),
      mMinSlider(MakeSlider()),
      mMaxSlider(MakeSlider()),
      mRelative(std::make_unique<juce::ToggleButton>()),
      mLifetime(std::make_shared<int>(0))
{
    addChildComponent(mBubble);
    mBubble.setAlwaysOnTop(true);
    for (juce::Component* child : std::initializer_list<juce::Component*>{
             mTitle.get(), mClose.get(), mParamName.get(), mLearning.get(), mStateLabel.get(),
             mControllerLabel.get(), mMinLabel.get(), mMaxLabel.get(), mUnassign.get(), mRelativeLabel.get(),
             mMinSlider.get(), mMaxSlider.get(), mRelative.get()})
        addAndMakeVisible(child);
    mClose->AddListener(this);
    mUnassign->addListener(this);
    mRelative->addListener(this);
    mMinSlider->addListener(this);
    mMaxSlider->addListener(this);
    // A click flips the state before buttonClicked runs, so the callback already reads the new
    // state.
    mRelative->setClickingTogglesState(true);
    mRelative->setEnabled(false);
    setAlwaysOnTop(true);
    // The pop-up itself lets clicks through to what lies beneath, while its child controls still
    // receive them.
    setInterceptsMouseClicks(false, true);
    juce::Component::setVisible(false);
    // The size change calls resized(), which positions the children, so they must exist by now.
    setSize(kWidth, kHeight);

    // Listening starts last: from here on notifications may arrive on any thread.
    try
    {
        // Collected in a local list and taken over when both look-ups have succeeded. If one
        // throws, mListened stays empty and the pop-up works without following outside changes.
        std::vector<ParamInterface*> params;
        for (uint32_t id : {InternalParamIds::kParamIdMidiAssign, InternalParamIds::kParamIdMidiAssignmentChanged})
            params.push_back(mParamManager.GetParamInterface(id));
        mListened = params;
    }
    catch (std::exception const& e)
    {
        VLOG_ERROR("gui", "MIDI assignment pop-up: MIDI learn parameters not found: ", e.what());
    }
    for (ParamInterface* param : mListened)
        param->AddListener(this);
}

ParamMidiAssignDialog::~ParamMidiAssignDialog()
{
    // Listening ends first (each removal waits for a notification in flight), in reverse order.
    for (auto it = mListened.rbegin(); it != mListened.rend(); ++it)
        (*it)->RemoveListener(this);
    // No new call can be queued once the listeners are gone. Dropping the token makes those still
    // in the queue return without touching this object.
    mLifetime.reset();
    mClose->RemoveListener(this);
    // The children leave the component tree while they are still alive; their owning pointers
    // destroy them afterwards.
    removeAllChildren();
}

void ParamMidiAssignDialog::SetParamId(unsigned int paramId)
{
    // Two copies of the id: the message-thread code uses mParamId, and ParamChangedNotification
    // compares with mNotifiedParamId. The controls keep their old contents until Update() is
    // called.
    mParamId = paramId;
    mNotifiedParamId = paramId;
}

void ParamMidiAssignDialog::Update()
{
    mParamName->setText(juce::String::fromUTF8(ParameterDescriptors::getInstance()->GetDescriptor(mParamId).mName.c_str()),
                        juce::dontSendNotification);
    // Reset before asking, so that a missing manager or an unassigned parameter leaves -1 and
    // leads to the "not assigned" display.
    mControllerIndex = -1;
    mChannel = -1;
    if (mMidiAssignMgr)
        mMidiAssignMgr->GetMIDICCAssigned(mParamId, mControllerIndex, mChannel);
    MidiAssignment const* entry = nullptr;
    if (mMidiAssignMgr && mControllerIndex != -1)
        entry = mMidiAssignMgr->GetCurrentMidiConfig().GetEntry(mControllerIndex, mChannel);
    // A controller number without an entry in the current configuration is treated as no
    // assignment. The index goes back to -1, so that the button code does not act on it.
    if (!entry)
    {
        mControllerIndex = -1;
        mStateLabel->setText(Text(MidiConfigsMenuTexts::kNotAssigned), juce::dontSendNotification);
        mControllerLabel->setText({}, juce::dontSendNotification);
        for (juce::Label* label : {mStateLabel.get(), mMinLabel.get(), mMaxLabel.get()})
            label->setColour(juce::Label::textColourId, juce::Colours::grey);
        mUnassign->setEnabled(false);
        // Values are set here without notification. Otherwise sliderValueChanged would show its
        // bubble and store the range again although the user moved nothing.
        mMinSlider->setValue(0.0, juce::dontSendNotification);
        mMinSlider->setEnabled(false);
        mMaxSlider->setValue(1.0, juce::dontSendNotification);
        mMaxSlider->setEnabled(false);
        mRelative->setEnabled(false);
        mRelative->setToggleState(true, juce::dontSendNotification);
    }
    else
    {
        mStateLabel->setText(Text(MidiConfigsMenuTexts::kAssignedTo), juce::dontSendNotification);
        juce::String controller;
        // MIDI controllers end at 127; VST3 numbers aftertouch 128 and pitch bend 129, and these
        // get a name instead of a number. The others show the channel counted from 1, so channel 0
        // appears as 1.
        if (mControllerIndex == 128)
            controller = Text(MidiConfigsMenuTexts::kAftertouch);
        else if (mControllerIndex == 129)
            controller = Text(MidiConfigsMenuTexts::kPitchBend);
        else
            controller = FormatNumbers(MidiConfigsMenuTexts::kControllerNumberFormat, {mControllerIndex, mChannel + 1});
        mControllerLabel->setText(controller, juce::dontSendNotification);
        mUnassign->setEnabled(true);
        // Removing the grey override brings back the colour of the look-and-feel.
        for (juce::Label* label : {mStateLabel.get(), mMinLabel.get(), mMaxLabel.get()})
            label->removeColour(juce::Label::textColourId);
        // Limited before the cast to 8 bits: 300 becomes 127, where the bare cast would wrap it to
        // 44.
        auto const note = [](int32_t value) {
            return MIDIUtils::NormalizeMIDINote(static_cast<uint8_t>(juce::jlimit(0, 127, static_cast<int>(value))));
        };
        mMinSlider->setValue(note(entry->mMin), juce::dontSendNotification);
        mMinSlider->setEnabled(true);
        mMaxSlider->setValue(note(entry->mMax), juce::dontSendNotification);
        mMaxSlider->setEnabled(true);
        mRelative->setEnabled(true);
        mRelative->setToggleState(entry->mRelative == 1, juce::dontSendNotification);
    }
    repaint();
}

void ParamMidiAssignDialog::Show()
{
    SmartComponent::setVisible(true);
}

void ParamMidiAssignDialog::Hide()
{
    SmartComponent::setVisible(false);
}

void ParamMidiAssignDialog::visibilityChanged()
{
    // Keeps a copy of the visibility for ParamChangedNotification, which runs on other threads and
    // must not ask the component. Taken in this callback, it also follows a change not made
    // through Show() or Hide().
    mShown = isVisible();
    SmartComponent::visibilityChanged();
}

void ParamMidiAssignDialog::PlaceNextToComponent(juce::Component const& widget)
{
    // Positions are worked out relative to the top-level component, because the widget and the
    // pop-up may sit in different parents.
    juce::Component const* top = getTopLevelComponent();
    juce::Point<int> const topScreen = top->getScreenPosition();
    juce::Rectangle<int> const widgetScreen = widget.getScreenBounds();
    int const widgetX = widgetScreen.getX() - topScreen.x;
    int const widgetY = widgetScreen.getY() - topScreen.y;

    // One axis: before the widget when there is room (331 = 310 + the gap + 1), else after it.
    auto const place = [&](int widgetStart, int widgetEnd, int topStart, int topSize, int size, bool& before) {
        // For a widget at x = 400 the pop-up starts at 400 - 330 = 70. It is 310 wide and ends at
        // 380, which leaves the gap of 20.
        if (widgetStart >= size + kGap + 1)
        {
            before = true;
            return widgetStart - (size + kGap);
        }
        int const roomAfter = (topStart + topSize) - widgetEnd;
        if (roomAfter >= size + kGap + 1)
        {
            before = false;
            // Equals the widget's end plus the gap, relative to the window. In a window 800 wide
            // starting at 0, a widget ending at 150 leaves 650, and 800 + 20 - 650 = 170.
            return topSize + kGap - roomAfter;
        }
        // Neither side has room: this is logged and the pop-up starts at the window's edge on this
        // axis.
        VLOG_ERROR("gui", WRAPPER_LOCATION("PlaceNextToComponent"));
        return 0;
    };
    int const x = place(widgetX, widgetScreen.getRight(), topScreen.x, top->getWidth(), kWidth, mPlacedLeft);
    // The two axes are decided independently, so the pop-up normally lies diagonally to the widget
    // and one corner faces it. cpaint draws the spike from the two flags set here.
    int const y = place(widgetY, widgetScreen.getBottom(), topScreen.y, top->getHeight(), kHeight, mPlacedAbove);
    juce::Point<int> const parentScreen = getParentComponent() ? getParentComponent()->getScreenPosition() : topScreen;
    // Turns the window position into one relative to the parent. With the window at 100 on screen,
    // the parent at 130 and x = 70, the result is 40.
    setTopLeftPosition(x + topScreen.x - parentScreen.x, y + topScreen.y - parentScreen.y);
    repaint();
}

void ParamMidiAssignDialog::resized()
{
    // All positions are fixed for the kWidth by kHeight size given in the constructor; nothing
    // scales with the component.
    mTitle->setBounds(12, 10, 286, 16);
    mClose->setBounds(279, 11, 18, 18);
    mParamName->setBounds(110, 32, 94, 20);
    mLearning->setBounds(12, 32, 94, 20);
    mStateLabel->setBounds(12, 55, 114, 20);
    mControllerLabel->setBounds(110, 55, 114, 20);
    mMinLabel->setBounds(230, 32, 45, 20);
    mMaxLabel->setBounds(262, 32, 45, 20);
    mUnassign->setBounds(110, 75, 80, 20);
    mMinSlider->setBounds(223, 58, 45, 50);
    mMaxSlider->setBounds(256, 58, 45, 50);
    mRelative->setBounds(12, 80, 20, 20);
    // Placed from the toggle's bounds, so the toggle must be set first. It comes to x = 12 + 20 +
    // 5 = 37.
    mRelativeLabel->setBounds(mRelative->getRight() + 5, mRelative->getY(), 80, 20);
}

void ParamMidiAssignDialog::cpaint(juce::Graphics& g) const
{
    DrawMidiAssignDialog(g, kWidth, kHeight, kMargin, kMargin, mPlacedLeft, mPlacedAbove);
}

void ParamMidiAssignDialog::DrawMidiAssignDialog(juce::Graphics& g, int width, int height, int marginX, int marginY,
                                                 bool placedLeft, bool placedAbove) const
{
    auto const w = static_cast<float>(width);
    auto const h = static_cast<float>(height);
    auto const mx = static_cast<float>(marginX);
    auto const my = static_cast<float>(marginY);
    // A pop-up to the left of the widget needs its spike on the right, and one above it needs the
    // spike at the bottom. Exactly one of the four flags is true.
    bool const spikeTopRight = placedLeft && !placedAbove;
    bool const spikeBottomRight = placedLeft && placedAbove;
    bool const spikeBottomLeft = !placedLeft && placedAbove;
    bool const spikeTopLeft = !placedLeft && !placedAbove;

    // The body, clockwise from the middle of the top edge; the corner facing the widget is a spike.
    juce::Path body;
    body.startNewSubPath(w / 2, my);
    if (spikeTopRight)
    {
        // The edge stops 10 short of the corner, runs out through the margin to the component's
        // corner and comes back 10 further on. With a width of 310 and margins of 10, the points
        // are (290, 10), (310, 0) and (300, 20).
        body.lineTo(w - mx - 10, my);
        body.lineTo(w, 0);
        body.lineTo(w - mx, my + 10);
    }
    else
        body.lineTo(w - mx, my);
    if (spikeBottomRight)
    {
        body.lineTo(w - mx, h - my - 10);
        body.lineTo(w, h);
        body.lineTo(w - mx - 10, h - my);
    }
    else
        body.lineTo(w - mx, h - my);
    if (spikeBottomLeft)
    {
        body.lineTo(mx + 10, h - my);
        body.lineTo(0, h);
        body.lineTo(mx, h - my - 10);
    }
    else
        body.lineTo(mx, h - my);
    if (spikeTopLeft)
    {
        body.lineTo(mx, my + 10);
        body.lineTo(0, 0);
        body.lineTo(mx + 10, my);
    }
    else
        body.lineTo(mx, my);
    body.closeSubPath();

    // The header band, with the spike when it is at the top.
    juce::Path header;
    // Repeats the top points of the body so that the band covers a top spike exactly. Bottom
    // spikes lie below the band, which ends 19 under the margin, and need no case here.
    header.startNewSubPath(w / 2, my);
    if (spikeTopRight)
    {
        header.lineTo(w - mx - 10, my);
        header.lineTo(w, 0);
        header.lineTo(w - mx, my + 10);
    }
    else
        header.lineTo(w - mx, my);
    header.lineTo(w - mx, my + 19);
    header.lineTo(mx, my + 19);
    if (spikeTopLeft)
    {
        header.lineTo(mx, my + 10);
        header.lineTo(0, 0);
        header.lineTo(mx + 10, my);
    }
    else
        header.lineTo(mx, my);
    header.closeSubPath();

    // The alpha of E8 leaves body and header slightly see-through. The body is filled first, then
    // the header over it, and the outline is drawn last so that neither fill covers it.
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xE8323232u), 0, my, juce::Colour(0xE8252525u), 0,
                                           h - 2 * my, false));
    g.fillPath(body);
    g.setColour(juce::Colour(0xE82A2F39u));
    g.fillPath(header);
    g.setColour(juce::Colours::black);
    g.drawLine(mx, my + 19, w - mx, my + 19, 1.0f);
    g.setColour(juce::Colour(0xFF323232u));
    g.strokePath(body, juce::PathStrokeType(1.0f));
}

void ParamMidiAssignDialog::sliderValueChanged(juce::Slider* slider)
{
    RunLoggingExceptions("gui", "MIDI assignment pop-up slider", [&] {
        // Without a chosen parameter or a manager there is nothing to store, so no bubble is shown
        // either.
        if (mParamId == kNoParam || !mMidiAssignMgr)
            return;
        mBubble.setAlpha(1.0f);
        juce::AttributedString text;
        text.append(juce::String(slider->getValue(), 2), juce::Font(14.0f), juce::Colours::white);
        // The bubble goes away after 1000 ms or at a mouse click. The last argument must stay
        // false: it would make the bubble delete itself, but it is a member.
        mBubble.showAt(slider, text, 1000, true, false);
        StoreSliderRange();
    });
}

void ParamMidiAssignDialog::StoreSliderRange()
{
    // The caller has checked that the manager exists. The current configuration is read through a
    // const reference, so the change is made on a copy and handed back under the same name.
    MidiAssignmentConfig const& current = mMidiAssignMgr->GetCurrentMidiConfig();
    MidiAssignment const* held = current.GetEntry(mControllerIndex, mChannel);
    if (!held)
        return;
    auto copy = std::make_unique<MidiAssignmentConfig>(current);
    // Not null, because the same controller and channel were just found in the configuration this
    // was copied from.
    MidiAssignment* entry = copy->GetEntry(mControllerIndex, mChannel);
    // Both ends are written, whichever slider moved; a minimum above the maximum is kept.
    entry->mMin = MIDIUtils::DenormalizeMIDINote(static_cast<float>(mMinSlider->getValue()));
    entry->mMax = MIDIUtils::DenormalizeMIDINote(static_cast<float>(mMaxSlider->getValue()));
    mMidiAssignMgr->UpdateOrCreateMidiConfigWithName(mMidiAssignMgr->GetCurrentMidiConfigName(), *copy);
}

void ParamMidiAssignDialog::buttonClicked(juce::Button* button)
{
    RunLoggingExceptions("gui", "MIDI assignment pop-up button", [&] {
        if (!mMidiAssignMgr)
            return;
        if (button == mUnassign.get())
        {
            // Cleared before the manager is called, so that the pop-up no longer refers to the
            // assignment being removed. The pair -1, -1 passed to the manager stands for no
            // controller.
            mControllerIndex = -1;
            mChannel = -1;
            mMidiAssignMgr->SetMIDICCAssigned(mParamId, -1, -1);
            // The manager announces only a change it made: refreshed here in any case.
            Update();
        }
        else if (button == mRelative.get())
        {
            // Skipped while nothing is assigned, since there is no entry to mark as relative.
            if (mControllerIndex != -1 && mChannel != -1)
                mMidiAssignMgr->SetMIDICCRelative(mRelative->getToggleState(), mControllerIndex, mChannel);
        }
    });
}

void ParamMidiAssignDialog::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    // The pop-up is hidden, not destroyed, and keeps its parameter for the next Show().
    if (component == mClose.get())
        Hide();
}

void ParamMidiAssignDialog::ParamChangedNotification(uint32_t paramId, ParamValue const& value, ControllerId)
{
    // May run on any thread, so no component is touched here: the code compares the copies kept
    // for it and posts the work. A value of 0 means assign mode was left, which hides a visible
    // pop-up.
    if (paramId == InternalParamIds::kParamIdMidiAssign)
    {
        // GetFloat records a value of another type and gives 0.
        if (value.GetFloat() == 0.0f && mShown)
            Post(ParamMidiAssignDialogMessage::kHide);
        return;
    }
    if (paramId != InternalParamIds::kParamIdMidiAssignmentChanged)
        return;
    // Read once, so that the test for no parameter and the comparison below use the same id even
    // if SetParamId runs in between.
    uint32_t const edited = mNotifiedParamId;
    if (edited == kNoParam)
        return;
    float const changed = value.GetFloat();
    if (!std::isfinite(changed))
        return;
    // -1: every assignment may have changed; otherwise the id of the parameter that changed.
    bool const all = static_cast<int64_t>(changed) == -1;
    // The range is tested before the cast, because converting a float outside the range of
    // uint32_t is undefined. With parameter 42 being edited, 42.0 asks for a refresh and 43.0 does
    // not.
    bool const ours = changed >= 0.0f && changed < 4294967296.0f && static_cast<uint32_t>(changed) == edited;
    if (all || ours)
        Post(ParamMidiAssignDialogMessage::kRefresh);
}

void ParamMidiAssignDialog::Post(ParamMidiAssignDialogMessage::Type type)
{
    // A weak reference is captured on purpose: a shared one would keep the token alive, and
    // expired() could not report that the pop-up is gone.
    std::weak_ptr<int> alive = mLifetime;
    juce::MessageManager::callAsync([this, alive, type] {
        // Both this check and the pop-up's destruction run on the message thread.
        if (alive.expired())
            return;
        // Called directly instead of through JUCE's message delivery, so the lifetime check above
        // covers it. A refresh carries no data: Update() reads the state that holds when it runs.
        handleMessage(ParamMidiAssignDialogMessage(type));
    });
}

void ParamMidiAssignDialog::handleMessage(juce::Message const& message)
{
    RunLoggingExceptions("gui", "MIDI assignment pop-up message", [&] {
        auto const* ours = dynamic_cast<ParamMidiAssignDialogMessage const*>(&message);
        // A message of another type is ignored.
        if (!ours)
            return;
        switch (ours->GetType())
        {
            case ParamMidiAssignDialogMessage::kHide:
                Hide();
                break;
            case ParamMidiAssignDialogMessage::kRefresh:
                Update();
                break;
            default:
                VLOG_INFO("gui", "case not found ", static_cast<int32_t>(ours->GetType()),
                          " on ParamMidiAssignDialogMessage::Type enum");
        }
    });
}
}  // namespace JucedWrapperLib
}  // namespace Velmara
