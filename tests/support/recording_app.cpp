/*
 * Construction remembers the current global application before taking its place and destruction
 * restores it, so nested instances must be destroyed in reverse order; the raise methods throw
 * heap-allocated exceptions by pointer.
 */
#include "tests/support/recording_app.h"

#include "foundation/exceptions.h"

namespace kst_test {

RecordingApp::RecordingApp() : previous_(KSTGetApp()) { KSTSetApp(this); }

RecordingApp::~RecordingApp() { KSTSetApp(previous_); }

int RecordingApp::AskRetryFile(const char* fileName, int /*code*/, int /*flag*/) {
  retryFiles.emplace_back(fileName != nullptr ? fileName : "");
  return 1;  // give up, as the player does
}

void RecordingApp::RaiseMidiError(int errorCode) { throw new KSTMidiErrorException(errorCode); }

void RecordingApp::RaiseWaveError(int errorCode) { throw new KSTWaveErrorException(errorCode); }

}  // namespace kst_test
