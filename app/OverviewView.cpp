// Drawing of the stream overview: waveform columns, entry spans and the play cursor.
#include "app/OverviewView.h"

#include "engine/LoopFrames.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Paints a stream's waveform with the loop entries as labelled bars in lanes beneath it, and turns
// clicks into requests to seek or to select. The setters store what they are given, drop the
// cached waveform image when it no longer fits, and ask for a repaint; paintEvent rebuilds that
// image on demand. Painting and clicking share SpanRect and WaveHeight, so a click is judged by
// the geometry that was drawn. SetStream clears the overview, so for a new stream it has to come
// before SetOverview.
const QColor kBackground(250, 250, 250);
const QColor kWave(0, 110, 90);
const QColor kSpan(150, 150, 150);
const QColor kSelectedSpan(40, 90, 220);
const QColor kPastEnd(220, 40, 40);
const QColor kCursor(230, 120, 0);

// A NaN time differs from 0 too, so such an entry counts as set and gets a lane.
bool EntrySet(const TLoopEntry& E) { return E.BeginTime != 0 || E.EndTime != 0 || E.LoopCount != 0; }

QString CountText(int32_t Count) {
  if (Count == -1) return QStringLiteral("∞");
  return QStringLiteral("×%1").arg(Count);
}

}  // namespace

TOverviewView::TOverviewView(QWidget* Parent) : QWidget(Parent) {
  setMinimumHeight(150);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setCursor(Qt::PointingHandCursor);
}

void TOverviewView::SetStream(int Rate, int64_t Frames) {
  FRate = Rate;
  FFrames = Frames;
  FOverview.reset();
  FWaveform = QImage();
  update();
}

void TOverviewView::SetOverview(std::shared_ptr<const TOverview> Overview) {
  FOverview = std::move(Overview);
  FWaveform = QImage();
  update();
}

void TOverviewView::SetEntries(const TLoopTable& Entries, int Selected) {
  // Comparing bytes makes a NaN time equal to itself; with == on floats, such a table would look
  // changed at every call.
  if (std::memcmp(Entries.data(), FEntries.data(), sizeof FEntries) == 0 && Selected == FSelected) return;
  // Has to run before FEntries is replaced: LaneCount still counts the old table, the lambda the
  // new one by the same rule.
  const bool lanes = LaneCount() != [&] {
    int n = 0;
    for (const auto& e : Entries) n += EntrySet(e);
    return std::max(n, 1);
  }();
  FEntries = Entries;
  FSelected = Selected;
  if (lanes) FWaveform = QImage();  // the waveform's height changes
  update();
}

void TOverviewView::SetCursor(double Seconds) {
  if (Seconds == FCursor) return;
  FCursor = Seconds;
  update();
}

int TOverviewView::LaneCount() const {
  int n = 0;
  for (const auto& e : FEntries) n += EntrySet(e);
  return std::max(n, 1);
}

// At height 190 with two set entries: 190 - 2 * 14 - 2 = 160. The floor of 40 keeps a waveform
// when many lanes are in use.
int TOverviewView::WaveHeight() const { return std::max(40, height() - LaneCount() * kLaneHeight - 2); }

// An entry's lane is the number of set entries before it, so unset ones leave no gap.
int TOverviewView::Lane(int Entry) const {
  if (!EntrySet(FEntries[Entry])) return -1;
  int lane = 0;
  for (int i = 0; i < Entry; ++i) lane += EntrySet(FEntries[i]);
  return lane;
}

int TOverviewView::XOfFrame(int64_t Frame) const {
  if (FFrames <= 0) return 0;
  const double x = static_cast<double>(std::clamp<int64_t>(Frame, 0, FFrames)) * width() / static_cast<double>(FFrames);
  // Frame FFrames itself maps to width(), one past the last column: in 800 pixels, 1000 of 1000
  // gives 800 and is drawn at 799.
  return std::min(static_cast<int>(x), width() - 1);
}

QString TOverviewView::SpanLabel(int Entry) const {
  QString text = QStringLiteral("#%1 %2").arg(Entry).arg(CountText(FEntries[Entry].LoopCount));
  if (PastEnd(Entry)) text += QCoreApplication::translate("TOverviewView", "  終端の後");
  return text;
}

bool TOverviewView::PastEnd(int Entry) const {
  if (FRate <= 0 || Entry < 0 || Entry >= kLoopEntryCount || !EntrySet(FEntries[Entry])) return false;
  const TLoopEntry& e = FEntries[Entry];
  // Jumping exactly at FFrames is allowed, as all frames before it exist; landing there is not,
  // since no frame is left to play.
  return LoopJumpFrame(e.EndTime, FRate) > FFrames || LoopLandingFrame(e.BeginTime, FRate) >= FFrames;
}

QRect TOverviewView::SpanRect(int Entry) const {
  if (FRate <= 0 || Entry < 0 || Entry >= kLoopEntryCount) return {};
  const int lane = Lane(Entry);
  if (lane < 0) return {};
  const TLoopEntry& e = FEntries[Entry];
  const int x0 = XOfFrame(LoopLandingFrame(e.BeginTime, FRate));
  const int x1 = PastEnd(Entry) ? width() - 1 : XOfFrame(LoopJumpFrame(e.EndTime, FRate));
  const int y = WaveHeight() + 2 + lane * kLaneHeight;
  // The corners are sorted because an entry may begin after it ends. QRect includes both corners,
  // so a bar is 12 pixels high in its lane of 14.
  return QRect(QPoint(std::min(x0, x1), y), QPoint(std::max(x0, x1), y + kLaneHeight - 3));
}

void TOverviewView::resizeEvent(QResizeEvent*) { FWaveform = QImage(); }

void TOverviewView::RenderWaveform() {
  const int w = width(), h = WaveHeight();
  FWaveform = QImage(w, h, QImage::Format_RGB32);
  // Without an overview the blank image stays, and it keeps paintEvent from rendering again until
  // something changes.
  FWaveform.fill(kBackground);
  if (!FOverview || w <= 0) return;
  QPainter p(&FWaveform);
  // Two lanes at most: the first two channels are left and right, or the front pair, of any stream.
  const int lanes = std::min(FOverview->Channels(), 2);
  const int channels = FOverview->Channels();
  // The peaks are interleaved over all channels, not just the two drawn: with six channels, column
  // 10 of the second lane is at 10 * 6 + 1 = 61.
  const std::vector<TPeak> columns = FOverview->Columns(0, FOverview->Frames(), w);
  const double laneHeight = static_cast<double>(h) / lanes;
  p.setPen(QColor(225, 225, 225));
  for (int c = 1; c < lanes; ++c) p.drawLine(0, static_cast<int>(c * laneHeight), w, static_cast<int>(c * laneHeight));
  p.setPen(kWave);
  for (int c = 0; c < lanes; ++c) {
    // The 1 taken off keeps full scale inside its lane: with h 160 and two lanes, the first has
    // mid 40 and half 39, so it spans 1 to 79.
    const double mid = (c + 0.5) * laneHeight, half = laneHeight / 2 - 1;
    for (int x = 0; x < w; ++x) {
      const TPeak peak = columns[static_cast<size_t>(x * channels + c)];
      if (peak.Empty()) continue;
      const int top = static_cast<int>(std::lround(mid - std::clamp(peak.Max, -1.0f, 1.0f) * half));
      const int bottom = static_cast<int>(std::lround(mid - std::clamp(peak.Min, -1.0f, 1.0f) * half));
      p.drawLine(x, top, x, bottom);
    }
  }
}

void TOverviewView::paintEvent(QPaintEvent*) {
  if (FWaveform.isNull() || FWaveform.width() != width() || FWaveform.height() != WaveHeight()) RenderWaveform();
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  p.drawImage(0, 0, FWaveform);
  p.setPen(QColor(200, 200, 200));
  p.drawRect(0, 0, width() - 1, WaveHeight() - 1);
  if (FFrames <= 0) return;

  // The selected entry's points across the waveform.
  const TLoopEntry& sel = FEntries[FSelected];
  if (EntrySet(sel)) {
    p.setPen(QPen(kSelectedSpan, 1, Qt::DashLine));
    for (int64_t f : {LoopLandingFrame(sel.BeginTime, FRate), LoopJumpFrame(sel.EndTime, FRate)})
      if (f <= FFrames) p.drawLine(XOfFrame(f), 0, XOfFrame(f), WaveHeight() - 1);
  }

  QFont small = font();
  small.setPixelSize(10);
  p.setFont(small);
  for (int i = 0; i < kLoopEntryCount; ++i) {
    const QRect r = SpanRect(i);
    if (r.isNull()) continue;
    const bool past = PastEnd(i);
    const QColor color = past ? kPastEnd : i == FSelected ? kSelectedSpan : kSpan;
    p.fillRect(r.adjusted(0, 0, 1, 1), color);
    const QString text = SpanLabel(i);
    const int tw = p.fontMetrics().horizontalAdvance(text);
    p.setPen(Qt::white);
    if (r.width() >= tw + 6) {
      p.drawText(r.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    } else {
      // Too narrow for its label: beside it, on whichever side has room.
      p.setPen(color.darker(130));
      const QRect beside = r.right() + 4 + tw < width() ? QRect(r.right() + 4, r.top(), tw + 2, r.height())
                                                         : QRect(r.left() - tw - 6, r.top(), tw + 2, r.height());
      p.drawText(beside, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
  }

  if (FCursor >= 0 && FRate > 0) {
    const int x = XOfFrame(static_cast<int64_t>(FCursor * FRate));
    p.setPen(QPen(kCursor, 2));
    p.drawLine(x, 0, x, height() - 1);
  }
}

void TOverviewView::mousePressEvent(QMouseEvent* Event) {
  if (FFrames <= 0 || Event->button() != Qt::LeftButton) return;
  const QPoint at = Event->position().toPoint();
  if (at.y() < WaveHeight()) {
    // Column to frame to seconds: x 400 of 800 in 480000 frames at 48000 Hz is frame 240000, or 5
    // s.
    if (OnSeek) OnSeek(static_cast<double>(at.x()) * static_cast<double>(FFrames) / width() / FRate);
    return;
  }
  // The 2 pixels added at the sides make a very narrow bar easier to hit; those below fill the
  // lane without reaching the next one.
  for (int i = 0; i < kLoopEntryCount; ++i)
    if (SpanRect(i).adjusted(-2, 0, 2, 2).contains(at)) {
      if (OnSelect) OnSelect(i);
      return;
    }
}
