// The loop map, pixel for pixel: bands, bars, grid, and values that must not break it.
#include "app/LoopMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

// Paints the loop map into an image in memory and compares it by exact colour, one row at a time.
// Paint draws a table of entries over white; Columns then gives the x positions of one colour on a
// row, to check against a count or an expected set. The picture is 600 columns wide, so a time's
// column is its share of the total length times 600.
const QRgb kWhite = qRgb(255, 255, 255), kSelected = qRgb(204, 204, 255), kBlue = qRgb(0, 0, 255),
           kBlack = qRgb(0, 0, 0), kGrey = qRgb(170, 170, 170);

QImage Paint(float Total, std::initializer_list<std::pair<int, TLoopEntry>> Set, int Selected = 0) {
  TLoopTable entries{};
  for (const auto& [i, e] : Set) entries[i] = e;
  QImage picture(kLoopMapWidth, kLoopMapHeight, QImage::Format_RGB32);
  picture.fill(Qt::white);
  PaintLoopMap(picture, entries, Total, Selected);
  return picture;
}

// Columns of row Y holding Colour.
std::set<int> Columns(const QImage& P, int Y, QRgb Colour) {
  std::set<int> xs;
  for (int x = 0; x < P.width(); ++x)
    if (P.pixel(x, Y) == Colour) xs.insert(x);
  return xs;
}

std::set<int> Range(int From, int To) {
  std::set<int> s;
  for (int x = From; x < To; ++x) s.insert(x);
  return s;
}

TEST(LoopMap, BandsAndTheSelectedEntry) {
  const QImage p = Paint(0, {}, 3);
  // Entry 0 has the bottom band and each next one lies 8 rows higher: entry 3 fills rows 96 to
  // 103.
  for (int i = 0; i < 16; ++i)
    for (int y = 120 - 8 * i; y < 128 - 8 * i; ++y)
      ASSERT_EQ(Columns(p, y, i == 3 ? kSelected : kWhite).size(), 600u) << "entry " << i << " row " << y;
  EXPECT_EQ(Columns(p, 128, kWhite).size(), 600u) << "the last row is never drawn";
}

TEST(LoopMap, GridLinesEveryTenSecondsBlackOnTheMinute) {
  struct Case {
    float total;
    std::set<int> black, grey;
  } cases[] = {
      {0, {}, {}},                       // nothing loaded: one second, no grid
      {25, {0}, {240}},                  // 25 / 10 rounds to 2: lines at 0 and 10 s
      {65, {0}, {92, 185, 277, 369, 462}},  // 6.5 rounds to 6: up to 50 s
      {65.1f, {0, 553}, {92, 184, 276, 369, 461}},  // seven lines, the last at 60 s
  };
  // Columns are rounded to the nearest: with 65 s, the line at 20 s falls at 184.6 and is drawn at
  // 185. A half in the number of lines goes to the even number, so 2.5 gives 2 and 6.5 gives 6.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.total);
    const QImage p = Paint(c.total, {});
    for (int y : {0, 64, 127}) {
      EXPECT_EQ(Columns(p, y, kBlack), c.black);
      EXPECT_EQ(Columns(p, y, kGrey), c.grey);
    }
  }
}

// Times in the wrong order are swapped: 0.5 and 0.1 of one second fill columns 60 to 299.
TEST(LoopMap, BarsSpanBeginToEndAndClipSafely) {
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float total;
    TLoopEntry entry;
    std::set<int> bar;
  } cases[] = {
      {"one second when nothing is loaded", 0, {0.25f, 0.5f, 1}, Range(150, 300)},
      {"end before begin", 1, {0.5f, 0.1f, 1}, Range(60, 300)},
      {"both times past the end", 10, {12, 15, 1}, {}},
      // At 10 s the grid's line at 0 s lies on top of column 0.
      {"negative begin cut at 0", 10, {-3, 5, 1}, Range(1, 300)},
      {"both zero", 10, {0, 0, 1}, {}},
      {"NaN begin", 10, {NAN, 5, 1}, {}},
      {"huge end", 10, {5, 1e30f, 1}, Range(300, 600)},
      {"minus huge begin", 10, {-1e30f, 5, 1}, Range(1, 300)},
      {"infinite end", 10, {5, inf, 1}, Range(300, 600)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QImage p = Paint(c.total, {{2, c.entry}});
    // Entry 2's band is rows 104 to 111, so these are its first and last; row 100 belongs to entry
    // 3.
    for (int y : {104, 111}) EXPECT_EQ(Columns(p, y, kBlue), c.bar);
    EXPECT_TRUE(Columns(p, 100, kBlue).empty()) << "other bands untouched";
  }
}

TEST(LoopMap, AbsurdLengthsFinish) {
  // A line for each ten seconds would be 1e29 lines, far too many to draw one by one and finish.
  const QImage p = Paint(1e30f, {{0, {1, 2, 1}}});
  EXPECT_TRUE(p.pixel(0, 0) == kBlack || p.pixel(0, 0) == kGrey) << "every line falls on column 0";
  EXPECT_EQ(p.pixel(1, 0), kWhite);
}

}  // namespace
