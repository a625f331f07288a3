// The seam inspector's view of a whole stream: its waveform, the sixteen loop entries as spans,
// the play cursor; a click on the waveform asks to seek there, a click on a span to select it.
#pragma once

#include "analysis/Overview.h"
#include "engine/OggDataLib.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>


// Window's thread only. Draws only from what it was given; computes nothing but columns.
class TOverviewView : public QWidget {
public:
  explicit TOverviewView(QWidget* Parent);

  // The stream's length, known at load, before its waveform is; Frames 0: nothing loaded.
  void SetStream(int Rate, int64_t Frames);
  // The waveform, once computed (empty: being computed, or nothing loaded).
  void SetOverview(std::shared_ptr<const TOverview> Overview);
  void SetEntries(const TLoopTable& Entries, int Selected);
  // The play cursor in stream seconds; negative hides it.
  void SetCursor(double Seconds);

  // Asked for by a click on the waveform, in stream seconds.
  std::function<void(double Seconds)> OnSeek;
  // Asked for by a click on an entry's span.
  std::function<void(int Entry)> OnSelect;

  // Where things are drawn, for the window and its tests.
  int XOfFrame(int64_t Frame) const;
  // Entry's span (empty when it is not drawn: all zero).
  QRect SpanRect(int Entry) const;
  // Whether Entry's end lies past the stream's end (drawn flagged).
  bool PastEnd(int Entry) const;
  // The words on Entry's span: its number, its count, and whether it ends past the stream.
  QString SpanLabel(int Entry) const;
  bool HasWaveform() const { return FOverview != nullptr; }

  QSize sizeHint() const override { return {800, 190}; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void resizeEvent(QResizeEvent* Event) override;

private:
  static constexpr int kLaneHeight = 14;
  // Set entries get a lane each, in table order; the waveform takes the rest of the height.
  int LaneCount() const;
  int WaveHeight() const;
  int Lane(int Entry) const;  // -1 for an entry left out (all zero)
  void RenderWaveform();

  int FRate = 0;
  int64_t FFrames = 0;
  std::shared_ptr<const TOverview> FOverview;
  QImage FWaveform;  // the waveform at the current size; redrawn on resize and new data
  TLoopTable FEntries{};
  int FSelected = 0;
  double FCursor = -1;
};
