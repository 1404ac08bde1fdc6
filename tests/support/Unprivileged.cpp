#include "support/Unprivileged.h"

#include <QDirIterator>
#include <QFile>
#include <QProcess>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kv::test {

namespace {

bool nobodyIds(uid_t* uid, gid_t* gid)
{
    const passwd* entry = ::getpwnam("nobody");
    if (!entry)
        return false;
    *uid = entry->pw_uid;
    *gid = entry->pw_gid;
    return true;
}

} // namespace

bool CanRunAsNobody()
{
    uid_t uid;
    gid_t gid;
    return ::geteuid() == 0 && nobodyIds(&uid, &gid);
}

void RunAsNobody(QProcess& process)
{
    uid_t uid = 0;
    gid_t gid = 0;
    nobodyIds(&uid, &gid);
    // Runs in the child between fork and exec: only async-signal-safe calls here.
    process.setChildProcessModifier([uid, gid] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
            ::_exit(127);
    });
}

bool GiveToNobody(const QString& path)
{
    uid_t uid;
    gid_t gid;
    if (!nobodyIds(&uid, &gid))
        return false;
    bool ok = ::chown(QFile::encodeName(path).constData(), uid, gid) == 0;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        ok = ::lchown(QFile::encodeName(it.next()).constData(), uid, gid) == 0 && ok;
    return ok;
}

void OpenToAll(const QString& path)
{
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
}

} // namespace kv::test
