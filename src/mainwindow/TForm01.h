#pragma once
#include <QWidget>
namespace kovrim {
class TForm01 : public QWidget {
    Q_OBJECT
public:
    explicit TForm01(QWidget* parent = nullptr);
};
} // namespace kovrim
