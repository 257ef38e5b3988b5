// The host for people: the emulated screen on a real terminal through ncursesw.
#pragma once

#include <memory>

#include "platform/host.h"

std::unique_ptr<Host> MakeTerminalHost();
