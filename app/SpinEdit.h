// An integer spin box whose text may hold any whole number while it is being typed; a number
// outside the range is brought to the nearer bound when the box loses the focus.
#pragma once

#include <QLineEdit>
#include <QSpinBox>

class TSpinEdit : public QSpinBox {
public:
  using QSpinBox::QSpinBox;
  // The text field inside, whose every text change is the box's change notification.
  QLineEdit* Editor() const { return lineEdit(); }

  QValidator::State validate(QString& Text, int& Pos) const override {
    const QValidator::State state = QSpinBox::validate(Text, Pos);
    bool number = false;
    Text.toInt(&number);
    return state == QValidator::Invalid && number ? QValidator::Intermediate : state;
  }
  void fixup(QString& Input) const override {
    bool number = false;
    const int n = Input.toInt(&number);
    if (number) Input = QString::number(n < minimum() ? minimum() : n > maximum() ? maximum() : n);
  }
};
