#pragma once
// Picks a file (or a folder) with the system's file chooser, then steps to the next or
// previous one of the same folder; every accepted choice goes out through "FileChanged" with
// its full path. Built from the children "file_selector", "next_file" and "previous_file".
// Message thread only.

#include "DeclarativeUI/SmartComponent.h"

#include <memory>
#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
class Button;
class ElementRegistry;

class FileNavigator : public SmartComponent, public ISmartComponentListener
{
public:
    enum Mode : int
    {
        kFiles = 0,
        kFolders = 1,
    };

    static constexpr const char* sTagNode = "file_navigator";
    static constexpr const char* sTagAttribute_Wildcard = "wildcard";
    static constexpr const char* sTagAttribute_Mode = "mode";
    static constexpr const char* sChild_FileSelector = "file_selector";
    static constexpr const char* sChild_NextFile = "next_file";
    static constexpr const char* sChild_PreviousFile = "previous_file";
    static constexpr const char* sSignal_FileChanged = "FileChanged";
    static constexpr const char* sChooserTitle = "Please select the moose you want to load...";
    static constexpr const char* sNoFileText = "Click to choose a file";

    FileNavigator(std::string const& name, Mode const& mode, std::string wildcard);
    ~FileNavigator() override;

    // The layout factory: "wildcard" and "mode" from the element itself; throws CException
    // naming the element for a "mode" that is not a number.
    static std::unique_ptr<FileNavigator> Create(XmlNode const& element, std::string const& title);

    void UpdateAfterChildrenLoading() override;
    void onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const& event) override;

    // The chooser (modal); false when cancelled or refused.
    bool FileSelectorClicked();
    // The entry `step` places away in the current path's folder, wrapping at both ends.
    bool SelectNextFile(int step);
    bool NextClicked() { return SelectNextFile(1); }
    bool PreviousClicked() { return SelectNextFile(-1); }
    // "" resets the selector's text and answers false; a path of the wrong kind is refused.
    bool SelectFile(std::string path, bool notify);

    std::string const& GetCurrentPath() const { return mCurrentPath; }
    Mode GetMode() const { return mMode; }
    std::string const& GetWildcard() const { return mWildcard; }
    SmartComponent* GetFileSelector() const { return mFileSelector; }
    Button* GetNextButton() const { return mNextButton; }
    Button* GetPreviousButton() const { return mPreviousButton; }

private:
    void ShowName(std::string const& text);

    Mode mMode;
    SmartComponent* mFileSelector = nullptr;
    Button* mNextButton = nullptr;
    Button* mPreviousButton = nullptr;
    std::string mWildcard;
    std::string mCurrentPath;
    boost::signals2::signal<void(std::string const&)> mFileChanged;
};

// "file_navigator" in the element registry.
void RegisterFileNavigatorElements(ElementRegistry& registry);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
