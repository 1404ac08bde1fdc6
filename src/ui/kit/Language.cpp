#include "ui/kit/Language.h"

#include "core/Settings.h"
#include "core/Version.h"
#include "ui/kit/Prompts.h"
#include "ui/kit/Services.h"

#include <QApplication>
#include <QWidget>

namespace kv {

namespace {

const QString Slang = QStringLiteral("баклуша");
const QString Russian = QStringLiteral("Русский");

struct LanguageKey
{
    const char* window;
    const char* control; // nullptr: the window's caption
    const char* key;
};

// In the order the pass applies them. "Welcome" is set only into an empty text box.
constexpr LanguageKey LanguageKeys[] = {
    {"frmMain", "txtText", "Welcome"},
    {"frmMain", nullptr, "Caption"},
    {"frmMain", "cmdAddItem", "AddItem"},
    {"frmMain", "cmdViewScreen", "ViewScreen"},
    {"frmMain", "cmdConfig", "Config"},
    {"frmMain", "cmdUpdate", "Update"},
    {"frmMain", "cmdAbout", "About"},
    {"Form1", nullptr, "Caption_f1"},
    {"Form1", "Command1", "Exit_f1"},
    {"Form1", "Command3", "Open_f1"},
    {"Form1", "Command2", "Close_f1"},
    {"Form1", "Command4", "Clear_f1"},
    {"Form1", "Label1", "Label_f1"},
    {"frmAbout", nullptr, "Caption_About"},
    {"frmAbout", "lblVersion", "Program_version_About"},
    {"frmAbout", "lblAuthor", "Author_About"},
    {"frmAbout", "lblProgrammists", "Programmers_About"},
    {"frmAbout", "lblReklama", "Reklama_About"},
    {"frmAbout", "lblSendEgg", "Add_egg_About"},
    {"frmAbout", "bd", "Compile_About"},
    {"frmAbout", "VistaButton1", "Team_About"},
    {"frmAbout", "Frame1", "Frame1_About"},
    {"frmAddNewField", nullptr, "Caption_AddNewField"},
    {"frmAddNewField", "Label1", "AddNewField_Name"},
    {"frmAddNewField", "Label2", "AddNewField_Data"},
    {"frmAddNewField", "cmdAdd", "AddNewField_Add"},
    {"frmAddNewField", "cmdCancel", "AddNewField_Cancel"},
    {"frmEditItem", nullptr, "Caption_EditItem"},
    {"frmEditItem", "Label1", "EditItem_Name"},
    {"frmEditItem", "VistaButton1", "EditItem_Save"},
    {"frmEditItem", "VistaButton2", "EditItem_Cancel"},
    {"frmOptions", nullptr, "Caption_frmOptions"},
    {"frmOptions", "Label1", "frmOptions_Transparent"},
    {"frmOptions", "Label2", "frmOptions_Language"},
    {"frmOptions", "chkRunsCount", "frmOptions_Count_Show"},
    {"frmOptions", "chkSplash", "frmOptions_Splash"},
    {"frmOptions", "chkOnTop", "frmOptions_Ontop"},
    {"frmOptions", "Taskkill_c", "frmOptions_Taskkill"},
    {"frmSelectScreenShot", nullptr, "Caption_frmSelectScreenShot"},
    {"frmSelectScreenShot", "Label1", "frmSelectScreenShot_ChooseSCR"},
    {"frmSelectScreenShot", "VistaButton1", "frmSelectScreenShot_Show"},
    {"frmSelectScreenShot", "VistaButton2", "frmSelectScreenShot_Delete"},
    {"frmUpdate", nullptr, "Caption_frmUpdate"},
    {"frmUpdate", "stat", "frmUpdate_Greet"},
    {"frmUpdate", "cmdUpdBase", "frmUpdate_Download"},
    {"frmUpdate", "cmdUpdProgram", "frmUpdate_Program"},
};

// The property that holds a control's visible text, whatever its class: the caption of our
// button, a frame's title, a text box's text, a label's or check box's text.
const char* textProperty(const QObject* control)
{
    for (const char* name : {"Caption", "title", "plainText", "text"}) {
        if (control->metaObject()->indexOfProperty(name) >= 0)
            return name;
    }
    return nullptr;
}

// Like findChild, but a window owned by this one (a child QObject that is a window of its
// own) keeps its controls to itself: several windows have a Label1 or a VistaButton1.
QObject* findControl(const QObject* parent, const QString& name)
{
    const QObjectList& children = parent->children();
    for (QObject* child : children) {
        if (child->objectName() == name &&
            !(child->isWidgetType() && static_cast<QWidget*>(child)->isWindow()))
            return child;
    }
    for (QObject* child : children) {
        if (child->isWidgetType() && static_cast<QWidget*>(child)->isWindow())
            continue;
        if (QObject* found = findControl(child, name))
            return found;
    }
    return nullptr;
}

QList<QWidget*> windowsNamed(const QString& name)
{
    QList<QWidget*> windows;
    const QWidgetList topLevels = QApplication::topLevelWidgets();
    for (QWidget* window : topLevels) {
        if (window->objectName() == name)
            windows.append(window);
    }
    return windows;
}

void applyKey(const Settings& settings, const LanguageKey& entry)
{
    const QList<QWidget*> windows = windowsNamed(QLatin1String(entry.window));
    for (QWidget* window : windows) {
        if (!entry.control) {
            window->setWindowTitle(settings.ReadLanguageText(QLatin1String(entry.key)));
            continue;
        }
        QObject* control = findControl(window, QLatin1String(entry.control));
        const char* property = control ? textProperty(control) : nullptr;
        if (!property)
            continue;
        if (qstrcmp(entry.key, "Welcome") == 0 && !control->property(property).toString().isEmpty())
            continue;
        control->setProperty(property, settings.ReadLanguageText(QLatin1String(entry.key)));
    }
}

void showLanguageError(const Services& services, const QString& text)
{
    if (services.prompts)
        services.prompts->MsgBox(QApplication::activeWindow(), text, MsgButtons::Ok, MsgIcon::None,
                                 AppTitle());
}

} // namespace

void ApplyLanguage(const Services& services)
{
    const Settings settings = services.settings();
    const QString lang = settings.ReadOption(QStringLiteral("Lang"));
    if (lang != Slang && !lang.isEmpty() && lang != Russian) {
        showLanguageError(services, QStringLiteral("Invalid language. Trying to correct error."));
        settings.WriteOption(QStringLiteral("Lang"), Russian);
    }

    // Read again: the repair above may not have been stored.
    const QString repaired = settings.ReadOption(QStringLiteral("Lang"));
    if (repaired.isEmpty() || repaired == Russian)
        return;
    if (settings.ReadLanguageText(QStringLiteral("Caption")).isEmpty()) {
        showLanguageError(services, QStringLiteral("Language not found. Trying to correct error."));
        settings.WriteOption(QStringLiteral("Lang"), Russian);
        return;
    }
    if (settings.ReadOption(QStringLiteral("Lang")) != Slang)
        return;

    for (const LanguageKey& entry : LanguageKeys)
        applyKey(settings, entry);
}

} // namespace kv
