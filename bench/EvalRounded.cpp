// Rounded points of generated music, repaired.
#include "bench/EvalRounded.h"

#include "analysis/PointRepair.h"
#include "engine/FrameReader.h"
#include "tests/analysis/Music.h"
#include "tests/support/Fixtures.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Bump when the pieces are built another way, so the cache does not serve old ones.
constexpr const char* kConstruction = "r2";
constexpr std::array kDecimals{0, 2, 3};

struct TRoundedPiece {
  std::string Name;
  int Rate = 44100;
  int64_t Intro = 0, Body = 0;  // a body loop: any B in [Intro, Intro + Body) with E = B + Body
  bool WholeFile = false;       // the file is one loop, (0, Body)
  std::function<Bytes()> Build;
  Bytes Ogg;
};

// Intro, a body twice and an ending (tests/analysis/Music.h); lengths rarely round.
TRoundedPiece BodyPiece(int K) {
  MusicSpec m;
  m.Rate = std::array{22050, 32000, 44100, 48000}[K % 4];
  m.Channels = K % 3 == 2 ? 1 : 2;
  m.IntroSeconds = 1.7 + 0.61 * K;
  m.BodySeconds = 4.3 + 1.137 * K;
  m.Quality = std::array{0.1f, 0.3f, 0.6f}[K % 3];
  TRoundedPiece p;
  p.Name = "body" + std::to_string(K) + "-" + std::to_string(m.Rate);
  p.Rate = m.Rate;
  p.Intro = m.IntroFrames();
  p.Body = m.BodyFrames();
  p.Build = [m] { return MusicOgg(m); };
  return p;
}

// One body's length of a body piece from two fifths into its first body: the file loops as a
// whole, its end running on into its start (the loop file's whole-file cut).
TRoundedPiece WholePiece(int K) {
  MusicSpec m;
  m.Rate = std::array{44100, 48000, 22050}[K % 3];
  m.IntroSeconds = 2.1;
  m.BodySeconds = 5.2 + 1.371 * K;
  const int64_t from = m.IntroFrames() + m.BodyFrames() * 2 / 5, frames = m.BodyFrames();
  TRoundedPiece p;
  p.Name = "whole" + std::to_string(K) + "-" + std::to_string(m.Rate);
  p.Rate = m.Rate;
  p.WholeFile = true;
  p.Body = frames;
  p.Build = [m, from, frames] {
    OggFixture spec = Fixture(m.Rate, m.Channels, double(frames) / m.Rate);
    spec.Frames = frames;
    spec.Quality = m.Quality;
    return EncodeOggSignal(spec, [m, from](int64_t Frame, int Channel) { return MusicSample(m, from + Frame, Channel); });
  };
  return p;
}

// The piece's file from the cache, else built and stored whole.
void Load(TRoundedPiece& P, const fs::path& Cache) {
  const fs::path path = Cache / (std::string(kConstruction) + "-" + P.Name + ".ogg");
  if (fs::exists(path)) {
    P.Ogg = ReadBytes(path.string());
    return;
  }
  P.Ogg = P.Build();
  WriteBytes(path.string() + ".part", P.Ogg);
  fs::rename(path.string() + ".part", path);
}

int64_t Rounded(int64_t Frame, int Decimals, bool Down, int64_t Rate) {
  const double unit = std::pow(10.0, Decimals);
  const double s = double(Frame) / double(Rate) * unit;
  return std::llround((Down ? std::floor(s) : std::nearbyint(s)) / unit * double(Rate));
}

enum class TOutcome { AlreadyExact, Repaired, RepairedElsewhere, NotRepaired };

struct TCount {
  int Cases = 0;
  int WrittenClean = 0, WrittenNotClean = 0, NeverJumps = 0;
  std::map<TOutcome, int> Outcomes;
};

}  // namespace

bool RunRoundedSet(const std::string& Cache) {
  const fs::path dir = fs::path(Cache) / "rounded";
  fs::create_directories(dir);
  std::vector<TRoundedPiece> pieces;
  for (int k = 0; k < 8; ++k) pieces.push_back(BodyPiece(k));
  for (int k = 0; k < 3; ++k) pieces.push_back(WholePiece(k));
  for (TRoundedPiece& p : pieces) Load(p, dir);

  std::map<std::string, TCount> counts;
  std::vector<std::string> misses;
  for (const TRoundedPiece& p : pieces) {
    TFrameReader reader(p.Ogg);
    std::vector<TLoopSpan> exact;
    if (p.WholeFile)
      exact = {{0, p.Body}};
    else
      exact = {{p.Intro, p.Intro + p.Body}, {p.Intro + p.Body * 29 / 100, p.Intro + p.Body * 129 / 100},
               {p.Intro + p.Body * 61 / 100, p.Intro + p.Body * 161 / 100}};
    const auto isExact = [&](TLoopSpan S) {
      if (p.WholeFile) return S == TLoopSpan{0, p.Body};
      return std::llabs(S.Jump - S.Landing - p.Body) <= 1 && S.Landing >= p.Intro && S.Landing < p.Intro + p.Body;
    };
    for (const int d : kDecimals)
      for (const bool down : {true, false})
        for (const TLoopSpan& meant : exact) {
          const TLoopSpan written{Rounded(meant.Landing, d, down, p.Rate), Rounded(meant.Jump, d, down, p.Rate)};
          const std::string category = (p.WholeFile ? "whole-file " : "body loop ") +
                                       std::string(d == 0 ? "1 s" : d == 2 ? "10 ms" : "1 ms");
          TCount& c = counts[category];
          ++c.Cases;
          if (written.Jump > reader.Frames())
            ++c.NeverJumps;
          else if (ScoreSeam(reader, written).Verdict == TSeamVerdict::Clean)
            ++c.WrittenClean;
          else
            ++c.WrittenNotClean;
          TOutcome outcome;
          const std::optional<TPointRepair> r = RepairPoints(reader, written, {d}, {d});
          if (r)
            outcome = isExact(r->Repaired) ? TOutcome::Repaired : TOutcome::RepairedElsewhere;
          else
            outcome = isExact(written) && written.Jump <= reader.Frames() ? TOutcome::AlreadyExact : TOutcome::NotRepaired;
          ++c.Outcomes[outcome];
          if (outcome == TOutcome::RepairedElsewhere || outcome == TOutcome::NotRepaired) {
            char line[256];
            std::snprintf(line, sizeof line, "  %-18s %s %s: meant %lld-%lld, written %lld-%lld, %s %lld-%lld",
                          category.c_str(), p.Name.c_str(), down ? "down" : "nearest",
                          static_cast<long long>(meant.Landing), static_cast<long long>(meant.Jump),
                          static_cast<long long>(written.Landing), static_cast<long long>(written.Jump),
                          r ? "repaired to" : "not repaired", r ? static_cast<long long>(r->Repaired.Landing) : 0LL,
                          r ? static_cast<long long>(r->Repaired.Jump) : 0LL);
            misses.push_back(line);
          }
        }
  }

  std::printf("\nrounded points, repaired within their precision (label: the exact seam they round)\n");
  std::printf("  %-18s %6s %8s %8s %8s | %8s %8s %8s %8s\n", "category", "cases", "w:clean", "w:not", "w:never",
              "exact", "repaired", "other", "missed");
  int elsewhere = 0, repaired = 0, needed = 0;
  for (auto& [category, c] : counts) {
    std::printf("  %-18s %6d %8d %8d %8d | %8d %8d %8d %8d\n", category.c_str(), c.Cases, c.WrittenClean,
                c.WrittenNotClean, c.NeverJumps, c.Outcomes[TOutcome::AlreadyExact], c.Outcomes[TOutcome::Repaired],
                c.Outcomes[TOutcome::RepairedElsewhere], c.Outcomes[TOutcome::NotRepaired]);
    elsewhere += c.Outcomes[TOutcome::RepairedElsewhere];
    repaired += c.Outcomes[TOutcome::Repaired];
    needed += c.Cases - c.Outcomes[TOutcome::AlreadyExact];
  }
  std::printf("  (w: the written seam's verdict; exact: the written points already make the seam meant;\n"
              "   repaired: brought to it; other: repaired to another seam; missed: left off it)\n");
  std::printf("  %d of %d that were off are repaired to the exact seam, %d to another\n", repaired, needed, elsewhere);
  if (!misses.empty()) {
    std::printf("  off the exact seam:\n");
    for (const auto& m : misses) std::printf("%s\n", m.c_str());
  }
  return elsewhere == 0;
}
