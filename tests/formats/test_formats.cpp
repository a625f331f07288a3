// The table of formats: which name writes which format, and the lists messages show.
#include "formats/Formats.h"

#include <gtest/gtest.h>

TEST(Formats, ANameChoosesWhatIsWrittenByItsExtensionInAnyCase) {
  struct TCase {
    const char* Path;
    TWrite What;
    std::optional<TFormat> Expected;
  } cases[] = {
      {"a/b.wav", TWrite::Decoded, TFormat::Wav},
      {"B.WAV", TWrite::Decoded, TFormat::Wav},
      {"x.Flac", TWrite::Decoded, TFormat::Flac},
      {"x.fla", TWrite::Decoded, TFormat::Flac},
      {"song.ogg", TWrite::Decoded, TFormat::Vorbis},
      {"song.opus", TWrite::Decoded, std::nullopt},  // no Opus writer for decoded audio
      {"song.mp3", TWrite::Decoded, std::nullopt},
      {"song", TWrite::Decoded, std::nullopt},
      {"dir.wav/song", TWrite::Decoded, std::nullopt},
      // .ogg is Vorbis's before Opus's: an encode to .ogg writes Vorbis.
      {"theme.ogg", TWrite::Encoded, TFormat::Vorbis},
      {"theme.OPUS", TWrite::Encoded, TFormat::Opus},
      {"theme.qv", TWrite::Encoded, TFormat::Quorvane},
      {"theme.wav", TWrite::Encoded, std::nullopt},
      {"theme.mp3", TWrite::OwnLoops, std::nullopt},  // read only
  };
  for (const TCase& c : cases) EXPECT_EQ(FormatToWrite(c.Path, c.What), c.Expected) << c.Path;
}

TEST(Formats, AnOggNameFitsBothOggCodecsAndAQuorvaneNameNeither) {
  EXPECT_TRUE(NamedBy(TFormat::Vorbis, "a.OGG"));
  EXPECT_TRUE(NamedBy(TFormat::Opus, "a.ogg"));
  EXPECT_FALSE(NamedBy(TFormat::Vorbis, "a.qv"));
  EXPECT_TRUE(NamedBy(TFormat::Quorvane, "a.qv"));
  EXPECT_FALSE(NamedBy(TFormat::Wav, "wav"));  // a name without an extension
  EXPECT_TRUE(IsAudioName("x/y.wave"));
  EXPECT_FALSE(IsAudioName("notes.txt"));
}

TEST(Formats, MessagesListTheProposedExtensionOfEachWriter) {
  EXPECT_EQ(ExtensionList(TWrite::Decoded), ".wav, .flac or .ogg");
  EXPECT_EQ(ExtensionList(TWrite::Encoded), ".ogg, .opus or .qv");
  EXPECT_EQ(FormatByKey("opus", TWrite::Encoded), TFormat::Opus);
  EXPECT_EQ(FormatByKey("opus", TWrite::Decoded), std::nullopt);
  EXPECT_EQ(FormatKeys(TWrite::Decoded), (std::vector<std::string>{"wav", "flac", "ogg"}));
  EXPECT_EQ(ExtensionForKey("qv"), ".qv");
}
