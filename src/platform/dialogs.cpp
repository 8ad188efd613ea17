/*
 * Holds a process-wide dialog provider pointer and the message box caption. Dialogs() returns the
 * installed provider or a built-in one that cancels everything. ScriptedDialogs installs itself on
 * construction and reinstalls the provider it replaced on destruction, so nested instances must be
 * destroyed in reverse order. Each scripted method records the request first, then takes the next
 * queued answer, or cancels when its queue is empty.
 */
#include "platform/dialogs.h"

namespace {

// The fallback: file dialogs return an empty path with the requested filter index, the folder
// picker an empty string, the colour dialog false, and message boxes their first button.
class CancellingDialogs : public DialogProvider
{
public:
    int messageBox(const QString &, const QString &, MessageButtons buttons, MessageIcon) override
    {
        return DefaultAnswer(buttons);
    }
    FileDialogAnswer openFile(const FileDialogRequest &request) override
    {
        return {QString(), request.filterIndex};
    }
    FileDialogAnswer saveFile(const FileDialogRequest &request) override
    {
        return {QString(), request.filterIndex};
    }
    QString chooseFolder(const QString &, const QString &) override { return QString(); }
    bool chooseColor(QColor &) override { return false; }
};

CancellingDialogs g_cancelling;
DialogProvider *g_provider = nullptr;
QString g_caption;

} // namespace

// For example, YesNoCancel gives IDYES and AbortRetryIgnore gives IDABORT; the final return covers
// a value outside the listed enumerators.
int DefaultAnswer(MessageButtons buttons)
{
    switch (buttons) {
    case MessageButtons::Ok:
    case MessageButtons::OkCancel:
        return IDOK;
    case MessageButtons::YesNo:
    case MessageButtons::YesNoCancel:
        return IDYES;
    case MessageButtons::RetryCancel:
        return IDRETRY;
    case MessageButtons::AbortRetryIgnore:
        return IDABORT;
    }
    return IDOK;
}

DialogProvider &Dialogs()
{
    return g_provider ? *g_provider : g_cancelling;
}

void SetDialogProvider(DialogProvider *provider)
{
    g_provider = provider;
}

QString ApplicationCaption()
{
    return g_caption;
}

void SetApplicationCaption(const QString &caption)
{
    g_caption = caption;
}

int AfxMessageBox(
    const QString &text, MessageButtons buttons, MessageIcon icon, const QString &caption)
{
    // The default caption is read when each box is shown, so a caption set later still applies.
    return Dialogs().messageBox(
        text, caption.isEmpty() ? ApplicationCaption() : caption, buttons, icon);
}

ScriptedDialogs::ScriptedDialogs()
    : m_previous(g_provider)
{
    g_provider = this;
}

ScriptedDialogs::~ScriptedDialogs()
{
    g_provider = m_previous;
}

QStringList ScriptedDialogs::messageTexts() const
{
    QStringList texts;
    for (const Message &message : m_messages)
        texts << message.text;
    return texts;
}

void ScriptedDialogs::clear()
{
    m_messages.clear();
    m_fileRequests.clear();
    m_folderTitles.clear();
    m_folderStarts.clear();
    m_colorRequests.clear();
}

// The message is recorded before answering, so scripted answers are logged too; queued answers are
// used in order whatever buttons the box shows.
int ScriptedDialogs::messageBox(
    const QString &text, const QString &caption, MessageButtons buttons, MessageIcon icon)
{
    m_messages.push_back({text, caption, buttons, icon});
    if (m_messageAnswers.empty())
        return DefaultAnswer(buttons);
    const int answer = m_messageAnswers.front();
    m_messageAnswers.pop_front();
    return answer;
}

FileDialogAnswer ScriptedDialogs::openFile(const FileDialogRequest &request)
{
    m_fileRequests.push_back(request);
    if (m_fileAnswers.empty())
        return {QString(), request.filterIndex};
    const FileDialogAnswer answer = m_fileAnswers.front();
    m_fileAnswers.pop_front();
    return answer;
}

// Shares openFile's queue and record, so answers queued with answerFile serve open and save
// dialogs alike in call order.
FileDialogAnswer ScriptedDialogs::saveFile(const FileDialogRequest &request)
{
    return openFile(request);
}

QString ScriptedDialogs::chooseFolder(const QString &title, const QString &start)
{
    m_folderTitles << title;
    m_folderStarts << start;
    if (m_folderAnswers.empty())
        return QString();
    const QString answer = m_folderAnswers.front();
    m_folderAnswers.pop_front();
    return answer;
}

bool ScriptedDialogs::chooseColor(QColor &color)
{
    // Records the colour the dialog was opened on before it is overwritten by an answer.
    m_colorRequests.push_back(color);
    if (m_colorAnswers.empty())
        return false;
    color = m_colorAnswers.front();
    m_colorAnswers.pop_front();
    return true;
}

bool DialogProvider::printDialog(QPrinter &)
{
    return false;
}

bool ScriptedDialogs::printDialog(QPrinter &printer)
{
    ++m_printRequests;
    if (m_printAnswers.empty())
        return false;
    const PrintAnswer answer = std::move(m_printAnswers.front());
    m_printAnswers.pop_front();
    // Each call counts as a request; an empty queued function counts as a cancel, otherwise the
    // function sets the printer up and returns the result.
    return answer && answer(printer);
}
