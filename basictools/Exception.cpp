#include "Exception.h"

CException::CException(const std::string& message, const char* file, int line)
    : mText(message + "(" + (file ? file : "") + "::Line " + std::to_string(line) + ")")
{
}
