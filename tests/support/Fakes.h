#pragma once

#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"
#include "ui/kit/Shell.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace kv::test {

struct PromptRecord
{
    QString text;
    QString title; // as shown: an empty title is recorded as "Kestrovan"
    MsgIcon icon = MsgIcon::None;
    MsgButtons buttons = MsgButtons::Ok;
    bool input = false;
};

// Answers boxes from a queue (Ok / Yes when it is empty) and records every box shown.
class RecordingPrompts final : public Prompts
{
public:
    MsgAnswer MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title) override;
    std::optional<QString> InputBox(QWidget* owner, const QString& prompt, const QString& title,
                                    const QString& defaultText) override;

    QQueue<MsgAnswer> answers;
    QQueue<std::optional<QString>> inputs;
    QList<PromptRecord> shown;
    QStringList texts() const;
    // Runs inside a box, before it returns (to look at the state the box interrupts).
    std::function<void(const PromptRecord&)> onShow;
};

struct ShellCall
{
    QString target; // an address as handed to the desktop (fully encoded), or a local path
    int showMode = 0;
    QWidget* owner = nullptr;
    bool local = false;
};

class RecordingShell final : public Shell
{
public:
    void OpenAddress(const QUrl& address, int showMode, QWidget* owner,
                     const std::function<void()>& failed) override;
    void OpenLocal(const QString& path, int showMode, QWidget* owner) override;
    bool Run(const QString& program, const QStringList& arguments) override;
    void EndProcesses(const QString& imageName) override;

    QList<ShellCall> opened;
    QStringList targets() const;
    QList<QStringList> runs;
    QStringList ended; // image names, in call order
    // False: no program takes an address (as when xdg-open fails); the failure is reported at once.
    bool opens = true;
};

// A temporary program folder with recording services around it.
class TestEnv
{
public:
    TestEnv();
    QString folder() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    // Writes bytes (Windows-1251 for INI text) into a file of the folder.
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;
    // Creates Kestrovan.dat with the nine empty tables.
    void createCatalog() const;

    RecordingPrompts prompts;
    RecordingShell shell;
    Services services;
    bool opacity = true;
    QList<int> endedWith; // statuses passed to services.endProgram

private:
    QTemporaryDir m_dir;
};

} // namespace kv::test
