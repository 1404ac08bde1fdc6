#include "support/Fakes.h"

#include "catalog/Catalog.h"
#include "core/Version.h"

#include <QFile>

namespace kv::test {

MsgAnswer RecordingPrompts::MsgBox(QWidget*, const QString& text, MsgButtons buttons, MsgIcon icon,
                                   const QString& title)
{
    PromptRecord record{text, title.isEmpty() ? AppTitle() : title, icon, buttons, false};
    shown.append(record);
    if (onShow)
        onShow(record);
    if (!answers.isEmpty())
        return answers.dequeue();
    return buttons == MsgButtons::YesNo ? MsgAnswer::Yes : MsgAnswer::Ok;
}

std::optional<QString> RecordingPrompts::InputBox(QWidget*, const QString& prompt, const QString& title,
                                                  const QString& defaultText)
{
    PromptRecord record{prompt, title, MsgIcon::None, MsgButtons::Ok, true};
    shown.append(record);
    if (onShow)
        onShow(record);
    if (!inputs.isEmpty())
        return inputs.dequeue();
    return defaultText;
}

QStringList RecordingPrompts::texts() const
{
    QStringList result;
    for (const PromptRecord& record : shown)
        result << record.text;
    return result;
}

void RecordingShell::OpenAddress(const QUrl& address, int showMode, QWidget* owner,
                                 const std::function<void()>& failed)
{
    opened.append({address.toString(QUrl::FullyEncoded), showMode, owner, false});
    if (!opens && failed)
        failed();
}

void RecordingShell::OpenLocal(const QString& path, int showMode, QWidget* owner)
{
    opened.append({path, showMode, owner, true});
}

bool RecordingShell::Run(const QString& program, const QStringList& arguments)
{
    runs.append(QStringList{program} + arguments);
    return true;
}

void RecordingShell::EndProcesses(const QString& imageName)
{
    ended.append(imageName);
}

QStringList RecordingShell::targets() const
{
    QStringList result;
    for (const ShellCall& call : opened)
        result << call.target;
    return result;
}

TestEnv::TestEnv()
{
    services.programFolder = m_dir.path();
    services.prompts = &prompts;
    services.shell = &shell;
    services.opacitySupported = [this] { return opacity; };
    services.siteRoot = QStringLiteral("http://127.0.0.1:9");
    services.partnerHost = QStringLiteral("partner.test");
    services.endProgram = [this](int status) { endedWith.append(status); };
}

void TestEnv::writeFile(const QString& name, const QByteArray& bytes) const
{
    QFile f(file(name));
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
}

QByteArray TestEnv::readFile(const QString& name) const
{
    QFile f(file(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TestEnv::createCatalog() const
{
    Catalog(Catalog::pathIn(folder())).create();
}

} // namespace kv::test
