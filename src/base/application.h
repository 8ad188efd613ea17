#pragma once

#include "base/settings.h"

#include <QString>

#include <memory>

class CNamedTimer;

// The part of the application's pane table that needs no widgets: the open file, the current
// folder, the shared timers, the settings and the pending message. The application object
// derives from it; engines and tests reach it through AppState().
class CApplicationState
{
public:
    CApplicationState();
    virtual ~CApplicationState();
    CApplicationState(const CApplicationState &) = delete;
    CApplicationState &operator=(const CApplicationState &) = delete;

    // The open media file's folder and name, joined with one separator.
    QString GetDocPath() const;

    // Shows the pending message once (OK button) and clears it; what ends a long job calls it.
    void ShowPendingMessage();

    QString m_strDocDir;
    QString m_strDocName;
    QString m_strCurrentDir;
    CNamedTimer *m_pStripTimer = nullptr;
    CNamedTimer *m_pSlideShowTimer = nullptr;
    CNamedTimer *m_pFileViewTimer = nullptr;
    Settings *m_pSettings = nullptr;
    unsigned m_nPendingMessage = 0;

    DefaultFolders m_defaultFolders;
};

// The one application state of the process (null before it exists).
CApplicationState *AppState();
