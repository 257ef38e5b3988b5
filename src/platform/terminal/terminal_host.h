// The host for people: the emulated screen on a real terminal through ncursesw.
#pragma once

#include <memory>

#include "platform/host.h"

#include "platform/terminal/terminal_screen.h"

// `highlights` name the colours that must stand out when the user asks for none (NO_COLOR).
std::unique_ptr<Host> MakeTerminalHost(const Highlights& highlights = {});
