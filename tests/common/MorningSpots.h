#pragma once
// A small spot file the time view's tests and its command-line twin's share:
// home JO31LE on 2018-03-04, six spots a 20000 km map draws (06:00 to 07:50),
// two of 20 m, two of 40 m and two of 30 m; one without home; one of 700 km,
// shorter than the 1000 km map's smallest distance.

#include <QByteArray>

namespace kovrim::test {

inline const QByteArray MorningSpots =
    "2018-03-04  06:00   Q1AAA      14.097017   -20    0   JO31le   +37   5.012   Q4VPA     FD46wt   13631    8470\n"
    "2018-03-04  06:10   Q1AAA       7.040098   -16    0   JO31le   +37   5.012   Q4LUA     GF05tj   11460    7121\n"
    "2018-03-04  06:20   Q8ZLB      10.140244   -25    0   RE78ir   +43  19.953   Q1AAA     JO31LE   18558   11531\n"
    "2018-03-04  06:40   Q1AAA      14.097168   -24    0   JO31le   +37   5.012   Q8FKA     RH91fu   16258   10102\n"
    "2018-03-04  07:00   Q1AAA       7.040151   -17    0   JO31le   +37   5.012   Q7BYA     OM89ev    7795    4844\n"
    "2018-03-04  07:30   Q4WAB      14.097168   -19    0   CN87tp   +13   0.020   Q8ZLA     RF73jc   11267    7001\n"
    "2018-03-04  07:50   Q1AAA      10.140227     3    0   JO31LE   +37   5.012   Q3OHA     KP20le    1499     931\n"
    "2018-03-04  08:00   Q1AAA       3.570042   -10    0   JO31le   +37   5.012   Q2AAA     JN58td     700     435\n";

} // namespace kovrim::test
