#include "ui/kit/Accessibility.h"

#include "ui/kit/VistaButton.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QTimer>

namespace kv {

namespace {

// What the reader presses on: a click, delivered from the event loop. The reader's call
// returns at once, as it would for a platform button, whatever the click opens.
void pressLater(QObject* target, const std::function<void()>& press)
{
    QTimer::singleShot(0, target, press);
}

// The interface of a control whose caption or label is its name and whose children (the caption
// label, the focus frame) say nothing of their own.
class LeafAccessible : public QAccessibleWidget
{
public:
    LeafAccessible(QWidget* widget, QAccessible::Role role) : QAccessibleWidget(widget, role) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override
    {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }
    QStringList keyBindingsForAction(const QString& action) const override
    {
        if (action == pressAction())
            return {QStringLiteral("Space"), QStringLiteral("Enter")};
        return QAccessibleWidget::keyBindingsForAction(action);
    }
    void doAction(const QString& action) override
    {
        if (action != pressAction()) {
            QAccessibleWidget::doAction(action);
            return;
        }
        if (widget()->isEnabled())
            press();
    }

protected:
    virtual void press() = 0;
};

class VistaButtonAccessible final : public LeafAccessible
{
public:
    explicit VistaButtonAccessible(VistaButton* button) : LeafAccessible(button, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
            return button()->Caption();
        return LeafAccessible::text(t);
    }

protected:
    void press() override
    {
        VistaButton* target = button();
        pressLater(target, [target] { target->click(); });
    }

private:
    VistaButton* button() const { return static_cast<VistaButton*>(widget()); }
};

class LinkAccessible final : public LeafAccessible
{
public:
    explicit LinkAccessible(QLabel* label) : LeafAccessible(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override
    {
        const QString name = widget()->accessibleName().isEmpty()
                                 ? static_cast<const QLabel*>(widget())->text().simplified()
                                 : widget()->accessibleName();
        if (t == QAccessible::Name)
            return name;
        // A tool tip that says what the name says is not said twice.
        if (t == QAccessible::Description && widget()->accessibleDescription().isEmpty() &&
            widget()->toolTip() == name)
            return {};
        return LeafAccessible::text(t);
    }

protected:
    void press() override
    {
        if (KeyboardLink* link = KeyboardLink::of(widget()))
            link->activateLater();
    }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(VistaButton::staticMetaObject.className()))
        return new VistaButtonAccessible(static_cast<VistaButton*>(object));
    if (className == QLatin1String("QLabel") && KeyboardLink::of(object))
        return new LinkAccessible(static_cast<QLabel*>(object));
    // Our windows built on a bare QWidget (the main window, the find window) are windows to a
    // reader, not panels.
    if (className == QLatin1String("QWidget") && static_cast<QWidget*>(object)->isWindow() &&
        QLatin1String(object->metaObject()->className()).startsWith(QLatin1String("kv::")))
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    return nullptr;
}

// The dotted frame around a focused link, drawn over the label whatever the label draws.
class FocusMark final : public QWidget
{
public:
    explicit FocusMark(QLabel* label) : QWidget(label)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setPen(QPen(parentWidget()->palette().color(QPalette::WindowText), 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
};

class ActivationReturn final : public QObject
{
public:
    using QObject::QObject;

private:
    // Another window that is still up has the keyboard.
    static bool elsewhere(const QWidget* closed)
    {
        const QWidget* active = QApplication::activeWindow();
        return active && active != closed && active->isVisible();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Hide || event->spontaneous() || !watched->isWidgetType())
            return false;
        auto* closed = static_cast<QWidget*>(watched);
        if (!closed->isWindow() || !closed->parentWidget() || elsewhere(closed))
            return false;
        QPointer<QWidget> owner = closed->parentWidget()->window();
        QPointer<QWidget> gone = closed;
        // Once the closing window's own steps are done: it may open another window, or close its
        // owner too.
        QTimer::singleShot(0, owner, [owner, gone] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!owner || !owner->isVisible() || elsewhere(gone) || (modal && modal != owner))
                return;
            owner->activateWindow();
        });
        return false;
    }
};

bool pressesLink(const QKeyEvent* key)
{
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    return modifiers == Qt::NoModifier && !key->isAutoRepeat() &&
           (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space);
}

} // namespace

void InstallAccessibleInterfaces()
{
    static const bool installed = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void ReturnActivationToOwners()
{
    static const bool installed = [] {
        qApp->installEventFilter(new ActivationReturn(qApp));
        return true;
    }();
    Q_UNUSED(installed);
}

KeyboardLink::KeyboardLink(QLabel* label, std::function<void()> open)
    : QObject(label), m_open(std::move(open))
{
    setObjectName(QStringLiteral("KeyboardLink"));
}

KeyboardLink* KeyboardLink::make(QLabel* label, const QString& name, std::function<void()> open, bool tabStop)
{
    InstallAccessibleInterfaces();
    auto* link = new KeyboardLink(label, std::move(open));
    // Setting the label's text or picture already made Qt's interface for a plain label; the next
    // query makes ours.
    QAccessibleInterface* made = QAccessible::queryAccessibleInterface(label);
    if (made && made->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    label->setAccessibleName(name);
    // Reached by Tab only: a click needs no focus frame.
    label->setFocusPolicy(tabStop ? Qt::TabFocus : Qt::NoFocus);
    link->m_mark = new FocusMark(label);
    label->installEventFilter(link);
    return link;
}

KeyboardLink* KeyboardLink::of(const QObject* label)
{
    return label ? label->findChild<KeyboardLink*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QLabel* KeyboardLink::label() const
{
    return static_cast<QLabel*>(parent());
}

void KeyboardLink::activateLater()
{
    pressLater(this, [this] {
        if (label()->isEnabled())
            m_open();
    });
}

bool KeyboardLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != parent())
        return false;
    switch (event->type()) {
    case QEvent::KeyPress:
        if (pressesLink(static_cast<QKeyEvent*>(event))) {
            m_open();
            return true;
        }
        break;
    case QEvent::FocusIn:
        m_mark->setGeometry(label()->rect());
        m_mark->raise();
        m_mark->show();
        break;
    case QEvent::FocusOut:
        m_mark->hide();
        break;
    case QEvent::Resize:
        m_mark->setGeometry(label()->rect());
        break;
    default:
        break;
    }
    return false;
}

} // namespace kv
