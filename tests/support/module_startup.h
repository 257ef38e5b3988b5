// The drawing modules started on a scripted host as the whole program starts them, with the
// built-in colours (no ATT.CFG) and without the banner's check of the command line. The host
// stays the current one until the next start.
#pragma once

#include "app/program.h"
#include "platform/machine.h"
#include "platform/scripted_host.h"

inline void StartDrawingModules(ScriptedHost& host) {
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  StartDrawingModules(ColourSource::kBuiltIn);
}
