#include "Log.h"
#include "StringUtils.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <thread>

const char* const DicoLog[7] = {"debug", "info", "notice", "warning", "error", "except", "assert"};
const char* const Velmara::kDefault_Dir = "/Library/Velmara/";

namespace
{
int64_t NowMicros()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
}  // namespace

CLog::CLog()
{
    std::cout << "#### Log engine initialization." << std::endl;
    mStartMicros = NowMicros();
    reloadConf(std::string(Velmara::kDefault_Dir) + "log.conf");
}

CLog::~CLog()
{
    std::cout << "#### Log engine destruction." << std::endl;
}

ELogLevel CLog::Threshold(const char* category) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mCategories.find(category);
    return it == mCategories.end() ? ELogLevel::kAssert : it->second;
}

bool CLog::IsRecorded(const char* category, ELogLevel level) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    auto it = mCategories.find(category);
    return it != mCategories.end() && static_cast<int>(level) >= static_cast<int>(it->second);
}

std::string CLog::getLogMsg(const char* category, ELogLevel level, std::ostringstream& stream)
{
    std::ostringstream out;
    out << std::left << "[LOG] " << std::setw(6) << (NowMicros() - mStartMicros) / 1000 << " | " << std::setw(5)
        << reinterpret_cast<const void*>(pthread_self()) << " | " << std::setw(15) << category << " | "
        << std::setw(6) << DicoLog[static_cast<int>(level)] << " | " << stream.str() << "\n";
    return out.str();
}

void CLog::checkAndRecordLog(const char* category, ELogLevel level, std::ostringstream& stream)
{
    if (!IsRecorded(category, level))
        return;
    const std::string text = getLogMsg(category, level, stream);
    std::lock_guard<std::mutex> lock(mMutex);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
    if (mOutput)
        mOutput->Print(text);
}

void CLog::SetOutput(Output* output)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOutput = output;
}

void CLog::reloadConf(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mCategories.clear();
    }
    if (path.empty())
    {
        std::cout << "#### Log conf file empty." << std::endl;
        return;
    }
    std::cout << "## Config File : " << path << std::endl;
    parseConfFile(path);
}

void CLog::parseConfFile(const std::string& path)
{
    std::ifstream in(path);
    if (!in)
    {
        std::cout << "Conf file " << path << " not found." << std::endl;
        return;
    }
    std::map<std::string, ELogLevel> table;
    std::string line;
    while (std::getline(in, line))
    {
        std::vector<std::string> words;
        Velmara::stlutils::tokenize(line, words, " \t\r\n");
        if (words.size() != 2 || line.rfind("//", 0) == 0)
            continue;
        ELogLevel level = ELogLevel::kError;
        for (int i = 0; i < 7; ++i)
            if (words[1] == DicoLog[i])
                level = static_cast<ELogLevel>(i);
        table.emplace(words[0], level);
    }
    std::lock_guard<std::mutex> lock(mMutex);
    mCategories = std::move(table);
}

void CLog::StartWorkingThread() {}
void CLog::StopWorkingThread() { std::fflush(stdout); }
