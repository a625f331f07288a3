// The loop finder's labelled set: generated pieces, each with the loop its maker meant.
#include "bench/FinderSet.h"

#include "analysis/LoopFinder.h"
#include "tests/analysis/Music.h"
#include "tests/support/OggSong.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <vector>

namespace {

// Pieces per category, the formats rotating over them.
constexpr int kPieces = 12;
constexpr std::array kRates{44100, 48000, 32000, 22050};
constexpr std::array kQualities{0.3f, 0.1f, 0.6f, 0.45f, 0.8f, 0.2f};
constexpr double kBeginTolerance = 0.02;  // seconds a tail's B may lie from the intro's end

struct TPiece {
  std::string Category;
  std::string Name;
  MusicSpec Spec;
  // An exact repeat inside each body: body time [At + Phrase, At + 2 Phrase) plays [At, At + Phrase)
  // again (0: none).
  double At = 0, Phrase = 0;
  std::function<bool(const TLoopCandidate&)> Intended;
};

Bytes Encode(const TPiece& P) {
  const MusicSpec m = P.Spec;
  const int64_t intro = m.IntroFrames(), body = m.BodyFrames(), bodies = intro + m.Copies * body;
  const int64_t at = std::llround(P.At * m.Rate), phrase = std::llround(P.Phrase * m.Rate);
  OggFixture spec = Fixture(m.Rate, m.Channels, double(m.Frames()) / m.Rate);
  spec.Frames = m.Frames();
  spec.Quality = m.Quality;
  return EncodeOggSignal(spec, [=](int64_t Frame, int Channel) {
    int64_t source = Frame;
    if (phrase > 0 && Frame >= intro && Frame < bodies) {
      const int64_t inBody = (Frame - intro) % body;
      if (inBody >= at + phrase && inBody < at + 2 * phrase) source = Frame - phrase;
    }
    return MusicSample(m, source, Channel);
  });
}

MusicSpec Format(int K) {
  MusicSpec m;
  m.Rate = kRates[static_cast<size_t>(K) % kRates.size()];
  m.Channels = (K / 2) % 2 ? 1 : 2;
  m.Quality = kQualities[static_cast<size_t>(K) % kQualities.size()];
  m.DroneLevel = 0.15;  // a pad held across every bar line: only the loop its cycles fill keeps its phase
  return m;
}

std::string Name(const TPiece& P) {
  char s[160];
  std::snprintf(s, sizeof s, "%d Hz %d ch q%.2f intro %.2f s body %.2f s x%d ending %.1f s phrase %.1f s at %.1f s",
                P.Spec.Rate, P.Spec.Channels, double(P.Spec.Quality), P.Spec.IntroSeconds, P.Spec.BodySeconds,
                P.Spec.Copies, P.Spec.EndingSeconds, P.Phrase, P.At);
  return s;
}

std::vector<TPiece> Plan() {
  std::vector<TPiece> pieces;
  // An intro, then a body of whole bars that runs on from its end into its start, to the stream's
  // end; every other one with a phrase played twice inside it. Meant: B at the intro's end, E the end.
  for (int k = 0; k < kPieces; ++k) {
    TPiece p;
    p.Category = "intro-to-end";
    p.Spec = Format(k);
    p.Spec.IntroSeconds = 1.5 + std::fmod(1.37 * k, 5.0);
    p.Spec.BodySeconds = 8 + 2 * (k % 7);
    p.Spec.Copies = 1;
    p.Spec.EndingSeconds = 0;
    if (k % 2) {
      p.Phrase = 2 + (k % 3);
      p.At = 1 + (k % 4) * 0.5;
    }
    const MusicSpec m = p.Spec;
    p.Intended = [m](const TLoopCandidate& C) {
      return C.Span.Jump == m.Frames() && std::fabs(double(C.Span.Landing - m.IntroFrames()) / m.Rate) <= kBeginTolerance;
    };
    pieces.push_back(p);
  }
  // One body of whole bars that runs on from its end into its start, with a phrase played twice
  // inside it (a clean loop of the phrase's length, which the piece plays through). Meant: the whole file.
  for (int k = 0; k < kPieces; ++k) {
    TPiece p;
    p.Category = "whole-file-with-repeats";
    p.Spec = Format(k + 1);
    p.Spec.IntroSeconds = p.Spec.EndingSeconds = 0;
    p.Spec.BodySeconds = 12 + 4 * (k % 6);
    p.Spec.Copies = 1;
    p.Phrase = 3 + (k % 4) * 1.25;
    p.At = 1.5 + (k % 3) * 1.1;
    const MusicSpec m = p.Spec;
    p.Intended = [m](const TLoopCandidate& C) { return C.Span.Landing == 0 && C.Span.Jump == m.Frames(); };
    pieces.push_back(p);
  }
  // An intro, a long body played twice and an ending, a phrase played twice inside the body.
  // Meant: one body, B anywhere in the first.
  for (int k = 0; k < kPieces; ++k) {
    TPiece p;
    p.Category = "long-body-with-repeats";
    p.Spec = Format(k + 2);
    p.Spec.IntroSeconds = 2.5 + (k % 3);
    p.Spec.BodySeconds = 10.3 + 3.1 * (k % 6);
    p.Spec.Copies = 2;
    p.Spec.EndingSeconds = 3.45;  // cut off in a chord: the end does not run on into the start
    p.Phrase = 2 + (k % 3) * 0.75;
    p.At = 0.7 + (k % 4) * 0.9;
    const MusicSpec m = p.Spec;
    p.Intended = [m](const TLoopCandidate& C) {
      return std::llabs(C.LengthFrames() - m.BodyFrames()) <= m.Rate / 1000 && C.Span.Landing >= m.IntroFrames() &&
             C.Span.Jump <= m.IntroFrames() + 2 * m.BodyFrames();
    };
    pieces.push_back(p);
  }
  for (TPiece& p : pieces) {
    p.Phrase = std::min(p.Phrase, (p.Spec.BodySeconds - p.At) / 2 - 0.25);
    p.Name = Name(p);
  }
  return pieces;
}

std::string Describe(const TLoopCandidate& C, int Rate) {
  char s[200];
  std::snprintf(s, sizeof s, "%s %.3f–%.3f s (%.3f s) %s margin %+.1f dB", LoopKindName(C.Kind),
                double(C.Span.Landing) / Rate, double(C.Span.Jump) / Rate, double(C.LengthFrames()) / Rate,
                SeamVerdictName(C.Seam.Verdict), C.Seam.MarginDb);
  return s;
}

}  // namespace

bool RunFinderSet(const std::string& Only, const std::string& WriteTo) {
  std::map<std::string, std::vector<int>> ranks;  // 0: not listed
  std::vector<std::string> misses;
  for (const TPiece& p : Plan()) {
    if (!Only.empty() && p.Category != Only) continue;
    TLoopFinderOptions options;
    std::atomic<bool> cancel{false};
    const Bytes ogg = Encode(p);
    if (!WriteTo.empty())
      WriteBytes(WriteTo + "/" + p.Category + "-" + std::to_string(ranks[p.Category].size() + 1) + ".ogg", ogg);
    const std::optional<std::vector<TLoopCandidate>> found = FindLoops(OggSong(ogg), options, {{}, &cancel});
    const std::vector<TLoopCandidate> all = found.value_or(std::vector<TLoopCandidate>{});
    const auto hit = std::find_if(all.begin(), all.end(), p.Intended);
    const int rank = hit == all.end() ? 0 : static_cast<int>(hit - all.begin()) + 1;
    ranks[p.Category].push_back(rank);
    if (rank == 1) continue;
    std::string text = "  " + p.Category + ": " + p.Name + ": rank " + (rank ? std::to_string(rank) : "none") + "\n";
    for (size_t i = 0; i < all.size(); ++i)
      text += "      " + std::to_string(i + 1) + ". " + Describe(all[i], p.Spec.Rate) + "\n";
    misses.push_back(text);
  }
  std::printf("\nloop finder: rank of the intended loop (goal: first on at least 95 %%, in the first three on all)\n");
  std::printf("  %-26s %6s %6s %6s  ranks\n", "category", "pieces", "first", "top 3");
  bool pass = true;
  for (const auto& [category, list] : ranks) {
    const auto first = std::count(list.begin(), list.end(), 1);
    const auto top3 = std::count_if(list.begin(), list.end(), [](int r) { return r >= 1 && r <= 3; });
    std::string all;
    for (int r : list) all += " " + (r ? std::to_string(r) : std::string("-"));
    std::printf("  %-26s %6zu %6ld %6ld %s\n", category.c_str(), list.size(), static_cast<long>(first),
                static_cast<long>(top3), all.c_str());
    pass = pass && double(first) >= 0.95 * double(list.size()) && top3 == static_cast<long>(list.size());
  }
  std::printf("\nintended loop not first:\n");
  for (const std::string& m : misses) std::printf("%s", m.c_str());
  if (misses.empty()) std::printf("  (none)\n");
  std::printf("\nloop finder: %s\n", pass ? "PASS" : "FAIL");
  return pass;
}
