#include "core/ProgramFolder.h"
#include "support/Unprivileged.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace kv;
using namespace kv::test;

namespace {

// Folder names as the test's fixture writes them; "<tmp>" becomes the temporary folder.
QString place(const QString& spec, const QString& tmp)
{
    QString path = spec;
    return path.replace(QStringLiteral("<tmp>"), tmp);
}

} // namespace

class TestProgramFolder : public QObject
{
    Q_OBJECT

private slots:
    void choosesFolder_data();
    void choosesFolder();
    void systemFolders_data();
    void systemFolders();
    void writeTest_data();
    void writeTest();
    void unprivilegedUserMovesToDataFolder();
};

void TestProgramFolder::choosesFolder_data()
{
    QTest::addColumn<QString>("executable");
    QTest::addColumn<QString>("userData");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<QString>("expected");

    QTest::newRow("writable copy stays portable") << "<tmp>/prog"
                                                  << "<tmp>/home/Kestrovan" << true << "<tmp>/prog";
    QTest::newRow("read-only copy moves out") << "<tmp>/prog"
                                              << "<tmp>/home/Kestrovan" << false << "<tmp>/home/Kestrovan";
    // Root can write into /usr, but an installed copy must not keep its files there.
    QTest::newRow("installed under /usr") << "/usr/lib/kestrovan"
                                          << "<tmp>/home/Kestrovan" << true << "<tmp>/home/Kestrovan";
    QTest::newRow("installed under /opt") << "/opt/kestrovan"
                                          << "<tmp>/home/Kestrovan" << true << "<tmp>/home/Kestrovan";
    QTest::newRow("data folder nested deep")
        << "<tmp>/prog"
        << "<tmp>/home/.local/share/Kestrovan" << false << "<tmp>/home/.local/share/Kestrovan";
    QTest::newRow("no home: stays and fails visibly") << "<tmp>/prog"
                                                      << "" << false << "<tmp>/prog";
}

void TestProgramFolder::choosesFolder()
{
    QFETCH(QString, executable);
    QFETCH(QString, userData);
    QFETCH(bool, writable);
    QFETCH(QString, expected);
    QTemporaryDir tmp;
    executable = place(executable, tmp.path());
    userData = place(userData, tmp.path());
    expected = place(expected, tmp.path());
    QDir().mkpath(tmp.filePath("prog"));

    QStringList asked;
    const QString chosen = ChooseProgramFolder(executable, userData, [&](const QString& folder) {
        asked << folder;
        return writable;
    });
    QCOMPARE(chosen, expected);
    QVERIFY2(QFileInfo(chosen).isDir(), qPrintable(chosen)); // a chosen data folder exists at once
    if (!IsSystemFolder(executable))
        QCOMPARE(asked, QStringList{executable});
    if (chosen == executable)
        QVERIFY(!QFileInfo::exists(tmp.filePath("home"))); // a portable copy leaves home alone
}

void TestProgramFolder::systemFolders_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("/usr") << "/usr" << true;
    QTest::newRow("/usr/bin") << "/usr/bin" << true;
    QTest::newRow("/usr/local/lib/kestrovan") << "/usr/local/lib/kestrovan" << true;
    QTest::newRow("/opt/kestrovan") << "/opt/kestrovan" << true;
    QTest::newRow("/usrkv (not /usr)") << "/usrkv/kestrovan" << false;
    QTest::newRow("/usr/.. is /") << "/usr/../home/kv" << false;
    QTest::newRow("/home/u/kv") << "/home/u/kv" << false;
    QTest::newRow("/tmp") << "/tmp" << false;
}

void TestProgramFolder::systemFolders()
{
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(IsSystemFolder(folder), system);
}

void TestProgramFolder::writeTest_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("writable");
    QTest::newRow("plain folder") << "<tmp>" << true;
    // Nothing can be created under a regular file, not even by root.
    QTest::newRow("under a regular file") << "<tmp>/file/sub" << false;
    QTest::newRow("missing folder") << "<tmp>/missing" << false;
    QTest::newRow("empty path") << "" << false;
}

void TestProgramFolder::writeTest()
{
    QFETCH(QString, folder);
    QFETCH(bool, writable);
    QTemporaryDir tmp;
    QFile file(tmp.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    QCOMPARE(CanWriteInto(place(folder, tmp.path())), writable);
    // The test leaves nothing behind.
    QCOMPARE(QDir(tmp.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"file"});
}

void TestProgramFolder::unprivilegedUserMovesToDataFolder()
{
    if (!CanRunAsNobody())
        QSKIP("needs root to run the probe as the user nobody");

    // A folder nobody can read but not write, like an installed program's folder, and a home
    // that nobody owns.
    QTemporaryDir tmp;
    OpenToAll(tmp.path());
    const QString prog = tmp.filePath("prog");
    const QString home = tmp.filePath("home");
    QVERIFY(QDir().mkpath(prog));
    QVERIFY(QDir().mkpath(home));
    OpenToAll(prog);
    QVERIFY(GiveToNobody(home));
    const QString probe = QDir(prog).filePath("folder_probe");
    QVERIFY(QFile::copy(QStringLiteral(KV_FOLDER_PROBE), probe));
    OpenToAll(probe);

    const auto runAsNobody = [&](const QString& dataFolder) {
        QProcess process;
        RunAsNobody(process);
        process.setWorkingDirectory(tmp.path());
        process.start(probe, {prog, dataFolder});
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return QStringLiteral("probe failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
        return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
    };

    const QString data = QDir(home).filePath(".local/share/Kestrovan");
    QCOMPARE(runAsNobody(data), data);
    QVERIFY(QFileInfo(data).isDir());
    QCOMPARE(QFileInfo(data).ownerId(), QFileInfo(home).ownerId());
    QCOMPARE(QDir(prog).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"folder_probe"});

    // The same copy in a folder the user owns stays portable.
    QVERIFY(GiveToNobody(prog));
    QCOMPARE(runAsNobody(data), prog);
}

QTEST_GUILESS_MAIN(TestProgramFolder)
#include "tst_programfolder.moc"
