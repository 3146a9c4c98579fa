#pragma once
// Starts the desktop's URL opener for one address, without a shell.

#include <string>

namespace Velmara::JuceVelmaraLib::DeclarativeUI
{
// Runs "xdg-open <url>" (found through PATH) as a detached process with an argument vector;
// returns at once. False when no xdg-open is found or the process cannot be started.
bool LaunchXdgOpen(std::string const& url);
}  // namespace Velmara::JuceVelmaraLib::DeclarativeUI
