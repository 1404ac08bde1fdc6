#include "support/ModalAnswers.h"

#include <QApplication>

namespace kv::test {

ModalAnswers::ModalAnswers(QList<Answer> answers) : m_answers(std::move(answers))
{
    m_timer.setInterval(10);
    QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
    m_timer.start();
}

void ModalAnswers::poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible())
        return;
    if (modal == m_last) {
        if (++m_ticksOnLast == 200) {
            seen << QStringLiteral("(left open)");
            modal->close();
        }
        return;
    }
    m_last = modal;
    m_ticksOnLast = 0;
    seen << QString::fromLatin1(modal->metaObject()->className());
    if (m_answers.isEmpty()) {
        modal->close();
        return;
    }
    const Answer answer = m_answers.takeFirst();
    answer(modal);
}

} // namespace kv::test
