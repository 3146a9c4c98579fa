#pragma once
// The overlay chooser of the layout ("combobox-custom"): a discrete chooser that shows its
// current item's text like "combobox" but offers the items as the buttons "<window>_Item<i>"
// of an overlay window defined earlier in the layout ("custom-comp"). A click opens the window
// at its place with the current item on; the first item clicked sets the parameter and closes
// the window 300 ms later; a click on the window or its "<window>_Close" closes it at once.
// Message thread only.

#include "widgets/Combobox.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <string>
#include <vector>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;

class ComboboxCustom : public Combobox, public ISmartComponentListener, private juce::Timer
{
public:
    static constexpr const char* sTagNode = "combobox-custom";
    static constexpr const char* sTagAttribute_CustomComponent = "custom-comp";
    static constexpr const char* sTagAttribute_CustomComponentX = "custom-comp-x";
    static constexpr const char* sTagAttribute_CustomComponentY = "custom-comp-y";
    static constexpr const char* sTagAttribute_CustomComponentXRel = "custom-comp-x-rel";
    static constexpr const char* sTagAttribute_CustomComponentYRel = "custom-comp-y-rel";
    static constexpr int sCloseDelayMs = 300;

    // Throws CException for a null window or a missing item button.
    ComboboxCustom(std::string const& name, IParameterControllerGenerator const* generator, int parameterId,
                   SmartComponent* window, int x, int y, bool relative);
    // Stops the timer and listening; deletes nothing.
    ~ComboboxCustom() override;

    static std::unique_ptr<ComboboxCustom> Create(XmlNode const& element, std::string const& title, SShared const& shared);

    // Places the window: above the chooser by default, else at the offsets or the position
    // given; CException when it does not fit in the window's parent.
    void UpdateAfterChildrenLoading() override;
    // Opens the window at its place with the current item's button on.
    void mouseDown(juce::MouseEvent const& event) override;
    void onSmartComponentClicked(SmartComponent* source, juce::MouseEvent const& event) override;
    void onSmartComponentDeleted(SmartComponent* source) override;

    SmartComponent* GetWindow() const { return mWindow; }
    Button* GetCloseButton() const { return mCloseButton; }
    std::vector<Button*> const& GetItems() const { return mItems; }
    juce::Point<int> GetWindowPosition() const { return {mX, mY}; }
    bool IsRelative() const { return mRelative; }
    bool IsOpen() const { return mOpen; }

private:
    void timerCallback() override;
    // The item buttons of the parameter's items, listened to.
    void LoadItems();
    void ForgetItems();

    SmartComponent* mWindow;
    int mX;
    int mY;
    bool mRelative;
    bool mOpen = false;
    std::vector<Button*> mItems;
    Button* mCloseButton = nullptr;
};
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
