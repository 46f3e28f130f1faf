#include "foundation/coded_object.h"

#include "engine/app.h"
#include "engine/receiver_table.h"

void KSTActionReceiver::Register() {
  if (mRegistered) return;
  KSTApp* app = KSTGetApp();
  if (app == nullptr) return;
  KSTActionReceiverTable* table = app->GetReceiverTable();
  if (table == nullptr) return;
  table->Insert(*this);
  mRegistered = true;
}

int KSTActionReceiver::Unregister() {
  if (!mRegistered) return 0;
  KSTApp* app = KSTGetApp();
  KSTActionReceiverTable* table = app != nullptr ? app->GetReceiverTable() : nullptr;
  if (table == nullptr) return 0;
  mRegistered = false;
  return table->Remove(*this);
}
