/*
 * Keeps one current path and lets the user change it through a file dialog or by stepping to a
 * neighbour in the same folder. UpdateAfterChildrenLoading finds the three child components and
 * listens to them, and a click on one leads to FileSelectorClicked or SelectNextFile. Both end in
 * SelectFile, which checks the path against the mode, stores it, shows its name and raises the
 * file-changed signal. Until the children have been looked up, clicks match nothing and names are
 * not shown.
 */
#include "widgets/FileNavigator.h"

#include "DeclarativeUI/ElementRegistry.h"
#include "DeclarativeUI/UIBuilderUtils.h"
#include "Exception.h"
#include "ExceptionGuard.h"
#include "Log.h"
#include "StringUtils.h"
#include "widgets/Button.h"

#include <cctype>
#include <filesystem>
#include <limits>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
namespace
{
constexpr char kGui[] = "gui";

// The whole text is one integer (blanks around it allowed).
bool ReadWholeInteger(std::string const& text, int& value)
{
    char* end = nullptr;
    const long long read = ReadInteger(text.c_str(), &end);
    // An end that has not moved means no number was read, as for an empty text. Text after the
    // number other than blanks is refused further down: "1 " is accepted, "1x" is not. The value
    // is written only on success.
    if (end == text.c_str())
        return false;
    while (*end != '\0' && std::isspace(static_cast<unsigned char>(*end)))
        ++end;
    if (*end != '\0' || read < std::numeric_limits<int>::min() || read > std::numeric_limits<int>::max())
        return false;
    value = static_cast<int>(read);
    return true;
}
}  // namespace

FileNavigator::FileNavigator(std::string const& name, Mode const& mode, std::string wildcard)
    : SmartComponent(name), ISmartComponentListener(name + "_Listener"), mMode(mode), mWildcard(std::move(wildcard))
{
    RegisterSignal<void(std::string const&)>(sSignal_FileChanged, FunctionType::kString, &mFileChanged);
}

FileNavigator::~FileNavigator()
{
    // The children hold this object as a listener, so it takes itself off them before it goes.
    // Pointers are null for children not found, or if UpdateAfterChildrenLoading never ran.
    for (SmartComponent* child : {mFileSelector, static_cast<SmartComponent*>(mNextButton),
                                  static_cast<SmartComponent*>(mPreviousButton)})
        if (child != nullptr)
            child->RemoveListener(this);
}

std::unique_ptr<FileNavigator> FileNavigator::Create(XmlNode const& element, std::string const& title)
{
    std::string wildcard = "*";
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_Wildcard))
        wildcard = AttributeText(attribute);
    int mode = kFiles;
    if (XmlAttribute const* attribute = element.first_attribute(sTagAttribute_Mode))
    {
        const std::string text = AttributeText(attribute);
        if (!ReadWholeInteger(text, mode))
            THROW_CEXCEPTION(std::string(sTagNode) + " " + title + ": mode: not a number '" + text + "'");
    }
    // The number is not checked against the known modes. With one that is neither kFiles nor
    // kFolders, the chooser and the stepping return false, while SelectFile accepts files and
    // folders alike.
    return std::make_unique<FileNavigator>(title, static_cast<Mode>(mode), wildcard);
}

void FileNavigator::UpdateAfterChildrenLoading()
{
    mFileSelector = GetChild(sChild_FileSelector, false, 1);
    // The cast gives null for a child of that name that is not a Button; it is then treated like a
    // missing one and gets no listener.
    mNextButton = dynamic_cast<Button*>(GetChild(sChild_NextFile, false, 1));
    mPreviousButton = dynamic_cast<Button*>(GetChild(sChild_PreviousFile, false, 1));
    for (SmartComponent* child : {mFileSelector, static_cast<SmartComponent*>(mNextButton),
                                  static_cast<SmartComponent*>(mPreviousButton)})
        if (child != nullptr)
            child->AddListener(this);
}

void FileNavigator::onSmartComponentClicked(SmartComponent* component, juce::MouseEvent const&)
{
    RunLoggingExceptions(kGui, "FileNavigator click", [&] {
        if (component == nullptr)
            return;
        if (component == mFileSelector)
            FileSelectorClicked();
        else if (component == mNextButton)
            SelectNextFile(1);
        else if (component == mPreviousButton)
            SelectNextFile(-1);
    });
}

bool FileNavigator::FileSelectorClicked()
{
    if (mMode != kFiles && mMode != kFolders)
        return false;
    juce::FileChooser chooser(sChooserTitle, juce::File::getSpecialLocation(juce::File::userHomeDirectory),
                              juce::String::fromUTF8(mWildcard.c_str()), true);
    // Blocks until the user closes the dialog. Cancelling returns false and leaves the current
    // path as it was.
    const bool chosen = mMode == kFiles ? chooser.browseForFileToOpen() : chooser.browseForDirectory();
    if (!chosen)
        return false;
    return SelectFile(chooser.getResult().getFullPathName().toStdString(), true);
}

void FileNavigator::ShowName(std::string const& text)
{
    if (mFileSelector == nullptr)
        return;
    mFileSelector->mText = text;
    mFileSelector->repaint();
}

bool FileNavigator::SelectFile(std::string path, bool notify)
{
    // An empty path clears the selection and raises no signal, even with notify set. The result is
    // false although the state changed, whereas the other false results below leave path and name
    // untouched.
    if (path.empty())
    {
        mCurrentPath.clear();
        ShowName(sNoFileText);
        return false;
    }
    std::error_code ec;
    const fs::file_status status = fs::status(fs::path(path), ec);
    if (ec || !fs::exists(status))
        return false;
    const bool folder = fs::is_directory(status);
    if ((mMode == kFolders && !folder) || (mMode == kFiles && folder))
        return false;
    mCurrentPath = std::move(path);
    // Shows the name without folder and last extension: "/a/kick.wav" appears as "kick".
    ShowName(fs::path(mCurrentPath).stem().string());
    if (notify)
        mFileChanged(mCurrentPath);
    return true;
}

bool FileNavigator::SelectNextFile(int step)
{
    if (mCurrentPath.empty())
        return false;
    const fs::path current(mCurrentPath);
    const fs::path folder = current.parent_path();
    std::error_code ec;
    // A bare file name has an empty parent path, which is no directory, so stepping from it ends
    // here.
    if (!fs::is_directory(folder, ec))
        return false;
    if (mMode != kFiles && mMode != kFolders)
        return false;

    std::vector<std::string> entries;
    // Stays -1 when the current path is not among the entries taken, for example after it was
    // deleted.
    int position = -1;
    fs::directory_iterator it(folder, ec);
    const fs::directory_iterator end;
    while (!ec && it != end)
    {
        const fs::path& entry = it->path();
        // Kept apart from ec so that one entry whose kind cannot be read does not end the walk;
        // such an entry counts as not being a folder.
        std::error_code kindError;
        const bool isFolder = it->is_directory(kindError);
        bool take = false;
        if (mMode == kFolders)
            take = isFolder;
        else
            take = !isFolder && mWildcard.find(entry.extension().string()) != std::string::npos;
        if (take)
        {
            if (entry == current)
                position = static_cast<int>(entries.size());
            entries.push_back(entry.string());
        }
        // The form with ec reports a failure instead of throwing. The loop then stops, the error
        // is logged, and the entries collected so far are still used.
        it.increment(ec);
    }
    if (ec)
        VLOG_ERROR(kGui, __FILE__, ":", __LINE__, " [ ", "SelectNextFile", " ] ",
                   "an error occured while trying to iter through the path: ", folder.string());
    if (entries.empty())
        return false;
    // Signed arithmetic is needed for the negative steps. In C++ the remainder of a negative
    // number is not positive, so n is added and the remainder taken again: with 5 entries,
    // position 0 and step -1, -1 becomes 4, the last entry.
    const long long n = static_cast<long long>(entries.size());
    // Wraps at both ends: -1 + 1 is the first entry, -1 - 1 the second-to-last.
    const long long target = ((static_cast<long long>(position) + step) % n + n) % n;
    // Goes through the same checks as a path from the dialog and raises the signal. In a folder
    // with one matching entry the same path is selected and announced again.
    return SelectFile(entries[static_cast<size_t>(target)], true);
}

void RegisterFileNavigatorElements(ElementRegistry& registry)
{
    registry.AddComponent(FileNavigator::sTagNode, [](XmlNode const& element, std::string const& title,
                                                      SShared const&, IPresetManager*, UIBuilder&) {
        return std::unique_ptr<SmartComponent>(FileNavigator::Create(element, title));
    });
}
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
