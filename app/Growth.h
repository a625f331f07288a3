// How a fixed layout uses a window larger than the one it was made for: each widget keeps its
// place and size at the layout's own size, and beyond it grows or moves by the extra room.
#pragma once

#include <QRect>
#include <QSize>
#include <QWidget>

#include <vector>

class TGrowth {
public:
  enum TFollow {
    Stays = 0,
    Widens = 1,     // width + the extra width
    Deepens = 2,    // height + the extra height
    MovesDown = 4,  // y + the extra height
    MovesRight = 8, // x + the extra width
  };
  // Base: the room the layout was made for. Widgets are added at their layout geometry.
  explicit TGrowth(QSize Base) : FBase(Base) {}
  void Add(QWidget* Widget, int Follow);
  // Places every widget for a room of Room: at their layout geometry when Room is no larger.
  void Fit(QSize Room) const;

private:
  struct TItem {
    QWidget* Widget;
    QRect Base;
    int Follow;
  };
  QSize FBase;
  std::vector<TItem> FItems;
};
