/*
 * When the variable is set, a startup hook installs an application-wide event filter. The filter
 * waits for a paint of List1's viewport while its model holds rows. It then queues reportAndEnd,
 * which prints the monotonic time and peak memory and ends the process.
 */
#include "ShownReport.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <unistd.h>

namespace {

long peakResidentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

void reportAndEnd()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::printf("shown %lld %ld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                peakResidentKb());
    std::fflush(stdout);
    // _exit skips destructors and exit handlers, which is why stdout is flushed first.
    _exit(0);
}

class FirstPaintWatch final : public QObject
{
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !m_seen) {
            // The paint goes to the viewport, a child of the view, so the view is the watched
            // object's parent.
            auto* view = qobject_cast<QAbstractItemView*>(watched->parent());
            if (view && view->objectName() == QLatin1String("List1") && view->viewport() == watched &&
                view->model() && view->model()->rowCount() > 0) {
                m_seen = true;
                // Queued: runs once the paint of the whole window has been flushed.
                QTimer::singleShot(0, qApp, reportAndEnd);
            }
        }
        // Never consumes an event; it only watches.
        return false;
    }

private:
    bool m_seen = false;
};

void installWatch()
{
    if (qEnvironmentVariableIsSet("KESTROVAN_REPORT_SHOWN"))
        qApp->installEventFilter(new FirstPaintWatch);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installWatch)
