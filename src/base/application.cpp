/*
 * Keeps one process-wide pointer to the most recently made application state, cleared only if the
 * object being destroyed is still the registered one; AppState returns it, and AppSettings falls
 * back to a static default Settings when there is no state or no settings.
 */
#include "base/application.h"

#include "base/namedtimer.h"
#include "base/strings.h"
#include "platform/dialogs.h"

#include <QDir>

namespace {

CApplicationState *g_state = nullptr;

} // namespace

CApplicationState::CApplicationState()
{
    g_state = this;
    SetApplicationCaption(LoadString(IDS_APP_TITLE));
}

CApplicationState::~CApplicationState()
{
    if (g_state == this)
        g_state = nullptr;
}

QString CApplicationState::GetDocPath() const
{
    QString path = m_strDocDir;
    // An empty folder still gets the separator, so the result is the separator followed by the
    // name.
    if (!path.endsWith(QDir::separator()))
        path += QDir::separator();
    return path + m_strDocName;
}

void CApplicationState::ShowPendingMessage()
{
    if (m_nPendingMessage == 0)
        return;
    const unsigned id = m_nPendingMessage;
    m_nPendingMessage = 0;
    AfxMessageBox(id, MessageButtons::Ok);
}

CApplicationState *AppState()
{
    return g_state;
}

// Declared with the settings (base/settings.h).
Settings &AppSettings()
{
    if (g_state && g_state->m_pSettings)
        return *g_state->m_pSettings;
    static Settings defaults;
    return defaults;
}
