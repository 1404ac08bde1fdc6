#include "core/Cp1251.h"
#include "services/Processes.h"
#include "support/Controls.h"
#include "support/Fakes.h"
#include "ui/about/frmPhoto.h"
#include "ui/kit/Shell.h"
#include "ui/kit/Twips.h"
#include "ui/kit/VistaButton.h"
#include "ui/tools/Form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <optional>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

QStringList visibleWindows(const QString& name)
{
    QStringList found;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        if (window->objectName() == name && window->isVisible())
            found << name;
    }
    return found;
}

struct Tool
{
    Tool() : window(Form1::Show(env.services)) {}
    ~Tool() { delete window; }

    template <typename T> T* get(const char* name) const { return kv::test::NamedControl<T>(window, name); }
    QLineEdit* text1() const { return get<QLineEdit>("Text1"); }
    void click(const char* button) const { QTest::mouseClick(get<QPushButton>(button), Qt::LeftButton); }

    TestEnv env;
    QPointer<Form1> window;
};

// A copy of `sleep` under a name of our choosing, so a test ends only processes it started.
class Sleeper
{
public:
    Sleeper(const QTemporaryDir& dir, const QString& name)
    {
        m_path = dir.filePath(name);
        QFile::copy(QStandardPaths::findExecutable(QStringLiteral("sleep")), m_path);
        QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                          QFileDevice::ReadOther | QFileDevice::ExeOther);
    }
    ~Sleeper()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }
    // Runs as another user when asked (the test must then be root).
    bool start(std::optional<uid_t> asUser = std::nullopt)
    {
        if (asUser) {
            const uid_t uid = *asUser;
            m_process.setChildProcessModifier([uid] {
                if (::setgid(uid) != 0 || ::setuid(uid) != 0)
                    ::_exit(127);
            });
        }
        m_process.start(m_path, {QStringLiteral("30")});
        return m_process.waitForStarted();
    }
    QString name() const { return QFileInfo(m_path).fileName(); }
    bool running() { return !m_process.waitForFinished(200) && m_process.state() == QProcess::Running; }
    bool killedBySignal9()
    {
        return m_process.waitForFinished(5000) && m_process.exitStatus() == QProcess::CrashExit &&
               m_process.exitCode() == SIGKILL;
    }
    qint64 pid() const { return m_process.processId(); }

private:
    QString m_path;
    QProcess m_process;
};

bool listed(qint64 pid, const QString& name, uint uid)
{
    const QList<ProcessEntry> processes = RunningProcesses();
    return std::any_of(processes.begin(), processes.end(), [&](const ProcessEntry& p) {
        return p.pid == pid && p.imageName == name && p.uid == uid;
    });
}

} // namespace

class TestTools : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void windowLayout();
    void controls_data();
    void controls();
    void tabOrder();
    void showBringsTheOpenOneForward();
    void closeEndsByImageName_data();
    void closeEndsByImageName();
    void openRunsTheCommandLine_data();
    void openRunsTheCommandLine();
    void exitClosesTheWindow();
    void clearProcessesRestartsAndEnds();
    void restartUsesTheExecutablesFolder();
    void slangTexts();

    void killsOnlyTheNamedProcess();
    void toolEndsAChildByName();
    void otherUsersProcessesAreSpared();
    void taskkillOnThePathIsNeverRun();
};

void TestTools::cleanup()
{
    QList<QPointer<QWidget>> open;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows)
        open << window;
    for (const QPointer<QWidget>& window : open) {
        if (window && (window->objectName() == QLatin1String("Form1") ||
                       window->objectName() == QLatin1String("frmPhoto")))
            delete window;
    }
}

void TestTools::windowLayout()
{
    Tool tool;
    Form1& w = *tool.window;
    QCOMPARE(w.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Small tool"));
    QCOMPARE(w.size(), QSize(px(4935), px(960)));
    QCOMPARE(w.minimumSize(), w.maximumSize()); // fixed
    QCOMPARE(w.windowType(), Qt::Tool);
    QVERIFY(w.windowFlags().testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!w.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.palette().color(QPalette::Window), QApplication::palette().color(QPalette::Highlight));
    QCOMPARE(tool.get<QLabel>("Label1")->palette().color(QPalette::Window), QColor(192, 192, 192));
    QCOMPARE(tool.text1()->palette().color(QPalette::Base), QColor(224, 224, 224));
    QCOMPARE(tool.text1()->text(), QStringLiteral("explorer.exe"));
}

void TestTools::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("place");
    QTest::newRow("Label1") << "Label1"
                            << "Введите название" << twipsRect(120, 120, 1455, 255);
    QTest::newRow("Text1") << "Text1"
                           << "explorer.exe" << twipsRect(1560, 120, 2055, 255);
    QTest::newRow("Command1") << "Command1"
                              << "Закрыть" << twipsRect(120, 480, 1095, 375);
    QTest::newRow("Command3") << "Command3"
                              << "Открыть" << twipsRect(1320, 480, 1095, 375);
    QTest::newRow("Command2") << "Command2"
                              << "Выход" << twipsRect(2520, 480, 1095, 375);
    QTest::newRow("Command4") << "Command4"
                              << "Очистить лишние процессы" << twipsRect(3720, 120, 1095, 735);
}

void TestTools::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, place);
    Tool tool;
    QWidget* control = tool.get<QWidget>(qPrintable(name));
    QCOMPARE(control->geometry(), place);
    QCOMPARE(control->property("text").toString(), caption);
    if (name.startsWith(QLatin1String("Command"))) {
        // The platform's own push buttons, not the program's animated ones.
        QVERIFY(qobject_cast<QPushButton*>(control));
        QVERIFY(!qobject_cast<VistaButton*>(control));
    }
}

void TestTools::tabOrder()
{
    Tool tool;
    QVERIFY(QTest::qWaitForWindowActive(tool.window));
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("Command1"));
    QStringList visited;
    for (int i = 0; i < 5; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visited << QApplication::focusWidget()->objectName();
    }
    // The label has its place between Command1 and Command2 but takes no focus.
    QCOMPARE(visited, (QStringList{"Command2", "Text1", "Command3", "Command4", "Command1"}));
}

void TestTools::showBringsTheOpenOneForward()
{
    Tool tool;
    QCOMPARE(Form1::Show(tool.env.services), tool.window.data());
    QCOMPARE(visibleWindows("Form1").size(), 1);
}

void TestTools::closeEndsByImageName_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("the default") << "explorer.exe";
    QTest::newRow("empty") << "";
    QTest::newRow("blanks kept") << " a b.exe";
}

void TestTools::closeEndsByImageName()
{
    QFETCH(QString, text);
    Tool tool;
    tool.text1()->setText(text);
    tool.click("Command1");
    QCOMPARE(tool.env.shell.ended, QStringList{text});
    QVERIFY(tool.env.shell.runs.isEmpty());
    QVERIFY(tool.env.prompts.shown.isEmpty());
}

void TestTools::openRunsTheCommandLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("enter"); // Enter in Text1 rather than the button
    QTest::addColumn<bool>("photo");
    QTest::addColumn<QList<QStringList>>("runs");
    using Runs = QList<QStringList>;
    QTest::newRow("zib, button") << "zib" << false << true << Runs{{"zib"}};
    QTest::newRow("zib, Enter") << "zib" << true << false << Runs{{"zib"}};
    QTest::newRow("ZIB") << "ZIB" << false << false << Runs{{"ZIB"}};
    QTest::newRow("blank zib") << " zib" << false << false << Runs{{"zib"}};
    QTest::newRow("empty, button") << "" << false << false << Runs{};
    QTest::newRow("empty, Enter") << "" << true << false << Runs{};
    QTest::newRow("arguments") << "gedit -s \"my notes.txt\"" << false << false
                               << Runs{{"gedit", "-s", "my notes.txt"}};
    // Never through a command interpreter: the separators are plain arguments.
    QTest::newRow("no shell") << "true; touch /tmp/x && id" << true << false
                              << Runs{{"true;", "touch", "/tmp/x", "&&", "id"}};
}

void TestTools::openRunsTheCommandLine()
{
    QFETCH(QString, text);
    QFETCH(bool, enter);
    QFETCH(bool, photo);
    QFETCH(QList<QStringList>, runs);
    Tool tool;
    tool.text1()->setText(text);
    if (enter)
        QTest::keyClick(tool.text1(), Qt::Key_Return);
    else
        tool.click("Command3");
    QCOMPARE(tool.env.shell.runs, runs);
    QCOMPARE(visibleWindows("frmPhoto").size(), photo ? 1 : 0);
    QVERIFY(tool.env.prompts.shown.isEmpty());
    QVERIFY(tool.env.shell.ended.isEmpty());
}

void TestTools::exitClosesTheWindow()
{
    Tool tool;
    tool.click("Command2");
    QTRY_VERIFY(tool.window.isNull());
    QVERIFY(tool.env.endedWith.isEmpty());
}

void TestTools::clearProcessesRestartsAndEnds()
{
    Tool tool;
    int endedWhenShown = -1;
    int runsWhenShown = -1;
    tool.env.prompts.onShow = [&](const PromptRecord&) {
        endedWhenShown = int(tool.env.shell.ended.size());
        runsWhenShown = int(tool.env.shell.runs.size());
    };
    tool.click("Command4");

    const QStringList expected{"dllhost.exe",
                               "jusched.exe",
                               "mdm.exe",
                               "wmiprvse.exe",
                               "NMIndexingService.exe",
                               "NMIndexStoreSvr.exe",
                               "NMBgMonitor.exe",
                               "mDNSResponder.exe",
                               "MDM.EXE",
                               "conime.exe",
                               "mim.exe",
                               "MMDiag.exe",
                               "UnlockerAssistant.exe"};
    QCOMPARE(tool.env.shell.ended, expected);

    QCOMPARE(tool.env.prompts.shown.size(), 1);
    const PromptRecord& box = tool.env.prompts.shown.first();
    QCOMPARE(box.text, QStringLiteral("Оперативная память компьютера очищена"));
    QCOMPARE(box.title, QStringLiteral("Kestrovan"));
    QCOMPARE(box.icon, MsgIcon::None);
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(endedWhenShown, 13);
    QCOMPARE(runsWhenShown, 0);

    // This program's own executable, from the program folder, with no ".exe".
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(tool.env.shell.runs, (QList<QStringList>{{tool.env.folder() + QLatin1Char('/') + self}}));
    QCOMPARE(tool.env.endedWith, QList<int>{0});
}

void TestTools::restartUsesTheExecutablesFolder()
{
    // An installed copy keeps its files in the user's data folder; the executable lies elsewhere.
    TestEnv env;
    env.services.executableFolder = QStringLiteral("/opt/kestrovan-test/lib");
    QPointer<Form1> tool = Form1::Show(env.services);
    QTest::mouseClick(tool->findChild<QPushButton*>("Command4"), Qt::LeftButton);
    delete tool;
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(env.shell.runs, (QList<QStringList>{{QStringLiteral("/opt/kestrovan-test/lib/") + self}}));
}

void TestTools::slangTexts()
{
    TestEnv env;
    env.writeFile("Options.ini", toCp1251(QStringLiteral("[Main]\r\nLang=баклуша\r\n")));
    env.writeFile("Language.ini", toCp1251(QStringLiteral("[Баклуша]\r\nCaption=Прога\r\nCaption_f1=Тулза\r\n"
                                                          "Exit_f1=Грохнуть\r\nOpen_f1=Запустить\r\n"
                                                          "Close_f1=Свалить\r\nClear_f1=Почистить\r\n"
                                                          "Label_f1=Имя\r\n")));
    QPointer<Form1> tool = Form1::Show(env.services);
    QCOMPARE(tool->windowTitle(), QStringLiteral("Тулза"));
    QCOMPARE(tool->findChild<QPushButton*>("Command1")->text(), QStringLiteral("Грохнуть"));
    QCOMPARE(tool->findChild<QPushButton*>("Command3")->text(), QStringLiteral("Запустить"));
    QCOMPARE(tool->findChild<QPushButton*>("Command2")->text(), QStringLiteral("Свалить"));
    QCOMPARE(tool->findChild<QPushButton*>("Command4")->text(), QStringLiteral("Почистить"));
    QCOMPARE(tool->findChild<QLabel*>("Label1")->text(), QStringLiteral("Имя"));
    QVERIFY(env.prompts.shown.isEmpty());
    delete tool;
}

void TestTools::killsOnlyTheNamedProcess()
{
    QTemporaryDir dir;
    // Both names share their first 15 characters, all the kernel keeps as a process's comm.
    Sleeper wanted(dir, QStringLiteral("kv-sleeper-long-name-wanted"));
    Sleeper other(dir, QStringLiteral("kv-sleeper-long-name-other"));
    QVERIFY(wanted.start());
    QVERIFY(other.start());
    QTRY_VERIFY(listed(wanted.pid(), wanted.name(), ::getuid()));

    QCOMPARE(KillProcessesByImageName(QString()), 0);
    QCOMPARE(KillProcessesByImageName(QStringLiteral("kv-sleeper-long")), 0);
    QCOMPARE(KillProcessesByImageName(wanted.name().toUpper()), 0);
    QVERIFY(wanted.running());

    QCOMPARE(KillProcessesByImageName(wanted.name()), 1);
    QVERIFY(wanted.killedBySignal9());
    QVERIFY(other.running());
}

void TestTools::toolEndsAChildByName()
{
    QTemporaryDir dir;
    Sleeper child(dir, QStringLiteral("kv-tool-test-child"));
    QVERIFY(child.start());
    QTRY_VERIFY(listed(child.pid(), child.name(), ::getuid()));

    TestEnv env;
    DesktopShell shell; // the real one, ending by the process list
    env.services.shell = &shell;
    QPointer<Form1> tool = Form1::Show(env.services);
    tool->findChild<QLineEdit*>("Text1")->setText(child.name());
    QTest::mouseClick(tool->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    QVERIFY(child.killedBySignal9());
}

void TestTools::otherUsersProcessesAreSpared()
{
    if (::geteuid() != 0)
        QSKIP("needs root to start a process as another user");
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner | QFileDevice::ReadOther |
                                          QFileDevice::ExeOther);
    const uid_t nobody = 65534;
    Sleeper foreign(dir, QStringLiteral("kv-foreign-sleeper"));
    QVERIFY(foreign.start(nobody));
    QTRY_VERIFY(listed(foreign.pid(), foreign.name(), nobody));

    QCOMPARE(KillProcessesByImageName(foreign.name()), 0);
    QVERIFY(foreign.running());
}

void TestTools::taskkillOnThePathIsNeverRun()
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("taskkill"));
    const QString record = dir.filePath(QStringLiteral("called"));
    {
        QFile file(script);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\nprintf '%s|' \"$@\" > '" + QFile::encodeName(record) + "'\n");
    }
    QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    Sleeper child(dir, QStringLiteral("kv-tool-path-child"));
    QVERIFY(child.start());
    QTRY_VERIFY(listed(child.pid(), child.name(), ::getuid()));

    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(dir.path()) + ':' + path);
    TestEnv env;
    DesktopShell shell;
    env.services.shell = &shell;
    QPointer<Form1> tool = Form1::Show(env.services);
    tool->findChild<QLineEdit*>("Text1")->setText(child.name());
    QTest::mouseClick(tool->findChild<QPushButton*>("Command1"), Qt::LeftButton);
    qputenv("PATH", path);
    delete tool;

    // The program's own scan ended the child; the script that would have decided instead never ran.
    QVERIFY(child.killedBySignal9());
    QTest::qWait(300);
    QVERIFY(!QFile::exists(record));
}

QTEST_MAIN(TestTools)
#include "tst_tools.moc"
