#include "DeclarativeUI/VelmaraImageManager.h"
#include "LogCapture.h"
#include "PathUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

using namespace Velmara;
using namespace Velmara::JuceVelmaraLib::DeclarativeUI;
using tavrin::test::LogCapture;

namespace
{
// A private folder "bitmap/test-<n>/" inside the resource folder beside the test program.
struct ImageManager : ::testing::Test
{
    std::filesystem::path resources;
    std::string folder;  // relative to the resource folder, ends with "/"

    void SetUp() override
    {
        CSingleton<VelmaraImageManager>::destroyInstance();
        resources = GetFolder(GetDyLibFullPath()) + "/resources";
        folder = "bitmap/test-" + std::to_string(std::random_device()()) + "/";
        std::filesystem::create_directories(resources / folder);
    }
    void TearDown() override
    {
        CSingleton<VelmaraImageManager>::destroyInstance();
        std::filesystem::remove_all(resources / folder);
    }

    // Writes a PNG of w x h filled with `colour` (one pixel at (0, 0) may differ).
    void WritePng(const std::string& name, int w, int h, juce::Colour colour,
                  juce::Colour firstPixel = juce::Colours::transparentBlack, bool setFirst = false)
    {
        juce::Image image(juce::Image::ARGB, w, h, true);
        image.clear(image.getBounds(), colour);
        if (setFirst)
            image.setPixelAt(0, 0, firstPixel);
        const auto path = resources / folder / name;
        std::filesystem::create_directories(path.parent_path());
        juce::File file(juce::String(path.string()));
        file.deleteFile();
        juce::FileOutputStream out(file);
        ASSERT_TRUE(out.openedOk());
        ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
    }
};
}  // namespace

TEST_F(ImageManager, EachResolvedPathIsDecodedOnce)
{
    WritePng("knob.png", 8, 4, juce::Colours::red);
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    const juce::Image a = images->GetImage(folder + "knob.png", "");
    const juce::Image b = images->GetImage(folder + "knob.png", "anyskin");
    ASSERT_TRUE(a.isValid());
    EXPECT_EQ(a.getWidth(), 8);
    EXPECT_EQ(a.getPixelAt(2, 2).getARGB(), 0xFFFF0000u);
    EXPECT_EQ(a, b);  // same shared pixels
    EXPECT_EQ(images->GetLoadCount(), 1);
}

TEST_F(ImageManager, SkinKeys)
{
    WritePng("dark/bg.png", 2, 2, juce::Colours::black);
    WritePng("light/bg.png", 3, 3, juce::Colours::white);
    WritePng("__SKIN__/bg.png", 5, 5, juce::Colours::blue);
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    const std::string path = folder + "__SKIN__/bg.png";
    EXPECT_EQ(images->GetImage(path, "dark").getWidth(), 2);
    EXPECT_EQ(images->GetImage(path, "light").getWidth(), 3);
    EXPECT_EQ(images->GetImage(path, "").getWidth(), 5);  // the token taken literally
    EXPECT_EQ(images->GetImage(folder + "dark/bg.png", "").getWidth(), 2);
    EXPECT_EQ(images->GetLoadCount(), 3);
}

TEST_F(ImageManager, MissingImageIsNullAndNotLoadedAgain)
{
    LogCapture log("gui debug\ndescription debug\n");
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    EXPECT_TRUE(images->GetImage(folder + "missing.png", "").isNull());
    EXPECT_TRUE(images->GetImage(folder + "missing.png", "").isNull());
    EXPECT_EQ(images->GetLoadCount(), 1);
    EXPECT_FALSE(log.Contains("| gui "));

    // A file that no image format reads.
    tavrin::test::WriteFile(resources / folder / "broken.png", "not an image");
    EXPECT_TRUE(images->GetImage(folder + "broken.png", "").isNull());
}

TEST_F(ImageManager, NamesLeavingTheResourceFoldersAreRefused)
{
    WritePng("secret.png", 4, 4, juce::Colours::red);
    LogCapture log("gui debug\n");
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    const std::string absolute = (resources / folder / "secret.png").string();
    for (const std::string& refused : {absolute, folder + "../" + folder + "secret.png", std::string("__SKIN__/x.png")})
    {
        SCOPED_TRACE(refused);
        const std::string skin = refused.rfind("__SKIN__", 0) == 0 ? "../" + folder + "secret" : "";
        EXPECT_TRUE(images->GetImage(refused, skin).isNull());
    }
    EXPECT_TRUE(log.Contains("image path refused (absolute or with ..) : " + absolute));
    EXPECT_TRUE(log.Contains("image path refused (absolute or with ..) : ../" + folder + "secret/x.png"));
}

TEST_F(ImageManager, PredefinedImages)
{
    LogCapture log("gui debug\n");
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    EXPECT_TRUE(images->GetImage(static_cast<PredefinedImgId>(7)).isNull());
    EXPECT_TRUE(log.Contains("| gui             | error  | VelmaraImageManager:"));
    EXPECT_TRUE(log.Contains("[ GetImage ] Predefined image path not found : 7"));
    // The known ids go through the cache under their paths (no such files here: null).
    EXPECT_TRUE(images->GetImage(PredefinedImgId::kCrossBtnHover).isNull());
    EXPECT_EQ(images->GetLoadCount(), 1);
}

TEST_F(ImageManager, ReloadForAnotherSkinKeepsTheSize)
{
    WritePng("small/k.png", 40, 40, juce::Colours::green);
    WritePng("big/k.png", 80, 80, juce::Colours::red);
    const std::string path = folder + "__SKIN__/k.png";
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    const juce::Image small = images->GetImage(path, "small");

    const juce::Image reloaded = VelmaraImageManager::ReloadImageFromSkin({path, small}, "big");
    EXPECT_EQ(reloaded.getWidth(), 40);
    EXPECT_EQ(reloaded.getHeight(), 40);
    EXPECT_EQ(reloaded.getPixelAt(20, 20).getARGB(), 0xFFFF0000u);

    const juce::Image fromNull = VelmaraImageManager::ReloadImageFromSkin({path, juce::Image()}, "big");
    EXPECT_EQ(fromNull.getWidth(), 80);

    EXPECT_EQ(VelmaraImageManager::ReloadImageFromSkin({"", small}, "big"), small);
    EXPECT_TRUE(VelmaraImageManager::ReloadImageFromSkin({"", small}, "").isNull());
}

TEST_F(ImageManager, Transparency)
{
    WritePng("clear.png", 6, 6, juce::Colours::transparentBlack);
    WritePng("dot.png", 6, 6, juce::Colours::transparentBlack, juce::Colour(0x01000000), true);
    VelmaraImageManager* images = CSingleton<VelmaraImageManager>::getInstance();
    juce::Image clear = images->GetImage(folder + "clear.png", "");
    ASSERT_TRUE(clear.isValid());
    EXPECT_TRUE(VelmaraImageManager::IsImageTransparent(clear));
    EXPECT_FALSE(VelmaraImageManager::IsImageTransparent(images->GetImage(folder + "dot.png", "")));
    EXPECT_TRUE(VelmaraImageManager::IsImageTransparent(juce::Image()));
    EXPECT_FALSE(VelmaraImageManager::IsImageTransparent(juce::Image(juce::Image::RGB, 2, 2, true)));

    // The answer for a cached image is computed once: drawing into the shared pixels later
    // does not change it.
    clear.setPixelAt(3, 3, juce::Colours::white);
    EXPECT_TRUE(VelmaraImageManager::IsImageTransparent(clear));
    // An image outside the cache is scanned every time.
    juce::Image loose(juce::Image::ARGB, 3, 3, true);
    EXPECT_TRUE(VelmaraImageManager::IsImageTransparent(loose));
    loose.setPixelAt(2, 2, juce::Colours::white);
    EXPECT_FALSE(VelmaraImageManager::IsImageTransparent(loose));
}
