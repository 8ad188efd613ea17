#pragma once

struct Settings;

// The Preferences command: a temporary sheet filled from the live settings, shown modally, and
// on OK each change copied back with the refresh it needs.
void OnPreferences();

// Copies the values of a closed sheet into the live settings, step by step, and refreshes the
// panes each change touches. topIndex is the file list's first visible item when the sheet
// opened.
void ApplyPreferences(const Settings &sheet, int topIndex);
