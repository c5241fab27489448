// The platform layer: text-list files, integer conversion, number formatting,
// colour values, the clock seam and the error reporting of event handlers.
// No test may open a modal box: recorders replace both boxes for the whole run.

#include "platform/Boxes.h"
#include "platform/Clock.h"
#include "platform/Colours.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/PlatformError.h"
#include "platform/Text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPalette>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <functional>
#include <limits>
#include <random>
#include <stdexcept>
#include <vector>

using namespace kovrim::platform;

using Handler = std::function<void()>;
// Registering Handler lets a data column hold a callable that runHandler's rows run.
Q_DECLARE_METATYPE(Handler)

namespace {
// An unreadable file yields a marker text, so a comparison with expected bytes fails visibly
// instead of against an empty array.
QByteArray readBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // Returns true only when the file opened and every byte was written. Truncate drops any longer
    // older content.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}
} // namespace

class PlatformTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir;
    // errorBoxes collects the texts sent to the error box by the handler set in initTestCase.
    QStringList errorBoxes;
    // messageBoxes collects message-box texts. cleanup fails any test that leaves one here.
    QStringList messageBoxes;
    QString path(const QString& name) const { return dir.filePath(name); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void loadTextList_data();
    void loadTextList();
    void saveTextList_data();
    void saveTextList();
    void savedListReadsBackUnchanged();
    void bytesThatAreNotUtf8SurviveALoadAndSave_data();
    void bytesThatAreNotUtf8SurviveALoadAndSave();
    void cutToBytesKeepsWholeCharacters_data();
    void cutToBytesKeepsWholeCharacters();
    void missingFileNamesTheFile();
    void unwritableFileNamesTheFile();

    void textToInt_data();
    void textToInt();

    void fixed_data();
    void fixed();
    void appendFixedGivesPrintfDigits();
    // The string_view overload of textToInt runs on the same rows as the QString one.
    void textToIntOfBytes_data() { textToInt_data(); }
    void textToIntOfBytes();

    void colours_data();
    void colours();
    void systemColourIsNotReadAsRgb();

    void clockReadingForMoment_data();
    void clockReadingForMoment();
    void clockOverride();

    void runHandler_data();
    void runHandler();
    void anythingElseThrownStillShowsABox();
};

void PlatformTest::initTestCase()
{
    QVERIFY(dir.isValid());
    // The recorders are set once for the run. They capture this, and the test object lives in main
    // for the whole of qExec.
    setErrorBoxHandler([this](const QString& text) { errorBoxes << text; });
    setMessageBoxHandler([this](const QString& text) { messageBoxes << text; });
}

void PlatformTest::init()
{
    // Both lists are cleared before each test, so each test sees only its own boxes.
    errorBoxes.clear();
    messageBoxes.clear();
}

void PlatformTest::cleanup()
{
    // Resets both overrides after each test, so a separator or fixed clock set by one test never
    // reaches the next.
    setDecimalSeparatorOverride(std::nullopt);
    setClockOverride(std::nullopt);
    // Any message box fails the test, and the texts joined with | are shown.
    QVERIFY2(messageBoxes.isEmpty(), qPrintable(messageBoxes.join(u'|')));
}

// ---- text lists ---------------------------------------------------------------

void PlatformTest::loadTextList_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("CR LF") << QByteArray("JO31\r\nFN20\r\n") << QStringList{"JO31", "FN20"};
    QTest::newRow("LF") << QByteArray("JO31\nFN20\n") << QStringList{"JO31", "FN20"};
    QTest::newRow("CR") << QByteArray("JO31\rFN20\r") << QStringList{"JO31", "FN20"};
    // Every ending kind may appear in one file; "d" has no break after it and still counts as a
    // line.
    QTest::newRow("mixed endings") << QByteArray("a\nb\r\nc\rd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("no final line break") << QByteArray("JO31\r\nFN20") << QStringList{"JO31", "FN20"};
    QTest::newRow("empty lines kept") << QByteArray("JO31\r\n\r\n\nFN20\r\n") << QStringList{"JO31", "", "", "FN20"};
    // LF followed by CR is two line ends, not one.
    QTest::newRow("LF CR ends two lines") << QByteArray("a\n\rb") << QStringList{"a", "", "b"};
    // An empty file gives no lines at all.
    QTest::newRow("empty file") << QByteArray("") << QStringList{};
    // A lone break is one empty line. In a non-empty file the final break only ends the last line,
    // as the CR LF row shows.
    QTest::newRow("one line break is one empty line") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("blanks kept") << QByteArray("  JO31 my club  \r\n") << QStringList{"  JO31 my club  "};
    QTest::newRow("UTF-8") << QByteArray("K\xc3\xb6ln \xe2\x98\x80\r\nleergro\xc3\x9f"
                                         "kreis.png\r\n")
                           << QStringList{QString::fromUtf8("Köln ☀"), QString::fromUtf8("leergroßkreis.png")};
}

void PlatformTest::loadTextList()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    const QString file = path("load.txt");
    QVERIFY(writeBytes(file, bytes));
    QCOMPARE(kovrim::platform::loadTextList(file), lines);
}

void PlatformTest::saveTextList_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("every line ends in CR LF") << QStringList{"JO31", "FN20"} << QByteArray("JO31\r\nFN20\r\n");
    QTest::newRow("empty lines kept") << QStringList{"JO31", "", "FN20"} << QByteArray("JO31\r\n\r\nFN20\r\n");
    QTest::newRow("one empty line") << QStringList{""} << QByteArray("\r\n");
    // An empty list gives an empty file, not a lone line break.
    QTest::newRow("empty list") << QStringList{} << QByteArray("");
    QTest::newRow("UTF-8") << QStringList{QString::fromUtf8("Köln ☀")} << QByteArray("K\xc3\xb6ln \xe2\x98\x80\r\n");
}

void PlatformTest::saveTextList()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    const QString file = path("save.txt");
    // Saving replaces a longer file entirely.
    QVERIFY(writeBytes(file, QByteArray(500, 'x')));
    kovrim::platform::saveTextList(file, lines);
    QCOMPARE(readBytes(file), bytes);
}

void PlatformTest::savedListReadsBackUnchanged()
{
    // Mixes an empty line, blanks and non-ASCII text, all of which must come back as saved.
    const QStringList history{"JO31AB", "", "FN20 the other club", QString::fromUtf8("KO85TS Москва")};
    const QString file = path("morleskentries.txt");
    kovrim::platform::saveTextList(file, history);
    QCOMPARE(kovrim::platform::loadTextList(file), history);
}

void PlatformTest::bytesThatAreNotUtf8SurviveALoadAndSave_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("shown"); // what the list holds where the bytes are valid

    // Each line is valid UTF-8 around the odd bytes, so the text a user sees
    // is right apart from the odd byte itself.
    QTest::newRow("Latin-1 umlaut") << QByteArray("JN58 M\xfcnchen") << QStringLiteral("JN58 M");
    // shown is empty because the odd byte comes first. Only the round trip below is then checked
    // for this row.
    QTest::newRow("Windows-1252 quotes") << QByteArray("\x93QRP\x94 club") << QString();
    QTest::newRow("lone continuation byte") << QByteArray("JO31 \x80x") << QStringLiteral("JO31 ");
    // The literal is split because b is a hexadecimal digit and would otherwise join the \xaf
    // escape.
    QTest::newRow("overlong slash") << QByteArray("a\xc0\xaf" "b") << QStringLiteral("a");
    QTest::newRow("encoded surrogate") << QByteArray("a\xed\xa0\x80" "b") << QStringLiteral("a");
    QTest::newRow("above U+10FFFF") << QByteArray("a\xf4\x90\x80\x80" "b") << QStringLiteral("a");
    QTest::newRow("cut sequence at the end") << QByteArray("K\xc3\xb6ln \xe2\x98") << QString::fromUtf8("Köln ");
    QTest::newRow("valid four-byte character") << QByteArray("QSL \xf0\x9f\x93\xbb ok") << QString::fromUtf8("QSL 📻 ok");
    QTest::newRow("bytes that look like an escape") << QByteArray("\xed\xb3\xbc") << QString();
}

void PlatformTest::bytesThatAreNotUtf8SurviveALoadAndSave()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, shown);
    const QString file = path("morleskentries.txt");
    // A valid second line follows the odd one and must come through both load and save unchanged.
    const QByteArray bytes = line + "\r\nFN20\r\n";
    QVERIFY(writeBytes(file, bytes));

    const QStringList lines = kovrim::platform::loadTextList(file);
    QCOMPARE(lines.size(), 2);
    // Only the valid text before the first odd byte is checked. What stands for that byte in the
    // QString is left to the loader.
    QVERIFY(lines.first().startsWith(shown));
    QCOMPARE(lines.at(1), QStringLiteral("FN20"));
    kovrim::platform::saveTextList(file, lines);
    // Saving the loaded list must give back the exact bytes, odd bytes included.
    QCOMPARE(readBytes(file), bytes);
}

void PlatformTest::cutToBytesKeepsWholeCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("cut");

    QTest::newRow("short text unchanged") << QString::fromUtf8("Köln") << 10 << QString::fromUtf8("Köln");
    // "Köln" is 5 bytes, since ö takes two. A limit of 3 keeps "Kö", while 2 keeps only "K" rather
    // than half of ö.
    QTest::newRow("cut after a whole ö") << QString::fromUtf8("Köln") << 3 << QString::fromUtf8("Kö");
    QTest::newRow("ö would be split") << QString::fromUtf8("Köln") << 2 << QStringLiteral("K");
    QTest::newRow("three-byte sign split after one byte") << QString::fromUtf8("ab☀") << 3 << QStringLiteral("ab");
    QTest::newRow("three-byte sign split after two bytes") << QString::fromUtf8("ab☀") << 4 << QStringLiteral("ab");
    // 📻 takes four bytes in UTF-8 and two QChars. With 4 bytes, a + 📻 needs 5, so only "a" remains
    // and the pair is not split.
    QTest::newRow("four-byte character split") << QString::fromUtf8("a📻") << 4 << QStringLiteral("a");
    QTest::newRow("four-byte character fits") << QString::fromUtf8("a📻b") << 5 << QString::fromUtf8("a📻");
    QTest::newRow("ASCII cut exactly") << QStringLiteral("JO31AB") << 4 << QStringLiteral("JO31");
    // A limit of zero gives an empty text.
    QTest::newRow("zero bytes") << QStringLiteral("JO31") << 0 << QString();
}

void PlatformTest::cutToBytesKeepsWholeCharacters()
{
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, cut);
    QCOMPARE(kovrim::platform::cutToBytes(text, std::size_t(maxBytes)), cut);
}

void PlatformTest::missingFileNamesTheFile()
{
    const QString file = path("mylocs.txt");
    QVERIFY(!QFile::exists(file));
    try {
        kovrim::platform::loadTextList(file);
        // Reaching this line means loadTextList returned without throwing for a missing file.
        QFAIL("no error for a missing file");
    } catch (const PlatformError& e) {
        // Only the file's name is required in the message, not the full wording.
        QVERIFY2(e.message().contains(QLatin1String("mylocs.txt")), qPrintable(e.message()));
    }
}

void PlatformTest::unwritableFileNamesTheFile()
{
    // The folder does not exist, so the write cannot even create its file.
    const QString file = path("no such folder/t1.txt");
    try {
        kovrim::platform::saveTextList(file, {"line"});
        QFAIL("no error for a file that cannot be written");
    } catch (const PlatformError& e) {
        QVERIFY2(e.message().contains(QLatin1String("t1.txt")), qPrintable(e.message()));
    }
}

// ---- integers -----------------------------------------------------------------

void PlatformTest::textToInt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("value");

    QTest::newRow("plain") << "500" << true << 500;
    QTest::newRow("minus sign") << "-7" << true << -7;
    QTest::newRow("plus sign") << "+7" << true << 7;
    QTest::newRow("leading zeros") << "007" << true << 7;
    // Blanks around the digits are accepted. The "blank inside" row shows that blanks between
    // digits are not.
    QTest::newRow("blanks around") << " 12 " << true << 12;
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    // 2147483648 does not fit an int, so the smallest int is written as -2147483647 - 1.
    QTest::newRow("smallest") << "-2147483648" << true << int(-2147483647 - 1);

    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("blanks only") << "   " << false << 0;
    QTest::newRow("sign only") << "-" << false << 0;
    QTest::newRow("trailing letter") << "12a" << false << 0;
    QTest::newRow("hexadecimal prefix") << "0x10" << false << 0;
    QTest::newRow("blank inside") << "1 2" << false << 0;
    QTest::newRow("decimal point") << "1.5" << false << 0;
    // One beyond either end is refused rather than wrapped around.
    QTest::newRow("one above the largest") << "2147483648" << false << 0;
    QTest::newRow("one below the smallest") << "-2147483649" << false << 0;
    QTest::newRow("far too large") << "99999999999999999999" << false << 0;
}

void PlatformTest::textToInt()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    try {
        const int result = kovrim::platform::textToInt(text);
        QVERIFY2(valid, qPrintable(QStringLiteral("accepted as %1").arg(result)));
        QCOMPARE(result, value);
    } catch (const PlatformError& e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        // Every refusal has the same form: the text in quotes followed by "is an invalid integer".
        QCOMPARE(e.message(), QLatin1Char('"') + text + QLatin1String("\" is an invalid integer"));
    }
}

// ---- fixed-point text -----------------------------------------------------------

void PlatformTest::fixed_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("expected");

    QTest::newRow("coordinate") << 51.0 << 6 << "." << "51.000000";
    QTest::newRow("negative coordinate") << -76.0 << 6 << "." << "-76.000000";
    QTest::newRow("earth radius") << 6366.197723675813 << 3 << "." << "6366.198";
    QTest::newRow("rounds up") << 292.97846643945104 << 2 << "." << "292.98";
    QTest::newRow("rounds down") << 55.484206004829076 << 2 << "." << "55.48";
    // -0.26 gives -0.3, the same digits as 0.26 with a minus sign in front.
    QTest::newRow("negative rounds away from zero") << -0.26 << 1 << "." << "-0.3";
    // With no decimals the text has no separator at all.
    QTest::newRow("no decimals") << 6164.911778314342 << 0 << "." << "6165";
    // Large values get no thousands grouping with either separator.
    QTest::newRow("no thousands separators") << 1234567.891 << 2 << "." << "1234567.89";
    QTest::newRow("comma separator") << 51.041666666666664 << 6 << "," << "51,041667";
    QTest::newRow("comma, negative") << -76.0 << 6 << "," << "-76,000000";
    QTest::newRow("comma, no thousands separators") << 23567.96718265137 << 2 << "," << "23567,97";
    QTest::newRow("comma, no decimals") << 6164.911778314342 << 0 << "," << "6165";
    // 1e200 has 201 digits before the point (the exact value of the double):
    // none may be lost to a fixed buffer.
    QTest::newRow("very large value keeps every digit")
        << 1e200 << 2 << "."
        << "9999999999999999697331222125103616594745032754550236264824175095034684"
           "8435554075534196338404706251868027512415973882408182135734368278484639"
           "385041047239877871023591066789981811181813306167128854888448.00";
}

void PlatformTest::fixed()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, separator);
    QFETCH(QString, expected);
    // fixed() reads the separator from this override; the row supplies it as a one-character text.
    setDecimalSeparatorOverride(separator.at(0));
    QCOMPARE(kovrim::platform::fixed(value, decimals), expected);
}

// The digits fixed() writes without printf must be printf's, to the last one:
// rounding half to even on the exact binary value, no sign for a value that
// rounds to zero, the separator given. Values at and next to exact halves, at
// the powers of two where the exponent changes, tiny and near the limit of the
// integer path, and many random ones.
void PlatformTest::appendFixedGivesPrintfDigits()
{
    // Builds the expected text with printf, then drops a minus sign from a result that has no
    // nonzero digit. For example, -0.004 at two places gives "-0.00", which becomes "0.00".
    auto printfText = [](long double x, int decimals) {
        // 512 bytes is ample: the largest values here are near 2^41, and even 25 places after the
        // point fit easily.
        char buffer[512];
        std::snprintf(buffer, sizeof buffer, "%.*Lf", decimals, x);
        QString text = QString::fromLatin1(buffer);
        if (text.startsWith(u'-') && std::none_of(text.begin(), text.end(), [](QChar c) { return c >= u'1' && c <= u'9'; }))
            text.remove(0, 1);
        return text;
    };
    // 0.5, 1.5 and 2.5 at no places must give 0, 2 and 2 by half to even. Decimal values such as
    // 0.005 are not exact in binary and round by the value actually stored.
    std::vector<long double> values = {0.0L, -0.0L, 0.5L, 1.5L, 2.5L, -2.5L, 0.125L, 0.375L, -0.625L, 0.005L, 0.015L,
                                       0.0049999L, -0.004L, 359.995L, 359.99999L, 6371.5L, 20015.086796L, 1e-30L,
                                       -1e-30L, 0x1p40L, -0x1p40L, 0x1p40L - 0.5L, 1099511627775.5L,
                                       std::numeric_limits<long double>::denorm_min(), 12345678901.0005L};
    // For each power 2^e from 2^-70 to 2^41, adds the power itself and its neighbours 2^(e-64)
    // below and above, where the exponent changes.
    for (int e = -70; e <= 41; ++e)
        for (long double d : {-1.0L, 0.0L, 1.0L})
            values.push_back(std::ldexp(1.0L, e) + d * std::ldexp(1.0L, e - 64));
    // The fixed seed makes the 50000 random values the same on every run.
    std::mt19937_64 rng(20261217);
    for (int i = 0; i < 50000; ++i) {
        // scale runs from 2^-20 to 2^39.
        const long double scale = std::ldexp(1.0L, int(rng() % 60) - 20);
        // Shifting right by 11 leaves 53 random bits. Dividing by 2^53 gives a fraction in [0, 1),
        // which is then scaled.
        long double x = (long double)(rng() >> 11) / 0x1p53L * scale;
        if (i % 3 == 0) // exactly on a half of the last place shown
            x = std::nearbyint(x * 1000) / 1000 + 0.0005L;
        // Odd values of i are negated, so signs alternate.
        values.push_back(i % 2 ? -x : x);
    }
    for (const QChar separator : {QChar(u'.'), QChar(u',')}) {
        // fixed() takes the separator from the override, while appendFixed takes it as an
        // argument. Both must agree with printf.
        setDecimalSeparatorOverride(separator);
        for (const long double x : values)
            for (int decimals = 0; decimals <= 3; ++decimals) {
                QString expected = printfText(x, decimals);
                // printf writes the point because the C locale is used, so it is replaced with the
                // separator being tested.
                expected.replace(u'.', separator);
                // appended starts with text, including a non-ASCII α, so appendFixed must add to
                // the string and leave what is already there.
                QString appended = QStringLiteral("α=");
                kovrim::platform::appendFixed(appended, x, decimals, separator);
                // QFAIL ends the test at the first mismatch and shows the value to 25 places
                // beside both texts.
                if (appended != QStringLiteral("α=") + expected || kovrim::platform::fixed(x, decimals) != expected)
                    QFAIL(qPrintable(QStringLiteral("%1 with %2 places: %3, printf %4")
                                         .arg(printfText(x, 25), QString::number(decimals), appended, expected)));
            }
    }
    // Beyond the integer path the text is printf's all the same.
    QString big;
    // 1e20 is exact in binary, so all twenty zeros before the separator are its real digits.
    kovrim::platform::appendFixed(big, 1e20L, 2, QChar(u','));
    QCOMPARE(big, QStringLiteral("100000000000000000000,00"));
    QString notANumber;
    kovrim::platform::appendFixed(notANumber, std::numeric_limits<long double>::quiet_NaN(), 2, QChar(u'.'));
    // For NaN the expected text is "Nan".
    QCOMPARE(notANumber, QStringLiteral("Nan"));
}

void PlatformTest::textToIntOfBytes()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, value);
    // The same rows pass as UTF-8 bytes, and the messages must still quote the original text.
    const QByteArray bytes = text.toUtf8();
    try {
        const int result = kovrim::platform::textToInt(std::string_view(bytes.constData(), std::size_t(bytes.size())));
        QVERIFY2(valid, qPrintable(QStringLiteral("accepted as %1").arg(result)));
        QCOMPARE(result, value);
    } catch (const PlatformError& e) {
        QVERIFY2(!valid, qPrintable(e.message()));
        QCOMPARE(e.message(), QLatin1Char('"') + text + QLatin1String("\" is an invalid integer"));
    }
}

// ---- colours ------------------------------------------------------------------

void PlatformTest::colours_data()
{
    QTest::addColumn<uint>("ref");
    QTest::addColumn<QColor>("color");

    // Red sits in the low byte.
    QTest::newRow("path colour maroon") << 0x000080u << QColor(128, 0, 0);
    QTest::newRow("marker colour red") << 0x0000FFu << QColor(255, 0, 0);
    QTest::newRow("green") << 0x00FF00u << QColor(0, 255, 0);
    QTest::newRow("blue") << 0xFF0000u << QColor(0, 0, 255);
    QTest::newRow("azimuth background") << 0x802020u << QColor(32, 32, 128);
    // 0x123456 reads as red 0x56, green 0x34 and blue 0x12.
    QTest::newRow("three different bytes") << 0x123456u << QColor(0x56, 0x34, 0x12);
    QTest::newRow("black") << 0x000000u << QColor(0, 0, 0);
    QTest::newRow("white") << 0xFFFFFFu << QColor(255, 255, 255);
}

void PlatformTest::colours()
{
    QFETCH(uint, ref);
    QFETCH(QColor, color);
    QCOMPARE(toQColor(ref), color);
    // The conversion back must give the same value, so both directions keep red in the low byte.
    QCOMPARE(uint(fromQColor(color)), ref);
}

void PlatformTest::systemColourIsNotReadAsRgb()
{
    // 0x8000001F names the form background, not the colour (31, 0, 0).
    QCOMPARE(toQColor(FormBackgroundColor), QApplication::palette().color(QPalette::Window));
    QVERIFY(toQColor(FormBackgroundColor) != QColor(31, 0, 0));
}

// ---- clock --------------------------------------------------------------------

void PlatformTest::clockReadingForMoment_data()
{
    QTest::addColumn<QDateTime>("moment");
    QTest::addColumn<QDate>("localDate");
    QTest::addColumn<QTime>("localTime");
    QTest::addColumn<int>("dayOfWeek"); // 0 = Sunday
    QTest::addColumn<int>("offset");    // UTC = local + offset, minutes

    // The process runs in central European time (see main below).
    QTest::newRow("summer, moment in UTC") << QDateTime(QDate(2024, 6, 21), QTime(12, 0), Qt::UTC)
                                           << QDate(2024, 6, 21) << QTime(14, 0) << 5 << -120;
    // 12:34:56.789 UTC in winter is 13:34:56.789 local, with the milliseconds kept, and the row
    // expects day 1, Monday.
    QTest::newRow("winter, moment in UTC, all fields")
        << QDateTime(QDate(2024, 1, 15), QTime(12, 34, 56, 789), Qt::UTC) << QDate(2024, 1, 15)
        << QTime(13, 34, 56, 789) << 1 << -60;
    // 14:00 at +02:00 is 12:00 UTC, which is again 14:00 locally. Only the way the moment is given
    // differs.
    QTest::newRow("Sunday, moment given at +02:00")
        << QDateTime(QDate(2024, 6, 23), QTime(14, 0), Qt::OffsetFromUTC, 7200) << QDate(2024, 6, 23)
        << QTime(14, 0) << 0 << -120;
    // 20:30 at -05:00 is 01:30 UTC the next day and 02:30 in winter time, so the local date falls
    // in the next year.
    QTest::newRow("moment at -05:00 is already next year here")
        << QDateTime(QDate(2024, 12, 31), QTime(20, 30), Qt::OffsetFromUTC, -5 * 3600) << QDate(2025, 1, 1)
        << QTime(2, 30) << 3 << -60;
}

void PlatformTest::clockReadingForMoment()
{
    QFETCH(QDateTime, moment);
    QFETCH(QDate, localDate);
    QFETCH(QTime, localTime);
    QFETCH(int, dayOfWeek);
    QFETCH(int, offset);

    const ClockReading r = clockReadingFor(moment);
    const kovrim::LocalTimeRecord& t = r.localTime;
    QCOMPARE(QDate(t.year, t.month, t.day), localDate);
    QCOMPARE(QTime(t.hour, t.minute, t.second, t.millisecond), localTime);
    QCOMPARE(int(t.dayOfWeek), dayOfWeek);
    QCOMPARE(int(r.zoneOffsetMinutes), offset);
    // The sign as the sun model reads it: the local fields plus the offset are UTC.
    QCOMPARE(QDateTime(localDate, localTime, Qt::UTC).addSecs(qint64(r.zoneOffsetMinutes) * 60), moment.toUTC());
}

void PlatformTest::clockOverride()
{
    ClockReading fixedReading;
    fixedReading.localTime = {1999, 6, 1, 21, 14, 0, 30, 500};
    fixedReading.zoneOffsetMinutes = -120;
    // While set, readClock must return this reading instead of the system clock.
    setClockOverride(fixedReading);
    const ClockReading first = readClock();
    QVERIFY(first.localTime == fixedReading.localTime);
    QCOMPARE(first.zoneOffsetMinutes, -120);
    // A second read gives the same reading, so the override does not advance between reads.
    QVERIFY(readClock().localTime == fixedReading.localTime);

    setClockOverride(std::nullopt);
    // Once the override is cleared, readClock reads the real clock again.
    QVERIFY(readClock().localTime.year >= 2024);
}

// ---- event handlers -------------------------------------------------------------

void PlatformTest::runHandler_data()
{
    QTest::addColumn<Handler>("handler");
    QTest::addColumn<QStringList>("boxes");

    QTest::newRow("no failure, no box") << Handler([] {}) << QStringList{};
    QTest::newRow("platform error shows its message")
        << Handler([] { throw PlatformError(QStringLiteral("Unable to open file \"t1.txt\"")); })
        << QStringList{QStringLiteral("Unable to open file \"t1.txt\"")};
    // The last character of "50O" is the letter O, so textToInt throws and runHandler shows its
    // message.
    QTest::newRow("text that is not an integer")
        << Handler([] { kovrim::platform::textToInt(QStringLiteral("50O")); })
        << QStringList{QStringLiteral("\"50O\" is an invalid integer")};
    QTest::newRow("standard exception shows its text") << Handler([] { throw std::runtime_error("disk full"); })
                                                       << QStringList{QStringLiteral("disk full")};
    // A text read from a file may hold a NUL; the message is not cut there.
    const QString withNul = QStringLiteral("-2") + QChar(u'\0') + QStringLiteral("5 dB");
    QTest::newRow("message holding a NUL is shown whole")
        << Handler([withNul] { kovrim::platform::textToInt(withNul); })
        << QStringList{QStringLiteral("\"") + withNul + QStringLiteral("\" is an invalid integer")};
}

void PlatformTest::runHandler()
{
    QFETCH(Handler, handler);
    QFETCH(QStringList, boxes);
    int before = 0;
    int after = 0;
    // runHandler runs the callable and turns anything it throws into exactly one error box instead
    // of letting it escape.
    kovrim::platform::runHandler([&] {
        ++before;
        handler();
        ++after;
    });
    // Whatever ran before the failure stays done; nothing after it runs.
    QCOMPARE(before, 1);
    // after is reached only when the handler did not throw, which for these rows is exactly when
    // no box is expected.
    QCOMPARE(after, boxes.isEmpty() ? 1 : 0);
    QCOMPARE(errorBoxes, boxes);
}

void PlatformTest::anythingElseThrownStillShowsABox()
{
    bool reached = false;
    kovrim::platform::runHandler([&] {
        reached = true;
        // An int is not derived from std::exception, so neither a message nor what() is available
        // to show.
        throw 42;
    });
    QVERIFY(reached);
    // Exactly one box must appear; its text is not checked.
    QCOMPARE(errorBoxes.size(), 1);
}

// The sun model reads the zone offset, so the process needs a known zone that has
// daylight saving time. A POSIX rule needs no zone database; it is set before Qt
// reads the local zone for the first time.
int main(int argc, char** argv)
{
    // The POSIX rule is one hour east of UTC, with summer time from the last Sunday in March to
    // the last Sunday in October at 03:00. It needs no zone database.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // tzset makes the C library read the new TZ now, before QApplication starts.
    tzset();
    QApplication app(argc, argv);
    PlatformTest test;
    // qExec runs the slots of this one test object with the command-line arguments.
    return QTest::qExec(&test, argc, argv);
}

#include "PlatformTest.moc"
