#pragma once

#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>

class QProgressBar;

// What the file list asks of the other panes, in one place. Each does nothing while the pane
// it talks to does not exist (tests build the file list on its own).
namespace FileViewLinks {

void SetStatusMessage(const QString &text);
void SetCountPaneText(const QString &text);
void ShowProgress(int maximum);
void SetProgressPosition(int position);
void HideProgress();
// The Cancel button beside the progress bar: shown with what its click does, hidden.
void ShowCancel(std::function<void()> onClick);
void HideCancel();
// The status bar's progress bar; null without a main frame.
QProgressBar *ProgressBar();

// The file tool-tip: pending or showing, hide, start a hover with a text.
bool FileToolTipActive();
void HideFileToolTip();
void StartFileToolTip(const QString &text);

// Asks the folder tree to select a folder; false when there is no tree.
bool SelectFolderInTree(const QString &path);
void UpdatePathView(const QString &folder);
bool OpenDocument(const QString &path);
// Files or folders dropped on the window: the first is taken, a folder browsed, a file opened.
void OpenDroppedPaths(const QStringList &paths);

// The viewer and player.
bool ViewerHasFocus();
bool ViewerShowsImage();
bool ViewerHoldsVideo();
void ViewerDoubleClick();
void ToggleVideoFullScreen();
// A move over the file list with the left button down while the viewer has the focus goes on
// to the viewer (a pan or a selection dragged out of the pane).
void ViewerMouseMove(const QPointF &globalPos, Qt::MouseButtons buttons,
    Qt::KeyboardModifiers modifiers);
void CloseVideoIfOpen(const QString &path);
// When path is the open file (it was deleted): the viewer closes it and the title forgets it.
void ForgetDocument(const QString &path);
// When path is the open picture and shows no edits: it is read again (it changed on disk).
void ReloadDocumentIfOpen(const QString &path);
// When from is the open file (it was renamed to to): the document takes the new name.
void RenameDocument(const QString &from, const QString &to);
bool SlideShowSuspended();
void SetSlideShowSuspended(bool suspended);

// The list tool bar's mode buttons; the search box of the main tool bar.
void CheckModeButton(int command);
QString SearchBoxText();

// Sizes of the splitter cells the thumbnail grid follows; -1 when unknown.
int FileColumnWidth();
int BrowseAreaHeight();

} // namespace FileViewLinks
