/*
 * Qt Test cases for the title order, covering case folding, the comparison of titles, the 64-bit
 * prefix keys and the trimming of blanks. Each table slot fills named columns row by row, and the
 * slot of the same name without "_data" fetches one row per run. The order test checks
 * CompareTitles against TitleLess and against a byte order built from FoldText and UTF-8. The
 * prefix-key test checks that the keys never contradict CompareTitles.
 */
#include "core/TitleOrder.h"
#include "core/Trim.h"

#include <QTest>
#include <algorithm>
#include <random>

using namespace kv;

class TestTitleOrder : public QObject
{
    Q_OBJECT

private slots:
    // Rows pair a text with the result FoldText must give for it.
    void fold_data();
    void fold();
    void lowerCaseFoldsToItselfButYo();
    void order_data();
    void order();
    void prefixKeysAgreeWithTheOrder();
    void trim_data();
    void trim();
};

// A row whose text and folded text are the same shows characters that fold must leave alone.
void TestTitleOrder::fold_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("Latin") << "Hello WORLD"
                           << "hello world";
    QTest::newRow("Cyrillic") << "ПРИВЕТ Мир"
                              << "привет мир";
    QTest::newRow("ё and Ё read as е") << "Ёлка, ёж"
                                       << "елка, еж";
    QTest::newRow("Ukrainian and accents") << "ЇЖАК Über ÉTÉ"
                                           << "їжак über été";
    QTest::newRow("longer or shorter lower case stays")
        << QStringLiteral("\u0130 \u212a \u023a \u1e9e") << QStringLiteral("\u0130 \u212a \u023a \u1e9e");
    QTest::newRow("Greek, final sigma kept") << "ΣΟΦΙΑ ς"
                                             << "σοφια ς";
    QTest::newRow("a pair folds as one letter")
        << QStringLiteral("\U00010400x") << QStringLiteral("\U00010428x");
    QTest::newRow("lone surrogates stay")
        << QString(QChar(0xD801)) + "A" + QChar(0xDC00) << QString(QChar(0xD801)) + "a" + QChar(0xDC00);
    QTest::newRow("empty") << QString() << QString();
}

void TestTitleOrder::fold()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    // Besides the whole text, each code point goes through FoldCodePoint. Its result is matched to
    // the folded text's code point at the same index, so every row's folded text must have as many
    // code points as its input.
    QCOMPARE(FoldText(text), folded);
    const QList<uint> points = text.toUcs4();
    const QList<uint> want = folded.toUcs4();
    for (qsizetype i = 0; i < points.size(); ++i)
        QCOMPARE(uint(FoldCodePoint(points[i])), want[i]);
}

void TestTitleOrder::lowerCaseFoldsToItselfButYo()
{
    // The list orders lower-cased titles in the title order: that must be the order of the
    // lower-cased titles with ё read as е, whatever Qt's lower case gives.
    for (char32_t c = 0; c <= 0x1FFFF; ++c) {
        // Surrogate code points are not characters on their own, so they are left out of the
        // sweep.
        if (QChar::isSurrogate(c))
            continue;
        const QString lower = QString::fromUcs4(&c, 1).toLower();
        QString want = lower;
        want.replace(QChar(0x0451), QChar(0x0435));
        // On failure, the message names the code point in hexadecimal.
        QVERIFY2(FoldText(lower) == want, qPrintable(QString::number(uint(c), 16)));
    }
}

// The order column is the sign CompareTitles must return: -1 when a comes first, 0 when the titles
// are equal, 1 when b comes first.
void TestTitleOrder::order_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("same") << "Opera"
                          << "Opera" << 0;
    QTest::newRow("case does not count") << "Banana"
                                         << "apple" << 1;
    QTest::newRow("Cyrillic case") << "Яндекс"
                                   << "жук" << 1;
    QTest::newRow("digits, Latin, Cyrillic") << "1С"
                                             << "apple" << -1;
    QTest::newRow("Latin before Cyrillic") << "zebra"
                                           << "арбуз" << -1;
    QTest::newRow("ё read as е") << "ёж"
                                 << "Ель" << -1;
    QTest::newRow("a beginning first") << "Op"
                                       << "Opera" << -1;
    // "a" is a beginning of "a" followed by NUL, so the shorter title comes first even though NUL
    // is the lowest code point.
    QTest::newRow("NUL after the end") << QString("a") << QString("a") + QChar(0) << -1;
    // Titles that fold alike, by their code points.
    QTest::newRow("alike: Ё before Е") << "Ёлка"
                                       << "Елка" << -1;
    QTest::newRow("alike: Е before е") << "Елка"
                                       << "елка" << -1;
    QTest::newRow("alike: е before ё") << "елка"
                                       << "ёлка" << -1;
    QTest::newRow("alike: capitals first") << "MICROSOFT"
                                           << "Microsoft" << -1;
    QTest::newRow("a pair folds as one letter")
        << QStringLiteral("\U00010400b") << QStringLiteral("\U00010428a") << 1;
    // UTF-8 of U+1F600 starts with byte F0, while any character below U+10000 starts with a
    // smaller byte, so the pair sorts after U+FF21.
    QTest::newRow("pairs after the rest of the basic plane")
        << QStringLiteral("\U0001F600") << QStringLiteral("\uFF21") << 1;
    QTest::newRow("İ stays İ") << QStringLiteral("\u0130stanbul") << "jakarta" << 1;
}

void TestTitleOrder::order()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    // Swapping the arguments must flip the sign, and TitleLess must hold exactly when the order is
    // negative.
    QCOMPARE(CompareTitles(a, b), order);
    QCOMPARE(CompareTitles(b, a), -order);
    QCOMPARE(TitleLess(a, b), order < 0);
    // UTF-8 bytes of the folded titles, then of the titles, give the same order.
    const QByteArray fa = FoldText(a).toUtf8(), fb = FoldText(b).toUtf8();
    // Folded bytes decide first, and raw bytes break ties. For example, "MICROSOFT" and
    // "Microsoft" fold alike, and then 'I' (0x49) is below 'i' (0x69), giving -1. "Ёлка" and
    // "Елка" also fold alike, and Ё encodes as D0 81, below Е's D0 95.
    const int bytes = fa != fb                  ? (fa < fb ? -1 : 1)
                      : a.toUtf8() < b.toUtf8() ? -1
                      : a.toUtf8() > b.toUtf8() ? 1
                                                : 0;
    QCOMPARE(bytes, order);
}

void TestTitleOrder::prefixKeysAgreeWithTheOrder()
{
    // Titles that share beginnings, differ in case, in ё and е, end early, hold a NUL or
    // characters beyond the basic plane or near its end.
    const QStringList alphabet{"а",
                               "А",
                               "е",
                               "ё",
                               "Ё",
                               "Е",
                               "b",
                               "B",
                               " ",
                               "1",
                               QString(QChar(0)),
                               "\u0130",
                               "\uFF21",
                               "\uFF41",
                               "\U00010400",
                               "\U00010428",
                               "\U0001F600"};
    // A fixed seed makes every run draw the same titles and pairs, so a failure can be repeated.
    std::mt19937 random(11);
    QStringList titles;
    for (int i = 0; i < 1500; ++i) {
        QString title;
        // Each title joins zero to six pieces of the alphabet, so empty titles and shared
        // beginnings come up often.
        for (int n = int(random() % 7); n > 0; --n)
            title += alphabet[int(random() % alphabet.size())];
        titles << title;
    }
    for (int i = 0; i < 20000; ++i) {
        const QString& a = titles[int(random() % titles.size())];
        const QString& b = titles[int(random() % titles.size())];
        const int order = CompareTitles(a, b);
        // Two keys agree with the order when they are equal, since they then leave the order open,
        // or when their comparison has the same sign as CompareTitles.
        const auto agrees = [&](std::uint64_t x, std::uint64_t y) {
            return x == y || (x < y) == (order < 0);
        };
        const QString what = a + " | " + b;
        QVERIFY2(agrees(TitlePrefixKey(a, 0), TitlePrefixKey(b, 0)), qPrintable(what));
        // The key from offset 4 is checked only when the first keys tie, because a key that
        // already differs has settled the order.
        if (TitlePrefixKey(a, 0) == TitlePrefixKey(b, 0))
            QVERIFY2(agrees(TitlePrefixKey(a, 4), TitlePrefixKey(b, 4)), qPrintable(what));
        const std::string fa = FoldText(a).toStdString(), fb = FoldText(b).toStdString();
        // Keys are also taken over the folded text as std::string at offsets 0, 8 and 16. The walk
        // stops at the first pair that differs, since later keys need not agree once the order is
        // decided.
        for (std::size_t from = 0; from < 24; from += 8) {
            const std::uint64_t x = TitlePrefixKey(fa, from), y = TitlePrefixKey(fb, from);
            QVERIFY2(agrees(x, y), qPrintable(what));
            if (x != y)
                break;
        }
    }
}

// For each text, the spaces column is the result of trimming only spaces, and spacesAndTabs the
// result of trimming both spaces and tabs.
void TestTitleOrder::trim_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("spaces");
    QTest::addColumn<QString>("spacesAndTabs");
    QTest::newRow("nothing to trim") << "Opera"
                                     << "Opera"
                                     << "Opera";
    QTest::newRow("spaces both ends") << "  Opera 7 "
                                      << "Opera 7"
                                      << "Opera 7";
    QTest::newRow("tabs stay in titles") << "\tOpera\t"
                                         << "\tOpera\t"
                                         << "Opera";
    QTest::newRow("mixed") << " \t OnTop \t "
                           << "\t OnTop \t"
                           << "OnTop";
    // A no-break space, carriage return and line feed are kept by both modes.
    QTest::newRow("other white space stays") << "\u00a0x\r\n"
                                             << "\u00a0x\r\n"
                                             << "\u00a0x\r\n";
    // Trimming only spaces leaves the tab between them, while the second mode removes it too.
    QTest::newRow("only blanks") << " \t "
                                 << "\t"
                                 << "";
    QTest::newRow("empty") << ""
                           << ""
                           << "";
}

void TestTitleOrder::trim()
{
    QFETCH(QString, text);
    QFETCH(QString, spaces);
    QFETCH(QString, spacesAndTabs);
    // TrimBlanks must give the same result as the view trimmed of spaces.
    QCOMPARE(TrimBlanks(text), spaces);
    QCOMPARE(TrimmedView(QStringView(text), Blanks::Spaces).toString(), spaces);
    QCOMPARE(TrimmedView(QStringView(text), Blanks::SpacesAndTabs).toString(), spacesAndTabs);
    const QByteArray bytes = text.toUtf8();
    // The byte view is checked on the UTF-8 of the text, so it must trim the same ASCII blanks and
    // leave multi-byte characters whole.
    QCOMPARE(TrimmedView(QByteArrayView(bytes), Blanks::SpacesAndTabs).toByteArray(), spacesAndTabs.toUtf8());
}

QTEST_GUILESS_MAIN(TestTitleOrder)
#include "tst_titleorder.moc"
