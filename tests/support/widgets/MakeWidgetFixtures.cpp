// Writes the widget tests' resource folder: log.conf, one TrueType font and the fixture images.
// Usage: tavrin_make_widget_fixtures <resource folder> <font file>
// Run at build time, so no binary fixture is kept in the sources.

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace
{
bool WritePng(juce::File const& file, juce::Image const& image)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out(file);
    return out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out);
}

// A 24 x 24 button face: a disc of `colour` whose corners stay fully transparent, with a
// dark mark so that stretching shows.
juce::Image Face(juce::Colour colour)
{
    juce::Image image(juce::Image::ARGB, 24, 24, true);
    juce::Graphics g(image);
    g.setColour(colour);
    g.fillEllipse(1.f, 1.f, 22.f, 22.f);
    g.setColour(colour.darker(0.6f));
    g.fillRect(10, 6, 4, 12);
    return image;
}

// A mono 16-bit WAV at 8 kHz of `seconds`: a 100 Hz sine whose amplitude is envelope(t),
// t running from 0 to 1 over the file.
bool WriteWav(juce::File const& file, double seconds, std::function<float(double)> const& envelope)
{
    constexpr double kRate = 8000.;
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream>(file);
    if (!stream->openedOk())
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(wav.createWriterFor(stream.get(), kRate, 1, 16, {}, 0));
    if (writer == nullptr)
        return false;
    stream.release();  // the writer owns it
    const int count = static_cast<int>(seconds * kRate);
    juce::AudioBuffer<float> buffer(1, std::max(1, count));
    for (int i = 0; i < count; ++i)
    {
        const double t = static_cast<double>(i) / std::max(1, count - 1);
        buffer.setSample(0, i, envelope(t) * static_cast<float>(std::sin(2. * juce::MathConstants<double>::pi * 100. * i / kRate)));
    }
    return count == 0 || writer->writeFromAudioSampleBuffer(buffer, 0, count);
}

struct Skin
{
    const char* folder;
    juce::uint32 on, off, hoverOn, hoverOff;
};
}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <resource folder> <font file>\n", argv[0]);
        return 2;
    }
    const juce::File root(juce::String::fromUTF8(argv[1]));
    const juce::File font(juce::String::fromUTF8(argv[2]));
    root.createDirectory();
    bool ok = true;

    // Widget categories recorded from "debug" on.
    ok = ok && root.getChildFile("log.conf")
                   .replaceWithText("gui debug\n"
                                    "gui_event debug\n"
                                    "description debug\n"
                                    "parameters debug\n"
                                    "midi debug\n"
                                    "timing warning\n");

    const juce::File fonts = root.getChildFile("fonts");
    fonts.createDirectory();
    ok = ok && font.copyFileTo(fonts.getChildFile(font.getFileName()));

    // The default button faces (bitmap/button/) and two skins of them: the colours differ
    // per state and per skin so that a test or a screenshot tells every image apart.
    const Skin skins[] = {
        {"bitmap/button/", 0xff20c040, 0xff2050d0, 0xff90f0a0, 0xff80a0ff},
        {"bitmap/skins/dark/button/", 0xff106020, 0xff102868, 0xff408050, 0xff405080},
        {"bitmap/skins/light/button/", 0xffe0e040, 0xffe08020, 0xfff0f0a0, 0xfff0c080},
    };
    for (Skin const& skin : skins)
    {
        const juce::File folder = root.getChildFile(skin.folder);
        ok = ok && WritePng(folder.getChildFile("On.png"), Face(juce::Colour(skin.on)));
        ok = ok && WritePng(folder.getChildFile("Off.png"), Face(juce::Colour(skin.off)));
        ok = ok && WritePng(folder.getChildFile("HoverOn.png"), Face(juce::Colour(skin.hoverOn)));
        ok = ok && WritePng(folder.getChildFile("HoverOff.png"), Face(juce::Colour(skin.hoverOff)));
    }
    // A fully transparent face: the overlays then fill the whole bounds.
    ok = ok && WritePng(root.getChildFile("bitmap/clear/Off.png"), juce::Image(juce::Image::ARGB, 24, 24, true));

    // The LED of the name rows of the multi-part save panel, 16 x 16.
    for (auto const& led : {std::pair<const char*, juce::uint32>{"VoicesLEDOn.png", 0xff30e050},
                            std::pair<const char*, juce::uint32>{"VoicesLEDOff.png", 0xff405048}})
    {
        juce::Image image(juce::Image::ARGB, 16, 16, true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(led.second));
        g.fillEllipse(1.f, 1.f, 14.f, 14.f);
        ok = ok && WritePng(root.getChildFile("bitmap/buttons").getChildFile(led.first), image);
    }

    // Animation frames bitmap/frames/f1.png .. f6.png, each one opaque colour: red 40 * k.
    for (int k = 1; k <= 6; ++k)
    {
        juce::Image frame(juce::Image::ARGB, 24, 24, true);
        frame.clear(frame.getBounds(), juce::Colour(0xff0000a0u | (static_cast<juce::uint32>(40 * k) << 16)));
        ok = ok && WritePng(root.getChildFile("bitmap/frames/f" + juce::String(k) + ".png"), frame);
    }

    // The predefined cross-button images of overlays and windows.
    const std::pair<const char*, juce::uint32> crosses[] = {{"CrossBtn_Pressed.png", 0xffc02020},
                                                            {"CrossBtn_Hover.png", 0xffff6060},
                                                            {"CrossBtn_Inactive.png", 0xff808080}};
    for (auto const& cross : crosses)
    {
        juce::Image image(juce::Image::ARGB, 16, 16, true);
        juce::Graphics g(image);
        g.setColour(juce::Colour(cross.second));
        g.drawLine(3.f, 3.f, 13.f, 13.f, 2.f);
        g.drawLine(13.f, 3.f, 3.f, 13.f, 2.f);
        ok = ok && WritePng(root.getChildFile("bitmap/predefined").getChildFile(cross.first), image);
    }

    // Sliders. "knob_8.png": 8 frames of 32 x 32 stacked downwards; frame k is filled with
    // its own colour except a fully transparent slot at columns 4k..4k+3, so that a pixel probe
    // tells which frame was drawn and a hit test which frame was tested.
    {
        const juce::uint32 frames[] = {0xffff0000, 0xffff8000, 0xffffff00, 0xff00ff00,
                                       0xff00ffff, 0xff0000ff, 0xff8000ff, 0xffff00ff};
        juce::Image knob(juce::Image::ARGB, 32, 32 * 8, true);
        for (int k = 0; k < 8; ++k)
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    if (x / 4 != k)
                        knob.setPixelAt(x, 32 * k + y, juce::Colour(frames[k]));
        ok = ok && WritePng(root.getChildFile("bitmap/slider/knob_8.png"), knob);
        // The same strip without a count in its name ("image-nb" then gives it).
        ok = ok && WritePng(root.getChildFile("bitmap/slider/knob.png"), knob);
    }
    {
        // A fader cursor, 20 x 10, and a bar image, 40 x 10 (a left-to-right ramp).
        juce::Image cursor(juce::Image::ARGB, 20, 10, true);
        cursor.clear(cursor.getBounds(), juce::Colour(0xffe0e0e0));
        cursor.clear({0, 4, 20, 2}, juce::Colour(0xff202020));
        ok = ok && WritePng(root.getChildFile("bitmap/slider/cursor.png"), cursor);
        juce::Image bar(juce::Image::ARGB, 40, 10, true);
        for (int x = 0; x < 40; ++x)
            bar.clear({x, 0, 1, 10}, juce::Colour(static_cast<juce::uint8>(40 + 5 * x), 160, 60));
        ok = ok && WritePng(root.getChildFile("bitmap/slider/bar.png"), bar);
    }

    {
        // A level meter image, 10 x 100: row r is one opaque colour whose red is 2r + 40, so
        // that a pixel tells which image row was drawn there.
        juce::Image meter(juce::Image::ARGB, 10, 100, true);
        for (int r = 0; r < 100; ++r)
            meter.clear({0, r, 10, 1}, juce::Colour(static_cast<juce::uint8>(2 * r + 40), 200, 60));
        ok = ok && WritePng(root.getChildFile("bitmap/meter/meter.png"), meter);
    }

    // Keyboard key folders (bitmap/keyboard/<folder>/), each located by its info.txt. Keys are
    // opaque, 100 high, with a dark outline; released keys ivory, pressed keys orange.
    {
        const juce::File keyboards = root.getChildFile("bitmap/keyboard");
        keyboards.deleteRecursively();  // folders are listed whole: nothing stale may stay
        auto key = [&](juce::String const& folder, juce::String const& name, int w, juce::uint32 colour) {
            juce::Image image(juce::Image::ARGB, w, 100, true);
            juce::Graphics g(image);
            g.fillAll(juce::Colour(colour));
            g.setColour(juce::Colour(0xff303030));
            g.drawRect(0, 0, w, 100, 1);
            return WritePng(keyboards.getChildFile(folder).getChildFile(name), image);
        };
        auto info = [&](juce::String const& folder) {
            const juce::File file = keyboards.getChildFile(folder).getChildFile("info.txt");
            file.getParentDirectory().createDirectory();
            return file.replaceWithText("key images\n");
        };
        const juce::uint32 up = 0xfff0ece0, down = 0xffe08030;
        // "piano": notes 48..59, released at x 20 + 14 i (24 wide), pressed at 18 + 14 i (26 wide),
        // six-field names; an info_old.png and a subfolder beside them. "stray": the same and 60.
        for (juce::String const folder : {"piano", "stray"})
        {
            ok = ok && info(folder);
            const int last = folder == "stray" ? 60 : 59;
            for (int note = 48; note <= last; ++note)
            {
                const int i = note - 48;
                ok = ok && key(folder, "key_up_" + juce::String(note) + "_bounds_" + juce::String(20 + 14 * i) + "_" +
                                           juce::String(44 + 14 * i) + ".png",
                               24, up);
                ok = ok && key(folder, "key_down_" + juce::String(note) + "_bounds_" + juce::String(18 + 14 * i) +
                                           "_" + juce::String(44 + 14 * i) + ".png",
                               26, down);
            }
            ok = ok && key(folder, "info_old.png", 8, down);
            ok = ok && key(folder + "/extra", "notes.txt", 8, down);
        }
        // "full88": notes 21..108 laid out as "piano" is (the keyboard benchmark).
        ok = ok && info("full88");
        for (int note = 21; note <= 108; ++note)
        {
            const int i = note - 21;
            ok = ok && key("full88", "key_up_" + juce::String(note) + "_bounds_" + juce::String(20 + 14 * i) + ".png",
                           24, up);
            ok = ok && key("full88", "key_down_" + juce::String(note) + "_bounds_" + juce::String(18 + 14 * i) + ".png",
                           26, down);
        }
        // "wide": notes 60 and 61, 600 wide each, at x 0 and 600.
        ok = ok && info("wide") && key("wide", "key_up_60_bounds_0.png", 600, up) &&
             key("wide", "key_down_60_bounds_0.png", 600, down) && key("wide", "key_up_61_bounds_600.png", 600, up) &&
             key("wide", "key_down_61_bounds_600.png", 600, down);
        // "five": five-field names, note 60 released at x 35, pressed at 0.
        ok = ok && info("five") && key("five", "key_up_60_bounds_35.png", 24, up) &&
             key("five", "key_down_60_bounds_0.png", 24, down);
        // "single": note 61 has only its released image, at x 20.
        ok = ok && info("single") && key("single", "key_up_60_bounds_0.png", 24, up) &&
             key("single", "key_down_60_bounds_0.png", 26, down) && key("single", "key_up_61_bounds_20.png", 24, up);
        // "nowidth": the highest key ends left of the lowest one's start.
        ok = ok && info("nowidth") && key("nowidth", "key_up_60_bounds_100.png", 24, up) &&
             key("nowidth", "key_down_60_bounds_100.png", 24, down) &&
             key("nowidth", "key_up_61_bounds_0.png", 24, up) && key("nowidth", "key_down_61_bounds_0.png", 24, down);
        // Broken folders: a stray notes.txt, a note that is no number, an x that is no number.
        ok = ok && info("badname") && key("badname", "key_up_48_bounds_0.png", 24, up) &&
             key("badname", "notes.txt", 24, up);
        ok = ok && info("badnote") && key("badnote", "key_up_C4_bounds_0.png", 24, up);
        ok = ok && info("badx") && key("badx", "key_up_60_bounds_left.png", 24, up);
        // "undecodable": note 60's images are text.
        ok = ok && info("undecodable") &&
             keyboards.getChildFile("undecodable/key_up_60_bounds_0.png").replaceWithText("no image") &&
             keyboards.getChildFile("undecodable/key_down_60_bounds_0.png").replaceWithText("no image");
    }
    // Audio: three files of 1 s, 2 s and 1 s (a rising envelope, a steady half level, full
    // level), a WAV of no samples, a text file and a sub-folder with a WAV and a text file of
    // its own and a folder inside it.
    {
        const juce::File audio = root.getChildFile("audio");
        ok = ok && WriteWav(audio.getChildFile("rise.wav"), 1., [](double t) { return static_cast<float>(t); });
        ok = ok && WriteWav(audio.getChildFile("steady.wav"), 2., [](double) { return 0.5f; });
        ok = ok && WriteWav(audio.getChildFile("full.wav"), 1., [](double) { return 1.f; });
        ok = ok && WriteWav(audio.getChildFile("empty.wav"), 0., [](double) { return 0.f; });
        ok = ok && audio.getChildFile("readme.txt").replaceWithText("Fixture sounds of the waveform view.\n");
        const juce::File sub = audio.getChildFile("sub");
        ok = ok && WriteWav(sub.getChildFile("inner.wav"), 1., [](double) { return 1.f; });
        ok = ok && sub.getChildFile("notes.txt").replaceWithText("notes\n");
        ok = ok && sub.getChildFile("deeper").createDirectory().wasOk();
        ok = ok && WriteWav(sub.getChildFile("deeper/deep.wav"), 1., [](double) { return 1.f; });
    }

    if (!ok)
    {
        std::fprintf(stderr, "could not write the widget fixtures into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
