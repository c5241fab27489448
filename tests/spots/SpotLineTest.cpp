// The spot-line format: how a row pasted from the spot listing is split into its
// thirteen words, the one-line summary of a row, and the band text of the legend.
// Lines are handled as bytes, so the fixtures are QByteArrays (NUL bytes included).

#include "spots/SpotLine.h"

#include <QByteArrayList>
#include <QTest>

#include <iterator>
#include <random>
#include <string>

using kovrim::SpotFields;

namespace {

// The worked row: thirteen words, columns padded by blanks to 109 bytes.
const QByteArray ExampleRow =
    "2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ        FN20qi   6200   3852";
// The same words with single blanks: 78 bytes, too short to be a spot.
const QByteArray ExampleRowSingleBlanks =
    "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852";

// The thirteen words of ExampleRow in field order; these are expected from every row below that
// keeps the same words.
const QByteArrayList ExampleFields = {"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                                      "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};

// leftJustified pads with `fill` up to `length` and never cuts a longer text; a fill of '\0' pads
// with NUL bytes.
QByteArray padTo(QByteArray text, qsizetype length, char fill = ' ')
{
    return text.leftJustified(length, fill);
}

QByteArrayList toList(const SpotFields& f)
{
    // The explicit size keeps NUL bytes inside a field, which a conversion through a C string
    // would drop.
    auto b = [](const std::string& s) { return QByteArray(s.data(), qsizetype(s.size())); };
    // The order matches ExampleFields, so comparing two lists compares the fields one by one.
    return {b(f.Date),     b(f.Time),   b(f.TxCall), b(f.FreqMHz), b(f.SnrDb),  b(f.Drift), b(f.TxGrid),
            b(f.PowerDbm), b(f.PowerW), b(f.RxCall), b(f.RxGrid),  b(f.DistKm), b(f.Extra)};
}

// Fields filled with a marker, so a test sees both "left untouched" and "overwritten".
SpotFields staleFields()
{
    SpotFields f;
    // Every field is set to "stale", so a test can tell a field the split left alone from one it
    // overwrote with an empty word.
    for (std::string* s : {&f.Date, &f.Time, &f.TxCall, &f.FreqMHz, &f.SnrDb, &f.Drift, &f.TxGrid, &f.PowerDbm,
                           &f.PowerW, &f.RxCall, &f.RxGrid, &f.DistKm, &f.Extra})
        *s = "stale";
    return f;
}

std::string_view view(const QByteArray& bytes)
{
    // The view spans the array's full size, so NUL bytes inside stay part of the line instead of
    // ending it; it is valid only while the array lives.
    return {bytes.constData(), std::size_t(bytes.size())};
}

} // namespace

class SpotLineTest : public QObject {
    Q_OBJECT

private slots:
    void splitSpotLine_data();
    void splitSpotLine();
    // Reuses the split table, so every line checked for the split also checks the distance-only
    // scan.
    void distanceWordAsSplitGivesIt_data() { splitSpotLine_data(); }
    void distanceWordAsSplitGivesIt();
    void distanceWordOfRandomLines();
    void nextSpotWord_data();
    void nextSpotWord();
    void controlCodeStopsEveryLaterWord();
    void spotSummary_data();
    void spotSummary();
    void bandText_data();
    void bandText();
};

void SpotLineTest::splitSpotLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("split");
    // On a failed split the test compares against a fresh staleFields() instead of this column.
    QTest::addColumn<QByteArrayList>("fields"); // empty list: the fields stay untouched

    // These lengths carry the rows below: if either example changed length, the 89 and 90 byte
    // rows would no longer sit on each side of the limit.
    QVERIFY(ExampleRow.size() == 109);
    QVERIFY(ExampleRowSingleBlanks.size() == 78);

    QTest::newRow("example row padded to 109") << ExampleRow << true << ExampleFields;
    QTest::newRow("example row with single blanks (78) is no spot") << ExampleRowSingleBlanks << false
                                                                   << QByteArrayList{};
    // Padding the 78-byte row with blanks to 89 bytes is still rejected; to 90 bytes it is
    // accepted with the same words, so 90 is the shortest line that is a spot.
    QTest::newRow("89 bytes is no spot") << padTo(ExampleRowSingleBlanks, 89) << false << QByteArrayList{};
    QTest::newRow("90 bytes is a spot") << padTo(ExampleRowSingleBlanks, 90) << true << ExampleFields;
    // An empty line is too short, so the split fails and the fields stay stale.
    QTest::newRow("empty line") << QByteArray() << false << QByteArrayList{};

    // Every separator run counts as one blank, whatever it is made of.
    QTest::newRow("tabs between words")
        << QByteArray("2018-03-04\t10:22\t\tQ1AAA\t14.097082\t-25\t0\tJO31le\t+37\t5.012\tQ9ZZZ\tFN20qi\t6200\t3852"
                      "\t\t\t\t\t\t\t\t\t\t\t\t")
        << true << ExampleFields;
    QTest::newRow("mixed blanks and tabs")
        << QByteArray("2018-03-04 \t 10:22\t \tQ1AAA  \t14.097082 \t-25\t 0 \t JO31le\t\t +37 5.012\t  Q9ZZZ"
                      " \t FN20qi \t6200\t \t3852 \t")
        << true << ExampleFields;
    // Padded to 95 bytes to pass the length check; the only separators between the first four
    // words are these control characters.
    QTest::newRow("CR, LF, VT, FF and 31 separate too")
        << padTo(QByteArray("2018-03-04\r\n10:22\x0b" "Q1AAA\x0c" "14.097082\x1f-25 0 JO31le +37 5.012 Q9ZZZ "
                            "FN20qi 6200 3852"),
                 95)
        << true << ExampleFields;

    // The last word needs no separator after it, and "3852XYZ" is 7 bytes, within the 15-byte word
    // limit.
    QTest::newRow("last word read up to the last byte")
        << QByteArray("2018-03-04   10:22   Q1AAA   14.097082   -25   0   JO31le   +37   5.012   Q9ZZZ   FN20qi   "
                      "6200   3852XYZ")
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852XYZ"};

    // The 20-byte call keeps its first 15 bytes, "Q1ABCDEFGHIJKLM"; the 5 bytes cut off are
    // dropped, not taken as the next field, so 14.097082 still lands in FreqMHz.
    QTest::newRow("20-byte word cut to 15, next field takes the next word")
        << padTo("2018-03-04 10:22 Q1ABCDEFGHIJKLMNOPQR 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852", 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1ABCDEFGHIJKLM", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};
    QTest::newRow("15-byte word kept whole")
        << padTo("2018-03-04 10:22 Q1ABCDEFGHIJKLM 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852", 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1ABCDEFGHIJKLM", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};

    // In these rows only a word starting with '+' fills PowerDbm; "5.012" does not, so PowerDbm
    // stays empty and the word becomes the watts.
    QTest::newRow("no dBm column: the watts move up, later words one field earlier")
        << QByteArray("2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  5.012  Q9ZZZ        FN20qi   "
                      "6200   3852")
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};
    // "-10" does not start with '+', so it becomes the watts and each later word moves one field
    // on: 5.012 lands in RxCall, and 3852 finds no field left and is dropped.
    QTest::newRow("negative dBm taken as watts, every later word shifted")
        << QByteArray("2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  -10   5.012  Q9ZZZ        "
                      "FN20qi   6200   3852")
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "", "-10", "5.012", "Q9ZZZ", "FN20qi", "6200"};

    // With fewer words than fields, the fields left over are overwritten with empty words, not
    // left stale; the padding to 100 bytes only passes the length check.
    QTest::newRow("ten words leave RxGrid, DistKm and Extra empty")
        << padTo("2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  +37   5.012  Q9ZZZ", 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "", "", ""};
    // After seven words the dBm word read is empty, so the watts field is empty as well.
    QTest::newRow("seven words: the empty dBm word leaves the watts empty")
        << padTo("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le", 100) << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le", "", "", "", "", "", ""};
    // 120 blanks are long enough, so the split succeeds with all thirteen fields empty: length
    // alone decides whether a line is a spot.
    QTest::newRow("blanks only") << QByteArray(120, ' ') << true
                                 << QByteArrayList{"", "", "", "", "", "", "", "", "", "", "", "", ""};
    // Reading stops after the thirteenth word, so the surplus words change nothing.
    QTest::newRow("words after the thirteenth are ignored")
        << ExampleRow + "   surplus words" << true << ExampleFields;

    // Only the first 255 bytes count: a word across byte 255 keeps its bytes up to 255.
    const QByteArray twelveWords = "2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200";
    // The twelve words take 73 bytes and are padded to 250; "ABCDEFGHIJ" then covers bytes 251 to
    // 260, and only bytes 251 to 255 ("ABCDE") are read.
    QTest::newRow("word across byte 255 is cut there")
        << padTo(twelveWords, 250) + "ABCDEFGHIJ" << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "ABCDE"};
    // Padded to 255, the word begins at byte 256 and is not seen at all, so Extra is empty.
    QTest::newRow("word starting at byte 256 is not seen")
        << padTo(twelveWords, 255) + "ABCDEFGHIJ" << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", ""};
    // Padded to 245, the word covers bytes 246 to 255 and is kept whole.
    QTest::newRow("word ending at byte 255 is whole")
        << padTo(twelveWords, 245) + "ABCDEFGHIJ" << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "ABCDEFGHIJ"};

    // Codes 0..8 are neither separators nor word bytes: the scan stops for good.
    QTest::newRow("code 1 inside a word ends the scan")
        << padTo("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31\x01le +37 5.012 Q9ZZZ FN20qi 6200 3852", 100) << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31", "", "", "", "", "", ""};
    // The split still succeeds: the scan stops after "Q1AAA", and every field from FreqMHz on is
    // empty.
    QTest::newRow("code 8 between words ends the scan, code 9 would not")
        << padTo("2018-03-04 10:22 Q1AAA\x08 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852", 100) << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "", "", "", "", "", "", "", "", "", ""};
    // Built by joining pieces, because a QByteArray made from a literal containing a NUL would
    // stop at it.
    const QByteArray nulInside = QByteArray("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9") +
                                 QByteArray(1, '\0') + QByteArray("ZZZ FN20qi 6200 3852");
    // The NUL cuts "Q9ZZZ" to "Q9", and every later field is empty.
    QTest::newRow("NUL byte inside a word ends the scan")
        << padTo(nulInside, 100) << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1AAA", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9", "", "", ""};
    // NUL bytes placed after the thirteenth word count towards the 90 bytes but never stop a word.
    QTest::newRow("NUL bytes count towards the 90") << padTo(ExampleRowSingleBlanks, 90, '\0') << true
                                                    << ExampleFields;
    // A NUL as the first byte stops the scan at once; the line is long enough, so the split
    // succeeds with every field empty.
    QTest::newRow("NUL first: every word empty")
        << QByteArray(1, '\0') + ExampleRow << true
        << QByteArrayList{"", "", "", "", "", "", "", "", "", "", "", "", ""};

    // Bytes above 127 are word bytes: UTF-8 letters, a no-break space, 0xFF.
    QTest::newRow("UTF-8 letters belong to the word")
        << padTo("2018-03-04 10:22 Q1\xc3\x84\xc3\x96 14.097082 -25 0 JO31le +37 5.012 Q9\xe2\x82\xac FN20qi 6200 3852",
                 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1\xc3\x84\xc3\x96", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9\xe2\x82\xac", "FN20qi", "6200", "3852"};
    // A no-break space (C2 A0, as browsers copy table cells) separates like a blank.
    QTest::newRow("no-break space separates")
        << padTo("2018-03-04 10:22 Q1AAA 14.097082 -25 0 JO31le +37 5.012 Q9ZZZ\xc2\xa0" "FN20qi 6200 3852", 100)
        << true << ExampleFields;
    // Each run mixing no-break spaces, blanks and a tab counts as one separator, and a run before
    // the first word is skipped.
    QTest::newRow("cells padded with no-break spaces and blanks")
        << QByteArray("\xc2\xa0" "2018-03-04 10:22\xc2\xa0 \xc2\xa0Q1AAA\xc2\xa0\xc2\xa0 14.097082 \xc2\xa0-25\xc2\xa0\t0 "
                      "JO31le\xc2\xa0+37 5.012 Q9ZZZ \xc2\xa0 FN20qi\xc2\xa0 6200\xc2\xa0 \xc2\xa0 3852\xc2\xa0")
        << true << ExampleFields;
    // The bytes past the 15-byte limit are dropped up to the no-break space, which still ends the
    // word.
    QTest::newRow("long word cut at 15, the no-break space after it still separates")
        << padTo("2018-03-04 10:22 Q1ABCDEFGHIJKLMNOPQR\xc2\xa0" "14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852",
                 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1ABCDEFGHIJKLM", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};
    // "Q1ABCDEFGHIJK" is 13 bytes; the no-break space ends it before the limit is reached.
    QTest::newRow("no-break space within the first 15 bytes ends the word there")
        << padTo("2018-03-04 10:22 Q1ABCDEFGHIJK\xc2\xa0" "14.097082 -25 0 JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852", 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "Q1ABCDEFGHIJK", "14.097082", "-25", "0", "JO31le",
                          "+37", "5.012", "Q9ZZZ", "FN20qi", "6200", "3852"};
    // Lengths stay counted in bytes: a no-break space counts two towards the 90.
    QTest::newRow("no-break spaces padding the row to 90 bytes")
        << ExampleRowSingleBlanks + QByteArray("\xc2\xa0").repeated(6) << true << ExampleFields;
    // Seven Ä fill 14 bytes; the eighth would need bytes 15 and 16, so it is left
    // out whole rather than split.
    QTest::newRow("UTF-8 word cut before a character that would be split")
        << padTo("2018-03-04 10:22 \xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84 14.097082 -25 0 "
                 "JO31le +37 5.012 Q9ZZZ FN20qi 6200 3852\xff",
                 100)
        << true
        << QByteArrayList{"2018-03-04", "10:22", "\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84\xc3\x84",
                          "14.097082", "-25", "0", "JO31le", "+37", "5.012", "Q9ZZZ", "FN20qi", "6200",
                          "3852\xff"};
}

void SpotLineTest::splitSpotLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, split);
    QFETCH(QByteArrayList, fields);

    // Starting from stale fields lets the test tell "overwritten with an empty word" from
    // "untouched".
    SpotFields got = staleFields();
    QCOMPARE(kovrim::SplitSpotLine(view(line), got), split);
    if (split)
        QCOMPARE(toList(got), fields);
    else
        QCOMPARE(toList(got), toList(staleFields()));
}

void SpotLineTest::nextSpotWord_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("start");     // 1-based
    QTest::addColumn<QByteArray>("word");
    // The position is 1-based, as is `start`.
    QTest::addColumn<int>("after");     // 1-based position left behind

    // Bytes 1 and 2 are skipped, the word is bytes 3 and 4, and the position stops on the blank at
    // 5.
    QTest::newRow("leading blanks skipped, stops on the blank after") << QByteArray("  AB  CD") << 1
                                                                      << QByteArray("AB") << 5;
    QTest::newRow("starts mid-word") << QByteArray("ABCD EF") << 3 << QByteArray("CD") << 5;
    QTest::newRow("word ends the line") << QByteArray(" EF") << 1 << QByteArray("EF") << 4;
    QTest::newRow("separators only") << QByteArray(" \t\r\n ") << 1 << QByteArray() << 6;
    // Starting past the end of "AB" gives an empty word and leaves the position unchanged.
    QTest::newRow("past the end") << QByteArray("AB") << 3 << QByteArray() << 3;
    QTest::newRow("empty line") << QByteArray() << 1 << QByteArray() << 1;
    // The word is cut to 15 bytes, but the position moves past all 20 bytes, onto the blank at 21.
    QTest::newRow("long word: position after the whole word")
        << QByteArray("ABCDEFGHIJKLMNOPQRST X") << 1 << QByteArray("ABCDEFGHIJKLMNO") << 21;
    // The position stays on the control code at 3, so the next call stops there again.
    QTest::newRow("control code ends the word and is not passed")
        << QByteArray("AB\x03" "CD") << 1 << QByteArray("AB") << 3;
    // The two blanks are skipped; the word is empty and the position rests on the code at 3.
    QTest::newRow("control code after separators") << QByteArray("  \x07" "AB") << 1 << QByteArray() << 3;
    // 14 bytes plus a 3-byte sign would need bytes 15 to 17, past the limit, so the sign is left
    // out whole; the position 18 is the blank after it.
    QTest::newRow("three-byte sign over the limit left out whole")
        << QByteArray("ABCDEFGHIJKLMN\xe2\x82\xac X") << 1 << QByteArray("ABCDEFGHIJKLMN") << 18;
    // 13 bytes plus a 4-byte character would end on byte 17, so the character is left out; the
    // position 19 is past the 18-byte line.
    QTest::newRow("four-byte character over the limit left out whole")
        << QByteArray("ABCDEFGHIJKLM\xf0\x9f\x93\xbbZ") << 1 << QByteArray("ABCDEFGHIJKLM") << 19;
    // 12 bytes plus a 3-byte sign end exactly on byte 15 and are kept; "XY" is dropped and the
    // position 18 is past the 17-byte line.
    QTest::newRow("character ending on byte 15 kept")
        << QByteArray("ABCDEFGHIJKL\xe2\x82\xacXY") << 1 << QByteArray("ABCDEFGHIJKL\xe2\x82\xac") << 18;
    // Bytes that do not form a character are cut plainly at 15: 14 letters and one 0xFC.
    QTest::newRow("bytes that are not UTF-8 cut at 15 as they are")
        << QByteArray("ABCDEFGHIJKLMN\xfc\xfc\xfc") << 1 << QByteArray("ABCDEFGHIJKLMN\xfc") << 18;
    QTest::newRow("DEL and 0xFF are word bytes") << QByteArray("\x7f\xff ") << 1 << QByteArray("\x7f\xff") << 3;
    // The position rests on the first byte of the no-break space, at 3.
    QTest::newRow("no-break space ends the word, position on it")
        << QByteArray("AB\xc2\xa0" "CD") << 1 << QByteArray("AB") << 3;
    // A blank, two no-break spaces and a blank fill bytes 1 to 6; "CD" is bytes 7 and 8, and the
    // position is 9.
    QTest::newRow("no-break spaces and blanks skipped before the word")
        << QByteArray(" \xc2\xa0\xc2\xa0 CD") << 1 << QByteArray("CD") << 9;
    // The position is 21, on the first byte of the no-break space after the 20-byte word.
    QTest::newRow("long word: position on the no-break space after it")
        << QByteArray("ABCDEFGHIJKLMNOPQRST\xc2\xa0X") << 1 << QByteArray("ABCDEFGHIJKLMNO") << 21;
    // A C2 byte followed by another byte stays in the word; only C2 A0 separates, and the position
    // 4 rests on it.
    QTest::newRow("other characters of the C2 lead byte stay in the word")
        << QByteArray("A\xc2\xa9\xc2\xa0") << 1 << QByteArray("A\xc2\xa9") << 4;
    // A C2 with no byte after it cannot be a no-break space, so it stays in the word.
    QTest::newRow("a lone C2 at the end stays in the word")
        << QByteArray("AB\xc2") << 1 << QByteArray("AB\xc2") << 4;
}

void SpotLineTest::nextSpotWord()
{
    QFETCH(QByteArray, line);
    QFETCH(int, start);
    QFETCH(QByteArray, word);
    QFETCH(int, after);

    // NextSpotWord advances `position` in place; the comparison below checks where it was left.
    std::size_t position = std::size_t(start);
    const std::string got = kovrim::NextSpotWord(view(line), position);
    QCOMPARE(QByteArray::fromStdString(got), word);
    QCOMPARE(position, std::size_t(after));
}

// After a control code NextSpotWord returns an empty word and never moves past it, which is why a
// split leaves every later field empty.
void SpotLineTest::controlCodeStopsEveryLaterWord()
{
    // The explicit length of 3 and the separate NUL piece keep the NUL, at byte 4, inside the
    // line.
    const QByteArray line = QByteArray("AB ", 3) + QByteArray(1, '\0') + QByteArray(" CD EF");
    std::size_t position = 1;
    QCOMPARE(kovrim::NextSpotWord(view(line), position), std::string("AB"));
    // Three more calls show the position stays at 4 each time.
    for (int call = 0; call < 3; ++call) {
        QCOMPARE(kovrim::NextSpotWord(view(line), position), std::string());
        QCOMPARE(position, std::size_t(4));
    }
}

void SpotLineTest::spotSummary_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("summary");

    // The summary is SNR with "dB", RxGrid, RxCall, dBm with "dBm", watts with "W" and distance
    // with "km", one blank apart.
    QTest::newRow("example row") << ExampleRow << QStringLiteral("-25dB FN20qi Q9ZZZ +37dBm 5.012W 6200km");
    // PowerDbm is empty, so "dBm" follows the blank after the call directly.
    QTest::newRow("no dBm column: dBm stands right after the call's blank")
        << QByteArray("2018-03-04  10:22   Q1AAA         14.097082   -25   0  JO31le  5.012  Q9ZZZ        FN20qi   "
                      "6200   3852")
        << QStringLiteral("-25dB FN20qi Q9ZZZ dBm 5.012W 6200km");
    QTest::newRow("letter case of the file kept")
        << padTo("2018-03-04 10:22 q1aaa 7.040100 +3 0 jo31le +23 0.200 q9zzz fn20QI 6200 3852", 95)
        << QStringLiteral("+3dB fn20QI q9zzz +23dBm 0.200W 6200km");
    // With every field empty, the blanks between the fields remain: "dB", three blanks, then "dBm
    // W km".
    QTest::newRow("blank row: only the fixed texts") << QByteArray(100, ' ') << QStringLiteral("dB   dBm W km");
}

void SpotLineTest::spotSummary()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, summary);

    SpotFields fields;
    // The summary is made from the fields of a real split, which must succeed.
    QVERIFY(kovrim::SplitSpotLine(view(line), fields));
    QCOMPARE(QString::fromStdString(kovrim::SpotSummary(fields)), summary);
}

void SpotLineTest::bandText_data()
{
    QTest::addColumn<QByteArray>("freq");
    QTest::addColumn<QByteArray>("band");

    // The band is the text before the dot, at most two characters: "7.038600" gives "7",
    // "144.489000" is cut to "14".
    QTest::newRow("7 MHz") << QByteArray("7.038600") << QByteArray("7");
    QTest::newRow("630 m") << QByteArray("0.474200") << QByteArray("0");
    QTest::newRow("14 MHz") << QByteArray("14.095600") << QByteArray("14");
    QTest::newRow("144 MHz reads as 14") << QByteArray("144.489000") << QByteArray("14");
    QTest::newRow("10 MHz") << QByteArray("10.140200") << QByteArray("10");
    QTest::newRow("1.8 MHz") << QByteArray("1.838100") << QByteArray("1");
    // Without a dot the first two characters are taken; a single character is kept as it is.
    QTest::newRow("no dot: first two") << QByteArray("14097") << QByteArray("14");
    QTest::newRow("no dot, one character") << QByteArray("7") << QByteArray("7");
    // A dot as the first character is treated as if there were no dot, giving the first two
    // characters ".4".
    QTest::newRow("dot first: first two") << QByteArray(".474") << QByteArray(".4");
    QTest::newRow("empty") << QByteArray() << QByteArray();
}

void SpotLineTest::bandText()
{
    QFETCH(QByteArray, freq);
    QFETCH(QByteArray, band);
    QCOMPARE(QByteArray::fromStdString(kovrim::BandText(view(freq))), band);
}

// A batch looks at the distance word alone of a line it may pass over: it must be
// the very word the split gives.
void SpotLineTest::distanceWordAsSplitGivesIt()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, split);
    const std::string_view text(line.constData(), std::size_t(line.size()));
    std::string_view km;
    // The distance-only scan must accept and reject exactly the lines the split does.
    QCOMPARE(kovrim::SpotLineDistance(text, km), split);
    kovrim::SpotFields fields;
    // The unqualified SplitSpotLine is found through argument-dependent lookup, since `fields` is
    // a kovrim type.
    if (SplitSpotLine(text, fields))
        QCOMPARE(std::string(km), fields.DistKm);
}

// Compares the distance-only scan with the full split over many random lines.
void SpotLineTest::distanceWordOfRandomLines()
{
    // Words of every length, separated by runs of blanks, tabs, control codes and
    // no-break spaces, with and without a dBm column, cut at 255 bytes or not.
    std::mt19937 rng(90);
    // The pieces mix separators, a control code, signed words with and without '+', a word over
    // the 15-byte limit, two-byte letters and DEL.
    const std::string pieces[] = {" ", "   ", "\t", "\xC2\xA0", "\x01", "+37", "+", "5.012", "-25", "6200",
                                  "FN20qi", "Q1ABCDEFGHIJKLMNOPQR", "\xC3\xA9\xC3\xA9", "x", "\x7F", "+0"};
    for (int i = 0; i < 20000; ++i) {
        std::string line;
        // Each line has 5 to 44 pieces, since rng() % 40 ranges from 0 to 39.
        const int words = 5 + int(rng() % 40);
        for (int w = 0; w < words; ++w)
            line += pieces[rng() % std::size(pieces)];
        std::string_view km;
        kovrim::SpotFields fields;
        const bool split = SplitSpotLine(line, fields);
        QCOMPARE(kovrim::SpotLineDistance(line, km), split);
        // The failure message carries the random line and both distance words, so the failing case
        // can be read from the log.
        if (split && std::string(km) != fields.DistKm)
            QFAIL(qPrintable(QString::fromStdString("line \"" + line + "\": " + std::string(km) + " / " + fields.DistKm)));
    }
}

// The test runs without an application object, because nothing here needs a GUI.
QTEST_APPLESS_MAIN(SpotLineTest)
#include "SpotLineTest.moc"
