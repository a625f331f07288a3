// zantrope-cli: command-line companion of the editor. Each command declares its options in its own
// file; this one puts them together and runs the one asked for.
#include "cli/Commands.h"

#include "decoder/OggWuvorbisLib.h"

#include <CLI/CLI.hpp>

int main(int argc, char** argv) {
  CLI::App app{"Zantrope command-line companion: inspect looped-Ogg music files", "zantrope-cli"};
  app.require_subcommand(1);
  app.set_version_flag("--version", "zantrope-cli " ZANTROPE_VERSION);
  const TCommand commands[] = {
      AddInfoCommand(app),   AddRenderCommand(app), AddSplitCommand(app), AddPlayCommand(app),
      AddTagsCommand(app),   AddImportCommand(app), AddExportCommand(app), AddCheckCommand(app),
      AddSeamCommand(app),   AddFindCommand(app),   AddEncodeCommand(app),
  };
  // Set last: subcommands made after it would repeat it under their own help.
  app.footer("Run 'zantrope-cli SUBCOMMAND --help' for the options of a subcommand.");
  CLI11_PARSE(app, argc, argv);

  int status = 0;
  for (const TCommand& command : commands)
    if (*command.Parser) status = command.Run();
  FreeVorbisFileDLL();
  return status;
}
