#pragma once
// The exception of every file reader and parser.

#include <exception>
#include <string>

class CException : public std::exception
{
public:
    CException(const std::string& message, const char* file, int line);
    ~CException() override = default;
    const char* what() const noexcept override { return mText.c_str(); }

private:
    std::string mText;
};

// Throws a CException located at the throwing line.
#define THROW_CEXCEPTION(message) throw CException((message), __FILE__, __LINE__)
