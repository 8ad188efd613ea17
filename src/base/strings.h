#pragma once

#include "platform/dialogs.h"

#include <QString>

// The string table: every user-visible text, keyed by its string id.
enum StringId : unsigned {
    IDS_APP_TITLE = 57344, // "Tovimera"
    AFX_IDP_FAILED_TO_OPEN_DOC = 61697, // "Failed to open document."
    AFX_IDP_FILE_NOT_FOUND = 61730, // "%1 was not found."
    AFX_IDP_FILE_ACCESS_DENIED = 61733, // "Access to %1 was denied."
    AFX_IDP_PARSE_INT = 61704, // "Please enter an integer."
    AFX_IDP_PARSE_INT_RANGE = 61707, // "Please enter an integer between %1 and %2."
    IDS_CANNOT_RENAME = 61204,
    IDS_CACHE_DIRECTORY = 61206,
    IDS_WRONG_KEYFRAME_FILE = 61207,
    IDS_CANNOT_READ_KEYFRAME_FILE = 61208,
    IDS_CANNOT_CREATE_THUMBNAIL = 61209,
    IDS_PROBLEM_KEYFRAME = 61210,
    IDS_CANNOT_SAVE_FORMAT = 61212,
    IDS_CANNOT_CREATE_WALLPAPER = 61213,
    IDS_CANNOT_CREATE_IMAGE = 61215,
    IDS_DELETE_FOR_GOOD = 61240,
    IDS_CANNOT_TRASH = 61241,
    IDS_CANNOT_WRITE_KEYFRAME_FILE = 61245,
};

// The text of a string id; an empty string for an unknown id.
QString LoadString(unsigned id);

// Shows the string-table entry with that id.
int AfxMessageBox(unsigned stringId, MessageButtons buttons = MessageButtons::Ok,
    MessageIcon icon = MessageIcon::Warning);
