#pragma once

#include "ui/kit/MainWindowHost.h"
#include "ui/kit/Services.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kv {

class VistaButton;

// What the add and the edit window share: a name box, a text box, the "send to the site" box,
// two buttons and the decoration, each under the designated name its window gives it.
class EntryWindow : public QDialog
{
    Q_OBJECT

public:
    struct Design
    {
        QString window, caption;
        QString nameBox;
        QString textLabel, textLabelText; // empty: the window has no label for the text box
        QString checkText;
        QString saveButton, saveText, cancelButton;
    };

    // The text of a multi-line box as the catalog and the site take it: CR LF line breaks.
    static QString WindowsLineBreaks(const QString& boxText);
    static QString WithoutLineBreaks(const QString& name);

protected:
    EntryWindow(const Services& services, MainWindowHost* host, QWidget* parent, const Design& design);

    // Takes the CR and LF characters out of the name box, writes the rest back and returns it.
    QString cleanedName();
    QString enteredText() const;
    // The empty-field warning; false when a field is empty.
    bool fieldsFilled(const QString& name, const QString& text);
    void warn(const QString& text);
    void inform(const QString& text);
    // With Check1 ticked: the forum page first, then the request (none without a downloader).
    void submitToSite(int forumTopic, const QString& name, const QString& text, const QString& action);

    Services m_services;
    MainWindowHost* m_host;
    QLabel* m_image = nullptr;
    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_textLabel = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QCheckBox* m_check = nullptr;
    VistaButton* m_save = nullptr;
    VistaButton* m_cancel = nullptr;
};

} // namespace kv
