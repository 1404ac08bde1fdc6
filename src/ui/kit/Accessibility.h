#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLabel;
class QWidget;

namespace kv {

// Gives screen readers an interface for the program's own controls: VistaButton is a push button
// named by its caption, a keyboard link (below) is a link. Installed once; every VistaButton
// installs it, so nothing else needs to.
void InstallAccessibleInterfaces();

// When a window closes while it has the keyboard, its owner gets it back. Window managers differ
// in where the focus goes when a dialog goes away, and it may go nowhere: a keyboard user would
// then have to find the program again. Installed once, before the first window.
void ReturnActivationToOwners();

// A label the user clicks to open something, usable without the mouse: Tab reaches it (when
// `tabStop`), a dotted frame shows the focus, Enter or Space opens it, and assistive technology
// sees a link called `name` whose press action opens it. `open` does what the click does.
class KeyboardLink final : public QObject
{
    Q_OBJECT

public:
    static KeyboardLink* make(QLabel* label, const QString& name, std::function<void()> open,
                              bool tabStop = true);
    static KeyboardLink* of(const QObject* label);

    QLabel* label() const;
    // Opens the link from the event loop, so that a reader's press returns before a window opens.
    void activateLater();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    KeyboardLink(QLabel* label, std::function<void()> open);

    std::function<void()> m_open;
    QWidget* m_mark = nullptr;
};

} // namespace kv
