// Loop map drawing, pixel for pixel.
#include "app/LoopMap.h"

#include <algorithm>
#include <cmath>

namespace {

const QRgb kSelectedBand = qRgb(204, 204, 255);
const QRgb kBand = qRgb(255, 255, 255);
const QRgb kBar = qRgb(0, 0, 255);
const QRgb kMinuteLine = qRgb(0, 0, 0);
const QRgb kGridLine = qRgb(170, 170, 170);

// Fills columns [X1, X2) of rows [Y1, Y2), clipped to the picture.
void Fill(QImage& Picture, double X1, int Y1, double X2, int Y2, QRgb Colour) {
  const int x1 = static_cast<int>(std::clamp(X1, 0.0, static_cast<double>(Picture.width())));
  const int x2 = static_cast<int>(std::clamp(X2, 0.0, static_cast<double>(Picture.width())));
  for (int y = std::max(Y1, 0); y < std::min(Y2, Picture.height()); ++y) {
    QRgb* row = reinterpret_cast<QRgb*>(Picture.scanLine(y));
    std::fill(row + x1, row + std::max(x1, x2), Colour);
  }
}

}  // namespace

void PaintLoopMap(QImage& Picture, const TLoopTable& Entries, float TotalTime,
                  int Selected) {
  const double T = TotalTime < 0.01f ? 1.0 : static_cast<double>(TotalTime);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const int top = 120 - 8 * i, bottom = 128 - 8 * i;
    Fill(Picture, 0, top, kLoopMapWidth, bottom, i == Selected ? kSelectedBand : kBand);
    // Rounded half to even; a NaN end draws nothing, an infinite one is cut at the edge.
    const double x1 = std::nearbyint(static_cast<double>(Entries[i].BeginTime) * 600 / T);
    const double x2 = std::nearbyint(static_cast<double>(Entries[i].EndTime) * 600 / T);
    if (std::isnan(x1) || std::isnan(x2)) continue;
    Fill(Picture, std::min(x1, x2), top, std::max(x1, x2), bottom, kBar);
  }
  // A stream claiming an absurd length would otherwise mean billions of lines, all crowded into
  // the first columns; a hundred thousand are plenty to show that.
  const double n = std::min(std::nearbyint(T / 10), 1e5);
  for (double b = 0; b < n; ++b) {
    const double x = std::nearbyint(b * 10 * 600 / T);
    Fill(Picture, x, 0, x + 1, 128, std::fmod(b, 6) == 0 ? kMinuteLine : kGridLine);
  }
}
