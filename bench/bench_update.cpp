// A catalog update that adds 5,000 new entries from an update server on 127.0.0.1, through the
// real update window, against the least any implementation has to do: libcurl fetching the
// same 5,000 files over one connection, plus one SQLite transaction inserting them. Both run
// in every round, in alternating order; the ratio reported is the median of the rounds.
//
// The far-server case: the same server answering each request 50 ms after it arrives, 600 and
// 2,000 new entries. Six connections at once can do no better than N x 50 ms / 6; the time from
// the answer Yes to the window closing with every entry in the catalog is reported against it,
// with the most connections the server saw open at once.

#include "BenchStats.h"
#include "catalog/Catalog.h"
#include "core/Cp1251.h"
#include "net/Downloader.h"
#include "support/FolderServer.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/Shell.h"
#include "ui/kit/VistaButton.h"
#include "ui/main/frmMain.h"
#include "ui/update/frmUpdate.h"
#include "update/CatalogUpdate.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <curl/curl.h>
#include <sqlite3.h>

namespace {

using kv::bench::median;

using Clock = std::chrono::steady_clock;
constexpr int EntryCount = 5000;
constexpr int FarDelayMs = 50;
const QString Table = QStringLiteral("Games");

class AnsweringPrompts final : public kv::Prompts
{
public:
    kv::MsgAnswer MsgBox(QWidget*, const QString& text, kv::MsgButtons buttons, kv::MsgIcon,
                         const QString&) override
    {
        shown << text;
        if (buttons == kv::MsgButtons::Ok)
            return kv::MsgAnswer::Ok;
        // Yes to the new entries, no to the news page.
        if (!text.startsWith(QStringLiteral("Новых записей")))
            return kv::MsgAnswer::No;
        answeredYes = Clock::now();
        return kv::MsgAnswer::Yes;
    }
    std::optional<QString> InputBox(QWidget*, const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    QStringList shown;
    Clock::time_point answeredYes;
};

class QuietShell final : public kv::Shell
{
public:
    void OpenAddress(const QUrl&, int, QWidget*, const std::function<void()>&) override {}
    void OpenLocal(const QString&, int, QWidget*) override {}
    bool Run(const QString&, const QStringList&) override { return true; }
};

// Entry texts of a few hundred bytes, titles Latin and Cyrillic.
QList<kv::CatalogRow> serverRows()
{
    QList<kv::CatalogRow> rows;
    for (int i = 0; i < EntryCount; ++i) {
        const QString name = (i % 2 ? QStringLiteral("Пасхалка %1") : QStringLiteral("Easter egg %1")).arg(i);
        QString text;
        for (int line = 0; line < 4 + i % 7; ++line)
            text += QStringLiteral("Строка %1 записи %2: нажмите Ctrl+Alt+Shift и щёлкните.\r\n")
                        .arg(line)
                        .arg(i);
        rows.append({Table, name, text});
    }
    return rows;
}

struct Setup
{
    Setup()
    {
        const QString serverDat = dir.filePath(QStringLiteral("server.dat"));
        const kv::Catalog server(serverDat);
        if (!server.create().ok() || !server.appendRows(serverRows()).ok())
            qFatal("cannot build the server catalog");
        QProcess tool;
        tool.start(QStringLiteral(KV_PUBLISH), {serverDat, dir.filePath(QStringLiteral("www"))});
        if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
            qFatal("cannot publish the server tree");
        for (const QByteArray& line : readAll("/kv_upd_new/Games/spisok.txt").split('\n')) {
            if (!line.trimmed().isEmpty())
                lines << line.trimmed();
        }
        if (lines.size() != EntryCount)
            qFatal("the server list is incomplete");

        emptyDat = dir.filePath(QStringLiteral("empty.dat"));
        if (!kv::Catalog(emptyDat).create().ok())
            qFatal("cannot create the empty catalog");
        server_ = std::make_unique<kv::test::FolderServer>(dir.filePath(QStringLiteral("www")));
        far_ = std::make_unique<kv::test::FolderServer>(dir.filePath(QStringLiteral("www")));
        far_->setDelay(FarDelayMs);
    }

    // A catalog that holds all but the first `fresh` entries of the server.
    QString knowingAllBut(int fresh)
    {
        const QString dat = dir.filePath(QStringLiteral("known%1.dat").arg(fresh));
        if (QFile::exists(dat))
            return dat;
        const kv::Catalog catalog(dat);
        if (!catalog.create().ok() || !catalog.appendRows(serverRows().mid(fresh)).ok())
            qFatal("cannot build a catalog of known entries");
        return dat;
    }

    QByteArray readAll(const char* path) const
    {
        QFile file(dir.filePath(QStringLiteral("www")) + QLatin1String(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    ~Setup() { kv::RemoveTree(dir.path()); } // the server's names are Windows-1251

    QTemporaryDir dir;
    QString emptyDat;
    QList<QByteArray> lines; // the list lines, Windows-1251
    std::unique_ptr<kv::test::FolderServer> server_;
    std::unique_ptr<kv::test::FolderServer> far_;
};

Setup& setup()
{
    static Setup s;
    return s;
}

size_t toBuffer(char* data, size_t size, size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

// libcurl over one connection into memory, then one transaction.
double runFloor(const QString& dat)
{
    Setup& s = setup();
    const auto start = Clock::now();
    CURL* curl = curl_easy_init();
    std::vector<std::string> bodies(size_t(s.lines.size()));
    for (qsizetype i = 0; i < s.lines.size(); ++i) {
        const QByteArray url = (s.server_->root() + QStringLiteral("kv_upd_new/Games/base/")).toLatin1() +
                               s.lines[i].toPercentEncoding();
        curl_easy_setopt(curl, CURLOPT_URL, url.constData());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &toBuffer);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &bodies[size_t(i)]);
        curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
        if (curl_easy_perform(curl) != CURLE_OK)
            qFatal("the floor could not fetch a file");
    }
    curl_easy_cleanup(curl);

    sqlite3* db = nullptr;
    sqlite3_open(QFile::encodeName(dat).constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO [Games] ([Name], [Ref]) VALUES (?, ?)", -1, &insert, nullptr);
    for (qsizetype i = 0; i < s.lines.size(); ++i) {
        const QByteArray name = kv::fromCp1251(s.lines[i]).toUtf8();
        const QByteArray ref = kv::fromCp1251(QByteArray::fromStdString(bodies[size_t(i)])).toUtf8();
        sqlite3_bind_text(insert, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, ref.constData(), int(ref.size()), SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        qFatal("the floor could not commit");
    sqlite3_close(db);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The update as the user runs it: from the click (or from the answer Yes) to the window closing,
// every entry in the catalog and in the main list.
double runSubject(const QString& folder, kv::test::FolderServer& server, bool fromYes = false)
{
    AnsweringPrompts prompts;
    QuietShell shell;
    kv::Services services;
    services.programFolder = folder;
    services.prompts = &prompts;
    services.shell = &shell;
    services.opacitySupported = [] { return false; };
    services.siteRoot = QStringLiteral("http://site.invalid");
    services.endProgram = [](int) {};

    kv::frmMain main(services);
    main.Form_Load();
    main.findChild<QComboBox*>(QStringLiteral("Combo1"))->setCurrentText(QStringLiteral("Игры"));
    main.show();
    auto* window = new kv::frmUpdate(services, &main, &main);
    window->show();
    window->findChild<QComboBox*>(QStringLiteral("cmbServer"))->setEditText(server.root());
    window->findChild<QCheckBox*>(QStringLiteral("chkUpdAll"))->setChecked(false);
    QCoreApplication::processEvents();

    const auto start = Clock::now();
    emit window->findChild<kv::VistaButton*>(QStringLiteral("cmdUpdBase"))->Click();
    while (window->isVisible())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double elapsed =
        std::chrono::duration<double>(Clock::now() - (fromYes ? prompts.answeredYes : start)).count();

    if (main.listedNames().size() != EntryCount ||
        !prompts.shown.contains(QStringLiteral("Записи успешно добавлены!")))
        qFatal("the update did not add every entry");
    delete window;
    return elapsed;
}

QString freshFolder(QTemporaryDir& dir, const char* name)
{
    const QString folder = dir.filePath(QLatin1String(name));
    QDir().mkpath(folder);
    QFile::copy(setup().emptyDat, kv::Catalog::pathIn(folder));
    return folder;
}

void BM_UpdateAdding5000(benchmark::State& state)
{
    setup();
    std::vector<double> floors, subjects, ratios;
    bool floorFirst = true;
    for (auto _ : state) {
        QTemporaryDir round;
        const QString floorDat = kv::Catalog::pathIn(freshFolder(round, "floor"));
        const QString subjectFolder = freshFolder(round, "subject");
        double f = 0, s = 0;
        if (floorFirst) {
            f = runFloor(floorDat);
            s = runSubject(subjectFolder, *setup().server_);
        } else {
            s = runSubject(subjectFolder, *setup().server_);
            f = runFloor(floorDat);
        }
        floorFirst = !floorFirst;
        floors.push_back(f);
        subjects.push_back(s);
        ratios.push_back(s / f);
        state.SetIterationTime(s);
    }
    state.counters["floor_ms"] = median(floors) * 1000;
    state.counters["subject_ms"] = median(subjects) * 1000;
    state.counters["ratio"] = median(ratios);
}
BENCHMARK(BM_UpdateAdding5000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

void BM_UpdateFarServer(benchmark::State& state)
{
    Setup& s = setup();
    const int fresh = int(state.range(0));
    const QString known = s.knowingAllBut(fresh);
    const double limit = fresh * (FarDelayMs / 1000.0) / kv::CurlDownloader::MaxConnections;
    std::vector<double> times, ratios;
    int connections = 0;
    int requests = 0;
    for (auto _ : state) {
        QTemporaryDir round;
        const QString folder = round.filePath(QStringLiteral("subject"));
        QDir().mkpath(folder);
        QFile::copy(known, kv::Catalog::pathIn(folder));
        s.far_->resetPeaks();
        const double t = runSubject(folder, *s.far_, true);
        connections = std::max(connections, s.far_->peakConnections());
        requests = std::max(requests, s.far_->peakRequests());
        times.push_back(t);
        ratios.push_back(t / limit);
        state.SetIterationTime(t);
    }
    state.counters["time_ms"] = median(times) * 1000;
    state.counters["limit_ms"] = limit * 1000;
    state.counters["ratio"] = median(ratios);
    state.counters["max_connections"] = connections;
    state.counters["max_requests"] = requests;
}
BENCHMARK(BM_UpdateFarServer)
    ->Arg(600)
    ->Arg(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
