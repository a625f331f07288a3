// zantrope-cli: command-line companion of the editor.
#include "cli/Commands.h"

#include "decoder/OggWuvorbisLib.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <CLI/CLI.hpp>

#include <iostream>

bool LoadDecoder() {
  try {
    LoadVorbisFileDLL(ExeDir() + kDecoderModuleName);
    return true;
  } catch (const ERangeError& e) {
    std::cerr << "zantrope-cli: " << e.what() << "\n";
    return false;
  }
}

int main(int argc, char** argv) {
  CLI::App app{"Zantrope command-line companion: inspect looped-Ogg music files"};
  app.require_subcommand(1);

  std::vector<std::string> infoFiles;
  bool infoJson = false;
  CLI::App* info = app.add_subcommand(
      "info", "Show rate, channels, length, vendor, comments and the loop table of each file");
  info->add_option("FILE", infoFiles, "Ogg Vorbis (.ogg) or Quorvane (.qv) files")->required();
  info->add_flag("--json", infoJson, "Print JSON, with all sixteen loop entries");

  CLI11_PARSE(app, argc, argv);

  int status = 0;
  if (*info) status = RunInfo(infoFiles, infoJson);
  FreeVorbisFileDLL();
  return status;
}
