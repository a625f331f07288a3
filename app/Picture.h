// A widget that shows a QImage at its top left, the window's picture area.
#pragma once

#include <QImage>
#include <QPainter>
#include <QWidget>

class TPicture : public QWidget {
public:
  using QWidget::QWidget;
  QImage Picture;

protected:
  void paintEvent(QPaintEvent*) override {
    if (Picture.isNull()) return;
    QPainter painter(this);
    painter.drawImage(0, 0, Picture);
  }
};
