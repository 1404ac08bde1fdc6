// Damaged and hostile files in the program folder and hostile update servers, one row each,
// with the clear outcome each must have: the program starts (or says plainly why it cannot), shows exactly
// the boxes listed, loses no entry, writes nothing outside its folder, and does it in bounded time.

#include "app/AppMain.h"
#include "catalog/Catalog.h"
#include "core/Cp1251.h"
#include "core/Settings.h"
#include "net/Base64.h"
#include "support/Fakes.h"
#include "support/Unprivileged.h"
#include "ui/kit/VistaButton.h"
#include "ui/main/frmMain.h"
#include "ui/update/frmUpdate.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <QCheckBox>
#include <QMutex>
#include <atomic>
#include <functional>
#include <httplib.h>
#include <map>
#include <random>
#include <sqlite3.h>
#include <thread>
#include <unistd.h>

using namespace kv;
using namespace kv::test;

namespace {

// What must become of the damaged file.
enum class Kept
{
    Whole,   // exactly as it was
    Grown,   // as it was, with the start counter added
    Repaired // rewritten where the program repairs a value (checked through the options)
};

enum class Action
{
    None,
    DeleteOpera, // delete the entry "Opera", answering Yes
    ChooseGames, // show the category "Игры"
    ViewOpera,   // view the screenshot of "Opera" (Space in the list)
};

// The options every row starts from unless it damages Options.ini itself: no splash.
const QByteArray NoSplash = "[Main]\r\nSplashScreen=0\r\n";
// The read-only row runs in a copy of this program as nobody; this names its folder.
const char* const ChildFolder = "KV_HOSTILE_FOLDER";

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Fills the array from a Mersenne Twister seeded with the given number, so each row's garbage is
// the same bytes on every run; seeds 1, 2 and 3 keep the three garbage rows apart.
QByteArray garbage(qsizetype size, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random() & 0xFF);
    return bytes;
}

// The healthy catalog every row starts from, then damaged as the row says.
bool makeCatalog(const QString& folder, int extraPrograms = 0)
{
    // Builds the catalog through the program's own Catalog type: two entries under Programs and
    // one under Games. The files and servers tests compare lists against exactly these names.
    const Catalog catalog(Catalog::pathIn(folder));
    if (!catalog.create().ok() || !catalog.append("Programs", "Opera", "F12").ok() ||
        !catalog.append("Programs", "l'ami", "текст").ok() || !catalog.append("Games", "Doom", "IDDQD").ok())
        return false;
    if (extraPrograms == 0)
        return true;
    // Many more, in one transaction.
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(catalog.path()).constData(), &db);
    // If BEGIN fails, ok stays false: the loop runs no insert, COMMIT is skipped and the function
    // reports failure.
    bool ok = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    // The loop stops at the first failed insert; the false result then also skips COMMIT.
    for (int i = 0; i < extraPrograms && ok; ++i) {
        const QByteArray sql = QString("INSERT INTO [Programs] VALUES ('Программа %1', '%2')")
                                   .arg(i)
                                   .arg(QString(200, QChar(u'ж')))
                                   .toUtf8();
        ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ok = ok && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

QByteArray truncatedCatalog(const QString& scratch)
{
    // The 3000 extra rows of 200 letters make the file large, so cutting it in half leaves a
    // header but loses pages. On any failure the result is empty, and files() then rejects it,
    // because only the zero-bytes rows may have empty content.
    if (!QDir().mkpath(scratch) || !makeCatalog(scratch, 3000))
        return {};
    const QByteArray whole = readFile(Catalog::pathIn(scratch));
    return whole.left(whole.size() / 2);
}

quint32 crc32(QByteArrayView bytes)
{
    // Bitwise CRC-32 as PNG uses it: reflected polynomial, all-ones start value, inverted result.
    // Each byte is shifted through eight steps.
    quint32 crc = 0xFFFFFFFF;
    for (const char b : bytes) {
        crc ^= quint8(b);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

QByteArray png(int size)
{
    // The pixel colours vary with x and y, so the compressed data has real content. A cut file
    // then stops partway through the image instead of in a run of identical bytes.
    QImage image(size, size, QImage::Format_RGB32);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            image.setPixel(x, y, qRgb(x * 7, y * 13, (x ^ y) * 5));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return buffer.data();
}

// A small PNG whose header claims 60000 by 60000 pixels (14 GB to decode).
QByteArray pngBomb()
{
    // Starts from a real 8 by 8 PNG, so only the header lies and the compressed data is still
    // valid.
    QByteArray bytes = png(8);
    // Signature (8), then the IHDR chunk: length (4), type (4), width (4), height (4), ...; its
    // CRC covers type and data and follows its 13 data bytes.
    const auto put32 = [&](qsizetype at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (24 - 8 * i));
    };
    // Width is at byte 16 (8 signature + 4 length + 4 type), and height follows at 20.
    put32(16, 60000);
    put32(20, 60000);
    // The CRC covers the 4 type bytes at 12 plus the 13 data bytes, 17 bytes in all, and sits
    // right after them at 12 + 17 = 29. A decoder therefore does not reject the chunk as corrupt
    // and has to act on the claimed size.
    put32(29, crc32(QByteArrayView(bytes).sliced(12, 17)));
    return bytes;
}

QByteArray catalogWithoutPrograms(const QString& scratch)
{
    // Starts from a healthy catalog so the other tables and Games stay readable; the missing-table
    // row then still lists Doom.
    if (!QDir().mkpath(scratch) || !makeCatalog(scratch))
        return {};
    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(Catalog::pathIn(scratch)).constData(), &db);
    // Only Programs is dropped. The program's start on that section then meets "no such table".
    sqlite3_exec(db, "DROP TABLE [Programs]", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return readFile(Catalog::pathIn(scratch));
}

// An update server on 127.0.0.1 that misbehaves as each row asks: every path has its own
// answer, and every request is written down.
class HostileServer
{
public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    // Registers one catch-all GET handler, binds to a free port on the loopback address, and
    // listens on its own thread, so the test thread stays free to drive the windows.
    HostileServer()
    {
        m_server.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
            // The lists' addresses hold a doubled slash; a web server reads it as one.
            std::string path = request.path;
            // Each pass removes one slash of the first "//", so "/a///b" takes two passes to
            // become "/a/b". Answers are keyed by the collapsed path.
            for (size_t at; (at = path.find("//")) != std::string::npos;)
                path.erase(at, 1);
            Answer answer;
            {
                // The path is recorded before lookup, so paths that get a 404 are logged too. The
                // lock guards both the log and the answer map against answer() and requests() on
                // the test thread.
                QMutexLocker lock(&m_mutex);
                m_requests << QByteArray::fromStdString(path);
                const auto found = m_answers.find(path);
                if (found != m_answers.end())
                    answer = found->second;
            }
            // The answer runs outside the lock, so a stalling answer does not block other requests
            // or the test thread.
            if (answer)
                answer(request, response);
            else
                response.status = 404;
        });
        m_port = m_server.bind_to_any_port("127.0.0.1");
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
    }

    // m_stopping is set before stop(), so a stalled provider's wait loop sees it within one 50 ms
    // sleep. Without it, join could wait the full 30 s of the stall.
    ~HostileServer()
    {
        m_stopping = true;
        m_server.stop();
        m_thread.join();
    }

    QString root() const { return QStringLiteral("http://127.0.0.1:%1/").arg(m_port); }
    // Assignment replaces any earlier answer for the same path. servers() relies on this to put a
    // misbehaviour over a healthy entry.
    void answer(const QByteArray& path, Answer answer)
    {
        QMutexLocker lock(&m_mutex);
        m_answers[path.toStdString()] = std::move(answer);
    }
    void serve(const QByteArray& path, const QByteArray& body)
    {
        // The body is captured by value, so the caller's array may go away before a request
        // arrives.
        answer(path, [body](const httplib::Request&, httplib::Response& response) {
            response.set_content(body.toStdString(), "text/plain");
        });
    }
    QList<QByteArray> requests() const
    {
        QMutexLocker lock(&m_mutex);
        return m_requests;
    }
    // Read by the Stall provider on a server thread, hence the atomic.
    bool stopping() const { return m_stopping; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    std::atomic<bool> m_stopping = false;
    mutable QMutex m_mutex;
    std::map<std::string, Answer> m_answers;
    QList<QByteArray> m_requests;
};

// How a path of the server misbehaves.
enum class Misbehaviour
{
    Status500,
    Gigabyte,      // 1 GB without a length announced
    Stall,         // a few bytes, then nothing
    RedirectToFile // 302 to file:///etc/passwd
};

// The Stall answer captures the server by reference, so it may only be registered on the server
// that outlives it, as servers() does.
HostileServer::Answer misbehave(Misbehaviour kind, const HostileServer& server)
{
    switch (kind) {
    case Misbehaviour::Status500:
        return [](const httplib::Request&, httplib::Response& response) {
            response.status = 500;
            response.set_content("Internal Server Error", "text/plain");
        };
    case Misbehaviour::Gigabyte:
        return [](const httplib::Request&, httplib::Response& response) {
            // A chunked provider sends no Content-Length, so the client cannot refuse the body by
            // its announced size. It must cap what it reads.
            response.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'x');
                // 64 KiB blocks until the offset reaches 2^30, that is 16384 blocks for 1 GiB. A
                // client that stops reading ends the stream earlier when write fails.
                if (offset >= (size_t(1) << 30)) {
                    sink.done();
                    return true;
                }
                return sink.write(block.data(), block.size());
            });
        };
    case Misbehaviour::Stall:
        return [&server](const httplib::Request&, httplib::Response& response) {
            response.set_chunked_content_provider(
                "text/plain", [&server](size_t offset, httplib::DataSink& sink) {
                    // The first call sends two bytes, so the client sees a started response rather
                    // than a connect failure.
                    if (offset == 0)
                        return sink.write("Ga", 2);
                    // Then it waits up to 600 × 50 ms = 30 s. The wait ends early when the server
                    // is stopping or the client has gone, and returning false breaks the
                    // connection without further data.
                    for (int i = 0; i < 600 && !server.stopping() && sink.is_writable(); ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return false;
                });
        };
    case Misbehaviour::RedirectToFile:
        return [](const httplib::Request&, httplib::Response& response) {
            // The redirect leaves HTTP for a local file. The row expects the same box as any
            // failed download and no read of that file.
            response.set_redirect("file:///etc/passwd");
        };
    }
    return {};
}

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT

private slots:
    void files_data();
    void files();
    void servers_data();
    void servers();
};

void TestHostile::files_data()
{
    // Each files row damages exactly one file in the program folder, then starts the program,
    // optionally performs one Action and checks boxes, list, file and options.
    QTest::addColumn<QString>("file");             // the damaged file
    QTest::addColumn<QByteArray>("content");       // what it holds
    QTest::addColumn<QByteArray>("options");       // Options.ini before the start (unless it is the file)
    QTest::addColumn<int>("action");               // what the user does after the start
    QTest::addColumn<QStringList>("boxes");        // every box shown, in order
    QTest::addColumn<QStringList>("listed");       // the main list at the end
    QTest::addColumn<int>("kept");                 // what became of the damaged file (Kept)
    QTest::addColumn<QStringList>("optionsAfter"); // key=value pairs Options.ini must then hold

    // Static, so the folders the truncated and no-table catalogs are built in stay outside every
    // row's program folder. They are not counted in its listing.
    static QTemporaryDir scratch;
    const QString dat = QStringLiteral("Kestrovan.dat");
    const QStringList both{"l'ami", "Opera"};
    const QString cannotOpen = QStringLiteral("Не удалось открыть базу данных Kestrovan.dat.\n");
    const QString noTable =
        QStringLiteral("В базе данных Kestrovan.dat нет таблицы этого раздела.\nno such table: Programs");
    // Action and Kept travel through the table as int, because the columns are declared int.
    const auto Int = [](Action a) { return int(a); };
    const int whole = int(Kept::Whole), grown = int(Kept::Grown), repaired = int(Kept::Repaired);

    // An empty file opens as an empty database, so the program finds no Programs table and names
    // the missing table rather than a broken file.
    QTest::newRow("Kestrovan.dat of zero bytes")
        << dat << QByteArray() << NoSplash << Int(Action::None) << QStringList{noTable} << QStringList{}
        << whole << QStringList{"RunCount=2"};
    QTest::newRow("Kestrovan.dat truncated")
        << dat << truncatedCatalog(scratch.filePath("truncated")) << NoSplash << Int(Action::None)
        << QStringList{cannotOpen + "database disk image is malformed"} << QStringList{} << whole
        << QStringList{"RunCount=2"};
    QTest::newRow("Kestrovan.dat not a database")
        << dat << QByteArray("SQLite format 2\n").append(garbage(8192, 1)) << NoSplash << Int(Action::None)
        << QStringList{cannotOpen + "file is not a database"} << QStringList{} << whole
        << QStringList{"RunCount=2"};
    QTest::newRow("Kestrovan.dat missing a table")
        << dat << catalogWithoutPrograms(scratch.filePath("notable")) << NoSplash << Int(Action::ChooseGames)
        << QStringList{noTable} << QStringList{"Doom"} << whole << QStringList{"RunCount=2"};
    // "read-only" is a marker, not content. files() keeps the healthy catalog, replaces the
    // content with its bytes and makes the file read-only. The delete must then fail with both
    // names still listed.
    QTest::newRow("Kestrovan.dat read-only")
        << dat << QByteArray("read-only") << NoSplash << Int(Action::DeleteOpera)
        << QStringList{"Вы действительно хотите удалить запись Opera ?",
                       "Не удалось сохранить изменения в базе данных. База осталась прежней.\n"
                       "attempt to write a readonly database"}
        << both << whole << QStringList{};

    // The options column is empty, so garbage is the whole Options.ini. The NoSplash prefix still
    // turns the splash off, and only RunCount=2 may be added.
    QTest::newRow("Options.ini of binary garbage")
        << "Options.ini" << NoSplash + garbage(64 * 1024, 2) << QByteArray() << Int(Action::None)
        << QStringList{} << both << grown << QStringList{"RunCount=2", "SplashScreen=0"};
    // RunCount=7 grows to 8, which shows the counter was read past the garbage-free start.
    // Compact=1 after the long line shows the line did not swallow what follows.
    QTest::newRow("Options.ini with a 10 MB line")
        << "Options.ini"
        << NoSplash + "RunCount=7\r\nLang=" + QByteArray(10 << 20, '\xc6') + "\r\nCompact=1\r\n"
        << QByteArray() << Int(Action::None) << QStringList{"Invalid language. Trying to correct error."}
        << both << repaired << QStringList{"RunCount=8", "Compact=1", "Lang=Русский"};
    QTest::newRow("Options.ini with a lone [")
        << "Options.ini" << NoSplash + "[" << QByteArray() << Int(Action::None) << QStringList{} << both
        << grown << QStringList{"RunCount=2"};

    const QString shot = QStringLiteral("ScreenShots/Opera.jpg");
    const QStringList notAPicture{QStringLiteral("Файл {folder}/ScreenShots/Opera.jpg не удалось открыть как "
                                                 "изображение (JPEG, GIF, PNG или BMP).")};
    QTest::newRow("screenshot of text")
        << shot << QByteArray("Это не картинка.\n") << NoSplash << Int(Action::ViewOpera) << notAPicture
        << both << whole << QStringList{};
    QTest::newRow("screenshot of zero bytes") << shot << QByteArray() << NoSplash << Int(Action::ViewOpera)
                                              << notAPicture << both << whole << QStringList{};
    // What the picture holds up to the cut is shown.
    QTest::newRow("screenshot truncated") << shot << png(64).left(600) << NoSplash << Int(Action::ViewOpera)
                                          << QStringList{} << both << whole << QStringList{};
    QTest::newRow("screenshot of 60000 by 60000 pixels")
        << shot << pngBomb() << NoSplash << Int(Action::ViewOpera) << notAPicture << both << whole
        << QStringList{};

    // Every Language.ini row selects a language that only Language.ini can supply. A damaged file
    // then either falls back to the default language with a box, or keeps the setting.
    const QByteArray slang = NoSplash + toCp1251(u"Lang=баклуша\r\n");
    const QString notFound = QStringLiteral("Language not found. Trying to correct error.");
    QTest::newRow("Language.ini of binary garbage")
        << "Language.ini" << garbage(64 * 1024, 3) << slang << Int(Action::None) << QStringList{notFound}
        << both << whole << QStringList{"Lang=Русский"};
    // Here the section is intact and only its Caption is huge, so the language is still found and
    // no box appears.
    QTest::newRow("Language.ini with a 10 MB line")
        << "Language.ini" << toCp1251(u"[Баклуша]\r\nCaption=") + QByteArray(10 << 20, '\xc6') + "\r\n"
        << slang << Int(Action::None) << QStringList{} << both << whole << QStringList{"Lang=баклуша"};
    QTest::newRow("Language.ini with a lone [")
        << "Language.ini" << QByteArray("[") << slang << Int(Action::None) << QStringList{notFound} << both
        << whole << QStringList{"Lang=Русский"};
}

void TestHostile::files()
{
    QFETCH(QString, file);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, options);
    QFETCH(int, action);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, listed);
    QFETCH(int, kept);
    QFETCH(QStringList, optionsAfter);
    // Same marker as in files_data; from here on, content is the catalog's own bytes.
    const bool readOnly = content == "read-only";

    TestEnv env;
    // The program folder lies in a folder of its own, so anything written beside it shows.
    const QString inChild = qEnvironmentVariable(ChildFolder);
    const QString folder = inChild.isEmpty() ? env.file("program") : inChild;
    env.services.programFolder = folder;
    const QString path = QDir(folder).filePath(file);

    if (inChild.isEmpty()) {
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(makeCatalog(folder));
        if (!options.isEmpty())
            QVERIFY(writeFile(QDir(folder).filePath("Options.ini"), options));
        if (readOnly) {
            content = readFile(path);
        } else {
            // Empty content is allowed only for zero-bytes rows, so a data helper that failed and
            // returned nothing fails here instead of passing as an empty file.
            QVERIFY(!content.isEmpty() || QString(QTest::currentDataTag()).contains("zero bytes"));
            QVERIFY(QDir().mkpath(QFileInfo(path).path()));
            QVERIFY(writeFile(path, content));
        }
        if (readOnly) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            OpenToAll(folder);
            // Permissions do not stop root from writing, so the row only proves something when run
            // as another user.
            if (::geteuid() == 0) {
                // Root may write any file: the row runs again, in a copy of this program started
                // as nobody, on this folder (readable by everybody, writable by nobody but root).
                if (!CanRunAsNobody())
                    QSKIP("no user nobody to run as");
                QTemporaryDir copyDir;
                OpenToAll(copyDir.path());
                OpenToAll(env.folder());
                const QString copy = copyDir.filePath("tst_hostile");
                // Copied into a folder opened to all, so the unprivileged user can run it. Only
                // the running binary file is copied.
                QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));
                QProcess child;
                RunAsNobody(child);
                QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
                environment.insert(ChildFolder, folder);
                environment.insert("HOME", copyDir.path());
                child.setProcessEnvironment(environment);
                child.setProcessChannelMode(QProcess::MergedChannels);
                // The "files:" argument makes QTest run only this function with this data tag. The
                // child takes the inChild branch, and a zero exit code means every check passed
                // there.
                child.start(copy, {QStringLiteral("files:") + QTest::currentDataTag()});
                QVERIFY(child.waitForFinished(120000));
                QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                         child.readAll().constData());
                // After the child, the parent checks on its own that the file kept every byte.
                QCOMPARE(readFile(path), content);
                return;
            }
        }
    } else {
        // In the child, the expected content is whatever the parent left, read before the program
        // starts.
        content = readFile(path);
    }

    QElapsedTimer clock;
    clock.start();
    // Rows expect at most one box at start, so a single Ok covers it; the delete row replaces the
    // queue below.
    env.prompts.answers.enqueue(MsgAnswer::Ok); // the first box, whichever it is
    QPointer<QWidget> main = AppMain(env.services);
    QVERIFY(main);
    QCOMPARE(main->objectName(), QStringLiteral("frmMain"));
    auto* list = main->findChild<QListView*>("List1");
    if (action == int(Action::ChooseGames)) {
        // Changing the section text is what makes the program read the Games table, the only one
        // left in the no-table row.
        main->findChild<QComboBox*>("Combo1")->setCurrentText(QStringLiteral("Игры"));
    } else if (action == int(Action::ViewOpera)) {
        const QModelIndexList rows =
            list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "Opera");
        QCOMPARE(rows.size(), 1);
        list->setCurrentIndex(rows.first());
        QTest::keyClick(list, Qt::Key_Space);
        // The viewer opens on what can be read, or not at all and a box says why.
        QWidget* viewer = main->findChild<QWidget*>("frmScreen");
        // The viewer exists exactly when no box is expected; deleting it keeps it out of the later
        // checks.
        QCOMPARE(viewer != nullptr, boxes.isEmpty());
        delete viewer;
    } else if (action == int(Action::DeleteOpera)) {
        env.prompts.answers.clear();
        // Yes confirms the delete, then Ok dismisses the failure box that the read-only catalog
        // causes.
        env.prompts.answers << MsgAnswer::Yes << MsgAnswer::Ok;
        const QModelIndexList rows =
            list->model()->match(list->model()->index(0, 0), Qt::DisplayRole, "Opera");
        QCOMPARE(rows.size(), 1);
        list->setCurrentIndex(rows.first());
        QTest::keyClick(list, Qt::Key_Delete);
    }
    // The bound covers start and action together, so a decoder or parser that hangs on the damaged
    // file fails here.
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));

    // The folder is only known at run time, so the expected box text holds a placeholder until
    // now.
    boxes.replaceInStrings(QStringLiteral("{folder}"), folder);
    QCOMPARE(env.prompts.texts(), boxes);
    QStringList shown;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        shown << list->model()->index(row, 0).data().toString();
    QCOMPARE(shown, listed);

    if (kept == int(Kept::Whole)) {
        QCOMPARE(readFile(path), content);
    } else if (kept == int(Kept::Grown)) {
        // The counter line is removed before comparing. The file must equal the original, either
        // as it was or with one line break added where the original ended without one.
        const QByteArray now = readFile(path).replace("RunCount=2\r\n", "");
        QVERIFY(now == content || now == content + "\r\n");
    }
    // A fresh Settings reads the file as it now is on disk, not what the program holds in memory.
    const Settings settings(folder);
    for (const QString& pair : optionsAfter) {
        const qsizetype eq = pair.indexOf(QLatin1Char('='));
        QCOMPARE(settings.ReadOption(pair.left(eq)), pair.mid(eq + 1));
    }
    // Games is checked only when the catalog itself was not damaged, so a broken Options or
    // language file costs no entry.
    if (file != QLatin1String("Kestrovan.dat")) {
        const Catalog catalog(Catalog::pathIn(folder));
        QCOMPARE(catalog.listNames("Games"), QStringList{"Doom"});
    }
    // The window goes before the folders are listed, so the listing sees the folder after it is
    // gone.
    delete main;

    // Nothing beside the program folder, nothing unexpected in it.
    if (inChild.isEmpty())
        QCOMPARE(QDir(env.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 QStringList{"program"});
    QStringList expected{"Kestrovan.dat", "Options.ini"};
    // Screenshot rows add the ScreenShots folder and language rows add Language.ini: the first
    // path part of file. It is sorted to match the name-sorted listing.
    if (!file.contains(QLatin1String(".dat")) && !file.contains(QLatin1String("Options")))
        expected.append(file.section(QLatin1Char('/'), 0, 0));
    expected.sort();
    // The folder listing is compared only for writable rows.
    if (!readOnly)
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
                 expected);
}

void TestHostile::servers_data()
{
    QTest::addColumn<QByteArray>("path");   // the path that misbehaves ("" for none)
    QTest::addColumn<int>("misbehaviour");  // how (Misbehaviour)
    QTest::addColumn<QByteArray>("list");   // the list of Games, as served
    QTest::addColumn<QStringList>("boxes"); // every box shown, in order
    QTest::addColumn<QStringList>("added"); // the titles the update adds to Games

    // Paths as the server sees them, after doubled slashes are collapsed.
    const QByteArray version = "/kv_upd_new/ProgVer.ini";
    const QByteArray list = "/kv_upd_new/Games/spisok.txt";
    const QByteArray two = toCp1251(u"Игра 1\r\nИгра 2\r\n");
    const QString connection = QStringLiteral("Ошибка подключения к серверу!");
    const QString failed = QStringLiteral("Произошла ошибка!");
    const QString twoNew = QStringLiteral("Новых записей 2, обновить?");
    const QString oneOfTwo = QStringLiteral("Добавлено записей: 1 из 2.\r\nПропущено: 1 (текст записи не "
                                            "загрузился или база не приняла запись).");
    const QString allAdded = QStringLiteral("Записи успешно добавлены!");
    const QString news = QStringLiteral("Читать что нового? (будет выполнен переход на сайт)");
    const auto M = [](Misbehaviour m) { return int(m); };
    // Only the second title's entry misbehaves, so the first is still fetched. Each such row
    // expects one of two added.
    const QByteArray entry = "/kv_upd_new/Games/base/" + toCp1251(u"Игра 2");

    QTest::newRow("version file answers 500")
        << version << M(Misbehaviour::Status500) << two << QStringList{connection} << QStringList{};
    QTest::newRow("list answers 500")
        << list << M(Misbehaviour::Status500) << two << QStringList{failed} << QStringList{};
    QTest::newRow("entry answers 500") << entry << M(Misbehaviour::Status500) << two
                                       << QStringList{twoNew, oneOfTwo, news} << QStringList{"Игра 1"};
    QTest::newRow("version file of 1 GB")
        << version << M(Misbehaviour::Gigabyte) << two << QStringList{connection} << QStringList{};
    QTest::newRow("list of 1 GB") << list << M(Misbehaviour::Gigabyte) << two << QStringList{failed}
                                  << QStringList{};
    QTest::newRow("entry of 1 GB") << entry << M(Misbehaviour::Gigabyte) << two
                                   << QStringList{twoNew, oneOfTwo, news} << QStringList{"Игра 1"};
    QTest::newRow("stalled list") << list << M(Misbehaviour::Stall) << two << QStringList{failed}
                                  << QStringList{};
    QTest::newRow("stalled entry") << entry << M(Misbehaviour::Stall) << two
                                   << QStringList{twoNew, oneOfTwo, news} << QStringList{"Игра 1"};
    QTest::newRow("version file redirected to file://")
        << version << M(Misbehaviour::RedirectToFile) << two << QStringList{connection} << QStringList{};
    QTest::newRow("list redirected to file://")
        << list << M(Misbehaviour::RedirectToFile) << two << QStringList{failed} << QStringList{};

    QByteArray many;
    // 100000 new titles. The row answers No, so only the count question appears and nothing is
    // added.
    for (int i = 1; i <= 100000; ++i)
        many += toCp1251(u"Игра ") + QByteArray::number(i) + "\r\n";
    QTest::newRow("list of 100000 lines")
        << QByteArray() << 0 << many << QStringList{QStringLiteral("Новых записей 100000, обновить?")}
        << QStringList{};

    // Lines that name no plain file are never asked for; a marked title may hold anything.
    const QByteArray nul("NUL\0in name", 11);
    // Of these six lines only the marked one and Игра 1 count as new; the marked title is added as
    // "../../Options.ini".
    const QByteArray hostileNames = "../../Options.ini\r\n..\\..\\Kestrovan.dat\r\n" + nul + "\r\n..\r\n" +
                                    toCp1251(MarkedForm("../../Options.ini")) + "\r\n" + toCp1251(u"Игра 1") +
                                    "\r\n";
    QTest::newRow("names with ../, NUL and \\")
        << QByteArray() << 0 << hostileNames << QStringList{twoNew, allAdded, news}
        << QStringList{"../../Options.ini", "Игра 1"};
}

void TestHostile::servers()
{
    QFETCH(QByteArray, path);
    QFETCH(int, misbehaviour);
    QFETCH(QByteArray, list);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, added);

    TestEnv env;
    const QString folder = env.file("program");
    env.services.programFolder = folder;
    QVERIFY(QDir().mkdir(folder));
    QVERIFY(makeCatalog(folder));
    // Every row starts from these options, and the final check allows only the start counter to be
    // added to them.
    QVERIFY(writeFile(QDir(folder).filePath("Options.ini"), NoSplash));
    const QByteArray optionsBefore = readFile(QDir(folder).filePath("Options.ini"));

    HostileServer server;
    server.serve("/kv_upd_new/ProgVer.ini", "[Update]\r\nMajor=5\r\nMinor=8\r\nBuild=558\r\n");
    server.serve("/kv_upd_new/Games/spisok.txt", list);
    // Every list line, hostile ones included, gets a healthy entry. The final request check
    // therefore proves the program never asked for such a name, not that it was refused. trimmed
    // drops the \r of each line.
    for (const QByteArray& line : list.split('\n')) {
        const QByteArray name = line.trimmed();
        if (!name.isEmpty())
            server.serve("/kv_upd_new/Games/base/" + name, "Текст " + name);
    }
    // The marked form is served at its own path, so its text loads and the entry is added.
    server.serve("/kv_upd_new/Games/base/" + toCp1251(MarkedForm("../../Options.ini")), "marked");
    // Registered last, so it replaces the healthy answer at the same path.
    if (!path.isEmpty())
        server.answer(path, misbehave(Misbehaviour(misbehaviour), server));

    frmMain main(env.services);
    main.Form_Load();
    main.show();
    main.findChild<QComboBox*>("Combo1")->setCurrentText(QStringLiteral("Игры"));
    // WA_DeleteOnClose lets the window delete itself, and QPointer notices that.
    auto* window = new frmUpdate(env.services, &main, &main);
    window->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<frmUpdate> watched(window);
    // The comment gives the stall limit; the server's stall of 30 s therefore ends on the client
    // side first.
    window->setFetchLimits(FetchLimits{5L, 16L, 2L}); // a stall ends after two seconds
    window->show();
    window->findChild<QComboBox*>("cmbServer")->setEditText(server.root());
    window->findChild<QCheckBox*>("chkUpdAll")->setChecked(false);
    // Yes to the new entries (No to a hundred thousand of them), Ok, No to the news page.
    if (QString(QTest::currentDataTag()).contains("100000"))
        env.prompts.answers << MsgAnswer::No;
    else
        env.prompts.answers << MsgAnswer::Yes << MsgAnswer::Ok << MsgAnswer::No;

    QElapsedTimer clock;
    clock.start();
    auto* button = window->findChild<VistaButton*>("cmdUpdBase");
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Waits until the window has closed itself or gone back to idle; both mean the update is over.
    QTRY_VERIFY_WITH_TIMEOUT(!watched || watched->state() == frmUpdate::State::Idle, 60000);
    QVERIFY2(clock.elapsed() < 60000, qPrintable(QString::number(clock.elapsed())));
    // The news question comes once the window has closed.
    QTRY_COMPARE_WITH_TIMEOUT(env.prompts.texts(), boxes, 10000);

    const Catalog catalog(Catalog::pathIn(folder));
    // Doom must survive every row; only titles whose text arrived may be added after it.
    QCOMPARE(catalog.listNames("Games"), QStringList{"Doom"} + added);
    QCOMPARE(catalog.listNames("Programs"), (QStringList{"Opera", "l'ami"}));
    // Every path the program asked for is checked after slash collapse. None may climb out, use a
    // backslash or NUL, or name the program's own files.
    for (const QByteArray& request : server.requests())
        QVERIFY2(!request.contains("..") && !request.contains('\\') && !request.contains('\0') &&
                     !request.contains("Options.ini") && !request.contains("Kestrovan.dat"),
                 request.constData());
    if (watched)
        watched->close(); // an idle window closes and takes its temporary folder with it
    QTRY_VERIFY(!watched);

    // Nothing beside the program folder; in it, no temporary folder left and the settings as they
    // were but for the start counter.
    QCOMPARE(QDir(env.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{"program"});
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name),
             (QStringList{"Kestrovan.dat", "Options.ini"}));
    // The options file must be byte for byte what it was, plus the single counter line the start
    // adds.
    QCOMPARE(readFile(QDir(folder).filePath("Options.ini")), optionsBefore + "RunCount=2\r\n");
}

QTEST_MAIN(TestHostile)
#include "tst_hostile.moc"
