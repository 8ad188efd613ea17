#pragma once

#include <QDialog>
#include <QString>

class CLinkStatic;

// The About box: program icon, name and version, who made it, and a link to the help page.
class CAboutDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget *parent = nullptr);
    CLinkStatic *m_wndLink = nullptr; // 1085
};

// The Credits box: the libraries the program stands on.
class CCreditsDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CCreditsDlg(QWidget *parent = nullptr);
};

// The help page shipped with the program: beside the program, then in the installed data
// folders. Empty when it cannot be found.
QString FindHelpPage();
// Help Topics and F1: the help page in the browser; a message when it cannot be opened.
void OnHelpFinder();
