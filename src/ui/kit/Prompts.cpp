#include "ui/kit/Prompts.h"

#include "core/Version.h"

#include <QInputDialog>
#include <QMessageBox>

namespace kv {

namespace {

QMessageBox::Icon boxIcon(MsgIcon icon)
{
    switch (icon) {
    case MsgIcon::None:
        return QMessageBox::NoIcon;
    case MsgIcon::Information:
        return QMessageBox::Information;
    case MsgIcon::Exclamation:
        return QMessageBox::Warning;
    case MsgIcon::Question:
        return QMessageBox::Question;
    case MsgIcon::Critical:
        return QMessageBox::Critical;
    }
    return QMessageBox::NoIcon;
}

QString shownTitle(const QString& title)
{
    return title.isEmpty() ? AppTitle() : title;
}

} // namespace

MsgAnswer QtPrompts::MsgBox(QWidget* owner, const QString& text, MsgButtons buttons, MsgIcon icon,
                            const QString& title)
{
    QMessageBox box(owner);
    box.setWindowTitle(shownTitle(title));
    box.setIcon(boxIcon(icon));
    // Entry titles and server texts end up in boxes: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    if (buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    box.exec();

    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return MsgAnswer::Ok;
    case QMessageBox::Yes:
        return MsgAnswer::Yes;
    case QMessageBox::No:
        return MsgAnswer::No;
    default:
        return MsgAnswer::Cancel;
    }
}

std::optional<QString> QtPrompts::InputBox(QWidget* owner, const QString& prompt, const QString& title,
                                           const QString& defaultText)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(owner, shownTitle(title), prompt, QLineEdit::Normal, defaultText, &accepted);
    if (!accepted)
        return std::nullopt;
    return text;
}

} // namespace kv
