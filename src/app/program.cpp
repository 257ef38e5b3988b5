#include "app/program.h"

#include "app/main_block.h"
#include "banner/banner.h"
#include "editor/input_field.h"
#include "platform/halt.h"
#include "platform/machine.h"
#include "screen/colours.h"
#include "screen/console.h"
#include "screen/screen_writer.h"

void StartDrawingModules(ColourSource colours) {
  ConsoleStartup();
  if (colours == ColourSource::kColourFile) {
    LoadColours();
  } else {
    SetDefaultColours();
  }
  ScreenWriterStartup();
  EditorStartup();
}

int RunProgram(const std::vector<std::string>& args, Host& host, std::ostream& out, std::ostream& err) {
  SetCurrentHost(&host);
  host.StartMachine(Pc());
  ResetMainState();
  int code = 0;
  bool keep_screen = false;
  try {
    StartDrawingModules(ColourSource::kColourFile);
    BannerStartup(MakeText(args.empty() ? std::string() : args[0]));
    code = MainBlock(args, err);
  } catch (const ProgramExit& exit) {
    code = exit.code;
    keep_screen = exit.keep_screen;
  } catch (const RunTimeError& error) {
    // The user's terminal comes back first, so that the report lands on a sane screen.
    host.Finish(Pc(), error.code, false);
    out << RunTimeErrorReport(error);
    out.flush();
    if (!error.detail.empty()) err << "zempo: " << error.detail << "\n";
    return error.code;
  }
  host.Finish(Pc(), code, keep_screen);
  return code;
}
