// The seam view's samples, drawing, zoom and dragging.
#include "app/SeamView.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

const QColor kBackground(255, 255, 255);
const QColor kHeard(20, 60, 160);
const QColor kContinuation(170, 190, 225);
const QColor kSeam(220, 40, 40);
const QColor kDrag(230, 120, 0);
const QColor kActive(255, 236, 190);  // behind the label of the point the keys move

}  // namespace

// ---- samples ----

void TSeamSamples::Reset(TFrameReader* Reader) {
  FReader = Reader;
  // Both windows are emptied because their samples came from the previous reader. With a Count of
  // 0, Holds refuses every non-empty range, so the next Prepare reads again.
  FAroundE = {};
  FAroundB = {};
}

void TSeamSamples::Prepare(int64_t B, int64_t E, int64_t Side) {
  if (!FReader) return;
  Cover(FAroundE, E, Side);
  Cover(FAroundB, B, Side);
}

// Reads at most one range per call. With 1,000,000 frames at 44100 Hz, Frame 300000 and Side
// 220500, frames 79500 to 520500 are needed; the margin of 110250 widens the read to 0 to 630750.
void TSeamSamples::Cover(TWindow& Window, int64_t Frame, int64_t Side) {
  const int64_t frames = FReader->Frames();
  const int64_t from = std::clamp<int64_t>(Frame - Side, 0, frames);
  const int64_t to = std::clamp<int64_t>(Frame + Side, 0, frames);
  // The needed range is already cut to the stream, so a point near either end does not ask for
  // frames that cannot exist and cause a read each time.
  if (Window.Holds(from, to - from)) return;
  // Room to move: a point dragged or stepped a little stays inside what is read now.
  const int64_t margin = std::max<int64_t>(Side / 2, FReader->Rate() / 2);
  Window.From = std::clamp<int64_t>(from - margin, 0, frames);
  Window.Samples = FReader->ReadRange(Window.From, std::clamp<int64_t>(to + margin, 0, frames) - Window.From);
  // Counted from the samples actually returned, so Holds does not promise frames that were not
  // read. The lower bound of 1 avoids dividing by zero channels.
  Window.Count = static_cast<int64_t>(Window.Samples.size()) / std::max(FReader->Channels(), 1);
}

// The pointer leads into a window's own vector, so it is valid only until Reset or a Prepare that
// reads that window again. A range spread over both windows yields nullptr.
const float* TSeamSamples::Run(int64_t From, int64_t Count) const {
  for (const TWindow* w : {&FAroundE, &FAroundB})
    if (w->Holds(From, Count)) return w->Samples.data() + (From - w->From) * Channels();
  return nullptr;
}

// ---- view ----

TSeamView::TSeamView(QWidget* Parent) : QWidget(Parent) {
  setMinimumHeight(180);
  setFocusPolicy(Qt::ClickFocus);
  setCursor(Qt::SizeHorCursor);
}

int64_t TSeamView::MaxSideFrames() const {
  return FSamples ? static_cast<int64_t>(kMaxSideSeconds * FSamples->Rate()) : 0;
}

void TSeamView::SetSeam(const TSeamSamples* Samples, int64_t B, int64_t E, const QString& Message) {
  FSamples = Samples;
  FB = B;
  FE = E;
  FMessage = Message;
  // The zoom survives a change of seam, but is set again when it exceeds the new stream's limit:
  // 220500 frames is too wide for a 22050 Hz stream, whose limit is 110250.
  if (FSamples && FSamples->Rate() > 0 && (FSide == 0 || FSide > MaxSideFrames()))
    FSide = std::min<int64_t>(MaxSideFrames(), FSamples->Rate());  // ±1 s to begin with
  update();
}

void TSeamView::SetSideFrames(int64_t Side) {
  // Without samples MaxSideFrames is 0; raising it to the minimum keeps the clamp's bounds in
  // order, which std::clamp requires.
  const int64_t max = std::max(MaxSideFrames(), kMinSideFrames);
  FSide = std::clamp(Side, kMinSideFrames, max);
  update();
}

void TSeamView::SetActivePoint(bool Begin) {
  FActiveBegin = Begin;
  update();
}

std::array<TSeamView::TRun, 3> TSeamView::Runs() const {
  const int64_t frames = FSamples ? FSamples->Frames() : 0;
  const int64_t from = std::max<int64_t>(FE - FSide - 1, 0);
  return {TRun{from, FE - from}, TRun{FE, std::min(FSide + 1, frames - FE)}, TRun{FB, std::min(FSide + 1, frames - FB)}};
}

double TSeamView::VerticalGain() const {
  if (!FSamples || FSamples->Rate() <= 0 || !(FB >= 0 && FB < FE && FE <= FSamples->Frames()) || Scale() >= 1) return 1;
  const int channels = FSamples->Channels(), lanes = std::clamp(channels, 1, 2);
  float peak = 0;
  for (const TRun& run : Runs()) {
    const float* s = run.Count > 0 ? FSamples->Run(run.From, run.Count) : nullptr;
    if (!s) continue;
    for (int64_t i = 0; i < run.Count; ++i)
      for (int c = 0; c < lanes; ++c) peak = std::max(peak, std::abs(s[i * channels + c]));
  }
  // Silence stays flat rather than magnifying rounding noise without end.
  return std::clamp(0.9 / std::max<double>(peak, 1e-9), 1.0, kMaxGain);
}

void TSeamView::ZoomIn() { SetSideFrames(static_cast<int64_t>(std::floor(static_cast<double>(FSide) / 1.5))); }
void TSeamView::ZoomOut() { SetSideFrames(static_cast<int64_t>(std::ceil(static_cast<double>(FSide) * 1.5))); }

// The full width spans 2 × FSide frames: 800 pixels at FSide 44100 give 110.25 frames a pixel. The
// lower bounds keep the result above zero and the division defined.
double TSeamView::Scale() const { return 2.0 * static_cast<double>(std::max<int64_t>(FSide, 1)) / std::max(width(), 1); }

// Rounded to whole frames: at 0.02 frames a pixel, a drag of 40 pixels is 0.8 and moves by 1,
// while 10 pixels is 0.2 and moves by nothing.
int64_t TSeamView::DragDelta() const { return std::llround((FMouseX - FPressX) * Scale()); }

void TSeamView::DrawRun(QPainter& P, int64_t From, int64_t Count, int64_t K, int C, int Top, int Height,
                        const QColor& Color, double Gain) const {
  if (Count <= 0) return;
  const float* s = FSamples->Run(From, Count);
  if (!s) return;
  const int channels = FSamples->Channels();
  const double scale = Scale(), mid = Top + Height / 2.0, half = Height / 2.0 - 2;
  auto y = [&](float v) { return mid - std::clamp(static_cast<double>(v) * Gain, -1.0, 1.0) * half; };
  P.setPen(Color);
  if (scale >= 1) {
    // Several frames a pixel: the lowest and highest of each column, joined to the column before.
    // Frame i of the run lies in column floor((offset + i) / scale).
    const double offset = static_cast<double>(K + FSide);
    const int firstColumn = std::max(0, static_cast<int>(std::floor(offset / scale)));
    const int lastColumn = std::min(width() - 1, static_cast<int>(std::floor((offset + static_cast<double>(Count - 1)) / scale)));
    bool joined = false;
    float last = 0;
    for (int col = firstColumn; col <= lastColumn; ++col) {
      const int64_t a = std::max<int64_t>(0, static_cast<int64_t>(std::ceil(col * scale - offset)));
      const int64_t b = std::min<int64_t>(Count, static_cast<int64_t>(std::ceil((col + 1) * scale - offset)));
      if (a >= b) continue;
      const float* at = s + a * channels + C;
      float lo = *at, hi = *at;
      for (int64_t i = a + 1; i < b; ++i) {
        at += channels;
        lo = std::min(lo, *at);
        hi = std::max(hi, *at);
      }
      if (joined) {
        lo = std::min(lo, last);
        hi = std::max(hi, last);
      }
      last = *at;
      joined = true;
      P.drawLine(QPointF(col + 0.5, y(hi)), QPointF(col + 0.5, y(lo)));
    }
    return;
  }
  // Fewer frames than pixels: a line through the samples, with a dot on each when they are far apart.
  QPainterPath path;
  const double step = 1 / scale;
  const int64_t first = std::max<int64_t>(0, static_cast<int64_t>(std::floor(-FSide - K)) - 1);
  const int64_t end = std::min<int64_t>(Count, static_cast<int64_t>(std::ceil(FSide - K)) + 1);
  for (int64_t i = first; i < end; ++i) {
    const QPointF at((static_cast<double>(K + i + FSide) + 0.5) * step, y(s[i * channels + C]));
    if (i == first)
      path.moveTo(at);
    else
      path.lineTo(at);
    if (step >= 6) P.fillRect(QRectF(at.x() - 1.5, at.y() - 1.5, 3, 3), Color);
  }
  P.setRenderHint(QPainter::Antialiasing, true);
  P.drawPath(path);
  P.setRenderHint(QPainter::Antialiasing, false);
}

void TSeamView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.setPen(QColor(200, 200, 200));
  p.drawRect(0, 0, width() - 1, height() - 1);
  const bool readable = FSamples && FSamples->Rate() > 0 && FB >= 0 && FB < FE && FE <= FSamples->Frames();
  if (!readable || !FMessage.isEmpty()) {
    p.setPen(QColor(120, 120, 120));
    p.drawText(rect(), Qt::AlignCenter, FMessage);
    if (!readable) return;
  }
  const int lanes = std::clamp(FSamples->Channels(), 1, 2);
  const int top = 16, laneHeight = (height() - top - 16) / lanes;
  const int seamX = static_cast<int>(std::lround(static_cast<double>(FSide) / Scale()));
  const double gain = VerticalGain();
  const auto [beforeE, afterE, fromB] = Runs();
  // The half of the label strip whose point the keys move.
  p.fillRect(FActiveBegin ? QRect(seamX + 1, 1, width() - seamX - 2, top - 2) : QRect(1, 1, seamX - 1, top - 2), kActive);
  for (int c = 0; c < lanes; ++c) {
    const int laneTop = top + c * laneHeight;
    p.setPen(QColor(230, 230, 230));
    p.drawLine(0, laneTop + laneHeight / 2, width(), laneTop + laneHeight / 2);
    // Without the jump: what follows E.
    DrawRun(p, afterE.From, afterE.Count, 0, c, laneTop, laneHeight, kContinuation, gain);
    // As heard: up to E, then from B.
    DrawRun(p, beforeE.From, beforeE.Count, beforeE.From - FE, c, laneTop, laneHeight, kHeard, gain);
    DrawRun(p, fromB.From, fromB.Count, 0, c, laneTop, laneHeight, kHeard, gain);
  }
  p.setPen(QPen(kSeam, 1));
  p.drawLine(seamX, top, seamX, height() - 16);

  QFont small = font();
  small.setPixelSize(11);
  QFont active = small;
  active.setBold(true);
  p.setPen(kSeam);
  p.setFont(FActiveBegin ? small : active);
  p.drawText(QRect(0, 1, seamX - 6, 14), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("E %1 ◀").arg(FE));
  p.setFont(FActiveBegin ? active : small);
  p.drawText(QRect(seamX + 6, 1, width() - seamX - 6, 14), Qt::AlignLeft | Qt::AlignVCenter,
             QStringLiteral("▶ B %1").arg(FB));
  p.setFont(small);
  p.setPen(QColor(110, 110, 110));
  const double seconds = static_cast<double>(FSide) / FSamples->Rate();
  const QString span = seconds >= 0.01 ? QStringLiteral("±%1 s").arg(seconds, 0, 'f', 3)
                                       : QCoreApplication::translate("TSeamView", "±%1 フレーム").arg(FSide);
  const QString magnified = gain > 1 ? QCoreApplication::translate("TSeamView", "   縦 ×%1").arg(gain, 0, 'f', gain < 10 ? 1 : 0)
                                     : QString();
  p.drawText(QRect(4, height() - 15, width() - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
             span + magnified + QCoreApplication::translate("TSeamView", "   濃い線: 聞こえる音　薄い線: ジャンプしなかった場合"));

  if (FDragging) {
    const int x = seamX + (FMouseX - FPressX);
    p.setPen(QPen(kDrag, 1, Qt::DashLine));
    p.drawLine(x, top, x, height() - 16);
    const int64_t d = DragDelta();
    p.setPen(kDrag);
    p.drawText(QRect(x + 4, top, 200, 14), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("%1 %2%3").arg(FDragBegin ? QStringLiteral("B") : QStringLiteral("E"))
                   .arg(d >= 0 ? QStringLiteral("+") : QString())
                   .arg(d));
  }
}

void TSeamView::wheelEvent(QWheelEvent* Event) {
  // Whole notches only: a delta of 240 gives 2, and 60 gives 0 and is ignored.
  const int notches = Event->angleDelta().y() / 120;
  if (notches == 0) return;
  const double factor = std::pow(1.25, -notches);
  // Turning up narrows the view by a factor of 0.8 per notch. The extra frame on widening adds to
  // the rounded result: 8 becomes 11.
  SetSideFrames(static_cast<int64_t>(std::llround(static_cast<double>(FSide) * factor)) + (notches < 0 ? 1 : 0));
  Event->accept();
}

void TSeamView::mousePressEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton) return;
  FPressed = true;
  FDragging = false;
  FPressX = FMouseX = static_cast<int>(Event->position().x());
  // The side grabbed says which point moves: E lies before the seam, B after it.
  FDragBegin = FPressX >= std::lround(static_cast<double>(FSide) / Scale());
}

void TSeamView::mouseMoveEvent(QMouseEvent* Event) {
  if (!FPressed) return;
  FMouseX = static_cast<int>(Event->position().x());
  // Three pixels separate a drag from a click. The flag stays set if the mouse returns, so the
  // start can be reached again, where the delta of 0 makes no edit.
  if (std::abs(FMouseX - FPressX) >= 3) FDragging = true;
  update();
}

void TSeamView::mouseReleaseEvent(QMouseEvent* Event) {
  if (Event->button() != Qt::LeftButton || !FPressed) return;
  FPressed = false;
  FMouseX = static_cast<int>(Event->position().x());
  // The drag state is copied and cleared before OnDrag runs, so the handler finds the view no
  // longer dragging.
  const bool dragged = FDragging;
  FDragging = false;
  update();
  // One edit for the whole drag, made when it ends.
  if (dragged && DragDelta() != 0 && OnDrag) OnDrag(FDragBegin, DragDelta());
}
