#include "core/Cp1251.h"

#include <QStringDecoder>
#include <QTest>

using namespace kv;

class TestCp1251 : public QObject
{
    Q_OBJECT

private slots:
    void decodesEveryByteLikeIcu();
    void roundTripsEveryByte();
    void encodes_data();
    void encodes();
};

void TestCp1251::decodesEveryByteLikeIcu()
{
    QStringDecoder icu("windows-1251");
    QVERIFY(icu.isValid());
    for (int b = 0; b < 256; ++b) {
        const QByteArray byte(1, char(b));
        QCOMPARE(fromCp1251(byte), icu.decode(byte).operator QString());
    }
}

void TestCp1251::roundTripsEveryByte()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = fromCp1251(all);
    QCOMPARE(text.size(), 256);
    QCOMPARE(toCp1251(text), all);
}

void TestCp1251::encodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("ascii") << QStringLiteral("Key=1; [x]") << QByteArray("Key=1; [x]");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\x88");
    QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
    QTest::newRow("numero") << QStringLiteral("№") << QByteArray("\xB9");
    QTest::newRow("russian") << QStringLiteral("Русский") << QByteArray::fromHex("d0f3f1f1eae8e9");
    QTest::newRow("ukrainian") << QStringLiteral("Ґґ Її") << QByteArray("\xA5\xB4 \xAF\xBF");
    QTest::newRow("cjk") << QStringLiteral("中") << QByteArray("?");
    QTest::newRow("latin accent") << QStringLiteral("é") << QByteArray("?");
    QTest::newRow("outside bmp is one char") << QString::fromUtf8("a\xF0\x9F\x98\x80z") << QByteArray("a?z");
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestCp1251::encodes()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(toCp1251(text), bytes);
}

QTEST_GUILESS_MAIN(TestCp1251)
#include "tst_cp1251.moc"
