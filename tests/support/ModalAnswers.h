#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kv::test {

// Answers the modal windows that open while real dialogs run, one answer per window in the order
// they appear, as a user would. Each window's class is recorded; a window with no answer left, or
// one still open two seconds after its answer, is closed, so it shows in `seen` instead of
// hanging the test.
class ModalAnswers
{
public:
    using Answer = std::function<void(QWidget*)>;
    explicit ModalAnswers(QList<Answer> answers);

    QStringList seen;

private:
    void poll();

    QList<Answer> m_answers;
    QPointer<QWidget> m_last;
    int m_ticksOnLast = 0;
    QTimer m_timer;
};

} // namespace kv::test
