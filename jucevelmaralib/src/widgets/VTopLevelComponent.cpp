#include "widgets/VTopLevelComponent.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/VelmaraImageManager.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "VColour.h"
#include "widgets/Button.h"
#include "widgets/ComboboxCustom.h"
#include "widgets/SCList.h"

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
const char* const kGui = "gui";
}

// --------------------------------------------------------------------------------------------
// VTopLevelComponent

VTopLevelComponent::VTopLevelComponent(std::string const& name, bool closeOnClick)
    : SmartComponent(name),
      ISmartComponentListener(name),
      mTransparentPanel(name + sTransparentPanelSuffix),
      mCloseOnClick(closeOnClick)
{
    mTransparentPanel.mClickOnMouseDown = true;
    mTransparentPanel.AddListener(this);
}

VTopLevelComponent::~VTopLevelComponent()
{
    mTransparentPanel.RemoveListener(this);
    if (auto* parent = mTransparentPanel.getParentComponent())
        parent->removeChildComponent(&mTransparentPanel);
}

std::unique_ptr<VTopLevelComponent> VTopLevelComponent::Create(XmlNode const& element, std::string const& name)
{
    bool closeOnClick = false;
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_CloseOnClick))
        closeOnClick = ReadBool(attribute, sTagNode);
    return std::make_unique<VTopLevelComponent>(name, closeOnClick);
}

void VTopLevelComponent::UpdateAfterChildrenLoading()
{
    mParent = dynamic_cast<SmartComponent*>(getParentComponent());
    if (mParent == nullptr)
        THROW_CEXCEPTION("The parent component of toplevel " + GetNameString() + " should be a smartcomponent");
    mTransparentPanel.setVisible(false);
    mParent->addChildComponent(&mTransparentPanel, 0);
    mTransparentPanel.setBounds(0, 0, mParent->getWidth(), mParent->getHeight());
    setTopLeftPosition(mParent->getWidth() / 2 - getWidth() / 2, mParent->getHeight() / 2 - getHeight() / 2);
}

void VTopLevelComponent::Open(std::string const&)
{
    mTransparentPanel.setVisible(true);
    setVisible(true);
    mTransparentPanel.setAlwaysOnTop(true);
    setAlwaysOnTop(true);
}

void VTopLevelComponent::Close(std::string const&)
{
    mTransparentPanel.setVisible(false);
    setVisible(false);
}

void VTopLevelComponent::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const&)
{
    if (source != &mTransparentPanel)
        return;
    VLOG_ERROR(kGui, "Click on transparent panel ", mTransparentPanel.GetNameString());
    if (mCloseOnClick)
        RunLoggingExceptions(kGui, "Overlay close on click", [this] { Close(""); });
}

// --------------------------------------------------------------------------------------------
// VWindow

VWindow::VWindow(std::string const& name, std::string const& title) : VTopLevelComponent(name, false), mTitle(title)
{
    auto& images = *VelmaraImageManager::getInstance();
    mCloseButton = std::make_unique<Button>(name + sCloseSuffix, images.GetImage(PredefinedImgId::kCrossBtnPressed),
                                            images.GetImage(PredefinedImgId::kCrossBtnHover),
                                            images.GetImage(PredefinedImgId::kCrossBtnInactive),
                                            images.GetImage(PredefinedImgId::kCrossBtnInactive), false);
    addAndMakeVisible(mCloseButton.get());
    mCloseButton->AddListener(this);
    mBgColour = VColour::getInstance()->GetColour(VColour::sWindowBg);
}

VWindow::~VWindow()
{
    mCloseButton->RemoveListener(this);
    removeChildComponent(mCloseButton.get());
    mCloseButton.reset();
}

std::unique_ptr<VWindow> VWindow::Create(XmlNode const& element, std::string const& name)
{
    XmlAttribute const* title = element.first_attribute(sTagAttribute_WindowTitle);
    check_required_attribute(title, __FILE__, __LINE__, sTagAttribute_WindowTitle);
    return std::make_unique<VWindow>(name, std::string(title->value(), title->value_size()));
}

void VWindow::UpdateAfterChildrenLoading()
{
    VTopLevelComponent::UpdateAfterChildrenLoading();
    const int margin = (sTitleBarHeight - mCloseButton->getHeight()) / 2;
    mCloseButton->setTopLeftPosition(getWidth() - margin - mCloseButton->getWidth(), margin);
}

void VWindow::cpaint(juce::Graphics& g) const
{
    SmartComponent::cpaint(g);
    auto& colours = *VColour::getInstance();
    g.setColour(colours.GetColour(VColour::sWindowTitleBg));
    g.fillRect(0, 0, getWidth(), sTitleBarHeight);
    g.setColour(juce::Colours::black);
    g.drawLine(0.f, float(sTitleBarHeight), float(getWidth()), float(sTitleBarHeight), 0.5f);
    g.setColour(colours.GetColour(VColour::sWindowTitleText));
    g.drawText(mTitle, 0, 0, getWidth(), sTitleBarHeight, juce::Justification::centred, false);
}

void VWindow::onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event)
{
    if (source == mCloseButton.get())
        RunLoggingExceptions(kGui, "Window close button", [this] { Close(""); });
    else
        VTopLevelComponent::onSmartComponentClicked(source, event);
}

// --------------------------------------------------------------------------------------------

void RegisterOverlayElements(ElementRegistry& registry)
{
    registry.AddComponent(VTopLevelComponent::sTagNode,
                          [](XmlNode const& element, std::string const& title, SShared const&, IPresetManager*,
                             UIBuilder&) { return std::unique_ptr<SmartComponent>(VTopLevelComponent::Create(element, title)); });
    registry.AddComponent(VWindow::sTagNode, [](XmlNode const& element, std::string const& title, SShared const&,
                                                IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(VWindow::Create(element, title));
    });
    registry.AddComponent(SCList::sTagNode, [](XmlNode const& element, std::string const& title,
                                               SShared const& shared, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(SCList::Create(element, title, shared));
    });
    registry.AddComponent(ComboboxCustom::sTagNode, [](XmlNode const& element, std::string const& title,
                                                       SShared const& shared, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(ComboboxCustom::Create(element, title, shared));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
