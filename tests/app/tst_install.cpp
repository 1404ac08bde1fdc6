#include "catalog/Catalog.h"
#include "core/Settings.h"
#include "support/Unprivileged.h"
#include "ui/kit/WindowServices.h"
#include "update/StarterTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

using namespace kv;
using namespace kv::test;

namespace {

const QString AppId = QStringLiteral(KESTROVAN_APP_ID);

QStringList entries(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.sort();
    return names;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Every file under a folder, by its relative path, with its bytes.
QMap<QString, QByteArray> filesUnder(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.insert(path.mid(folder.size()), readAll(path));
    }
    return files;
}

// A folder the program will find on its second start: an empty catalog and settings that
// skip the splash and count the starts from 5.
void prepareKeptFiles(const QString& folder)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(Catalog(Catalog::pathIn(folder)).create().ok());
    const Settings settings(folder);
    settings.WriteOption("SplashScreen", "0");
    settings.WriteOption("RunCount", "5");
}

// Runs a tool and fails the test with its output when it does not succeed.
void runTool(const QString& program, const QStringList& arguments)
{
    if (QStandardPaths::findExecutable(program).isEmpty())
        QFAIL(qPrintable(program + " is not installed (scripts/setup.sh installs it)"));
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.start(program, arguments);
    QVERIFY(tool.waitForFinished(60000));
    const QByteArray output = tool.readAll();
    QVERIFY2(tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0,
             qPrintable(program + ": " + QString::fromLocal8Bit(output)));
}

} // namespace

// Installs the build into a temporary prefix, checks what lands where, and starts the
// program both as an installed copy and as a portable one.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void installsInStandardPlaces();
    void iconsAreTheProgramIcon_data();
    void iconsAreTheProgramIcon();
    void desktopEntryAndMetainfoValidate();
    void desktopEntryNamesTheProgram();
    void installedCopyKeepsFilesInUserDataFolder();
    void portableCopyKeepsFilesBesideItself();

private:
    // Starts the program and waits until it has counted this start (RunCount 5 -> 6) in
    // optionsFolder and still runs; then ends it.
    void startAndWaitForCount(QProcess& program, const QString& optionsFolder);

    QTemporaryDir m_tmp;
    QString m_prefix;
};

void TestInstall::initTestCase()
{
    OpenToAll(m_tmp.path());
    m_prefix = m_tmp.filePath("prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(QStringLiteral(KV_CMAKE_COMMAND),
                  {"--install", QStringLiteral(KV_BUILD_DIR), "--prefix", m_prefix});
    QVERIFY(install.waitForFinished(120000));
    QVERIFY2(install.exitCode() == 0, install.readAll().constData());
}

void TestInstall::installsInStandardPlaces()
{
    const QDir prefix(m_prefix);
    QCOMPARE(entries(m_prefix), (QStringList{"bin", "lib", "share"}));
    QCOMPARE(entries(prefix.filePath("lib/kestrovan")),
             (QStringList{"Language.ini", "kestrovan", "kestrovan-music.so", "kestrovan-net.so"}));
    QVERIFY(QFileInfo(prefix.filePath("lib/kestrovan/kestrovan")).isExecutable());
    QCOMPARE(readAll(prefix.filePath("lib/kestrovan/Language.ini")),
             readAll(QStringLiteral(KV_BUILD_DIR "/bin/Language.ini")));

    // The command on the PATH is a relative link, so the package can live under any prefix.
    const QFileInfo command(prefix.filePath("bin/kestrovan"));
    QVERIFY(command.isSymLink());
    QCOMPARE(QString::fromStdString(std::filesystem::read_symlink(command.filePath().toStdString())),
             QStringLiteral("../lib/kestrovan/kestrovan"));

    // The starter entries lie in the package's data folder, where the program looks for them.
    const QString starter = prefix.filePath("share/kestrovan/starter");
    QCOMPARE(StarterTreeFolder(prefix.filePath("lib/kestrovan")), starter);
    const QMap<QString, QByteArray> installed = filesUnder(starter);
    QVERIFY(installed.size() > 90);
    QVERIFY(installed == filesUnder(QStringLiteral(KV_BUILD_DIR "/bin/starter")));

    QVERIFY(QFileInfo::exists(prefix.filePath("share/applications/" + AppId + ".desktop")));
    QVERIFY(QFileInfo::exists(prefix.filePath("share/metainfo/" + AppId + ".metainfo.xml")));
}

void TestInstall::iconsAreTheProgramIcon_data()
{
    QTest::addColumn<int>("size");
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        QTest::addRow("%dx%d", size, size) << size;
}

void TestInstall::iconsAreTheProgramIcon()
{
    QFETCH(int, size);
    const QString path =
        QDir(m_prefix).filePath(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(AppId));
    QImage installed(path);
    QVERIFY2(!installed.isNull(), qPrintable(path));
    QCOMPARE(installed.size(), QSize(size, size));
    QVERIFY(installed.hasAlphaChannel());
    const QImage drawn = DrawProgramIcon(size).convertToFormat(QImage::Format_ARGB32);
    QVERIFY(installed.convertToFormat(QImage::Format_ARGB32) == drawn);
    QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);                 // a transparent corner
    QCOMPARE(qAlpha(drawn.pixel(size / 2, size / 2)), 255); // an opaque egg
}

void TestInstall::desktopEntryAndMetainfoValidate()
{
    runTool("desktop-file-validate", {QDir(m_prefix).filePath("share/applications/" + AppId + ".desktop")});
    runTool("appstreamcli",
            {"validate", "--no-net", QDir(m_prefix).filePath("share/metainfo/" + AppId + ".metainfo.xml")});
}

void TestInstall::desktopEntryNamesTheProgram()
{
    // The icon theme, the metainfo and the desktop entry must agree on the one lower-case id.
    QCOMPARE(AppId, AppId.toLower());
    const QString entry =
        QString::fromUtf8(readAll(QDir(m_prefix).filePath("share/applications/" + AppId + ".desktop")));
    QVERIFY(entry.contains("\nExec=kestrovan\n"));
    QVERIFY(entry.contains("\nIcon=" + AppId + "\n"));
    const QString metainfo =
        QString::fromUtf8(readAll(QDir(m_prefix).filePath("share/metainfo/" + AppId + ".metainfo.xml")));
    QVERIFY(metainfo.contains("<id>" + AppId + "</id>"));
    QVERIFY(metainfo.contains("<launchable type=\"desktop-id\">" + AppId + ".desktop</launchable>"));
    QVERIFY(metainfo.contains(QStringLiteral("<release version=\"%1\"").arg(QStringLiteral(KV_VERSION))));
}

void TestInstall::startAndWaitForCount(QProcess& program, const QString& optionsFolder)
{
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.setWorkingDirectory(m_tmp.path());
    QVERIFY(program.waitForStarted());
    const Settings kept(optionsFolder);
    QTRY_COMPARE_WITH_TIMEOUT(kept.ReadOption("RunCount"), QStringLiteral("6"), 20000);
    QTest::qWait(500);
    QCOMPARE(program.state(), QProcess::Running); // it stays up
    // Start-up opens neither the network module nor the music module, nor what they link.
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt6Widgets"));
    for (const char* library : {"kestrovan-net", "libcurl", "kestrovan-music", "libxmp"})
        QVERIFY2(!mapped.contains(library), library);
    program.terminate();
    if (!program.waitForFinished(10000)) {
        program.kill();
        program.waitForFinished();
    }
}

void TestInstall::installedCopyKeepsFilesInUserDataFolder()
{
    if (!CanRunAsNobody())
        QSKIP("needs root to start the program as the user nobody");

    // The installed folder belongs to root; the user nobody runs the program from it.
    const QString home = m_tmp.filePath("nobody-home");
    const QString data = QDir(home).filePath(".local/share/Kestrovan");
    prepareKeptFiles(data);
    QVERIFY(GiveToNobody(home));
    const QStringList before = entries(QDir(m_prefix).filePath("lib/kestrovan"));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.remove("XDG_RUNTIME_DIR");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    RunAsNobody(program);
    program.start(QDir(m_prefix).filePath("bin/kestrovan"), {});
    startAndWaitForCount(program, data);

    QCOMPARE(entries(QDir(m_prefix).filePath("lib/kestrovan")), before);
    QCOMPARE(entries(data), (QStringList{"Kestrovan.dat", "Options.ini"}));
}

void TestInstall::portableCopyKeepsFilesBesideItself()
{
    const QString prog = m_tmp.filePath("portable");
    const QString home = m_tmp.filePath("portable-home");
    QVERIFY(QDir().mkpath(home));
    prepareKeptFiles(prog);
    QVERIFY(QFile::copy(QStringLiteral(KV_BUILD_DIR "/bin/kestrovan"), QDir(prog).filePath("kestrovan")));
    QVERIFY(
        QFile::copy(QStringLiteral(KV_BUILD_DIR "/bin/Language.ini"), QDir(prog).filePath("Language.ini")));

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.remove("XDG_DATA_HOME");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    program.setProcessEnvironment(env);
    program.start(QDir(prog).filePath("kestrovan"), {});
    startAndWaitForCount(program, prog);

    QCOMPARE(entries(prog), (QStringList{"Kestrovan.dat", "Language.ini", "Options.ini", "kestrovan"}));
    QCOMPARE(entries(home), QStringList{});
}

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
