// The seam inspector's close view of one seam: the audio as heard across the jump (the frames
// before E, then those from B, as one line), the unspliced continuation after E drawn lighter,
// zoomable from seconds down to single samples; B or E is moved by dragging.
#pragma once

#include "engine/FrameReader.h"

#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// The samples around the two points of a seam, kept so that moving a point by a little reads
// nothing: a window around E and one around B, each read again only when its point leaves it.
// Window's thread only (it uses the window's reader).
class TSeamSamples {
public:
  // Reader: the loaded stream, owned by the caller for as long as this uses it; nullptr: none.
  void Reset(TFrameReader* Reader);
  // Makes sure the frames within Side of B and of E are at hand. Throws as the reader does.
  void Prepare(int64_t B, int64_t E, int64_t Side);

  int Rate() const { return FReader ? FReader->Rate() : 0; }
  int Channels() const { return FReader ? FReader->Channels() : 0; }
  int64_t Frames() const { return FReader ? FReader->Frames() : 0; }
  // Count frames from From, interleaved, when one window holds them all; else nullptr.
  const float* Run(int64_t From, int64_t Count) const;

private:
  struct TWindow {
    int64_t From = 0;
    int64_t Count = 0;
    std::vector<float> Samples;
    bool Holds(int64_t A, int64_t N) const { return A >= From && A + N <= From + Count; }
  };
  void Cover(TWindow& Window, int64_t Frame, int64_t Side);

  TFrameReader* FReader = nullptr;
  TWindow FAroundE, FAroundB;
};

// Window's thread only.
class TSeamView : public QWidget {
public:
  // The widest view: this many seconds either side of the seam.
  static constexpr double kMaxSideSeconds = 5;
  // The closest view: this many frames either side.
  static constexpr int64_t kMinSideFrames = 8;

  explicit TSeamView(QWidget* Parent);

  // Samples: what to draw from, Prepare()d by the caller for B and E with at least
  // MaxSideFrames(); nullptr or a seam that cannot be read (B ≥ E) draws Message instead.
  void SetSeam(const TSeamSamples* Samples, int64_t B, int64_t E, const QString& Message = {});
  int64_t MaxSideFrames() const;

  // Frames shown either side of the seam.
  int64_t SideFrames() const { return FSide; }
  void SetSideFrames(int64_t Side);
  void ZoomIn();
  void ZoomOut();

  // The point the keys move: B (Begin true) or E. The view marks it.
  void SetActivePoint(bool Begin);
  bool ActiveBegin() const { return FActiveBegin; }

  // How much the samples are magnified upwards: 1 while a pixel holds one frame or more; closer,
  // the loudest sample shown reaches near the lane's edge (up to kMaxGain).
  static constexpr double kMaxGain = 1000;
  double VerticalGain() const;

  // A drag ended: move E (Begin false) or B (Begin true) by Delta frames.
  std::function<void(bool Begin, int64_t Delta)> OnDrag;

  QSize sizeHint() const override { return {800, 240}; }

protected:
  void paintEvent(QPaintEvent* Event) override;
  void wheelEvent(QWheelEvent* Event) override;
  void mousePressEvent(QMouseEvent* Event) override;
  void mouseMoveEvent(QMouseEvent* Event) override;
  void mouseReleaseEvent(QMouseEvent* Event) override;

private:
  // Frames per pixel at the current zoom and width.
  double Scale() const;
  int64_t DragDelta() const;
  // Draws one line of frames [From, From + Count) of Samples, channel C, placed from offset K (the
  // seam at 0) in the lane from Top of Height.
  void DrawRun(QPainter& P, int64_t From, int64_t Count, int64_t K, int C, int Top, int Height, const QColor& Color,
               double Gain) const;
  // The three runs drawn (before E, after E, from B) as {From, Count}.
  struct TRun {
    int64_t From, Count;
  };
  std::array<TRun, 3> Runs() const;

  const TSeamSamples* FSamples = nullptr;
  int64_t FB = 0, FE = 0;
  QString FMessage;
  int64_t FSide = 0;  // 0: the widest, set once a stream is known
  bool FActiveBegin = false;
  // The drag under way: which point, where it began, where the mouse is.
  bool FPressed = false, FDragging = false, FDragBegin = false;
  int FPressX = 0, FMouseX = 0;
};
