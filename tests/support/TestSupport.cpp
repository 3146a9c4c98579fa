/*
 * Gives tests temporary folders, whole-file reads and writes, polling, a listing of exported
 * symbols and a hand-built PNG encoder. The encoder turns pixels into raw scanlines, wraps those
 * in a zlib stream of stored blocks, and passes each part through PutChunk, which frames it with a
 * length and a Crc32 value. The functions share no state; only TempDir owns something beyond a
 * call, namely its folder. Failures surface differently: TempDir and WriteFile throw,
 * DynamicSymbols records a test failure, and WaitFor and WriteRgbPng return false.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace tavrin::test
{
TempDir::TempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        auto candidate = std::filesystem::temp_directory_path() / ("tavrin-test-" + std::to_string(rd()));
        // False means the folder already exists, so a taken name is skipped and the destructor
        // only removes a folder this object created.
        if (std::filesystem::create_directory(candidate))
        {
            mPath = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

void WriteFile(const std::filesystem::path& path, const std::string& content)
{
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened yields an empty string, just as an empty file does.
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so even a zero timeout checks it once.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

std::set<std::string> DynamicSymbols(const std::string& binary)
{
    std::set<std::string> symbols;
    const std::string command = "nm -D --defined-only '" + binary + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
    {
        ADD_FAILURE() << "cannot run " << command;
        return symbols;
    }
    char line[4096];
    while (std::fgets(line, sizeof line, pipe))
    {
        std::istringstream fields(line);
        std::string address, type, name;
        if (fields >> address >> type >> name)
            symbols.insert(name);
    }
    // A non-zero exit status marks the test as failed but does not stop it; the symbols read so
    // far are still returned.
    EXPECT_EQ(pclose(pipe), 0) << command;
    return symbols;
}
}  // namespace tavrin::test

namespace tavrin::test
{
namespace
{
uint32_t Crc32(const unsigned char* data, size_t size, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < size; ++i)
    {
        crc ^= data[i];
        // The subtraction gives an all-ones mask when the low bit is set and zero otherwise, so
        // the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::string& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

void PutChunk(std::string& out, const char* type, const std::string& data)
{
    PutU32(out, static_cast<uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, hence the joined string.
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutU32(out, Crc32(reinterpret_cast<const unsigned char*>(typed.data()), typed.size()));
}
}  // namespace

bool WriteRgbPng(const std::string& path, const std::vector<unsigned long>& pixels, int w, int h)
{
    if (w <= 0 || h <= 0 || pixels.size() != static_cast<size_t>(w) * static_cast<size_t>(h))
        return false;
    std::string raw;
    raw.reserve(static_cast<size_t>(h) * (1 + 3 * static_cast<size_t>(w)));
    for (int y = 0; y < h; ++y)
    {
        raw.push_back(0);  // no filter
        for (int x = 0; x < w; ++x)
        {
            const unsigned long p = pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)];
            raw.push_back(static_cast<char>((p >> 16) & 0xff));
            raw.push_back(static_cast<char>((p >> 8) & 0xff));
            raw.push_back(static_cast<char>(p & 0xff));
        }
    }
    // zlib stream of stored blocks.
    std::string z("\x78\x01", 2);
    // A stored block has a 16-bit length, so 70000 raw bytes become blocks of 65535 and 4465, the
    // second flagged as last.
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535)
    {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + n >= raw.size();
        z.push_back(last ? 1 : 0);
        // The length goes low byte first, followed by its complement: 14 is written as 0E 00 F1
        // FF.
        z.push_back(static_cast<char>(n & 0xff));
        z.push_back(static_cast<char>(n >> 8));
        z.push_back(static_cast<char>(~n & 0xff));
        z.push_back(static_cast<char>((~n >> 8) & 0xff));
        z.append(raw, at, n);
        if (last)
            break;
    }
    // Adler-32 of the uncompressed bytes closes the zlib stream, high byte first unlike the block
    // lengths.
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw)
    {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    PutU32(z, (b << 16) | a);

    std::string header;
    PutU32(header, static_cast<uint32_t>(w));
    PutU32(header, static_cast<uint32_t>(h));
    header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB
    std::string png("\x89PNG\r\n\x1a\n", 8);
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", z);
    PutChunk(png, "IEND", std::string());
    std::error_code ec;
    const std::filesystem::path file(path);
    // An error here is not checked, since the open below then fails and the function returns
    // false.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(png.data(), static_cast<std::streamsize>(png.size()));
    return static_cast<bool>(out);
}
}  // namespace tavrin::test
