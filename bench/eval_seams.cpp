// A labelled evaluation set for the seam verdict: real music built into loops whose quality is known
// by construction, encoded in many formats, scored with ScoreSeam; prints confusion tables and PASS/FAIL.
// Then the loop finder's generated pieces, each with its intended loop (FinderSet.h): its rank.
//
// Usage: eval_seams --cache DIR [--csv FILE] SOURCE.ogg...   (scripts/eval-seams fetches the music)
//        eval_seams --finder-only [--finder-category NAME]
// Exit status: 0 every criterion met, 1 some case or ladder failed, 2 an error (nothing scored).
#include "analysis/SeamPause.h"
#include "analysis/SeamScore.h"
#include "bench/EvalRounded.h"
#include "bench/FinderSet.h"
#include "decoder/OggWuvorbisLib.h"
#include "engine/FrameReader.h"
#include "tests/support/Fixtures.h"

#include <CLI/CLI.hpp>
#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Construction constants. Changing any of them changes the pieces: bump kConstruction so the
// cache does not serve pieces built the old way.
constexpr const char* kConstruction = "v2";
constexpr double kSegmentSeconds = 30;  // taken from the middle of each source
constexpr double kMinSegmentSeconds = 20;
constexpr double kIntroSeconds = 4;     // segment [0, 4 s): the intro, also where splices land
constexpr double kEndingSeconds = 4;    // the segment's last 4 s: the ending
constexpr double kBodyAtSeconds = 6;    // the body starts here in the segment (+1 s per piece index)
constexpr int kPiecesPerSource = 3;
constexpr std::array kRates{22050, 32000, 44100, 48000};
constexpr std::array kQualities{0.0f, 0.1f, 0.3f, 0.45f, 0.6f, 0.8f, 1.0f};
constexpr std::array kLadder{0, 1, 2, 5, 20, 100, 200, 1000};
constexpr std::array kOffsets{1, 3, 10, 40, 150, 500};  // off-by-d at the other landing points
// The whole-file cut with a pause after it: silence (digital, or a faint noise floor at
// kFloorDbfs) or the music going on under a fade (falling evenly in dB by kFadeDb), of these lengths.
constexpr std::array kPauseSeconds{0.1, 0.25, 0.5, 1.0, 2.0};
constexpr double kFloorDbfs = -80;
constexpr double kFadeDb = 80;

struct TPcm {
  int Rate = 0;
  int Channels = 0;
  std::vector<float> Data;  // interleaved
  int64_t Frames() const { return Channels ? static_cast<int64_t>(Data.size()) / Channels : 0; }
  TPcm Slice(int64_t From, int64_t Count) const {
    TPcm out{Rate, Channels, {}};
    out.Data.assign(Data.begin() + From * Channels, Data.begin() + (From + Count) * Channels);
    return out;
  }
  void Append(const TPcm& Other) { Data.insert(Data.end(), Other.Data.begin(), Other.Data.end()); }
};

// The middle kSegmentSeconds of a file (all of it when shorter, but at least kMinSegmentSeconds).
TPcm ReadMiddle(const std::string& Path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(Path.c_str(), SFM_READ, &info);
  if (!f) throw std::runtime_error(Path + ": " + sf_strerror(nullptr));
  const auto want = static_cast<int64_t>(kSegmentSeconds * info.samplerate);
  const int64_t count = std::min<int64_t>(want, info.frames);
  TPcm pcm{info.samplerate, info.channels, std::vector<float>(static_cast<size_t>(count * info.channels))};
  const bool ok = count >= kMinSegmentSeconds * info.samplerate &&
                  sf_seek(f, (info.frames - count) / 2, SEEK_SET) >= 0 &&
                  sf_readf_float(f, pcm.Data.data(), count) == count;
  sf_close(f);
  if (!ok) throw std::runtime_error(Path + ": cannot read enough audio (at least " +
                                   std::to_string(static_cast<int>(kMinSegmentSeconds)) + " s)");
  return pcm;
}

// To Rate and Channels: the channels' mean for mono, then libsoxr.
TPcm Convert(const TPcm& In, int Rate, int Channels) {
  TPcm mixed{In.Rate, Channels, std::vector<float>(static_cast<size_t>(In.Frames() * Channels))};
  for (int64_t i = 0; i < In.Frames(); ++i)
    for (int c = 0; c < Channels; ++c) {
      float v = 0;
      if (Channels == 1) {
        for (int k = 0; k < In.Channels; ++k) v += In.Data[i * In.Channels + k];
        v /= static_cast<float>(In.Channels);
      } else {
        v = In.Data[i * In.Channels + std::min(c, In.Channels - 1)];
      }
      mixed.Data[i * Channels + c] = v;
    }
  if (Rate == In.Rate) return mixed;
  const auto outFrames = static_cast<size_t>(std::ceil(In.Frames() * double(Rate) / In.Rate));
  TPcm out{Rate, Channels, std::vector<float>(outFrames * Channels)};
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t q = soxr_quality_spec(SOXR_HQ, 0);
  size_t done = 0;
  if (const soxr_error_t e = soxr_oneshot(In.Rate, Rate, Channels, mixed.Data.data(), mixed.Frames(), nullptr,
                                          out.Data.data(), outFrames, &done, &io, &q, nullptr))
    throw std::runtime_error(std::string("resampling: ") + e);
  out.Data.resize(done * Channels);
  return out;
}

Bytes Encode(const TPcm& Pcm, float Quality) {
  OggFixture spec;
  spec.Rate = Pcm.Rate;
  spec.Channels = Pcm.Channels;
  spec.Frames = Pcm.Frames();
  spec.Quality = Quality;
  return EncodeOggSignal(spec, [&](int64_t Frame, int Channel) {
    return std::clamp(Pcm.Data[Frame * Pcm.Channels + Channel], -1.0f, 1.0f);
  });
}

int64_t FramesOf(double Seconds, int Rate) { return std::llround(Seconds * Rate); }

// Deterministic noise, −1 … 1, for the silences' noise floor.
double NoiseAt(int64_t I) {
  uint64_t z = static_cast<uint64_t>(I) * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E5ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return double((z ^ (z >> 31)) >> 11) / double(1ull << 52) - 1;
}

// ---- The pieces: one per (source, index), each with the encoded files its cases read.

struct TSource {
  std::string Path;
  std::string Name;  // the file's stem
  std::optional<TPcm> Segment;  // decoded only when some piece must be encoded
  const TPcm& Pcm() {
    if (!Segment) Segment = ReadMiddle(Path);
    return *Segment;
  }
};

struct TPiece {
  size_t Source = 0;
  size_t Other = 0;  // the source the song splices land in
  int Index = 0;
  int Rate = 0;
  int Channels = 0;
  float Quality = 0;
  int64_t IntroFrames = 0;  // = B0, the first body's first frame in the loop file
  int64_t BodyAt = 0;       // the body's first frame in the segment
  int64_t Body = 0;         // L, the body's length
  int64_t WholeFrom = 0;    // the whole-file cut's first frame in the loop file
  int64_t Short = 0;        // frames the short cut leaves out
  int64_t Medley = 0;       // the medley's first half (the other song), in frames
  int64_t Pause = 0;        // the pause after the whole-file cut, in frames
  int PauseKind = 0;        // 0 digital silence, 1 a noise floor, 2 a fade
  std::map<std::string, Bytes> Files;  // "loop", "whole", "short", "medley", "pause"
};

// Rotates formats over the pieces so that every rate, both channel counts and every quality appear
// without the full cross product; body lengths 4 … 12 s, rarely whole seconds.
TPiece PlanPiece(size_t Source, size_t Sources, int Index) {
  const size_t k = Source * kPiecesPerSource + Index;
  TPiece p;
  p.Source = Source;
  p.Other = (Source + 1) % Sources;
  p.Index = Index;
  p.Rate = kRates[k % kRates.size()];
  p.Channels = static_cast<int>((k / kRates.size()) % 2) + 1;
  p.Quality = kQualities[k % kQualities.size()];
  p.IntroFrames = FramesOf(kIntroSeconds, p.Rate);
  p.BodyAt = FramesOf(kBodyAtSeconds + Index, p.Rate);
  p.Body = FramesOf(4 + std::fmod(2.9 * static_cast<double>(k), 8.0), p.Rate);
  p.WholeFrom = p.IntroFrames + p.Body * 2 / 5;
  p.Short = FramesOf(0.005, p.Rate);
  p.Medley = FramesOf(8, p.Rate);
  p.Pause = FramesOf(kPauseSeconds[k % kPauseSeconds.size()], p.Rate);
  p.PauseKind = static_cast<int>(k % 3);
  return p;
}

std::string Describe(const TPiece& P, const std::vector<TSource>& Sources) {
  char q[16];
  std::snprintf(q, sizeof q, "%.2f", P.Quality);
  return Sources[P.Source].Name + "-" + std::to_string(P.Rate) + "-" + std::to_string(P.Channels) + "-q" + q +
         "-at" + std::to_string(P.BodyAt) + "-L" + std::to_string(P.Body);
}

// The encoded files of a piece, from the cache when there, else built and stored (written whole
// under a temporary name, then renamed, so an interrupted run leaves no half file behind).
void MakeFiles(TPiece& P, std::vector<TSource>& Sources, const fs::path& Cache) {
  const std::string key = std::string(kConstruction) + "-" + Describe(P, Sources);
  const std::map<std::string, std::string> names{{"loop", key + "-loop.ogg"},
                                                 {"whole", key + "-whole" + std::to_string(P.WholeFrom) + ".ogg"},
                                                 {"short", key + "-short" + std::to_string(P.Short) + ".ogg"},
                                                 {"medley", key + "-medley-" + Sources[P.Other].Name + ".ogg"},
                                                 {"pause", key + "-whole" + std::to_string(P.WholeFrom) + "-pause" +
                                                               std::to_string(P.PauseKind) + "-" + std::to_string(P.Pause) + ".ogg"}};
  std::optional<TPcm> segment, loop;
  auto build = [&](const std::string& Kind) -> TPcm {
    if (!segment) segment = Convert(Sources[P.Source].Pcm(), P.Rate, P.Channels);
    const TPcm& seg = *segment;
    if (!loop) {
      // intro + body + body + ending: the body repeats sample-exactly, so B … B + L loops perfectly.
      const TPcm body = seg.Slice(P.BodyAt, P.Body);
      const int64_t ending = FramesOf(kEndingSeconds, P.Rate);
      loop = seg.Slice(0, P.IntroFrames);
      loop->Append(body);
      loop->Append(body);
      loop->Append(seg.Slice(seg.Frames() - ending, ending));
    }
    if (Kind == "loop") return *loop;
    if (Kind == "whole") return loop->Slice(P.WholeFrom, P.Body);
    if (Kind == "short") return loop->Slice(P.WholeFrom, P.Body - P.Short);
    if (Kind == "pause") {
      // The whole-file cut, then the pause: what follows in the music, faded or silenced.
      TPcm paused = loop->Slice(P.WholeFrom, P.Body + P.Pause);
      const double floor = std::pow(10.0, kFloorDbfs / 20);
      for (int64_t i = 0; i < P.Pause; ++i)
        for (int c = 0; c < P.Channels; ++c) {
          float& v = paused.Data[static_cast<size_t>((P.Body + i) * P.Channels + c)];
          if (P.PauseKind == 2)
            v *= static_cast<float>(std::pow(10.0, -kFadeDb * double(i + 1) / double(P.Pause) / 20));
          else
            v = P.PauseKind == 1 ? static_cast<float>(floor * std::sqrt(3.0) * NoiseAt(i * P.Channels + c)) : 0.0f;
        }
      return paused;
    }
    // Another song from 10 s into its segment, then this song's body.
    TPcm medley = Convert(Sources[P.Other].Pcm(), P.Rate, P.Channels).Slice(FramesOf(10, P.Rate), P.Medley);
    medley.Append(seg.Slice(P.BodyAt, P.Medley));
    return medley;
  };
  for (const auto& [kind, name] : names) {
    const fs::path path = Cache / name;
    if (fs::exists(path)) {
      P.Files[kind] = ReadBytes(path.string());
      continue;
    }
    P.Files[kind] = Encode(build(kind), P.Quality);
    const fs::path tmp = path.string() + ".part";
    WriteBytes(tmp.string(), P.Files[kind]);
    fs::rename(tmp, path);
  }
}

// ---- The cases and their labels, all from construction.

enum class TLabel { Clean, NotClean, Bad, Pause, None };
constexpr std::array kLabelNames{"clean", "not-clean", "bad", "pause", "(none)"};

TLabel LabelOfError(int64_t D) {
  const int64_t a = D < 0 ? -D : D;
  if (a <= 1) return TLabel::Clean;
  if (a >= 200) return TLabel::Bad;
  if (a >= 20) return TLabel::NotClean;
  return TLabel::None;
}

struct TCase {
  std::string Category;
  size_t Piece = 0;
  std::string File;  // which of the piece's files
  int64_t B = 0, E = 0;
  std::optional<int64_t> D;
  TLabel Label = TLabel::None;
  TSeamScore Score;
  // A seam at the stream's end has no continuation in its own file, but the loop file holds the
  // same jump with the music that follows it: its margin there says how audible the artifact
  // really is (a different encode of the same music).
  std::optional<int64_t> TwinB, TwinE;
  std::optional<double> TwinMarginDb;
  // E is the file's end trimmed to its last sound (LastSoundFrame), found when scored.
  bool TrimToSound = false;
};

// Case indices of one ladder, in order of growing |d|.
struct TLadder {
  size_t Piece = 0;
  int64_t B = 0;
  int Sign = 1;
  std::vector<size_t> Cases;
};

void PlanCases(const std::vector<TPiece>& Pieces, std::vector<TCase>& Cases, std::vector<TLadder>& Ladders) {
  for (size_t i = 0; i < Pieces.size(); ++i) {
    const TPiece& p = Pieces[i];
    const int64_t b0 = p.IntroFrames, l = p.Body;
    auto add = [&](std::string Category, std::string File, int64_t B, int64_t E, std::optional<int64_t> D, TLabel L) {
      Cases.push_back({std::move(Category), i, std::move(File), B, E, D, L, {}, {}, {}, {}});
      return Cases.size() - 1;
    };
    const std::array landings{b0, b0 + l * 29 / 100, b0 + l * 53 / 100, b0 + l * 81 / 100};
    // Ladders at the first two landing points; their d = 0 is the perfect loop there.
    for (size_t n = 0; n < 2; ++n) {
      const size_t perfect = add("perfect", "loop", landings[n], landings[n] + l, 0, TLabel::Clean);
      for (int sign : {1, -1}) {
        TLadder ladder{i, landings[n], sign, {perfect}};
        for (int d : kLadder)
          if (d) ladder.Cases.push_back(add("off-by-d", "loop", landings[n], landings[n] + l + sign * d, sign * d,
                                            LabelOfError(d)));
        Ladders.push_back(std::move(ladder));
      }
    }
    for (size_t n = 2; n < landings.size(); ++n) {
      add("perfect", "loop", landings[n], landings[n] + l, 0, TLabel::Clean);
      for (int d : kOffsets)
        for (int sign : {1, -1})
          add("off-by-d", "loop", landings[n], landings[n] + l + sign * d, sign * d, LabelOfError(d));
    }
    // Whole-file loops: the file's end runs on into its start; 5 ms short it jumps back too early.
    for (const int64_t shortBy : {int64_t{0}, p.Short}) {
      TCase& c = Cases[add(shortBy ? "whole-file-short" : "whole-file", shortBy ? "short" : "whole", 0, l - shortBy,
                           std::nullopt, shortBy ? TLabel::Bad : TLabel::Clean)];
      c.TwinB = p.WholeFrom;
      c.TwinE = p.WholeFrom + l - shortBy;
    }
    // The whole-file cut with a pause after it is a pause; trimmed to its last sound, a silence
    // leaves the continuous whole-file loop (clean), a fade still falls into the seam (a pause).
    add("whole-file-pause", "pause", 0, l + p.Pause, std::nullopt, TLabel::Pause);
    Cases[add(p.PauseKind == 2 ? "whole-file-fade-trimmed" : "whole-file-pause-trimmed", "pause", 0, l + p.Pause,
              std::nullopt, p.PauseKind == 2 ? TLabel::Pause : TLabel::Clean)]
        .TrimToSound = true;
    // From inside the body back into the intro: another passage of the same song.
    const int64_t rate = p.Rate;
    for (int64_t e : {b0 + l * 3 / 10, b0 + l * 7 / 10, b0 + l + l / 2})
      for (int64_t b : {rate, rate * 5 / 2}) add("splice-passage", "loop", b, e, std::nullopt, TLabel::Bad);
    // From this song back into another one.
    for (int64_t e : {p.Medley + rate * 2, p.Medley + rate * 53 / 10})
      for (int64_t b : {rate * 3 / 2, rate * 41 / 10})
        add("splice-song", "medley", b, e, std::nullopt, TLabel::Bad);
  }
}

// ---- Reporting.

// Every figure of a score by name: the CSV's columns and the list of failures. The score's
// detail figures may change; extend here.
std::vector<std::pair<const char*, std::optional<double>>> Figures(const TSeamScore& S) {
  return {{"margin_db", S.MarginDb},
          {"noise_to_mask_db", S.NoiseToMaskDb},
          {"worst_band_db", S.WorstBandDb},
          {"click_db", S.ClickDb},
          {"phase_break_db", S.PhaseBreakDb},
          {"earlier_pass_match_db", S.EarlierPassMatchDb},
          {"earlier_pass_in_step_db", S.EarlierPassInStepDb},
          {"earlier_pass_shift_frames", S.EarlierPassShiftFrames ? std::optional<double>(double(*S.EarlierPassShiftFrames)) : std::nullopt},
          {"level_step_over_natural_db", S.LevelStepOverNaturalDb},
          {"jump_db", S.JumpDb},
          {"natural_step_db", S.NaturalStepDb},
          {"step_over_natural_db", S.StepOverNaturalDb},
          {"seam_snr_db", S.SeamSnrDb},
          {"spectral_distance_db", S.SpectralDistanceDb},
          {"loudness_db", S.LoudnessDb}};
}

bool Passes(const TCase& C) {
  switch (C.Label) {
    case TLabel::Clean: return C.Score.Verdict == TSeamVerdict::Clean;
    case TLabel::NotClean: return C.Score.Verdict != TSeamVerdict::Clean;
    case TLabel::Bad: return C.Score.Verdict == TSeamVerdict::Bad;
    case TLabel::Pause: return C.Score.Verdict == TSeamVerdict::Pause;
    case TLabel::None: return true;
  }
  return true;
}

void PrintConfusion(const std::string& Title, const std::vector<const TCase*>& Cases) {
  int counts[5][4] = {};
  for (const TCase* c : Cases) ++counts[static_cast<int>(c->Label)][static_cast<int>(c->Score.Verdict)];
  std::printf("\n%s (%zu cases)\n  %-12s %8s %8s %8s %8s\n", Title.c_str(), Cases.size(), "label", "clean", "pause",
              "audible", "bad");
  for (int r = 0; r < 5; ++r)
    if (counts[r][0] + counts[r][1] + counts[r][2] + counts[r][3])
      std::printf("  %-12s %8d %8d %8d %8d\n", kLabelNames[r], counts[r][0], counts[r][1], counts[r][2], counts[r][3]);
}

// How the confidence of the verdicts that rest on the seam's own audio alone sorts right from wrong.
void PrintConfidence(const std::vector<const TCase*>& Cases) {
  int counts[2][2] = {};  // [right][low]
  for (const TCase* c : Cases)
    if (c->Score.Basis == TSeamBasis::ReferenceFree && c->Score.Verdict != TSeamVerdict::Pause && c->Label != TLabel::None)
      ++counts[Passes(*c)][c->Score.Confidence == TSeamConfidence::Low];
  std::printf("\nreference-free verdicts by confidence (labelled cases):\n  %-8s %6s %6s\n  %-8s %6d %6d\n  %-8s %6d %6d\n",
              "", "high", "low", "right", counts[1][0], counts[1][1], "wrong", counts[0][0], counts[0][1]);
}

// Seams at the stream's end against the same jump with its continuation in the loop file: how
// audible the artifact is there, and how the misjudged ones compare.
void PrintTwins(const std::map<std::string, std::vector<const TCase*>>& ByCategory) {
  std::printf("\nseams at the stream's end, the same jump scored in the loop file with its continuation:\n");
  for (const auto& [category, list] : ByCategory) {
    std::vector<double> all, missed;
    for (const TCase* c : list) {
      if (!c->TwinMarginDb) continue;
      all.push_back(*c->TwinMarginDb);
      if (!Passes(*c)) missed.push_back(*c->TwinMarginDb);
    }
    if (all.empty()) continue;
    std::sort(all.begin(), all.end());
    std::sort(missed.begin(), missed.end());
    std::printf("  %-16s margin %+.1f … %+.1f dB (median %+.1f)", category.c_str(), all.front(), all.back(),
                all[all.size() / 2]);
    if (!missed.empty()) {
      std::printf("; misjudged here:");
      for (double m : missed) std::printf(" %+.1f", m);
    }
    std::printf("\n");
  }
}

std::string FormatFigure(const std::optional<double>& V) {
  if (!V) return "";
  char s[32];
  std::snprintf(s, sizeof s, "%.2f", *V);
  return s;
}

void WriteCsv(const fs::path& Path, const std::vector<TCase>& Cases, const std::vector<TPiece>& Pieces,
              const std::vector<TSource>& Sources) {
  const fs::path tmp = Path.string() + ".part";
  {
    std::ofstream out(tmp);
    out << "category,source,piece,file,rate,channels,quality,body_frames,B,E,d,label,verdict,confidence,basis,pass,margin_with_continuation_db,pause_seconds";
    for (const auto& [name, value] : Figures(TSeamScore{})) out << ',' << name;
    out << '\n';
    for (const TCase& c : Cases) {
      const TPiece& p = Pieces[c.Piece];
      out << c.Category << ',' << Sources[p.Source].Name << ',' << Describe(p, Sources) << ',' << c.File << ','
          << p.Rate << ',' << p.Channels << ',' << p.Quality << ',' << p.Body << ',' << c.B << ',' << c.E << ',' << (c.D ? std::to_string(*c.D) : "") << ','
          << kLabelNames[static_cast<int>(c.Label)] << ',' << SeamVerdictName(c.Score.Verdict) << ','
          << SeamConfidenceName(c.Score.Confidence) << ',' << SeamBasisName(c.Score.Basis) << ',' << (Passes(c) ? 1 : 0)
          << ',' << FormatFigure(c.TwinMarginDb) << ','
          << (c.Score.Pause ? FormatFigure(c.Score.PauseSeconds()) : std::string());
      for (const auto& [name, value] : Figures(c.Score)) out << ',' << FormatFigure(value);
      out << '\n';
    }
    if (!out.flush()) throw std::runtime_error(tmp.string() + ": cannot write");
  }
  fs::rename(tmp, Path);
}

int Run(const std::vector<std::string>& Paths, const fs::path& Cache, const std::string& Csv) {
  std::vector<TSource> sources;
  for (const auto& path : Paths) sources.push_back({path, fs::path(path).stem().string(), std::nullopt});
  std::vector<TPiece> pieces;
  for (size_t s = 0; s < sources.size(); ++s)
    for (int i = 0; i < kPiecesPerSource; ++i) pieces.push_back(PlanPiece(s, sources.size(), i));
  fs::create_directories(Cache);
  for (auto& p : pieces) MakeFiles(p, sources, Cache);

  std::vector<TCase> cases;
  std::vector<TLadder> ladders;
  PlanCases(pieces, cases, ladders);
  for (auto& c : cases) {
    TFrameReader reader(pieces[c.Piece].Files.at(c.File));
    try {
      if (c.TrimToSound) c.E = LastSoundFrame(reader, c.E);
      c.Score = ScoreSeam(reader, {c.B, c.E});
      if (c.TwinB) {
        TFrameReader loop(pieces[c.Piece].Files.at("loop"));
        c.TwinMarginDb = ScoreSeam(loop, {*c.TwinB, *c.TwinE}).MarginDb;
      }
    } catch (const std::exception& e) {
      throw std::runtime_error(Describe(pieces[c.Piece], sources) + " " + c.File + ", " + c.Category + ": " + e.what());
    }
  }

  std::vector<const TCase*> all;
  std::map<std::string, std::vector<const TCase*>> byCategory;
  for (const auto& c : cases) {
    all.push_back(&c);
    byCategory[c.Category].push_back(&c);
  }
  std::printf("%zu sources, %zu pieces, %zu cases, %zu ladders\n", sources.size(), pieces.size(), cases.size(),
              ladders.size());
  PrintConfusion("all", all);
  for (const auto& [category, list] : byCategory) PrintConfusion(category, list);
  PrintTwins(byCategory);
  PrintConfidence(all);

  auto where = [&](const TCase& c) {
    const TPiece& p = pieces[c.Piece];
    char s[160];
    std::snprintf(s, sizeof s, "%s/%s %d Hz %d ch q%.2f", sources[p.Source].Name.c_str(), c.File.c_str(), p.Rate,
                  p.Channels, p.Quality);
    return std::string(s);
  };
  size_t badLadders = 0;
  std::printf("\nladders not monotone (verdicts by d):\n");
  for (const auto& l : ladders) {
    bool monotone = true;
    std::string verdicts;
    for (size_t n = 0; n < l.Cases.size(); ++n) {
      const TCase& c = cases[l.Cases[n]];
      if (n && c.Score.Verdict < cases[l.Cases[n - 1]].Score.Verdict) monotone = false;
      verdicts += " " + std::to_string(c.D.value_or(0)) + ":" + SeamVerdictName(c.Score.Verdict);
    }
    if (monotone) continue;
    ++badLadders;
    std::printf("  %s B=%lld%s\n", where(cases[l.Cases[0]]).c_str(), static_cast<long long>(l.B), verdicts.c_str());
  }
  if (!badLadders) std::printf("  (none)\n");

  size_t failed = 0;
  std::printf("\nmislabelled cases:\n");
  for (const auto& c : cases) {
    if (Passes(c)) continue;
    ++failed;
    std::printf("  %-16s %s B=%lld E=%lld d=%s label=%s verdict=%s basis=%s", c.Category.c_str(), where(c).c_str(),
                static_cast<long long>(c.B), static_cast<long long>(c.E), c.D ? std::to_string(*c.D).c_str() : "-",
                kLabelNames[static_cast<int>(c.Label)], SeamVerdictName(c.Score.Verdict), SeamBasisName(c.Score.Basis));
    if (c.Score.Pause) std::printf(" pause_seconds=%.3f", c.Score.PauseSeconds());
    if (c.TrimToSound) std::printf(" E_past_body=%lld", static_cast<long long>(c.E - pieces[c.Piece].Body));
    if (c.TwinMarginDb) std::printf(" margin_with_continuation_db=%s", FormatFigure(c.TwinMarginDb).c_str());
    for (const auto& [name, value] : Figures(c.Score)) std::printf(" %s=%s", name, FormatFigure(value).c_str());
    std::printf("\n");
  }
  if (!failed) std::printf("  (none)\n");
  if (!Csv.empty()) {
    WriteCsv(Csv, cases, pieces, sources);
    std::printf("\nCSV: %s\n", Csv.c_str());
  }
  const bool rounded = RunRoundedSet(Cache.string());
  const bool pass = failed == 0 && badLadders == 0 && rounded;
  std::printf("\n%s: %zu of %zu cases mislabelled, %zu of %zu ladders not monotone%s\n", pass ? "PASS" : "FAIL",
              failed, cases.size(), badLadders, ladders.size(), rounded ? "" : ", rounded points repaired to another seam");
  return pass ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Scores labelled seams built from real music; exit 0 PASS, 1 FAIL, 2 error."};
  std::vector<std::string> paths;
  std::string cache, csv, finderCategory, finderWrite;
  bool roundedOnly = false, finderOnly = false;
  app.add_option("sources", paths, "Music files (any format libsndfile reads), at least two")->check(CLI::ExistingFile);
  app.add_flag("--rounded-only", roundedOnly, "Only the rounded points of generated music (no sources)");
  app.add_option("--cache", cache, "Folder for the encoded pieces, reused by later runs");
  app.add_option("--csv", csv, "Write every case with all its figures here");
  app.add_flag("--finder-only", finderOnly, "Only the loop finder's generated pieces (no sources)");
  app.add_option("--finder-category", finderCategory, "Only this category of the loop finder's pieces");
  app.add_option("--finder-write", finderWrite, "Also write the loop finder's pieces into this folder")->check(CLI::ExistingDirectory);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  if (roundedOnly) {
    if (cache.empty()) {
      std::fprintf(stderr, "eval_seams: --rounded-only needs --cache\n");
      return 2;
    }
    try {
      LoadVorbisFileDLL(DecoderModulePath());
      const bool pass = RunRoundedSet(cache);
      FreeVorbisFileDLL();
      std::printf("\n%s\n", pass ? "PASS" : "FAIL: rounded points repaired to another seam");
      return pass ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "eval_seams: %s\n", e.what());
      return 2;
    }
  }
  if (!finderOnly && (paths.size() < 2 || cache.empty())) {
    std::fprintf(stderr, "eval_seams: --cache and at least two sources are needed (splices land in another song)\n");
    return 2;
  }
  try {
    LoadVorbisFileDLL(DecoderModulePath());
    const int seams = finderOnly ? 0 : Run(paths, cache, csv);
    const bool finder = RunFinderSet(finderCategory, finderWrite);
    FreeVorbisFileDLL();
    return std::max(seams, finder ? 0 : 1);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "eval_seams: %s\n", e.what());
    return 2;
  }
}
