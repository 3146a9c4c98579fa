/*
 * Plays a timed sequence of images and alpha values on a target component, driven by that target's
 * own notifications. Create parses and checks the element; the constructor registers as a listener
 * and loads the frames. A visibility or toggle notification calls Start, after which timerCallback
 * runs Step until mStep reaches mNbStep, and then Finish. mStep is -1 while idle, and mLastVisible
 * holds the last requested visibility, which Finish consults.
 */
#include "DeclarativeUI/Animation.h"

#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"
#include "widgets/Button.h"

#include <algorithm>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
std::string Text(XmlAttribute const& attribute) { return std::string(attribute.value(), attribute.value_size()); }

std::string Required(XmlNode const& element, const char* name)
{
    XmlAttribute const* attribute = element.first_attribute(name);
    check_required_attribute(attribute, __FILE__, __LINE__, name);
    return Text(*attribute);
}
}  // namespace

std::unique_ptr<Animation> Animation::Create(XmlNode const& element, std::string const& title, SmartComponent* target,
                                             SShared const& shared)
{
    const int timeMs = ReadInt(Required(element, sTagAttribute_TimeMs).c_str());
    const int nbStep = ReadInt(Required(element, sTagAttribute_NbStep).c_str());
    const std::string type = Required(element, sTagAttribute_Type);
    if (target == nullptr)
        THROW_CEXCEPTION("No target component for animation " + title);
    if (type == sTagValue_Type_On || type == sTagValue_Type_Off)
    {
        // onSmartComponentChanged reads the toggle state through Button, so with another kind of
        // target these types would not start.
        if (dynamic_cast<Button*>(target) == nullptr)
            THROW_CEXCEPTION(target->GetNameString() + " should be a button to have access to type on or off");
    }
    else if (type != sTagValue_Type_Show && type != sTagValue_Type_Hide)
        THROW_CEXCEPTION("Type not known for animation " + title + ". Enabled are show or hide");

    std::string imgPath;
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_ImgPath))
        imgPath = Text(*attribute);
    bool reverse = false;
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_Reverse))
        reverse = ReadBool(attribute, sTagAttribute_Reverse);
    // -1 marks an end that is not set. Step needs both ends at 0 or more, so alpha-begin given
    // alone leaves the target's alpha untouched.
    float alphaBegin = -1.f;
    float alphaEnd = -1.f;
    // The attribute's presence is enough, its value is not read: "show" gets 0 to 1, the other
    // types 1 to 0. An explicit alpha-begin or alpha-end below overrides its end.
    if (element.first_attribute(sTagAttribute_AlphaFading) != nullptr)
    {
        const bool show = type == sTagValue_Type_Show;
        alphaBegin = show ? 0.f : 1.f;
        alphaEnd = show ? 1.f : 0.f;
    }
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_AlphaBegin))
        alphaBegin = static_cast<float>(ReadDouble(Text(*attribute).c_str()));
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_AlphaEnd))
        alphaEnd = static_cast<float>(ReadDouble(Text(*attribute).c_str()));
    return std::make_unique<Animation>(title, target, timeMs, nbStep, type, imgPath, shared.mSkin, reverse,
                                       alphaBegin, alphaEnd);
}

Animation::Animation(std::string const& title, SmartComponent* target, int timeMs, int nbStep, std::string type,
                     std::string imgPath, std::string const& skin, bool reverse, float alphaBegin, float alphaEnd)
    : ISmartComponentListener(title),
      mTarget(target),
      mTimeMs(timeMs),
      mNbStep(nbStep),
      mReverse(reverse),
      mType(std::move(type)),
      mImgPath(std::move(imgPath)),
      mAlphaBegin(alphaBegin),
      mAlphaEnd(alphaEnd),
      // A target nobody asked to hide is not hidden when a sequence ends.
      mLastVisible(target != nullptr && target->isVisible())
{
    RegisterSlot<void(std::string const&)>(SmartComponent::sSlot_ReloadSkin, FunctionType::kString,
                                           [this](std::string const& newSkin) {
                                               RunLoggingExceptions("gui", "Animation ReloadSkin",
                                                                    [&] { ReloadSkin(newSkin); });
                                           });
    if (mTarget != nullptr)
        mTarget->AddListener(this);
    ReloadSkin(skin);
}

Animation::~Animation()
{
    stopTimer();
    // The target is null once onSmartComponentDeleted has run, so a destroyed target is not
    // touched here.
    if (mTarget != nullptr)
        mTarget->RemoveListener(this);
}

void Animation::ReloadSkin(std::string const& skin)
{
    mFrames.clear();
    if (mNbStep <= 0 || mImgPath.empty())
        return;
    for (int i = 1; i <= mNbStep; ++i)
    {
        // With nb-step 3 the files load as 1, 2, 3, or as 3, 2, 1 with reverse, so Step can index
        // forwards in both cases.
        const int number = mReverse ? mNbStep - i + 1 : i;
        mFrames.push_back(
            VelmaraImageManager::getInstance()->GetImage(mImgPath + std::to_string(number) + ".png", skin));
    }
}

float Animation::AlphaAt(int step) const
{
    // One step has no ramp to run along: it shows the end.
    if (mNbStep <= 1)
        return mAlphaEnd;
    // Dividing by one less than the count makes t reach 1 on the last step: 5 steps rising from 0
    // to 1 give 0, 0.25, 0.5, 0.75 and 1.
    const float t = static_cast<float>(step) / static_cast<float>(mNbStep - 1);
    if (mAlphaEnd > mAlphaBegin)
        return mAlphaBegin + (mAlphaEnd - mAlphaBegin) * t;
    return 1.f - (mAlphaEnd + (mAlphaBegin - mAlphaEnd) * t);
}

void Animation::Start()
{
    mStep = 0;
    startTimer(1);  // at once, on the next message-loop turn
}

void Animation::onSmartComponentChanged(SmartComponent* component)
{
    auto* button = dynamic_cast<Button*>(component);
    if (button == nullptr)
        return;
    const bool on = button->GetToggleState();
    if ((on && mType == sTagValue_Type_On) || (!on && mType == sTagValue_Type_Off))
    {
        // A matching toggle during a sequence starts it again from the first step.
        stopTimer();
        Start();
    }
}

// Returns true to let the request go through and false to veto it. After a veto the animation
// applies the change itself, at once for a show and in Finish for a hide; a repeated request is
// vetoed with no further effect.
bool Animation::onSmartComponentSetVisible(SmartComponent* component, bool visible)
{
    // The first request only sets the baseline for later comparisons and passes without an
    // animation.
    if (!mVisibilityKnown)
    {
        mVisibilityKnown = true;
        mLastVisible = visible;
        return true;
    }
    if (visible == mLastVisible)
        return false;
    mLastVisible = visible;
    VLOG_NOTICE("gui", "I'm visible ", visible ? "1" : "0", " :", component ? component->GetNameString() : "",
                " for animation ", mListenerName);
    // Must be read before mStep is reset, because mStep is what tells whether a sequence was under
    // way.
    const bool wasRunning = mStep >= 0;
    mStep = 0;
    stopTimer();
    // An interrupted sequence leaves no frame behind.
    if (wasRunning && mTarget != nullptr)
        mTarget->ResetDrawBuffers();
    if (visible)
    {
        // The qualified call bypasses any setVisible override of the target's class. It comes
        // before Start because the frames can be seen only on a visible target.
        if (mTarget != nullptr)
            mTarget->juce::Component::setVisible(true);
        if (mType != sTagValue_Type_Show)
        {
            mStep = -1;
            // An earlier hide ramp may have ended at alpha 0, which Finish does not restore;
            // without this the target would be shown but transparent.
            if (mTarget != nullptr)
                mTarget->setAlpha(1.f);
            return false;
        }
        Start();
        return false;
    }
    // There is no sequence to play for a hide, so the ordinary hiding goes ahead.
    if (mType != sTagValue_Type_Hide)
    {
        mStep = -1;
        return true;
    }
    // The target stays visible while the frames play, and Finish hides it afterwards.
    Start();
    return false;
}

void Animation::onSmartComponentDeleted(SmartComponent*)
{
    stopTimer();
    // Clearing the pointer keeps the timer callback and the destructor away from the deleted
    // component.
    mTarget = nullptr;
    mStep = -1;
}

void Animation::timerCallback()
{
    RunLoggingExceptions("gui", "Animation timer", [this] {
        if (mTarget == nullptr || mStep < 0)
        {
            stopTimer();
            return;
        }
        // With nb-step 4, the ticks at mStep 0 to 3 draw and the fifth finishes. An nb-step of 0
        // finishes on the first tick.
        if (mStep < mNbStep)
            Step();
        else
            Finish();
    });
}

void Animation::Step()
{
    if (mAlphaBegin >= 0.f && mAlphaEnd >= 0.f)
        mTarget->setAlpha(AlphaAt(mStep));
    if (!mFrames.empty())
        DrawFrame(mFrames[static_cast<std::size_t>(std::min<int>(mStep, static_cast<int>(mFrames.size()) - 1))]);
    mTarget->repaint();
    ++mStep;
    // Replaces the 1 ms interval set by Start: 200 ms over 5 steps gives 40 ms. The integer
    // division can yield 0, as for 5 ms over 10 steps, hence the floor of 1.
    startTimer(std::max(1, mNbStep > 0 ? mTimeMs / mNbStep : 1));
}

void Animation::Finish()
{
    mStep = -1;
    stopTimer();
    // Carries out the hide that was vetoed earlier. After a show mLastVisible is true and the
    // target stays.
    if (!mLastVisible)
        mTarget->juce::Component::setVisible(false);
    mTarget->ResetDrawBuffers();
    mTarget->repaint();
}

void Animation::DrawFrame(juce::Image const& frame)
{
    const int width = std::max(1, mTarget->getWidth());
    const int height = std::max(1, mTarget->getHeight());
    auto draw = [&](juce::Graphics& g) {
        if (frame.isValid())
            g.drawImage(frame, 0, 0, mTarget->getWidth(), mTarget->getHeight(), 0, 0, frame.getWidth(),
                        frame.getHeight());
    };
    juce::Image const* buffer = mTarget->GetDrawBuffer();
    // Reusing a buffer of the right size saves allocating one for the step. It is cleared first,
    // or the previous frame would show through transparent parts of the new one.
    if (buffer != nullptr && buffer->isValid() && buffer->getWidth() == width && buffer->getHeight() == height)
    {
        juce::Image inPlace = *buffer;  // shares the buffer's pixels
        inPlace.clear(inPlace.getBounds());
        juce::Graphics g(inPlace);
        draw(g);
        return;
    }
    if (juce::Graphics* g = mTarget->GetGraphicsForPaint())
        draw(*g);
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
