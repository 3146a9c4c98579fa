/*
 * Checks the frame coder from both sides: one dictionary is encoded and decoded back, and a table
 * of hand-built payloads must each be refused.
 */
#include "linux/MessageFrame.h"

#include <gtest/gtest.h>

using namespace Velmara::IPC;

TEST(MessageFrame, RoundTripsADictionary)
{
    MessageDictionary in;
    in["source"] = MessageValue{MessageValue::kString, "updater"};
    // The explicit length 6 keeps the zero byte and the "x" after it; without it the string would
    // stop at "run ".
    in["message"] = MessageValue{MessageValue::kData, std::string("run \0x", 6)};
    const std::string frame = EncodeFrame(in);
    ASSERT_EQ(frame.substr(0, 4), "HLVK");
    MessageDictionary out;
    // DecodePayload takes the payload alone, so the first eight bytes, which begin with "HLVK",
    // are cut off.
    ASSERT_TRUE(DecodePayload(frame.substr(8), out));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out["message"].bytes, std::string("run \0x", 6));
    EXPECT_EQ(out["source"].type, MessageValue::kString);
}

TEST(MessageFrame, MalformedPayloadsAreRefused)
{
    // Most significant byte first: u32(1) gives the bytes 0, 0, 0, 1.
    auto u32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    const std::string entry = std::string(1, '\2') + u32(1) + "k" + u32(1) + "v";
    struct Case
    {
        const char* what;
        std::string payload;
    } cases[] = {
        {"empty", ""},
        {"count without entries", u32(1)},
        {"too many entries", u32(kMaxFrameEntries + 1)},
        {"unknown type", u32(1) + std::string(1, '\3') + u32(1) + "k" + u32(0)},
        {"empty key", u32(1) + std::string(1, '\2') + u32(0) + u32(0)},
        {"key past the end", u32(1) + std::string(1, '\2') + u32(99) + "k"},
        {"value past the end", u32(1) + std::string(1, '\2') + u32(1) + "k" + u32(0xFFFFFFFF)},
        {"duplicate key", u32(2) + entry + entry},
        {"trailing bytes", u32(1) + entry + "x"},
    };
    for (const auto& c : cases)
    {
        MessageDictionary out;
        EXPECT_FALSE(DecodePayload(c.payload, out)) << c.what;
    }
    // The control case: the entry used above decodes when it stands alone.
    MessageDictionary out;
    EXPECT_TRUE(DecodePayload(u32(1) + entry, out));
}
