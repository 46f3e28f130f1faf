/*
 * Holds the process-wide application pointer, which this code never deletes.
 */
#include "engine/app.h"

namespace {
KSTApp* gApp = nullptr;
}

KSTApp* KSTGetApp() { return gApp; }
void KSTSetApp(KSTApp* app) { gApp = app; }
