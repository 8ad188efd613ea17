#pragma once

// Makes Qt's own painting warnings (a painter left open when the window is flushed, a painter
// that cannot begin, a recursive repaint) fail the test that caused them: each one means that
// what the window shows may not be what was painted. Each distinct warning fails a test once;
// other messages pass through untouched.
void InstallPaintWarningCheck();

// Whether a message is one of those warnings.
bool IsPaintWarning(const char *message);
