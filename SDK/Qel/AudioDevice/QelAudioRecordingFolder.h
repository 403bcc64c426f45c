// The one folder under which debug recordings and their side files are
// written. Names and folders that reach the recordings come from the page, so
// every name is taken relative to this folder: absolute names and names with
// a ".." component are refused, and nothing is written while no folder is set.
#pragma once

#include "Os/QelString.h"

// Null or "" clears it. False when the copy cannot be kept.
QelBool QelAudioRecordingSetBaseFolder(const char* folder);
// Whether a relative name stays inside the folder: not empty, not absolute,
// no ".." component.
QelBool QelAudioRecordingNameIsConfined(const char* relative);
// The base folder, "/" and the relative name in `path`; false (logged) for a
// refused name or when no folder is set.
QelBool QelAudioRecordingConfinePath(const char* relative, QelString* path);
