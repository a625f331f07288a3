// A widget that shows a QImage, the window's picture area: at its top left, pixel for pixel, or
// stretched to fill a widget made larger than the picture.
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
    if (width() > Picture.width() || height() > Picture.height())
      painter.drawImage(rect(), Picture);
    else
      painter.drawImage(0, 0, Picture);
  }
};
