#pragma once

#include "mainwnd/placement.h"

#include <QMainWindow>

class ProfileStore;

// The program's only top-level window.
class CMainFrame : public QMainWindow
{
    Q_OBJECT

public:
    explicit CMainFrame(ProfileStore &profile, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // "Tovimera 1.1.1 " and, with a file open, " - [name]".
    void UpdateTitle();

    void SaveWindowPlacement();
    // False when no complete placement is stored; the caller then shows the window normally.
    bool RestoreWindowPlacement();

    // The placement the window has now (normal rectangle, show command).
    WindowPlacement CurrentPlacement() const;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    ProfileStore &m_profile;
};

// The title of the main window for the given open file name (empty when none).
QString MainFrameTitle(const QString &docName);
