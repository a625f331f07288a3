// zantrope-make-fixture: writes a synthesised Ogg Vorbis (or chained) or Quorvane file, for scripts, demos and benchmarks.
#include "tests/analysis/Phrase.h"
#include "tests/support/Fixtures.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  CLI::App app{"Writes a synthesised Ogg Vorbis file, or a Quorvane file when loops are given"};
  std::string out;
  int rate = 44100, channels = 2;
  double seconds = 30;
  std::vector<std::string> loops, comments;
  std::string signal = "sweep";
  int64_t links = 1, granulesFrom = 0, lastGranule = -2;
  int audioOnHeaderPage = 0;
  app.add_option("OUT", out, "File to write")->required();
  app.add_option("--rate", rate, "Sample rate in Hz")->check(CLI::Range(8000, 192000));
  app.add_option("--channels", channels, "Channels")->check(CLI::Range(1, 8));
  app.add_option("--seconds", seconds, "Length in seconds")->check(CLI::Range(0.0, 3600.0));
  app.add_option("--loop", loops, "Loop entry I:BEGIN:END:COUNT; makes a Quorvane file");
  app.add_option("--comment", comments, "A comment FIELD=value");
  app.add_option("--signal", signal, "sweep (every position differs) or phrase (four notes repeating every second)")
      ->check(CLI::IsMember({"sweep", "phrase"}));
  app.add_option("--links", links, "Links of a chained stream, each a copy of the audio under its own serial number")
      ->check(CLI::Range(int64_t{1}, int64_t{10'000'000}));
  app.add_option("--audio-on-header-page", audioOnHeaderPage,
                 "Pages the first N audio packets with the headers, as old encoders did")
      ->check(CLI::Range(1, 64));
  app.add_option("--granules-from", granulesFrom, "Counts the audio pages' granules from this on, as a cut stream does")
      ->check(CLI::Range(int64_t{0}, int64_t{1} << 40));
  app.add_option("--last-granule", lastGranule, "The last page's granule, a length only the bytes refute (-1 for none)")
      ->check(CLI::Range(int64_t{-1}, int64_t{1} << 40));
  CLI11_PARSE(app, argc, argv);

  try {
    const OggFixture spec = Fixture(rate, channels, seconds, comments);
    const Bytes link = signal == "phrase" ? EncodeOggSignal(spec, [rate](int64_t Frame, int Channel) {
      return PhraseSample(Frame, Channel, rate);
    })
                                         : EncodeOgg(spec);
    Bytes ogg = links > 1 ? ChainLinks(link, links) : link;
    if (audioOnHeaderPage > 0) ogg = WithAudioOnHeaderPage(ogg, audioOnHeaderPage);
    if (granulesFrom > 0) ogg = WithGranulesFrom(std::move(ogg), granulesFrom);
    if (lastGranule >= -1) ogg = WithLastGranule(std::move(ogg), lastGranule);
    if (loops.empty()) {
      WriteBytes(out, ogg);
      return 0;
    }
    std::vector<RawLoop> table(16, RawLoop{0, 0, 0});
    for (const auto& l : loops) {
      int index = 0;
      RawLoop entry{};
      if (std::sscanf(l.c_str(), "%d:%f:%f:%d", &index, &entry.Begin, &entry.End, &entry.Count) != 4 ||
          index < 0 || index > 15)
        throw std::runtime_error("bad loop entry \"" + l + "\"");
      table[static_cast<size_t>(index)] = entry;
    }
    WriteBytes(out, MakeQuorvane(ogg, table));
  } catch (const std::exception& e) {
    std::cerr << "zantrope-make-fixture: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
