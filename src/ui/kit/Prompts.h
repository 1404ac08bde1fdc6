#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace kv {

enum class MsgIcon
{
    None,
    Information,
    Exclamation,
    Question,
    Critical
};
enum class MsgButtons
{
    Ok,
    YesNo
};
enum class MsgAnswer
{
    Ok,
    Yes,
    No,
    Cancel
};

// Every message box and input box of the program goes through here, so tests can read the
// exact text and answer it.
class Prompts
{
public:
    virtual ~Prompts() = default;
    // A title left empty means the application title "Kestrovan".
    virtual MsgAnswer MsgBox(QWidget* owner, const QString& text, MsgButtons buttons = MsgButtons::Ok,
                             MsgIcon icon = MsgIcon::None, const QString& title = {}) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> InputBox(QWidget* owner, const QString& prompt, const QString& title,
                                            const QString& defaultText = {}) = 0;
};

// QMessageBox and QInputDialog.
class QtPrompts final : public Prompts
{
public:
    MsgAnswer MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                     const QString& title) override;
    std::optional<QString> InputBox(QWidget* owner, const QString& prompt, const QString& title,
                                    const QString& defaultText) override;
};

} // namespace kv
