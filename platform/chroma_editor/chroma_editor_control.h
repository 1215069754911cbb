// What tests read and set in a loaded stand-in editor library, found with dlsym.
#pragma once

extern "C" {

// Every call the library received, one line each: the export's name and its arguments, then
// "-> result" for calls that answer.
typedef const char *ChromaStandInJournalFunction(void);
// What PluginIsInitialized answers from now on (true at load).
typedef void ChromaStandInSetInitializedFunction(bool initialized);
}
