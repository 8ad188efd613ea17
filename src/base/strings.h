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
    // Work on several files of the file list.
    IDS_DELETE_FILES = 61280,
    IDS_DELETE_FILES_FOR_GOOD = 61281,
    IDS_FILES_NOT_TRASHED = 61282,
    IDS_FILES_NOT_DELETED = 61283,
    IDS_BATCH_DONE = 61284,
    IDS_BATCH_FAILED = 61285,
    IDS_BATCH_CANCELLED = 61286,
    IDS_BATCH_READ_ONLY = 61287,
    IDS_BATCH_DAMAGED = 61288,
    IDS_BATCH_NOT_WRITTEN = 61289,
    IDS_BATCH_EXISTS = 61290,
    IDS_STATUS_CANCEL = 61291,
    IDS_BATCH_SAVE_CAPTION = 61292,
};

// The text of a string id; an empty string for an unknown id.
QString LoadString(unsigned id);

// Shows the string-table entry with that id.
int AfxMessageBox(unsigned stringId, MessageButtons buttons = MessageButtons::Ok,
    MessageIcon icon = MessageIcon::Warning);
