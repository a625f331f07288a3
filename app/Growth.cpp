// Placing a fixed layout's widgets in a larger room.
#include "app/Growth.h"

#include <algorithm>

void TGrowth::Add(QWidget* Widget, int Follow) { FItems.push_back({Widget, Widget->geometry(), Follow}); }

void TGrowth::Fit(QSize Room) const {
  const int dx = std::max(0, Room.width() - FBase.width()), dy = std::max(0, Room.height() - FBase.height());
  for (const TItem& item : FItems) {
    QRect r = item.Base;
    if (item.Follow & MovesRight) r.translate(dx, 0);
    if (item.Follow & MovesDown) r.translate(0, dy);
    if (item.Follow & Widens) r.setWidth(r.width() + dx);
    if (item.Follow & Deepens) r.setHeight(r.height() + dy);
    item.Widget->setGeometry(r);
  }
}
