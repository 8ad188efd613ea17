#pragma once

// Drives the preferences sheet as a user does: chosen from the menu, tabs, edits, OK.

#include "panes/prefs/preferencessheet.h"

#include <QString>

#include <functional>

class CMainFrame;
class QCheckBox;
class QLineEdit;

void clickOk(CPreferencesSheet &sheet);
void clickCancel(CPreferencesSheet &sheet);
void clickTab(CPreferencesSheet &sheet, int index);
// Clicks a check box on its box: a box stretched by its layout does not take clicks in the
// empty room right of its text.
void clickCheckBox(QCheckBox *box);
// Replaces an edit's text by typing.
void type(QLineEdit *edit, const QString &text);
// Chooses Preferences from the File menu's action and runs body on the sheet while it is
// shown. A sheet that body leaves open is cancelled, so a failing test cannot hang.
void withSheet(CMainFrame &frame, const std::function<void(CPreferencesSheet &)> &body);
