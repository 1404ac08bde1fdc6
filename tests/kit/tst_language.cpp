#include "core/Cp1251.h"
#include "core/Settings.h"
#include "support/Fakes.h"
#include "ui/kit/Language.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace kv;

namespace {

// Stands in for the program's button: its visible text is the Caption property.
class CaptionButton : public QPushButton
{
    Q_OBJECT
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)

public:
    CaptionButton(const QString& name, const QString& caption, QWidget* parent) : QPushButton(parent)
    {
        setObjectName(name);
        m_caption = caption;
    }
    QString Caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }

private:
    QString m_caption;
};

const QStringList MainButtons{"cmdAddItem", "cmdViewScreen", "cmdConfig", "cmdUpdate", "cmdAbout"};

// The parts of the main window the pass knows, with Russian texts.
struct FakeMain
{
    QWidget window;
    QTextEdit* txtText = nullptr;

    explicit FakeMain(const QString& text = QStringLiteral("Добро пожаловать"))
    {
        window.setObjectName(QStringLiteral("frmMain"));
        window.setWindowTitle(QStringLiteral("Kestrovan 5.8"));
        txtText = new QTextEdit(text, &window);
        txtText->setObjectName(QStringLiteral("txtText"));
        for (const QString& name : MainButtons) {
            auto* button = new QPushButton(QStringLiteral("Русский ") + name, &window);
            button->setObjectName(name);
        }
    }
    QString buttonText(const QString& name) const { return window.findChild<QPushButton*>(name)->text(); }
};

void writeLang(const test::TestEnv& env, const QString& lang)
{
    env.writeFile(QStringLiteral("Options.ini"), toCp1251(QStringLiteral("[Main]\r\nLang=") + lang + "\r\n"));
}

void writeLanguageFile(const test::TestEnv& env, const QString& body)
{
    env.writeFile(QStringLiteral("Language.ini"), toCp1251(body));
}

QString storedLang(const test::TestEnv& env)
{
    return Settings(env.folder()).ReadOption(QStringLiteral("Lang"));
}

const QString FullLanguage = QStringLiteral("[Баклуша]\r\n"
                                            "Welcome=Здорово, баклуша!\r\n"
                                            "Caption=Яйцеведка\r\n"
                                            "AddItem=Впендюрить\r\n"
                                            "Caption_About=Про нас\r\n"
                                            "Program_version_About=Версюха\r\n"
                                            "Team_About=Банда\r\n"
                                            "Frame1_About=Рамка\r\n"
                                            "frmOptions_Ontop=Поверх всех\r\n");

} // namespace

class TestLanguage : public QObject
{
    Q_OBJECT

private slots:
    void russianChangesNothing_data();
    void russianChangesNothing();
    void invalidLangIsRepaired_data();
    void invalidLangIsRepaired();
    void missingLanguageIsRepaired_data();
    void missingLanguageIsRepaired();
    void missingKeysGiveEmptyTexts();
    void welcomeOnlyIntoEmptyText();
    void slangReachesEveryOpenWindow();
    void ownedWindowsKeepTheirOwnControls();
};

void TestLanguage::russianChangesNothing_data()
{
    QTest::addColumn<QString>("lang"); // a null string: no Options.ini at all
    QTest::newRow("no Options.ini") << QString();
    QTest::newRow("empty") << "";
    QTest::newRow("Русский") << "Русский";
}

void TestLanguage::russianChangesNothing()
{
    QFETCH(QString, lang);
    test::TestEnv env;
    if (!lang.isNull())
        writeLang(env, lang);
    writeLanguageFile(env, FullLanguage);
    const QByteArray optionsBefore = env.readFile(QStringLiteral("Options.ini"));
    FakeMain main;

    ApplyLanguage(env.services);

    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(env.readFile(QStringLiteral("Options.ini")), optionsBefore);
    QCOMPARE(QFile::exists(env.file(QStringLiteral("Options.ini"))), !lang.isNull());
    QCOMPARE(main.window.windowTitle(), QStringLiteral("Kestrovan 5.8"));
    QCOMPARE(main.buttonText("cmdAddItem"), QStringLiteral("Русский cmdAddItem"));
}

void TestLanguage::invalidLangIsRepaired_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "English";
    QTest::newRow("capital Баклуша") << "Баклуша";
    QTest::newRow("lower-case русский") << "русский";
}

void TestLanguage::invalidLangIsRepaired()
{
    QFETCH(QString, lang);
    test::TestEnv env;
    writeLang(env, lang);
    writeLanguageFile(env, FullLanguage);
    FakeMain main;

    ApplyLanguage(env.services);

    QCOMPARE(env.prompts.shown.size(), 1);
    const test::PromptRecord& box = env.prompts.shown.first();
    QCOMPARE(box.text, QStringLiteral("Invalid language. Trying to correct error."));
    QCOMPARE(box.title, QStringLiteral("Kestrovan"));
    QCOMPARE(box.icon, MsgIcon::None);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(storedLang(env), QStringLiteral("Русский"));
    QVERIFY(env.readFile(QStringLiteral("Options.ini")).contains(toCp1251(u"Lang=Русский")));
    QCOMPARE(main.buttonText("cmdAddItem"), QStringLiteral("Русский cmdAddItem"));

    ApplyLanguage(env.services); // repaired: quiet from now on
    QCOMPARE(env.prompts.shown.size(), 1);
}

void TestLanguage::missingLanguageIsRepaired_data()
{
    QTest::addColumn<QString>("languageFile"); // a null string: no Language.ini
    QTest::newRow("no file") << QString();
    QTest::newRow("other section") << "[Main]\r\nCaption=X\r\n";
    QTest::newRow("empty Caption") << "[Баклуша]\r\nCaption=\r\nAddItem=Y\r\n";
    QTest::newRow("no Caption") << "[Баклуша]\r\nAddItem=Y\r\n";
}

void TestLanguage::missingLanguageIsRepaired()
{
    QFETCH(QString, languageFile);
    test::TestEnv env;
    writeLang(env, QStringLiteral("баклуша"));
    if (!languageFile.isNull())
        writeLanguageFile(env, languageFile);
    FakeMain main;

    ApplyLanguage(env.services);

    QCOMPARE(env.prompts.texts(), QStringList{"Language not found. Trying to correct error."});
    QCOMPARE(env.prompts.shown.first().title, QStringLiteral("Kestrovan"));
    QCOMPARE(env.prompts.shown.first().icon, MsgIcon::None);
    QCOMPARE(storedLang(env), QStringLiteral("Русский"));
    QCOMPARE(main.window.windowTitle(), QStringLiteral("Kestrovan 5.8"));
    QCOMPARE(main.buttonText("cmdAddItem"), QStringLiteral("Русский cmdAddItem"));
}

void TestLanguage::missingKeysGiveEmptyTexts()
{
    test::TestEnv env;
    writeLang(env, QStringLiteral("баклуша"));
    writeLanguageFile(env, QStringLiteral("[Баклуша]\r\nCaption=X\r\n"));
    FakeMain main;

    ApplyLanguage(env.services);

    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(storedLang(env), QStringLiteral("баклуша"));
    QCOMPARE(main.window.windowTitle(), QStringLiteral("X"));
    for (const QString& name : MainButtons)
        QVERIFY2(main.buttonText(name).isEmpty(), qPrintable(name));
    QCOMPARE(main.txtText->toPlainText(), QStringLiteral("Добро пожаловать"));
}

void TestLanguage::welcomeOnlyIntoEmptyText()
{
    test::TestEnv env;
    writeLang(env, QStringLiteral("баклуша"));
    writeLanguageFile(env, FullLanguage);

    FakeMain empty{QString()};
    ApplyLanguage(env.services);
    QCOMPARE(empty.txtText->toPlainText(), QStringLiteral("Здорово, баклуша!"));

    empty.txtText->setPlainText(QStringLiteral("Текст записи"));
    ApplyLanguage(env.services);
    QCOMPARE(empty.txtText->toPlainText(), QStringLiteral("Текст записи"));
}

void TestLanguage::slangReachesEveryOpenWindow()
{
    test::TestEnv env;
    writeLang(env, QStringLiteral("баклуша"));
    writeLanguageFile(env, FullLanguage);
    FakeMain main;

    // The About window as the pass sees it, missing some of its controls; no other window is open.
    QWidget about;
    about.setObjectName(QStringLiteral("frmAbout"));
    about.setWindowTitle(QStringLiteral("О программе"));
    auto* version = new QLabel(QStringLiteral("Версия"), &about);
    version->setObjectName(QStringLiteral("lblVersion"));
    auto* frame = new QGroupBox(QStringLiteral("Рамка"), &about);
    frame->setObjectName(QStringLiteral("Frame1"));
    auto* team = new CaptionButton(QStringLiteral("VistaButton1"), QStringLiteral("Команда"), frame);
    team->setText(QStringLiteral("unchanged"));
    auto* author = new QLabel(QStringLiteral("Автор"), &about);
    author->setObjectName(QStringLiteral("lblAuthor"));

    QWidget options;
    options.setObjectName(QStringLiteral("frmOptions"));
    auto* onTop = new QCheckBox(QStringLiteral("Поверх всех окон"), &options);
    onTop->setObjectName(QStringLiteral("chkOnTop"));

    ApplyLanguage(env.services);

    QVERIFY(env.prompts.shown.isEmpty());
    QCOMPARE(main.window.windowTitle(), QStringLiteral("Яйцеведка"));
    QCOMPARE(main.buttonText("cmdAddItem"), QStringLiteral("Впендюрить"));
    QCOMPARE(main.buttonText("cmdAbout"), QString()); // key missing from the file
    QCOMPARE(about.windowTitle(), QStringLiteral("Про нас"));
    QCOMPARE(version->text(), QStringLiteral("Версюха"));
    QCOMPARE(frame->title(), QStringLiteral("Рамка"));
    QCOMPARE(team->Caption(), QStringLiteral("Банда"));
    QCOMPARE(team->text(), QStringLiteral("unchanged"));
    QCOMPARE(author->text(), QString());
    QCOMPARE(options.windowTitle(), QString());
    QCOMPARE(onTop->text(), QStringLiteral("Поверх всех"));
}

void TestLanguage::ownedWindowsKeepTheirOwnControls()
{
    test::TestEnv env;
    writeLang(env, QStringLiteral("баклуша"));
    writeLanguageFile(env, QStringLiteral("[Баклуша]\r\nCaption=X\r\n"
                                          "AddNewField_Name=Название\r\n"
                                          "frmSelectScreenShot_ChooseSCR=Выбери\r\n"));

    // The chooser has no Label1 of its own; the add window it owns does.
    QWidget chooser;
    chooser.setObjectName(QStringLiteral("frmSelectScreenShot"));
    auto* addWindow = new QWidget(&chooser, Qt::Dialog);
    addWindow->setObjectName(QStringLiteral("frmAddNewField"));
    auto* label = new QLabel(QStringLiteral("Имя"), addWindow);
    label->setObjectName(QStringLiteral("Label1"));

    ApplyLanguage(env.services);

    QCOMPARE(label->text(), QStringLiteral("Название"));
}

QTEST_MAIN(TestLanguage)
#include "tst_language.moc"
