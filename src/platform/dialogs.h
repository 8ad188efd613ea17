#pragma once

#include <QColor>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QPrinter;

// Every message box, file dialog, colour dialog and folder picker of the program goes through
// this seam, so that tests can read the exact text and answer it.

enum MessageBoxResult {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7
};

enum class MessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class MessageIcon { None, Information, Warning, Error, Question };

struct FileDialogRequest
{
    QString caption;
    QString directory;
    QString fileName;
    QStringList filters; // "Name (*.a *.b)" entries, in order
    int filterIndex = 1; // 1-based, as the common file dialog counts
};

struct FileDialogAnswer
{
    QString path; // empty when cancelled
    int filterIndex = 1;
};

class DialogProvider
{
public:
    virtual ~DialogProvider() = default;
    virtual int messageBox(
        const QString &text, const QString &caption, MessageButtons buttons, MessageIcon icon)
        = 0;
    virtual FileDialogAnswer openFile(const FileDialogRequest &request) = 0;
    virtual FileDialogAnswer saveFile(const FileDialogRequest &request) = 0;
    virtual QString chooseFolder(const QString &title, const QString &start) = 0;
    // Returns false when cancelled.
    virtual bool chooseColor(QColor &color) = 0;
    // The print dialog, set up on that printer; false when cancelled (what the default does).
    virtual bool printDialog(QPrinter &printer);
};

// The provider in force; without one installed, every dialog is cancelled and every message
// box answered with its first button.
DialogProvider &Dialogs();
// Installs a provider (not owned); nullptr restores the default.
void SetDialogProvider(DialogProvider *provider);

// The caption of message boxes given none. The seam knows no string table: the application hands
// it its title when it starts (empty until then).
QString ApplicationCaption();
void SetApplicationCaption(const QString &caption);

// The program's message box: caption ApplicationCaption() unless given. The overload taking a
// string id lives with the string table (base/strings.h).
int AfxMessageBox(const QString &text, MessageButtons buttons = MessageButtons::Ok,
    MessageIcon icon = MessageIcon::Warning, const QString &caption = QString());

// Test responder: answers from a script and records everything it was asked.
class ScriptedDialogs : public DialogProvider
{
public:
    struct Message
    {
        QString text;
        QString caption;
        MessageButtons buttons;
        MessageIcon icon;
    };

    ScriptedDialogs(); // installs itself
    ~ScriptedDialogs() override; // restores the previous provider

    void answerMessage(int result) { m_messageAnswers.push_back(result); }
    void answerFile(const QString &path, int filterIndex = 1)
    {
        m_fileAnswers.push_back({path, filterIndex});
    }
    void answerFolder(const QString &path) { m_folderAnswers.push_back(path); }
    void answerColor(const QColor &color) { m_colorAnswers.push_back(color); }
    // The print dialog's answer: sets the printer up (an output file…) and returns true for
    // OK. Unanswered print dialogs are cancelled.
    using PrintAnswer = std::function<bool(QPrinter &)>;
    void answerPrint(PrintAnswer answer) { m_printAnswers.push_back(std::move(answer)); }
    int printRequests() const { return m_printRequests; }

    const std::vector<Message> &messages() const { return m_messages; }
    const std::vector<FileDialogRequest> &fileRequests() const { return m_fileRequests; }
    const QStringList &folderTitles() const { return m_folderTitles; }
    // The folder each folder picker opened on.
    const QStringList &folderStarts() const { return m_folderStarts; }
    // The colour each colour dialog was opened on.
    const std::vector<QColor> &colorRequests() const { return m_colorRequests; }
    QStringList messageTexts() const;
    void clear();

    int messageBox(const QString &text, const QString &caption, MessageButtons buttons,
        MessageIcon icon) override;
    FileDialogAnswer openFile(const FileDialogRequest &request) override;
    FileDialogAnswer saveFile(const FileDialogRequest &request) override;
    QString chooseFolder(const QString &title, const QString &start) override;
    bool chooseColor(QColor &color) override;
    bool printDialog(QPrinter &printer) override;

private:
    DialogProvider *m_previous = nullptr;
    std::deque<int> m_messageAnswers;
    std::deque<FileDialogAnswer> m_fileAnswers;
    std::deque<QString> m_folderAnswers;
    std::deque<QColor> m_colorAnswers;
    std::deque<PrintAnswer> m_printAnswers;
    int m_printRequests = 0;
    std::vector<Message> m_messages;
    std::vector<FileDialogRequest> m_fileRequests;
    QStringList m_folderTitles;
    QStringList m_folderStarts;
    std::vector<QColor> m_colorRequests;
};

// First button of a set: what an unanswered box returns.
int DefaultAnswer(MessageButtons buttons);
