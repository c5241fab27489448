#include "TForm01.h"
namespace kovrim {
TForm01::TForm01(QWidget* parent) : QWidget(parent) {}
} // namespace kovrim
