// The start-up of the modules that draw and edit, in the order the whole program runs them,
// on a scripted host, with the built-in colours (no ATT.CFG) and without the banner's check
// of the command line. The host stays the current one until the next start.
#pragma once

#include "editor/input_field.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"

inline void StartDrawingModules(ScriptedHost& host) {
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  ConsoleStartup();
  SetDefaultColours();
  ScreenWriterStartup();
  EditorStartup();
}
