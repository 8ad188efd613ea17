#pragma once

// Shows the wait cursor for the lifetime of the object (no-op without a GUI application).
class CWaitCursor
{
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor &) = delete;
    CWaitCursor &operator=(const CWaitCursor &) = delete;

    // Ends the wait cursor early (as before a message box); the destructor then does nothing.
    void Restore();

private:
    bool m_active = false;
};
