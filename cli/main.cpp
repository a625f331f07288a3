// zantrope-cli: command-line companion of the editor. Each command declares its options in its own
// file; this one puts them together and runs the one asked for.
#include "cli/Commands.h"
#include "cli/EscapedStderr.h"

#include "decoder/OggWuvorbisLib.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <iostream>
#include <span>

namespace {

// A command line the parser refuses: its message on stderr and kExitUsage, whatever CLI11's own
// code (105, 106, 109 …); --help and --version print to stdout and exit 0. A word that names no
// subcommand is said so: CLI11 would only say that a subcommand is required.
int RefuseUsage(const CLI::App& App, const CLI::ParseError& Error, std::span<const TCommand> Commands) {
  const std::vector<std::string> left = App.remaining();
  if (dynamic_cast<const CLI::RequiredError*>(&Error) && !left.empty() &&
      !std::any_of(Commands.begin(), Commands.end(), [](const TCommand& C) { return C.Parser->parsed(); })) {
    std::cerr << "zantrope-cli: " << left.front()
              << (left.front().starts_with("-") ? ": no such option before the subcommand" : ": no such subcommand")
              << "; give one of";
    for (const TCommand& command : Commands) std::cerr << " " << command.Parser->get_name();
    std::cerr << "\nRun with --help for more information.\n";
    return kExitUsage;
  }
  return App.exit(Error) == 0 ? 0 : kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  // Messages name files and quote what they hold: no byte of theirs reaches the terminal raw.
  const TEscapedStderr escaped;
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
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return RefuseUsage(app, e, commands);
  }

  int status = 0;
  try {
    for (const TCommand& command : commands)
      if (*command.Parser) status = command.Run();
  } catch (const std::exception& e) {
    // Each command reports what it expects to fail; anything else still ends as a failure, said.
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    status = kExitFailed;
  }
  FreeVorbisFileDLL();
  return status;
}
